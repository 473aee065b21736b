// SPDX-License-Identifier: MIT
#include "numbering/Verify.h"
#include "numbering/Forecast.h"
#include "numbering/RunMessages.h"

#include "eps/FileSearch.h"
#include "eps/ImageLayout.h"
#include "eps/ScanPrimitives.h"
#include "framework/BlockReader.h"
#include "framework/Format.h"
#include "framework/InOrderOnThreads.h"
#include "framework/PerThread.h"
#include "framework/ShownText.h"
#include "framework/UniqueFd.h"
#include "numbering/Run.h"
#include "numbering/StampedNumber.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace verify_messages {

// The functions of this namespace build the reasons an Unverified verdict carries. The code they
// print is an errno value. ShownText's temporary lives until the whole call expression ends, so
// its c_str() stays valid while StringPrintf formats the text.
std::string SourceUnreadable(const std::string& path, int code)
{
    return StringPrintf("元ファイルを読めません。\n 元ファイル＝%s コード＝%d", ShownText(path).c_str(), code);
}

std::string OutputUnreadable(const std::string& path, int code)
{
    return StringPrintf("出力ファイルを読めません。\n 先ファイル＝%s コード＝%d", ShownText(path).c_str(), code);
}

// The arguments come as path, then keyword, but the text shows the keyword first, so the two are
// swapped when they are passed to the format.
std::string NoImage(const std::string& path, const std::string& keyword)
{
    return StringPrintf("ノンブルを入れる画像データ（キーワード「%s」）が見つかりません。\n 元ファイル＝%s",
                        ShownText(keyword).c_str(), ShownText(path).c_str());
}

// Used when the source ends before the size fstat gave for it: what a run would write is then
// unknown, so no verdict on the output is possible.
std::string SourceChanged(const std::string& path)
{
    return StringPrintf("元ファイルが読んでいる間に変わりました。もう一度検証して下さい。\n 元ファイル＝%s",
                        ShownText(path).c_str());
}

} // namespace verify_messages

