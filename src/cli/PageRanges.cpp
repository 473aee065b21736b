// SPDX-License-Identifier: MIT
#include "PageRanges.h"

#include <set>

namespace {

// A page number of digits only; none when there are none, or too many to be a page.
std::optional<long long> PageNumber(const std::string& text)
{
    // Nine digits reach at most 999999999, which std::stoll reads without an out_of_range
    // exception. A sign or a blank is refused too, so "1, 3" fails at " 3".
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

} // namespace

std::optional<std::vector<int>> ParsePageRanges(const std::string& text, int pageCount, std::string& fault)
{
    // The set sorts and drops repeats: "3,1-3" inserts 2, then 0, 1 and 2, and gives 0, 1, 2.
    std::set<int> rows;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = part.find('-');
        const auto first = PageNumber(part.substr(0, dash));
        // The split is at the first dash, so "1-2-3" leaves "2-3", which PageNumber refuses.
        const auto last = dash == std::string::npos ? first : PageNumber(part.substr(dash + 1));
        if (!first || !last) {
            fault = "'" + part + "' is not a page or a range of pages such as 1-4";
            return std::nullopt;
        }
        // Checked before the loop, this also bounds its length and keeps page - 1 within an int.
        if (*first < 1 || *last > pageCount || *first > *last) {
            fault = "'" + part + "' is not within the plan's pages 1 to " + std::to_string(pageCount);
            return std::nullopt;
        }
        for (long long page = *first; page <= *last; ++page)
            rows.insert(static_cast<int>(page - 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return std::vector<int>(rows.begin(), rows.end());
}
