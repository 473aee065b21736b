// SPDX-License-Identifier: MIT
#include "eps/LengthCounts.h"

#include "eps/ScanPrimitives.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

// Plans a copy of an EPS file in which some byte runs are replaced by runs of other lengths, while
// the lengths written in the file are kept in step. The plan turns every count comment that has to
// change, and then the DOS header, into further splices beside the caller's. All offsets refer to
// the source, so CopyBytes must be given the same bytes as the plan. On a refusal the plan has a
// message and no pieces.
constexpr std::array<unsigned char, 4> kDosMagic{0xC5, 0xD0, 0xD3, 0xC6};
// Within the header, 4 and 8 hold the PostScript's start and length, 12 and 20 each begin an
// offset and length pair of a preview, and 28 holds the checksum.
constexpr std::size_t kDosHeaderBytes = 30;

// The caller makes sure that four bytes are there. Each byte is widened before its shift, so the
// top one can't run into a sign bit.
std::uint32_t Le32(std::span<const unsigned char> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutLe32(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value)
{
    for (std::size_t n = 0; n < 4; ++n)
        bytes[at + n] = static_cast<unsigned char>(value >> (8 * n));
}

// The XOR of the header's first 14 little-endian words, which is how a header that has a
// checksum (not FFFF) counts it.
std::uint16_t DosChecksum(std::span<const unsigned char> header)
{
    // The sum stops at byte 28, where the stored checksum begins, so the checksum never counts
    // itself.
    std::uint16_t sum = 0;
    for (std::size_t n = 0; n < 28; n += 2)
        sum ^= static_cast<std::uint16_t>(header[n] | header[n + 1] << 8);
    return sum;
}

bool IsLineEnd(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// The line ends of bytes, CR LF counted once.
std::int64_t LineEnds(std::span<const unsigned char> bytes)
{
    std::int64_t ends = 0;
    // A CR counts only when no LF follows it, so "a CR LF b CR" has two line ends.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        if (bytes[n] == '\n' || (bytes[n] == '\r' && (n + 1 == bytes.size() || bytes[n + 1] != '\n')))
            ++ends;
    return ends;
}

// A "%%BeginBinary:" or "%%BeginData:" comment: the blanks and digits of its count, and the
// data the count covers (bytes, or lines for "%%BeginData: n ... Lines").
struct Count {
    // The field runs from just after the colon to after the last digit. Both ends are half-open,
    // and dataEnd of a byte count may lie past the end of the file.
    std::uint64_t fieldStart = 0, fieldEnd = 0;
    std::uint64_t value = 0;
    bool lines = false;
    std::uint64_t dataStart = 0, dataEnd = 0;
};

std::uint64_t PastLineEnd(std::span<const unsigned char> file, std::uint64_t at)
{
    if (at < file.size() && file[at] == '\r')
        return at + 1 < file.size() && file[at + 1] == '\n' ? at + 2 : at + 1;
    return at < file.size() ? at + 1 : at;
}

// Gives nothing when no digit follows the blanks, as with "(atend)", so such a comment is left
// alone.
std::optional<Count> ReadCount(std::span<const unsigned char> file, std::uint64_t fieldStart, bool data)
{
    Count count;
    count.fieldStart = fieldStart;
    std::uint64_t at = fieldStart;
    while (at < file.size() && (file[at] == ' ' || file[at] == '\t'))
        ++at;
    const std::uint64_t digits = at;
    // Eighteen digits stay below 10^18, so the value fits the signed sum made in
    // PlanLengthChangedCopy too.
    while (at < file.size() && file[at] >= '0' && file[at] <= '9' && at - digits < 18)
        count.value = count.value * 10 + (file[at++] - '0');
    if (at == digits)
        return std::nullopt;
    count.fieldEnd = at;
    std::uint64_t lineEnd = at;
    while (lineEnd < file.size() && !IsLineEnd(file[lineEnd]))
        ++lineEnd;
    if (data) {
        const std::string_view rest(reinterpret_cast<const char*>(file.data() + at), lineEnd - at);
        count.lines = rest.find("Lines") != std::string_view::npos;
    }
    count.dataStart = PastLineEnd(file, lineEnd);
    if (!count.lines) {
        count.dataEnd = count.dataStart + count.value;
        return count;
    }
    // Walks line by line and stops at the end of the file, even when the comment promises more
    // lines.
    std::uint64_t end = count.dataStart;
    for (std::uint64_t line = 0; line < count.value && end < file.size(); ++line) {
        while (end < file.size() && !IsLineEnd(file[end]))
            ++end;
        end = PastLineEnd(file, end);
    }
    count.dataEnd = end;
    return count;
}

// Every count comment at a line's start in [from, to), in file order.
std::vector<Count> CountsIn(std::span<const unsigned char> file, std::uint64_t from, std::uint64_t to)
{
    std::vector<Count> counts;
    for (std::uint64_t at = from; at < to;) {
        const unsigned char* found = FindBytes(
            file.data() + at, "%%Begin", static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(to, file.size()) - at));
        if (found == nullptr)
            break;
        const auto hit = static_cast<std::uint64_t>(found - file.data());
        // Goes on one byte after the hit rather than after the counted data, so comments nested
        // inside that data are found as well.
        at = hit + 1;
        // A hit at from itself needs no line end before it, since the PostScript begins there.
        if (hit > from && !IsLineEnd(file[hit - 1]))
            continue;
        const std::string_view rest(reinterpret_cast<const char*>(found), file.size() - hit);
        for (const auto& [name, data] :
             {std::pair{std::string_view("%%BeginBinary:"), false}, std::pair{std::string_view("%%BeginData:"), true}})
            if (rest.starts_with(name))
                if (auto count = ReadCount(file, hit + name.size(), data))
                    counts.push_back(*count);
    }
    return counts;
}

// The count's field with another value: as wide as it was where the digits fit after one
// blank, else a blank (where it had one) and the digits.
std::vector<unsigned char> CountField(std::span<const unsigned char> file, const Count& count, std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    // The old width is kept where possible so that nothing after the field moves: " 1000" becomes
    // "  996". Going from " 999" to 1000 needs five bytes, so the field grows by one.
    const std::size_t width = count.fieldEnd - count.fieldStart;
    const bool blank = width > 0 && (file[count.fieldStart] == ' ' || file[count.fieldStart] == '\t');
    std::string field;
    if (digits.size() + (blank ? 1 : 0) <= width)
        field = std::string(width - digits.size(), ' ') + digits;
    else
        field = (blank ? " " : "") + digits;
    return {field.begin(), field.end()};
}

std::int64_t LineGrowth(std::span<const unsigned char> file, const Splice& splice)
{
    return LineEnds(splice.bytes) - LineEnds(file.subspan(splice.offset, splice.length));
}

} // namespace