namespace {

// 1 MiB, which is 256 blocks of kFileBlock. It has to stay a multiple of kFileBlock: Compare looks
// for lost blocks within one read at a time, and an aligned block split over two reads would never
// be examined.
constexpr std::size_t kCompareBlock = std::size_t{1} << 20;
// The unit a file system loses a write in.
constexpr std::uint64_t kFileBlock = 4096;

// A range of the page as the stamp leaves it.
struct Patch {
    std::uint64_t offset = 0;
    std::vector<unsigned char> bytes;
    // One past the last byte, so a patch covers offset up to but not including End().
    std::uint64_t End() const { return offset + bytes.size(); }
};

// True only when a is strictly later. Seconds decide first and nanoseconds break a tie, so equal
// times give false both ways round.
bool Later(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Opened for reading only, never blocking on a pipe or a device, with the shared lock the
// run's copy takes on a source: a file another Foliotag is writing or analysing is waited for
// briefly. 0 or the errno value.
int OpenForReading(const std::string& path, bool lock, UniqueFd& fd, struct stat& st, int flags = 0)
{
    fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags));
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    for (int attempt = 0; lock && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK || attempt >= 400)
            return errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Up to length bytes from at; fewer only where the file ends. false with error on a failed read.
bool ReadAt(int fd, unsigned char* data, std::size_t length, std::uint64_t at, std::size_t& got, int& error)
{
    got = 0;
    // pread may return less than asked, so the loop goes on from at + got until length is reached
    // or a read returns 0, the end of the file. It takes the offset as an argument and leaves the
    // file position alone, so other readers of the descriptor are not disturbed.
    while (got < length) {
        const ssize_t n = ::pread(fd, data + got, length - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The image data of the source as the stamp finds it: the bytes from the data start to the
// image's end; none when the page holds no grey image the stamp could reach.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ImageData(const PageRecord& page, int fd, std::uint64_t size)
{
    // Binary grey images are laid out by LayOutGreyImage further down, and the other binary images
    // by LayOutImage.
    const bool greyBinary = page.m_encoding == EncodingBinary && page.m_colorKind == ColorGrey;
    if (page.m_dataKeyword.empty() || !StampedColour(page.m_colorKind, PageFormats::All) ||
        !StampedEncoding(page.m_encoding, PageFormats::All))
        return std::nullopt;
    BlockReader reader(fd, size);
    // The search runs from the end of the file backwards, so the last occurrence of the keyword
    // counts when it appears more than once.
    const auto found = FindInFileReverse(reader, page.m_dataKeyword.c_str(), reader.End());
    if (!found)
        return std::nullopt;
    // The range handed to DataStart begins at the keyword, so its result is relative to found and
    // is added to it. Two bytes past the keyword are included for it to look at.
    const std::uint64_t start =
        *found + DataStart(reader.Range(*found, *found + page.m_dataKeyword.size() + 2), 0, page.m_dataKeyword.size());
    if (greyBinary) {
        const GreyImageLayout layout =
            LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, page.m_padChannels, page.m_blockSize, start, size);
        if (!layout.Inside())
            return std::nullopt;
        // The start comes from the layout here, not from the start computed above, because
        // LayOutGreyImage returns a data start of its own.
        return std::pair(layout.dataStart, layout.end);
    }
    // Hex digits lie anywhere from the data start on, between line ends.
    if (page.m_encoding == EncodingAscii)
        return start < size ? std::optional(std::pair(start, size)) : std::nullopt;
    // Three samples a pixel for RGB, four for CMYK and one for the rest. The depth passed below is
    // 1 bit for a bitmap and 8 bits otherwise.
    const int channels = page.m_colorKind == ColorRgb ? 3 : page.m_colorKind == ColorCmyk ? 4 : 1;
    const ImageLayout layout =
        LayOutImage({page.m_widthPixels, page.m_heightPixels, page.m_colorKind == ColorBitmap ? 1 : 8, channels,
                     page.m_padChannels, page.m_blockSize},
                    start < size ? size - start : 0);
    if (!layout.Inside())
        return std::nullopt;
    // The end is exclusive, as in the other returns: VerifyPage tests the last difference with a
    // plain less-than.
    return std::pair(start, start + layout.imageBytes);
}

// The whole of a file of size bytes; false with the errno value in error.
bool ReadWhole(int fd, std::uint64_t size, std::vector<unsigned char>& out, int& error)
{
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (!ReadAt(fd, out.data(), out.size(), 0, got, error))
        return false;
    out.resize(got);
    return true;
}

// The verdict on an output whose length the stamp changes (ASCII85 and JPEG pages): the source
// with the stamp's ranges laid on it, cut or grown to copySize, is what it must hold; one that
// holds the source's bytes is unnumbered. Where it first differs goes into verdict; none when a
// file could not be read (outputFailed tells which).
std::optional<Verdict> JudgeResized(int source, std::uint64_t sourceSize, int output, std::uint64_t outputSize,
                                    const std::vector<Patch>& patches, std::uint64_t copySize, PageVerdict& verdict,
                                    int& error, bool& outputFailed)
{
    std::vector<unsigned char> expected, held;
    if (!ReadWhole(source, sourceSize, expected, error))
        return std::nullopt;
    const std::vector<unsigned char> original = expected;
    for (const Patch& patch : patches) {
        if (expected.size() < patch.End())
            expected.resize(static_cast<std::size_t>(patch.End()));
        std::copy(patch.bytes.begin(), patch.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(patch.offset));
    }
    expected.resize(static_cast<std::size_t>(copySize));
    if (!ReadWhole(output, outputSize, held, error)) {
        outputFailed = true;
        return std::nullopt;
    }
    if (held == expected)
        return Verdict::Ok;
    if (held == original)
        return Verdict::Unnumbered;
    const auto differs = std::mismatch(held.begin(), held.end(), expected.begin(), expected.end());
    const auto first = static_cast<std::uint64_t>(differs.first - held.begin());
    const std::uint64_t regionStart = patches.empty() ? 0 : patches.front().offset;
    (first >= regionStart ? verdict.firstInside : verdict.firstOutside) = first;
    return Verdict::Damaged;
}

// What a stamp can leave in a byte of the page's data: 0 or 255 in samples of 8 bits, a hex digit
// for a hex digit in ASCII hex data, any value in a bitmap's bytes.
bool StampByte(const PageRecord& page, int output, int source)
{
    // isxdigit is defined only for EOF and unsigned char values. Compare therefore calls this
    // function only where both files have a byte.
    if (page.m_encoding == EncodingAscii)
        return std::isxdigit(output) != 0 && std::isxdigit(source) != 0;
    if (page.m_colorKind == ColorBitmap)
        return true;
    return output == 0 || output == 255;
}

// What one pass over the source (with the stamp's patches laid on it) and the output finds.
struct Comparison {
    bool equalsExpected = true;
    bool equalsSource = true;
    bool numberChangesPage = false; // the patches change a byte of the source
    // Whether every difference from the source is one a stamp makes (0 or 255, no lost block);
    // where they lie is checked against the image afterwards.
    bool stampLike = true;
    // Whether the output changes other bytes of the source than the stamp changes now.
    bool otherFootprint = false;
    std::uint64_t firstSourceDifference = UINT64_MAX, lastSourceDifference = 0;
    std::optional<std::uint64_t> firstInside, firstOutside;
    // The first byte no stamp of the source could have left: where the output holds another file.
    std::optional<std::uint64_t> firstForeign;
};

// Buffers a worker keeps from page to page: a fresh large allocation faults in every page again.
struct Buffers {
    std::vector<unsigned char> source, output, expected;
};

Buffers& ThreadBuffers()
{
    return PerThread<Buffers>();
}

// Whether output changes other bytes of source than expected does. Apart from the comparison's
// loop, which a right page runs through where its number lies, and kept out of it.
[[gnu::noinline]] bool ChangesOtherBytes(const unsigned char* output, const unsigned char* expected,
                                         const unsigned char* source, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if ((output[i] != source[i]) != (expected[i] != source[i]))
            return true;
    return false;
}

// false with error when a read failed; shrunk when the source ended before its size. With exactly,
// it stops at the first byte that is not what the run writes.
bool Compare(const PageRecord& page, int source, std::uint64_t sourceSize, int output, std::uint64_t outputSize,
             const std::vector<Patch>& patches, Comparison& result, int& error, bool& outputFailed, bool& shrunk,
             bool exactly = false)
{
    const std::uint64_t regionStart = patches.empty() ? 0 : patches.front().offset;
    const std::uint64_t regionEnd = patches.empty() ? 0 : patches.back().End();
    if (sourceSize != outputSize) {
        result.equalsExpected = result.equalsSource = false;
        result.stampLike = false;
    }
    Buffers& buffers = ThreadBuffers();
    buffers.source.resize(kCompareBlock);
    buffers.output.resize(kCompareBlock);
    buffers.expected.resize(kCompareBlock);
    const std::uint64_t end = std::max(sourceSize, outputSize);
    std::size_t nextPatch = 0;
    for (std::uint64_t at = 0; at < end; at += kCompareBlock) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCompareBlock, end - at));
        std::size_t ns = 0, no = 0;
        if (at < sourceSize &&
            !ReadAt(source, buffers.source.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(want, sourceSize - at)), at, ns, error))
            return false;
        if (at < sourceSize && ns < std::min<std::uint64_t>(want, sourceSize - at)) {
            shrunk = true;
            return false;
        }
        if (at < outputSize &&
            !ReadAt(output, buffers.output.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(want, outputSize - at)), at, no, error)) {
            outputFailed = true;
            return false;
        }
        // An output that got shorter while read ends where the read did.
        const unsigned char* expected = buffers.source.data();
        while (nextPatch < patches.size() && patches[nextPatch].End() <= at)
            ++nextPatch;
        if (nextPatch < patches.size() && patches[nextPatch].offset < at + ns) {
            std::memcpy(buffers.expected.data(), buffers.source.data(), ns);
            for (std::size_t k = nextPatch; k < patches.size() && patches[k].offset < at + ns; ++k) {
                const std::uint64_t from = std::max(patches[k].offset, at);
                const std::uint64_t to = std::min(patches[k].End(), at + ns);
                std::memcpy(buffers.expected.data() + (from - at), patches[k].bytes.data() + (from - patches[k].offset),
                            static_cast<std::size_t>(to - from));
            }
            expected = buffers.expected.data();
            if (std::memcmp(expected, buffers.source.data(), ns) != 0)
                result.numberChangesPage = true;
        }
        if (ns == no && std::memcmp(buffers.output.data(), expected, ns) == 0 &&
            (expected == buffers.source.data() || std::memcmp(buffers.output.data(), buffers.source.data(), ns) == 0))
            continue;
        const std::size_t span = std::max(ns, no);
        for (std::size_t i = 0; i < span; ++i) {
            const bool inSource = i < ns, inOutput = i < no;
            const int o = inOutput ? buffers.output[i] : -1;
            const int e = inSource ? expected[i] : -1;
            const int s = inSource ? buffers.source[i] : -1;
            const std::uint64_t p = at + i;
            if (o != e) {
                result.equalsExpected = false;
                const bool inside = p >= regionStart && p < regionEnd;
                auto& first = inside ? result.firstInside : result.firstOutside;
                if (!first)
                    first = p;
            }
            if (o != s) {
                result.equalsSource = false;
                if (!inSource || !inOutput || !StampByte(page, o, s)) {
                    result.stampLike = false;
                    if (!result.firstForeign)
                        result.firstForeign = p;
                }
                result.firstSourceDifference = std::min(result.firstSourceDifference, p);
                result.lastSourceDifference = p;
            }
        }
        if (!result.equalsExpected && result.stampLike && !result.otherFootprint)
            result.otherFootprint =
                ChangesOtherBytes(buffers.output.data(), expected, buffers.source.data(), std::min(ns, no));
        if (result.stampLike && !result.equalsSource) {
            for (std::uint64_t b = (at + kFileBlock - 1) / kFileBlock * kFileBlock; b + kFileBlock <= at + no;
                 b += kFileBlock) {
                const unsigned char* block = buffers.output.data() + (b - at);
                if (block[0] == 0 && std::memcmp(block, block + 1, kFileBlock - 1) == 0 &&
                    std::memcmp(block, buffers.source.data() + (b - at), kFileBlock) != 0)
                    result.stampLike = false;
            }
        }
        if (exactly && !result.equalsExpected)
            break;
        // Nothing further can change the verdict or where it says the output differs.
        if (!result.equalsSource && !result.stampLike && result.firstOutside &&
            (result.firstInside || at + want >= regionEnd))
            break;
    }
    return true;
}

