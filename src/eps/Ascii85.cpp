// SPDX-License-Identifier: MIT
#include "eps/Ascii85.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Decodes ASCII85 text into bytes and works out which stretches of that text to replace so that it
// stands for other bytes. Decoding records, beside the bytes, where each group's characters lie;
// the splice step walks those groups in step with the changed bytes, so it needs the same text the
// data was decoded from. Both steps share one test for white space, and new groups come from one
// encoder.
bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// The n + 1 characters of the first n bytes (n of 1 to 4) of four.
std::array<unsigned char, 5> EncodeGroup(const unsigned char* four, std::size_t n)
{
    // Missing bytes count as zero here, while the decoder pads with 'u'; the two still agree. The
    // single byte 0x41 gives the digits 20 and 75, "5l", which decodes to 1090685999, whose top
    // byte is 0x41 again.
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), four, n);
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                          static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    std::array<unsigned char, 5> out{};
    // The remainder is the lowest digit, so the characters are filled from the last to the first.
    for (int k = 4; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = static_cast<unsigned char>('!' + value % 85);
        value /= 85;
    }
    return out;
}

} // namespace

// One pass over the text: digits gather in a group of up to five, which flush turns into bytes. A
// fault in any place gives up the whole result, not just the group.
std::optional<Ascii85Data> DecodeAscii85(std::span<const unsigned char> text)
{
    Ascii85Data data;
    std::array<std::uint32_t, 5> digits{};
    std::size_t count = 0;
    std::uint64_t first = 0, lineStart = 0;
    const auto flush = [&](std::size_t n, std::uint64_t end) {
        // A short group is padded with 'u', the highest digit, as the filter reads it.
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < 5; ++k)
            value = value * 85 + (k < n ? digits[k] : 84);
        // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, hence the 64-bit sum
        // and this check.
        if (value > 0xFFFFFFFFull)
            return false;
        // n characters give n - 1 bytes, taken from the top of the value; the low bytes of a short
        // group come from the padding and are dropped.
        for (std::size_t k = 0; k + 1 < n; ++k)
            data.bytes.push_back(static_cast<unsigned char>(value >> (24 - 8 * k)));
        data.groups.push_back({first, end, static_cast<std::uint8_t>(n - 1), false});
        return true;
    };
    for (std::uint64_t at = 0; at < text.size(); ++at) {
        const unsigned char c = text[at];
        if (c == '\r' || c == '\n') {
            data.lineWidth = std::max(data.lineWidth, at - lineStart);
            // The first line end met is the one kept, even if later lines end differently.
            if (data.lineEnd.empty())
                data.lineEnd = c == '\r' && at + 1 < text.size() && text[at + 1] == '\n'
                                   ? std::vector<unsigned char>{'\r', '\n'}
                                   : std::vector<unsigned char>{c};
            lineStart = at + 1 + (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 1 : 0);
            continue;
        }
        if (IsWhite(c))
            continue;
        if (c == '~') {
            // One character left over cannot stand for a byte: a last group needs at least two.
            if (at + 1 >= text.size() || text[at + 1] != '>' || count == 1)
                return std::nullopt;
            if (count > 0 && !flush(count, at))
                return std::nullopt;
            data.end = at + 2;
            data.lineWidth = std::max(data.lineWidth, at - lineStart);
            if (data.lineEnd.empty())
                data.lineEnd = {'\n'};
            return data;
        }
        if (c == 'z') {
            if (count != 0)
                return std::nullopt;
            data.bytes.insert(data.bytes.end(), 4, 0);
            data.groups.push_back({at, at + 1, 4, true});
            continue;
        }
        if (c < '!' || c > 'u')
            return std::nullopt;
        if (count == 0)
            first = at;
        digits[count++] = static_cast<std::uint32_t>(c - '!');
        if (count == 5) {
            if (!flush(5, at + 1))
                return std::nullopt;
            count = 0;
        }
    }
    return std::nullopt;
}

// The splices come out in ascending order and do not overlap, since the groups are walked from
// front to back; at is the offset of the group's first byte in both byte sequences.
std::vector<Splice> Ascii85Splices(const Ascii85Data& data, std::span<const unsigned char> text,
                                   std::span<const unsigned char> changed)
{
    std::vector<Splice> splices;
    const bool sameLength = changed.size() == data.bytes.size();
    std::uint64_t at = 0;
    for (const Ascii85Group& group : data.groups) {
        // A short last group ends the data, so nothing can follow it unchanged.
        const bool differs = (!sameLength && group.bytes < 4) || at + group.bytes > changed.size() ||
                             !std::equal(changed.begin() + static_cast<std::ptrdiff_t>(at),
                                         changed.begin() + static_cast<std::ptrdiff_t>(at + group.bytes),
                                         data.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        // The size test above comes before the comparison, which would otherwise read past the end
        // of a shorter changed.
        if (!differs) {
            at += group.bytes;
            continue;
        }
        if (!sameLength) {
            // The rest written anew from this group on, continuing its line.
            std::uint64_t column = 0;
            for (std::uint64_t k = group.first; k > 0 && text[k - 1] != '\n' && text[k - 1] != '\r'; --k)
                ++column;
            const std::uint64_t width = std::max<std::uint64_t>(data.lineWidth, 5);
            std::vector<unsigned char> out;
            const auto put = [&](const unsigned char* chars, std::size_t n) {
                for (std::size_t k = 0; k < n; ++k) {
                    if (column == width) {
                        out.insert(out.end(), data.lineEnd.begin(), data.lineEnd.end());
                        column = 0;
                    }
                    out.push_back(chars[k]);
                    ++column;
                }
            };
            // Starts on a group boundary, so the new groups of four line up with the ones kept.
            // When changed ends here, no group is written.
            for (std::uint64_t b = at; b < changed.size(); b += 4) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4, changed.size() - b));
                const auto chars = EncodeGroup(changed.data() + b, n);
                put(chars.data(), n + 1);
            }
            const unsigned char close[2] = {'~', '>'};
            put(close, 2);
            splices.push_back({group.first, data.end - group.first, std::move(out)});
            // This splice runs through the old "~>", so the groups left are already covered.
            return splices;
        }
        const auto chars = EncodeGroup(changed.data() + at, group.bytes);
        Splice splice{group.first, group.end - group.first, {}};
        if (group.zero) {
            splice.bytes.assign(chars.begin(), chars.end());
        } else {
            splice.bytes.assign(text.begin() + static_cast<std::ptrdiff_t>(group.first),
                                text.begin() + static_cast<std::ptrdiff_t>(group.end));
            std::size_t next = 0;
            // The copy holds group.bytes + 1 characters that are not white space, as many as the
            // encoder's meaningful ones, so next stays in range.
            for (unsigned char& c : splice.bytes)
                if (!IsWhite(c))
                    c = chars[next++];
        }
        splices.push_back(std::move(splice));
        at += group.bytes;
    }
    if (!sameLength && at < changed.size()) {
        // Only bytes added after the last group: written before the "~>".
        std::vector<unsigned char> out;
        for (std::uint64_t b = at; b < changed.size(); b += 4) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4, changed.size() - b));
            const auto chars = EncodeGroup(changed.data() + b, n);
            out.insert(out.end(), chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(n + 1));
        }
        // The offset is that of the '~', and a length of 0 replaces nothing. The last old group is
        // a full one here, as a short one would have been written anew above.
        splices.push_back({data.end - 2, 0, std::move(out)});
    }
    return splices;
}
