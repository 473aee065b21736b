// SPDX-License-Identifier: MIT
// The check of an output folder against what a run would write now: the outputs of a real run,
// then some of them removed, swapped, replaced or damaged, the sources or the settings changed.
#include "numbering/Verify.h"
#include "framework/ScriptedHost.h"
#include "numbering/Run.h"
#include "numbering/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Ten pages: seven grey pages that carry their number, each of its own pixels, an RGB page the
// list cannot number, a grey page left unnumbered and an empty slot.
constexpr int kGreyPages = 7;
constexpr int kRgbRow = 7;
constexpr int kUnnumberedRow = 8;

EpsRecipe Grey(int seed, int width = 160, int height = 120)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    // Mid greys only, so that no byte of a source is what the stamp writes.
    recipe.pixel = [seed](int x, int y) { return static_cast<std::uint8_t>(40 + (x * 3 + y * 5 + seed * 17) % 170); };
    return recipe;
}

class VerifyTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string out = dir.File("out");
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        fs::create_directory(out);
        doc.SetUpPages(10);
        doc.m_outputFolder = out;
        doc.m_filePrefix = "P";
        for (int row = 0; row < kGreyPages; ++row)
            Source(row, Grey(row));
        EpsRecipe rgb = Grey(kRgbRow);
        rgb.mode = 3;
        Source(kRgbRow, rgb);
        Source(kUnnumberedRow, Grey(kUnnumberedRow));
        doc.m_pages[kUnnumberedRow]->m_unnumbered = 1;
        PrepareRun(doc);
        // Only the RGB page gets a message: it is copied as it is.
        NumberPages(doc, 4, [](int row, const PageOutcome& outcome) {
            EXPECT_EQ(outcome.messages.empty(), row != kRgbRow) << row;
        });
    }

    std::string Source(int row, const EpsRecipe& recipe)
    {
        const std::string path = dir.File("source" + std::to_string(row + 1) + ".eps");
        WriteFile(path, BuildEps(recipe).bytes);
        doc.AssignPaths(row, {path});
        return path;
    }

    std::string SourceOf(int row) const { return doc.m_pages[static_cast<std::size_t>(row)]->m_sourcePath; }
    std::string Output(int row) const { return OutputPath(doc, row); }

    // Every page's verdict, in page order, as VerifyPages reports them.
    std::vector<PageVerdict> All(unsigned jobs = 4) const
    {
        std::vector<PageVerdict> verdicts;
        VerifyPages(doc, out, jobs, [&](const PageVerdict& verdict) { verdicts.push_back(verdict); });
        return verdicts;
    }

    // The first offset where the stamp changes page row's source: inside its number's region.
    std::size_t FirstStamped(int row) const
    {
        const std::string source = ReadFile(SourceOf(row));
        const std::string output = ReadFile(Output(row));
        std::size_t at = 0;
        while (at < source.size() && source[at] == output[at])
            ++at;
        EXPECT_LT(at, source.size());
        return at;
    }

    static void Flip(const std::string& path, std::size_t at)
    {
        std::string bytes = ReadFile(path);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        WriteFile(path, bytes);
    }
};

TEST_F(VerifyTest, TheOutputsOfARunAreOkThroughout)
{
    const std::vector<PageVerdict> verdicts = All();
    ASSERT_EQ(verdicts.size(), 9u); // every page with a file, the empty slot not
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
        const PageVerdict& verdict = verdicts[k];
        EXPECT_EQ(verdict.row, static_cast<int>(k));
        EXPECT_EQ(verdict.verdict, Verdict::Ok) << k << ": " << VerdictText(verdict);
        EXPECT_EQ(verdict.output, Output(verdict.row));
        EXPECT_EQ(verdict.outputSize, verdict.expectedSize);
    }
    EXPECT_EQ(verdicts[0].number, 1);
    EXPECT_EQ(verdicts[6].number, 7);
    EXPECT_EQ(verdicts[kRgbRow].number, std::nullopt);        // the list cannot number it
    EXPECT_EQ(verdicts[kUnnumberedRow].number, std::nullopt); // left unnumbered
    // The outputs carry numbers where due and are the sources elsewhere, so the check is not empty.
    EXPECT_NE(ReadFile(Output(0)), ReadFile(SourceOf(0)));
    EXPECT_EQ(ReadFile(Output(kRgbRow)), ReadFile(SourceOf(kRgbRow)));
    EXPECT_EQ(ReadFile(Output(kUnnumberedRow)), ReadFile(SourceOf(kUnnumberedRow)));
    // The same verdicts on one thread.
    for (const PageVerdict& verdict : All(1))
        EXPECT_EQ(verdict.verdict, Verdict::Ok);
}