// The last occurrence of a keyword in a file read from its start, as a search from its end finds it.
class LastOccurrence {
public:
    explicit LastOccurrence(const std::string& keyword) : m_keyword(keyword) {}

    void Read(std::uint64_t at, std::span<const unsigned char> bytes)
    {
        const std::size_t n = m_keyword.size();
        if (const unsigned char* hit =
                FindBytesReverse(bytes.data(), m_keyword.c_str(), static_cast<std::ptrdiff_t>(bytes.size())))
            m_found = at + static_cast<std::uint64_t>(hit - bytes.data());
        else if (!m_carry.empty()) {
            // One that starts in the bytes before and ends in these.
            std::vector<unsigned char> seam = m_carry;
            seam.insert(seam.end(), bytes.begin(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n - 1, bytes.size())));
            if (const unsigned char* seamHit =
                    FindBytesReverse(seam.data(), m_keyword.c_str(), static_cast<std::ptrdiff_t>(seam.size())))
                m_found = at - m_carry.size() + static_cast<std::uint64_t>(seamHit - seam.data());
        }
        if (bytes.size() >= n - 1) {
            m_carry.assign(bytes.end() - static_cast<std::ptrdiff_t>(n - 1), bytes.end());
            return;
        }
        m_carry.insert(m_carry.end(), bytes.begin(), bytes.end());
        if (m_carry.size() > n - 1)
            m_carry.erase(m_carry.begin(), m_carry.end() - static_cast<std::ptrdiff_t>(n - 1));
    }
    std::optional<std::uint64_t> Found() const { return m_found; }