PostScriptSection PostScriptOf(std::span<const unsigned char> file)
{
    // A file without the magic, or shorter than the header, is PostScript from end to end. The
    // header's numbers are returned unchecked; PlanLengthChangedCopy compares them with the file's
    // size.
    if (file.size() >= kDosHeaderBytes && std::equal(kDosMagic.begin(), kDosMagic.end(), file.begin())) {
        const std::uint64_t start = Le32(file, 4), length = Le32(file, 8);
        return {start, length, true};
    }
    return {0, file.size(), false};
}

// The splices may come in any order, but must lie within the PostScript and must not overlap; two
// that only touch are accepted.
LengthChangedCopy PlanLengthChangedCopy(std::span<const unsigned char> source, std::vector<Splice> splices)
{
    LengthChangedCopy copy;
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.offset < b.offset; });
    const PostScriptSection ps = PostScriptOf(source);
    const std::uint64_t psEnd = ps.start + ps.length;
    if (psEnd > source.size() || psEnd < ps.start) {
        copy.refusal = "DOS EPSヘッダー: PostScriptの長さがファイルを越えています";
        return copy;
    }
    for (std::size_t n = 0; n < splices.size(); ++n) {
        const Splice& splice = splices[n];
        if (splice.offset < ps.start || splice.offset + splice.length > psEnd ||
            (n > 0 && splice.offset < splices[n - 1].offset + splices[n - 1].length)) {
            copy.refusal = "置き換えるデータ: PostScriptの外か、重なっています";
            return copy;
        }
    }
    if (!splices.empty()) {
        // Later comments first: a count's own field lies only in the data of counts before it.
        std::vector<Count> counts = CountsIn(source, ps.start, splices.back().offset);
        std::vector<Splice> fields;
        // An inner count whose field gets wider adds to the data of the counts around it. Going
        // backward, that field is already in fields when an outer count sums its growth.
        for (auto count = counts.rbegin(); count != counts.rend(); ++count) {
            std::int64_t growth = 0;
            bool touched = false;
            for (const auto* list : {&splices, &fields})
                for (const Splice& splice : *list) {
                    const std::uint64_t end = splice.offset + splice.length;
                    if (end <= count->dataStart || splice.offset >= count->dataEnd)
                        continue;
                    // A splice that straddles the edge of the counted data leaves no way to say
                    // how much of its growth belongs to the count, so the plan is refused.
                    if (splice.offset < count->dataStart || end > count->dataEnd) {
                        copy.refusal = "%%BeginBinary:か%%BeginData:の数: 置き換えるデータの途中で終わります";
                        return copy;
                    }
                    touched = true;
                    growth += count->lines ? LineGrowth(source, splice) : splice.Growth();
                }
            // A count whose data keeps its size, or its number of lines, keeps its digits exactly
            // as written.
            if (!touched || growth == 0)
                continue;
            // Signed, because growth may be negative: a count of 100 with a growth of -120 gives
            // -20, which is refused.
            const auto value = static_cast<std::int64_t>(count->value) + growth;
            if (value < 0) {
                copy.refusal = "%%BeginBinary:か%%BeginData:の数: 負になります";
                return copy;
            }
            fields.push_back({count->fieldStart, count->fieldEnd - count->fieldStart,
                              CountField(source, *count, static_cast<std::uint64_t>(value))});
        }
        splices.insert(splices.end(), fields.begin(), fields.end());
    }
    // Summed anew over all splices, now with the count fields, since a wider field lengthens the
    // PostScript too.
    std::int64_t growth = 0;
    for (const Splice& splice : splices)
        growth += splice.Growth();
    if (ps.dosHeader && growth != 0) {
        std::vector<unsigned char> header(source.begin(), source.begin() + kDosHeaderBytes);
        PutLe32(header, 8, static_cast<std::uint64_t>(static_cast<std::int64_t>(ps.length) + growth));
        // A preview after the PostScript moves with its end; one before it stays.
        for (const std::size_t field : {std::size_t{12}, std::size_t{20}}) {
            const std::uint64_t offset = Le32(source, field), length = Le32(source, field + 4);
            if (length > 0 && offset >= psEnd)
                PutLe32(header, field, static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + growth));
        }
        const std::uint16_t stored = static_cast<std::uint16_t>(source[28] | source[29] << 8);
        // Tested on the source, because the header copy has already changed. A checksum that did
        // not match before is carried over as it was.
        if (stored != 0xFFFF && stored == DosChecksum(source)) {
            const std::uint16_t sum = DosChecksum(header);
            header[28] = static_cast<unsigned char>(sum);
            header[29] = static_cast<unsigned char>(sum >> 8);
        }
        splices.push_back({0, kDosHeaderBytes, std::move(header)});
    }
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.offset < b.offset; });
    // at is the first source byte not yet placed. With 100 bytes and a splice of 13 bytes over the
    // 10 at offset 40, the pieces are 0 to 40, the 13 new bytes and 50 to 100, and size is 40 + 13
    // + 50 = 103.
    std::uint64_t at = 0;
    for (Splice& splice : splices) {
        if (splice.offset > at)
            copy.pieces.push_back({at, splice.offset - at, {}, false});
        // Must come before the next line, which moves the splice's bytes away.
        copy.size += splice.offset - at + splice.bytes.size();
        copy.pieces.push_back({splice.offset, splice.length, std::move(splice.bytes), true});
        at = splice.offset + splice.length;
    }
    if (at < source.size())
        copy.pieces.push_back({at, source.size() - at, {}, false});
    copy.size += source.size() - at;
    return copy;
}

std::vector<unsigned char> CopyBytes(std::span<const unsigned char> source, const LengthChangedCopy& copy)
{
    std::vector<unsigned char> out;
    out.reserve(copy.size);
    for (const CopyPiece& piece : copy.pieces) {
        // For an own piece, from and length name the source range it replaces, so only its bytes
        // are written.
        if (piece.own)
            out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
        else
            out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(piece.from),
                       source.begin() + static_cast<std::ptrdiff_t>(piece.from + piece.length));
    }
    return out;
}