TEST_F(VerifyTest, FindsTheMissingTheUnnumberedTheSwappedAndTheDamagedAmongGoodOnes)
{
    const std::size_t inside1 = FirstStamped(1), inside4 = FirstStamped(4), inside6 = FirstStamped(6);
    constexpr std::size_t kHeaderByte = 20;
    fs::remove(Output(0));
    fs::copy_file(SourceOf(1), Output(1), fs::copy_options::overwrite_existing);
    const std::string two = ReadFile(Output(2));
    WriteFile(Output(2), ReadFile(Output(3)));
    WriteFile(Output(3), two);
    Flip(Output(4), inside4);
    Flip(Output(5), kHeaderByte);
    Flip(Output(6), inside6);
    Flip(Output(6), kHeaderByte);
    // A page that carries no number, changed in its header.
    Flip(Output(kRgbRow), kHeaderByte);

    struct Expected {
        Verdict verdict;
        std::optional<std::uint64_t> inside, outside;
    };
    const std::map<int, Expected> expected = {
        {0, {Verdict::Missing, {}, {}}},
        {1, {Verdict::Unnumbered, inside1, {}}},
        {4, {Verdict::Damaged, inside4, {}}},
        {5, {Verdict::Damaged, {}, kHeaderByte}},
        {6, {Verdict::Damaged, inside6, kHeaderByte}},
        {kRgbRow, {Verdict::Damaged, {}, kHeaderByte}},
        {kUnnumberedRow, {Verdict::Ok, {}, {}}},
    };
    const std::vector<PageVerdict> verdicts = All();
    ASSERT_EQ(verdicts.size(), 9u);
    for (const PageVerdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.row);
        if (verdict.row == 2 || verdict.row == 3) {
            // Another page's numbered output: its image differs outside the number too.
            EXPECT_EQ(verdict.verdict, Verdict::Damaged) << VerdictText(verdict);
            EXPECT_TRUE(verdict.firstOutside.has_value());
            continue;
        }
        const Expected& want = expected.at(verdict.row);
        EXPECT_EQ(verdict.verdict, want.verdict) << VerdictText(verdict);
        EXPECT_EQ(verdict.firstInside, want.inside);
        EXPECT_EQ(verdict.firstOutside, want.outside);
    }
    const std::string text = VerdictText(verdicts[6]);
    EXPECT_NE(text.find("ノンブルの範囲内のオフセット " + std::to_string(inside6)), std::string::npos) << text;
    EXPECT_NE(text.find("ノンブルの範囲外のオフセット 20"), std::string::npos) << text;
    EXPECT_NE(VerdictText(verdicts[1]).find("ノンブル 2 が入っていません"), std::string::npos);
}

TEST_F(VerifyTest, OutputsAreStaleOnceTheSourceOrTheSettingsChange)
{
    // A pixel of page 2's source changed a while after the run.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Output(1).c_str(), earlier, 0), 0);
    std::string source = ReadFile(SourceOf(1));
    source[source.size() / 2] = static_cast<char>(source[source.size() / 2] ^ 0x10);
    WriteFile(SourceOf(1), source);
    PageVerdict verdict = VerifyPage(doc, 1, out);
    EXPECT_EQ(verdict.verdict, Verdict::Stale);
    EXPECT_EQ(verdict.cause, StaleCause::Source);
    EXPECT_EQ(VerifyPage(doc, 0, out).verdict, Verdict::Ok);

    struct Change {
        const char* what;
        std::function<void(CFoliotagDoc&)> apply;
    };
    const std::vector<Change> changes = {
        {"another start number", [](CFoliotagDoc& d) { d.m_numbering.m_numberOffset = 4; }},
        {"another height", [](CFoliotagDoc& d) { d.m_numbering.m_vertY -= 20; }},
        {"page 1 left unnumbered", [](CFoliotagDoc& d) { d.m_pages[0]->m_unnumbered = 1; }},
    };
    const NumberingSettings before = doc.m_numbering;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        doc.m_numbering = before;
        doc.m_pages[0]->m_unnumbered = 0;
        change.apply(doc);
        verdict = VerifyPage(doc, 0, out);
        EXPECT_EQ(verdict.verdict, Verdict::Stale) << VerdictText(verdict);
        EXPECT_EQ(verdict.cause, StaleCause::Settings);
        // The pages that carry no number are still right.
        EXPECT_EQ(VerifyPage(doc, kRgbRow, out).verdict, Verdict::Ok);
    }
}

TEST_F(VerifyTest, ALostBlockOrACutIsDamageNotAnOldStamp)
{
    const std::string path = dir.File("large.eps");
    const EpsFile large = BuildEps(Grey(3, 400, 300));
    WriteFile(path, large.bytes);
    doc.AssignPaths(0, {path});
    PrepareRun(doc);
    NumberPages(doc, 1, [](int, const PageOutcome&) {});
    ASSERT_EQ(VerifyPage(doc, 0, out).verdict, Verdict::Ok);

    // A block of the image that the file system lost reads as zeros, which a digit could be.
    const std::string good = ReadFile(Output(0));
    std::string zeroed = good;
    const std::size_t block = (large.dataOffset + 4095) / 4096 * 4096 + 4096;
    ASSERT_LT(block + 4096, large.dataOffset + 400 * 300);
    zeroed.replace(block, 4096, 4096, '\0');
    WriteFile(Output(0), zeroed);
    PageVerdict verdict = VerifyPage(doc, 0, out);
    EXPECT_EQ(verdict.verdict, Verdict::Damaged) << VerdictText(verdict);
    EXPECT_EQ(verdict.firstOutside, block);

    WriteFile(Output(0), good.substr(0, good.size() - 100));
    verdict = VerifyPage(doc, 0, out);
    EXPECT_EQ(verdict.verdict, Verdict::Damaged);
    EXPECT_EQ(verdict.firstOutside, good.size() - 100);
    EXPECT_EQ(verdict.outputSize, good.size() - 100);
    EXPECT_EQ(verdict.expectedSize, good.size());
    EXPECT_NE(VerdictText(verdict).find("正しくは " + std::to_string(good.size()) + " バイト"), std::string::npos);
}