private:
    const std::string& m_keyword;
    std::vector<unsigned char> m_carry;
    std::optional<std::uint64_t> m_found;
};

// What one pass over the source and an output of its size finds: what the stamp needs of the
// source, and where the output differs from it, so that a right output is told without reading
// the source again.
struct Survey {
    PageSurvey page;
    // The ranges [from, to) where the output differs from the source, in order; none kept once
    // there are too many.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> differences;
    bool tooMany = false;
};

constexpr std::size_t kMaxDifferences = std::size_t{1} << 16;

void NoteDifferences(const unsigned char* source, const unsigned char* output, std::size_t length, std::uint64_t at,
                     Survey& survey)
{
    constexpr std::size_t kChunk = 64;
    for (std::size_t chunk = 0; chunk < length && !survey.tooMany; chunk += kChunk) {
        const std::size_t end = std::min(length, chunk + kChunk);
        if (std::memcmp(source + chunk, output + chunk, end - chunk) == 0)
            continue;
        for (std::size_t i = chunk; i < end; ++i) {
            if (source[i] == output[i])
                continue;
            auto& ranges = survey.differences;
            if (!ranges.empty() && ranges.back().second == at + i)
                ++ranges.back().second;
            else if (ranges.size() < kMaxDifferences)
                ranges.emplace_back(at + i, at + i + 1);
            else {
                survey.tooMany = true;
                return;
            }
        }
    }
}

// The one pass over the source and the output, both of size bytes; none when a read failed or
// fell short, which the comparison then reports.
std::optional<Survey> SurveyPage(const PageRecord& page, int source, int output, std::uint64_t size)
{
    Survey survey;
    LastOccurrence keyword(page.m_dataKeyword);
    const bool hex = page.m_encoding == EncodingAscii;
    Buffers& buffers = ThreadBuffers();
    buffers.source.resize(kCompareBlock);
    buffers.output.resize(kCompareBlock);
    for (std::uint64_t at = 0; at < size; at += kCompareBlock) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCompareBlock, size - at));
        std::size_t ns = 0, no = 0;
        int error = 0;
        if (!ReadAt(source, buffers.source.data(), want, at, ns, error) || ns != want ||
            !ReadAt(output, buffers.output.data(), want, at, no, error) || no != want)
            return std::nullopt;
        const std::span<const unsigned char> bytes(buffers.source.data(), want);
        keyword.Read(at, bytes);
        if (hex)
            CountHexBlocks(at, bytes, survey.page.hexBlocks);
        if (!survey.tooMany && std::memcmp(buffers.source.data(), buffers.output.data(), want) != 0)
            NoteDifferences(buffers.source.data(), buffers.output.data(), want, at, survey);
    }
    survey.page.keywordAt = keyword.Found();
    return survey;
}

// Whether every range where the output differs from the source lies in a range the stamp writes.
bool InsidePatches(const Survey& survey, const std::vector<Patch>& patches)
{
    for (std::size_t k = 1; k < patches.size(); ++k)
        if (patches[k].offset < patches[k - 1].End())
            return false;
    std::size_t k = 0;
    for (const auto& [from, to] : survey.differences) {
        while (k < patches.size() && patches[k].End() <= from)
            ++k;
        // Ranges the stamp writes side by side count as one.
        std::uint64_t end = k < patches.size() && patches[k].offset <= from ? patches[k].End() : from;
        for (std::size_t j = k + 1; j < patches.size() && patches[j].offset == end && end < to; ++j)
            end = patches[j].End();
        if (end < to)
            return false;
    }
    return true;
}

