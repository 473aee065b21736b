// SPDX-License-Identifier: MIT
#include "numbering/stamp/LengthRewrite.h"

#include "eps/LengthCounts.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>
#include <cerrno>

bool RewriteWithCounts(PageBytes& bytes, std::vector<Splice> splices, std::string& refusal, int& error)
{
    // The counts lie anywhere before the data and the previews after it: the page is read whole.
    std::vector<unsigned char> source;
    if (!CopyRange(bytes, 0, bytes.Size(), source)) {
        error = EIO;
        return false;
    }
    const LengthChangedCopy plan = PlanLengthChangedCopy(source, std::move(splices));
    if (!plan.Made()) {
        refusal = plan.refusal;
        return false;
    }
    const std::vector<unsigned char> copy = CopyBytes(source, plan);
    const auto differs = std::mismatch(copy.begin(), copy.end(), source.begin(), source.end());
    const auto first = static_cast<std::size_t>(differs.first - copy.begin());
    if (copy.size() == source.size()) {
        if (first == copy.size())
            return true;
        // Of the same length only the changed stretch is written.
        const auto last = std::mismatch(copy.rbegin(), copy.rend(), source.rbegin()).first;
        const auto end = static_cast<std::size_t>(copy.rend() - last);
        return bytes.Write(first, std::span(copy).subspan(first, end - first), error);
    }
    if (first < copy.size() && !bytes.Write(first, std::span(copy).subspan(first), error))
        return false;
    return bytes.Resize(copy.size(), error);
}