TEST_F(VerifyTest, APageWhoseStampCannotBeWorkedOutIsUnverified)
{
    // Page 1's image cut short after the list took it: the stamp refuses it.
    const std::string cut = ReadFile(SourceOf(0)).substr(0, BuildEps(Grey(0)).dataOffset + 100);
    WriteFile(SourceOf(0), cut);
    PageVerdict verdict = VerifyPage(doc, 0, out);
    EXPECT_EQ(verdict.verdict, Verdict::Unverified);
    EXPECT_NE(verdict.reason.find("ファイルの終わりを越えています"), std::string::npos) << verdict.reason;

    // Page 2's keyword no longer in its file.
    std::string source = ReadFile(SourceOf(1));
    for (std::size_t at; (at = source.find("beginimage")) != std::string::npos;)
        source.replace(at, 10, "startimage");
    WriteFile(SourceOf(1), source);
    verdict = VerifyPage(doc, 1, out);
    EXPECT_EQ(verdict.verdict, Verdict::Unverified);
    EXPECT_NE(verdict.reason.find("beginimage"), std::string::npos) << verdict.reason;

    // Page 3's source gone.
    fs::remove(SourceOf(2));
    verdict = VerifyPage(doc, 2, out);
    EXPECT_EQ(verdict.verdict, Verdict::Unverified);
    EXPECT_NE(verdict.reason.find(SourceOf(2)), std::string::npos) << verdict.reason;

    // An output that is a folder cannot be read as one.
    fs::remove(Output(3));
    fs::create_directory(Output(3));
    verdict = VerifyPage(doc, 3, out);
    EXPECT_EQ(verdict.verdict, Verdict::Unverified);
    EXPECT_NE(VerdictText(verdict).find("出力ファイルを読めません"), std::string::npos);
}

// The stamp's writes handed to a sink, laid on the source, are the stamp of the source in memory.
TEST(StampToSink, GivesTheBytesTheStampWrites)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    doc.SetUpPages(4);
    std::vector<EpsRecipe> recipes(4, Grey(1, 300, 220));
    recipes[1].newline = "\n";
    recipes[2].padChannels = 1;
    recipes[3].padChannels = 2;
    recipes[3].blockSize = 1; // pixel-interleaved
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const std::string path = dir.File("page" + std::to_string(row) + ".eps");
        const std::string bytes = BuildEps(recipes[static_cast<std::size_t>(row)]).bytes;
        WriteFile(path, bytes);
        doc.AssignPaths(row, {path});
        PrepareRun(doc);
        ASSERT_TRUE(doc.m_pages[static_cast<std::size_t>(row)]->m_processable);

        std::vector<unsigned char> stamped(bytes.begin(), bytes.end());
        ASSERT_TRUE(StampBuffer(doc, row, stamped).empty());
        std::string patched = bytes;
        std::uint64_t last = 0;
        const StampSink sink = [&](std::uint64_t at, std::span<const unsigned char> written) {
            EXPECT_GE(at, last); // in increasing order
            last = at + written.size();
            patched.replace(at, written.size(), reinterpret_cast<const char*>(written.data()), written.size());
        };
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        bool composited = false;
        EXPECT_TRUE(StampToSink(doc, row, fd, bytes.size(), sink, composited).empty());
        ::close(fd);
        EXPECT_TRUE(composited);
        EXPECT_NE(patched, bytes);
        EXPECT_EQ(patched, std::string(stamped.begin(), stamped.end()));
        EXPECT_EQ(ReadFile(path), bytes); // nothing written
    }
}

TEST(VerdictTexts, NameEveryVerdictAndCountThem)
{
    VerdictCounts counts{};
    counts[static_cast<std::size_t>(Verdict::Ok)] = 3;
    counts[static_cast<std::size_t>(Verdict::Damaged)] = 1;
    EXPECT_EQ(VerdictSummaryText(counts),
              "4 ページ中 正常 3、出力なし 0、ノンブルなし 0、古い出力 0、破損 1、検証不可 0");
    const std::vector<std::string> names = {"ok", "missing", "unnumbered", "stale", "damaged", "unverified"};
    for (std::size_t k = 0; k < kVerdictCount; ++k)
        EXPECT_EQ(VerdictName(static_cast<Verdict>(k)), names[k]);
}

} // namespace