// Where the output first holds another byte than the stamp writes there; none when it holds every
// one. false with error when a read failed.
bool FirstPatchDifference(int output, const std::vector<Patch>& patches, std::optional<std::uint64_t>& first)
{
    std::vector<unsigned char> held;
    for (const Patch& patch : patches) {
        held.resize(patch.bytes.size());
        std::size_t got = 0;
        int error = 0;
        if (!ReadAt(output, held.data(), held.size(), patch.offset, got, error) || got != held.size())
            return false;
        for (std::size_t i = 0; i < got; ++i)
            if (held[i] != patch.bytes[i]) {
                first = patch.offset + i;
                return true;
            }
    }
    return true;
}

// What is known of each page's source for finding the page whose output a name holds: made
// once, when the first output that is not right asks for it, so a folder of right ones costs
// no more.
class SourceIndex {
public:
    struct Entry {
        bool present = false;
        dev_t dev = 0;
        ino_t ino = 0;
        std::uint64_t size = 0;
    };

    explicit SourceIndex(const CFoliotagDoc& doc) : m_doc(doc) {}

    const std::vector<Entry>& Entries()
    {
        std::call_once(m_once, [this] {
            m_entries.resize(std::min<std::size_t>(m_doc.m_pageCount, CFoliotagDoc::kMaxPages));
            for (int row : RowsWithSourceFile(m_doc)) {
                struct stat st {};
                if (::stat(m_doc.m_pages[static_cast<std::size_t>(row)]->m_sourcePath.c_str(), &st) == 0 &&
                    S_ISREG(st.st_mode))
                    m_entries[static_cast<std::size_t>(row)] = {true, st.st_dev, st.st_ino,
                                                                static_cast<std::uint64_t>(st.st_size)};
            }
        });
        return m_entries;
    }

private:
    const CFoliotagDoc& m_doc;
    std::once_flag m_once;
    std::vector<Entry> m_entries;
};

// Whether output holds every range the stamp writes, as it writes it.
bool HoldsPatches(int output, const std::vector<Patch>& patches)
{
    std::vector<unsigned char> held;
    for (const Patch& patch : patches) {
        held.resize(patch.bytes.size());
        std::size_t got = 0;
        int error = 0;
        if (!ReadAt(output, held.data(), held.size(), patch.offset, got, error) || got != held.size() ||
            std::memcmp(held.data(), patch.bytes.data(), got) != 0)
            return false;
    }
    return true;
}

PageVerdict Judge(const CFoliotagDoc& doc, int row, const std::string& outputPath, SourceIndex* others, bool exactly);

// The nearest other page whose run writes exactly what output holds. Only pages that could:
// those whose source is this page's source file when the output is that source stamped, else
// those whose source has the output's size and holds what the output holds where it is not
// this page's source (a small read each); each of them is then stamped and compared.
std::optional<int> OtherPageHolding(const CFoliotagDoc& doc, int row, const std::string& outputPath, int output,
                                    std::uint64_t outputSize, const struct stat& source, const Comparison& comparison,
                                    SourceIndex& index)
{
    constexpr std::size_t kWindow = 64;
    unsigned char held[kWindow];
    std::size_t heldLength = 0;
    int error = 0;
    if (comparison.firstForeign &&
        (!ReadAt(output, held, kWindow, *comparison.firstForeign, heldLength, error) || heldLength == 0))
        return std::nullopt;
    const std::vector<SourceIndex::Entry>& entries = index.Entries();
    const int count = static_cast<int>(entries.size());
    for (int distance = 1; distance < count; ++distance) {
        for (const int other : {row - distance, row + distance}) {
            if (other < 0 || other >= count)
                continue;
            const SourceIndex::Entry& entry = entries[static_cast<std::size_t>(other)];
            if (!entry.present || entry.size != outputSize)
                continue;
            if (comparison.firstForeign) {
                const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(other)];
                const UniqueFd fd(::open(page.m_sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
                unsigned char theirs[kWindow];
                std::size_t got = 0;
                if (!fd.IsOpen() || !ReadAt(fd.Get(), theirs, heldLength, *comparison.firstForeign, got, error) ||
                    got != heldLength)
                    continue;
                bool fits = true;
                for (std::size_t i = 0; i < heldLength && fits; ++i)
                    fits = held[i] == theirs[i] || StampByte(page, held[i], theirs[i]);
                if (!fits)
                    continue;
            } else if (entry.dev != source.st_dev || entry.ino != source.st_ino) {
                continue;
            }
            if (Judge(doc, other, outputPath, nullptr, true).verdict == Verdict::Ok)
                return other;
        }
    }
    return std::nullopt;
}

} // namespace

std::string OutputPathIn(const CFoliotagDoc& doc, int row, const std::string& folder)
{
    // Cuts the plan's folder off the front of the path and puts folder there instead, so
    // OutputPath must begin with m_outputFolder. For example, with m_outputFolder "/a", a path
    // "/a/x.eps" and folder "/b" give "/b/x.eps".
    return folder + OutputPath(doc, row).substr(doc.m_outputFolder.size());
}

namespace {

// The verdict on the file at outputPath as page index row's output; others, when given, is where
// the page whose output it is may be looked for. With exactly, only whether it is Ok counts, and
// the comparison stops at the first wrong byte.
PageVerdict Judge(const CFoliotagDoc& doc, int row, const std::string& outputPath, SourceIndex* others, bool exactly)
{
    const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
    PageVerdict verdict;
    verdict.row = row;
    verdict.source = page.m_sourcePath;
    verdict.output = outputPath;
    // What the run writes, as the forecast says; a page with only a hidden number is stamped all
    // the same.
    const PageForecast forecast = ForecastPage(doc, row, WithPreflight::Yes);
    const std::optional<int> number = forecast.visibleNumber ? forecast.visibleNumber : forecast.hiddenNumber;
    if (forecast.Numbered())
        verdict.number = number;
    verdict.preflight = forecast.preflight;
    auto unverified = [&](std::string reason) {
        verdict.verdict = Verdict::Unverified;
        verdict.reason = std::move(reason);
        return verdict;
    };

    // A file the plan's analysis could not read was refused by no rule: a run gives it no output,
    // and nothing says what it should hold.
    if (number && page.m_readError != 0)
        return unverified(run_messages::Unreadable(page.m_sourcePath, page.m_readError));
    // Nor does a file that does not hold the image its header gives.
    if (forecast.damaged)
        return unverified(forecast.reason);

    UniqueFd source;
    struct stat sourceStat {};
    if (const int code = OpenForReading(page.m_sourcePath, true, source, sourceStat); code != 0)
        return unverified(verify_messages::SourceUnreadable(page.m_sourcePath, code));
    const auto sourceSize = static_cast<std::uint64_t>(sourceStat.st_size);
    verdict.expectedSize = sourceSize;

    // An output of the source's size that is its own file is read beside the source once, and the
    // stamp takes what it needs of the source from that pass.
    UniqueFd output;
    struct stat outputStat {};
    std::optional<int> outputCode;
    std::optional<Survey> survey;
    if (verdict.number && !exactly && !page.m_dataKeyword.empty() &&
        std::strlen(page.m_dataKeyword.c_str()) == page.m_dataKeyword.size()) {
        outputCode = OpenForReading(verdict.output, false, output, outputStat, O_NOFOLLOW);
        if (*outputCode == 0 && outputStat.st_nlink <= 1 && outputStat.st_size == sourceStat.st_size)
            survey = SurveyPage(page, source.Get(), output.Get(), sourceSize);
    }

    std::vector<Patch> patches;
    std::optional<std::uint64_t> copySize;
    if (verdict.number) {
        const StampSink sink = [&](std::uint64_t at, std::span<const unsigned char> bytes) {
            patches.push_back({at, {bytes.begin(), bytes.end()}});
        };
        StampOutcome stamped = StampPage(
            RequestFor(doc, row, StampToSink{source.Get(), sourceSize, sink, survey ? &survey->page : nullptr}));
        std::vector<std::string>& messages = stamped.messages;
        const bool composited = stamped.Composited();
        if (!messages.empty()) {
            std::string reason;
            for (std::string& message : messages) {
                while (!message.empty() && message.back() == '\n')
                    message.pop_back();
                reason += (reason.empty() ? "" : "\n") + message;
            }
            return unverified(reason);
        }
        if (!composited)
            return unverified(verify_messages::NoImage(page.m_sourcePath, page.m_dataKeyword));
        copySize = stamped.copySize;
        if (copySize)
            verdict.expectedSize = *copySize;
    }

    if (!outputCode)
        outputCode = OpenForReading(verdict.output, false, output, outputStat, exactly ? 0 : O_NOFOLLOW);
    if (const int code = *outputCode; code != 0) {
        if (code == ENOENT) {
            verdict.verdict = Verdict::Missing;
            return verdict;
        }
        struct stat link {};
        if (code == ELOOP && ::lstat(verdict.output.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            verdict.verdict = Verdict::Linked;
            verdict.link = LinkKind::Symbolic;
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(verdict.output.c_str(), target.data(), target.size());
            verdict.linkTarget = n > 0 ? target.substr(0, static_cast<std::size_t>(n)) : std::string();
            struct stat pointed {};
            verdict.linksSource = ::stat(verdict.output.c_str(), &pointed) == 0 &&
                                  pointed.st_dev == sourceStat.st_dev && pointed.st_ino == sourceStat.st_ino;
            return verdict;
        }
        return unverified(verify_messages::OutputUnreadable(verdict.output, code));
    }
    verdict.outputSize = static_cast<std::uint64_t>(outputStat.st_size);
    // A run renames its file over the name: the data another name shares stays as it is there.
    if (!exactly && outputStat.st_nlink > 1) {
        verdict.verdict = Verdict::Linked;
        verdict.link = LinkKind::Hard;
        verdict.linkCount = static_cast<std::uint64_t>(outputStat.st_nlink);
        verdict.linksSource = outputStat.st_dev == sourceStat.st_dev && outputStat.st_ino == sourceStat.st_ino;
        return verdict;
    }
    if (copySize) {
        int error = 0;
        bool outputFailed = false;
        const std::optional<Verdict> judged = JudgeResized(source.Get(), sourceSize, output.Get(), verdict.outputSize,
                                                           patches, *copySize, verdict, error, outputFailed);
        if (!judged)
            return unverified(outputFailed ? verify_messages::OutputUnreadable(verdict.output, error)
                                           : verify_messages::SourceUnreadable(page.m_sourcePath, error));
        verdict.verdict = *judged;
        if (verdict.verdict == Verdict::Damaged && !exactly &&
            (Later(sourceStat.st_mtim, outputStat.st_mtim) || Later(sourceStat.st_ctim, outputStat.st_mtim))) {
            verdict.verdict = Verdict::Stale;
            verdict.cause = StaleCause::Source;
        }
        return verdict;
    }
    if (exactly && (verdict.outputSize != sourceSize || !HoldsPatches(output.Get(), patches))) {
        verdict.verdict = Verdict::Damaged;
        return verdict;
    }

    // What the pass found decides a right output, and one that is its source unchanged.
    if (survey && !survey->tooMany && InsidePatches(*survey, patches)) {
        std::optional<std::uint64_t> first;
        if (FirstPatchDifference(output.Get(), patches, first)) {
            if (!first) {
                verdict.verdict = Verdict::Ok;
                return verdict;
            }
            if (survey->differences.empty()) {
                verdict.firstInside = first;
                verdict.verdict = Verdict::Unnumbered;
                return verdict;
            }
        }
    }

    Comparison comparison;
    int error = 0;
    bool outputFailed = false, shrunk = false;
    if (!Compare(page, source.Get(), sourceSize, output.Get(), verdict.outputSize, patches, comparison, error,
                 outputFailed, shrunk, exactly)) {
        if (shrunk)
            return unverified(verify_messages::SourceChanged(page.m_sourcePath));
        return unverified(outputFailed ? verify_messages::OutputUnreadable(verdict.output, error)
                                       : verify_messages::SourceUnreadable(page.m_sourcePath, error));
    }
    verdict.firstInside = comparison.firstInside;
    verdict.firstOutside = comparison.firstOutside;
    if (comparison.equalsExpected) {
        verdict.verdict = Verdict::Ok;
        return verdict;
    }
    if (comparison.numberChangesPage && comparison.equalsSource) {
        verdict.verdict = Verdict::Unnumbered;
        return verdict;
    }
    if (exactly) {
        verdict.verdict = Verdict::Damaged;
        return verdict;
    }
    if (others != nullptr)
        if (const std::optional<int> other = OtherPageHolding(doc, row, verdict.output, output.Get(),
                                                              verdict.outputSize, sourceStat, comparison, *others)) {
            verdict.verdict = Verdict::Misplaced;
            verdict.otherRow = other;
            return verdict;
        }
    // Times of one clock tick tell no order: only a later one says the source changed since.
    if (Later(sourceStat.st_mtim, outputStat.st_mtim) || Later(sourceStat.st_ctim, outputStat.st_mtim)) {
        verdict.verdict = Verdict::Stale;
        verdict.cause = StaleCause::Source;
        return verdict;
    }
    // A number elsewhere or of another shape changes other bytes than the one due now; one that
    // changes exactly those, to other values, was changed after the stamp.
    if (comparison.stampLike && !comparison.equalsSource && comparison.otherFootprint) {
        const auto image = ImageData(page, source.Get(), sourceSize);
        if (image && comparison.firstSourceDifference >= image->first &&
            comparison.lastSourceDifference < image->second) {
            verdict.verdict = Verdict::Stale;
            verdict.cause = StaleCause::Settings;
            return verdict;
        }
    }
    verdict.verdict = Verdict::Damaged;
    return verdict;
}

} // namespace

PageVerdict VerifyPage(const CFoliotagDoc& doc, int row, const std::string& folder)
{
    SourceIndex others(doc);
    return Judge(doc, row, OutputPathIn(doc, row, folder), &others, false);
}

void VerifyPages(const CFoliotagDoc& doc, const std::string& folder, unsigned jobs, const VerdictReport& report)
{
    const std::vector<int> rows = RowsWithSourceFile(doc);
    const std::size_t threads = std::min<std::size_t>(jobs, rows.size());
    SourceIndex others(doc);
    if (threads <= 1) {
        for (int row : rows)
            report(Judge(doc, row, OutputPathIn(doc, row, folder), &others, false));
        return;
    }

    // A failure no verdict covers (out of memory) reaches the caller at its page, in order.
    InOrderOnThreads<PageVerdict>(
        rows.size(), threads,
        [&](std::size_t k) { return Judge(doc, rows[k], OutputPathIn(doc, rows[k], folder), &others, false); },
        [&](std::size_t, const PageVerdict& verdict) { report(verdict); });
}

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Missing:
        return "missing";
    case Verdict::Unnumbered:
        return "unnumbered";
    case Verdict::Stale:
        return "stale";
    case Verdict::Damaged:
        return "damaged";
    case Verdict::Unverified:
        return "unverified";
    case Verdict::Misplaced:
        return "misplaced";
    case Verdict::Linked:
        return "linked";
    }
    return "unverified";
}

std::string VerdictLabel(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return "正常";
    case Verdict::Missing:
        return "出力なし";
    case Verdict::Unnumbered:
        return "ノンブルなし";
    case Verdict::Stale:
        return "古い出力";
    case Verdict::Damaged:
        return "破損";
    case Verdict::Unverified:
        return "検証不可";
    case Verdict::Misplaced:
        return "別ページの出力";
    case Verdict::Linked:
        return "リンク";
    }
    return "検証不可";
}

std::string VerdictText(const PageVerdict& verdict)
{
    const std::string head = VerdictLabel(verdict.verdict) + ": ";
    switch (verdict.verdict) {
    case Verdict::Ok:
        return head + "実行で書かれる内容と同じです。";
    case Verdict::Missing:
        return head + "出力フォルダにありません。実行して下さい。";
    case Verdict::Unnumbered:
        return head + StringPrintf("ノンブル %d が入っていません（元ファイルのままです）。実行し直して下さい。",
                                   verdict.number.value_or(0));
    case Verdict::Stale:
        if (verdict.cause == StaleCause::Source)
            return head + "出力の後で元ファイルが変更されています。実行し直して下さい。";
        return head + "今の設定とは違うノンブルが入っています（設定が変わっています）。実行し直して下さい。";
    case Verdict::Damaged: {
        std::string where;
        if (verdict.firstInside)
            where += StringPrintf("ノンブルの範囲内のオフセット %llu",
                                  static_cast<unsigned long long>(*verdict.firstInside));
        if (verdict.firstOutside)
            where += (where.empty() ? "" : "と") + StringPrintf("ノンブルの範囲外のオフセット %llu",
                                                                static_cast<unsigned long long>(*verdict.firstOutside));
        std::string text = head + where + "から実行で書かれる内容と違います";
        if (verdict.outputSize != verdict.expectedSize)
            text += StringPrintf("（大きさ %llu バイト、正しくは %llu バイト）",
                                 static_cast<unsigned long long>(verdict.outputSize),
                                 static_cast<unsigned long long>(verdict.expectedSize));
        return text + "。実行し直して、ディスクを確かめて下さい。";
    }
    case Verdict::Unverified:
        return head + verdict.reason;
    case Verdict::Misplaced:
        return head +
               StringPrintf("ページ%dの出力です（今の実行でページ%dに書かれる内容と同じです）。ファイル名が入れ替わって"
                            "いるか付け替えられています。実行し直して下さい。",
                            verdict.otherRow.value_or(-1) + 1, verdict.otherRow.value_or(-1) + 1);
    case Verdict::Linked: {
        std::string text =
            head +
            (verdict.link == LinkKind::Symbolic
                 ? StringPrintf("シンボリックリンクです（リンク先＝%s）。", ShownText(verdict.linkTarget).c_str())
                 : StringPrintf("他のファイルとデータを共有しています（ハードリンク、名前の数 %llu）。",
                                static_cast<unsigned long long>(verdict.linkCount)));
        if (verdict.linksSource)
            return text + "元ファイルそのものなので、実行はこのページを書きません。この名前を出力フォルダから消して"
                          "実行して下さい。";
        return text + "出力フォルダのファイルではありません。実行すると、この名前は実行で書かれるファイルに置き換え"
                      "られます（リンク先や他の名前のファイルはそのままです）。実行し直して下さい。";
    }
    }
    return head;
}

std::string VerdictSummaryText(const VerdictCounts& counts)
{
    std::size_t total = 0;
    for (std::size_t n : counts)
        total += n;
    std::string text = StringPrintf("%zu ページ中 ", total);
    // k is turned straight into a Verdict, so kVerdictCount and the order of the enumeration must
    // match the counts. Verdicts with a count of 0 are listed too: counts of 3 and 1 followed by
    // zeros begin "4 ページ中 正常 3、出力なし 1、ノンブルなし 0".
    for (std::size_t k = 0; k < kVerdictCount; ++k)
        text += (k == 0 ? "" : "、") + VerdictLabel(static_cast<Verdict>(k)) + StringPrintf(" %zu", counts[k]);
    return text;
}
