// SPDX-License-Identifier: MIT
// The check of an output folder against what a run would write now: the outputs of a real run,
// then some of them removed, swapped, replaced or damaged, the sources or the settings changed.
#include "numbering/Verify.h"
#include "framework/ScriptedHost.h"
#include "numbering/Run.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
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
            // Each holds the other's numbered output.
            EXPECT_EQ(verdict.verdict, Verdict::Misplaced) << VerdictText(verdict);
            EXPECT_EQ(verdict.otherRow, 5 - verdict.row);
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
    EXPECT_NE(VerdictText(verdicts[2]).find("別ページの出力: ページ4の出力です"), std::string::npos)
        << VerdictText(verdicts[2]);
}

TEST_F(VerifyTest, AnOutputThatIsAnotherPagesSaysWhichPage)
{
    // Pages 6 and 7 made from one file, so that their outputs differ by the number alone.
    doc.AssignPaths(6, {SourceOf(5)});
    PrepareRun(doc);
    NumberPages(doc, 4, [](int, const PageOutcome&) {});
    const std::string copy = dir.File("copy.eps");
    WriteFile(copy, ReadFile(SourceOf(5)));
    doc.AssignPaths(kUnnumberedRow, {copy});
    PrepareRun(doc);
    ASSERT_EQ(All().size(), 9u);
    const std::string one = ReadFile(Output(0)), two = ReadFile(Output(1)), six = ReadFile(Output(5));
    const std::string five = ReadFile(Output(4));

    struct Case {
        const char* what;
        std::function<void()> change;
        int row;
        Verdict verdict;
        std::optional<int> otherRow;
    };
    const std::vector<Case> cases = {
        {"pages 1 and 2 swapped",
         [&] {
             WriteFile(Output(0), two);
             WriteFile(Output(1), one);
         },
         0, Verdict::Misplaced, 1},
        {"page 6's output under page 7's name, one file", [&] { WriteFile(Output(6), six); }, 6, Verdict::Misplaced, 5},
        {"page 7's under page 6's name", [&] { WriteFile(Output(5), ReadFile(Output(6))); }, 5, Verdict::Misplaced, 6},
        // Another page's output is what that page's run writes, exactly.
        {"page 2's output with a byte changed",
         [&] {
             WriteFile(Output(0), two);
             Flip(Output(0), 20);
         },
         0,
         Verdict::Damaged,
         {}},
        // A copy of the source under another name is not looked for in an output that is its
        // page's source stamped.
        {"page 6's output for the page of a copy of its source",
         [&] { WriteFile(Output(kUnnumberedRow), six); },
         kUnnumberedRow,
         Verdict::Stale,
         {}},
        {"page 5's output under the name of a page that carries no number",
         [&] { WriteFile(Output(kUnnumberedRow), five); }, kUnnumberedRow, Verdict::Misplaced, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every output as the run wrote it first.
        NumberPages(doc, 4, [](int, const PageOutcome&) {});
        c.change();
        const PageVerdict verdict = VerifyPage(doc, c.row, out);
        EXPECT_EQ(verdict.verdict, c.verdict) << VerdictText(verdict);
        EXPECT_EQ(verdict.otherRow, c.otherRow);
        if (c.otherRow) {
            const std::string page = std::to_string(*c.otherRow + 1);
            EXPECT_EQ(VerdictText(verdict), "別ページの出力: ページ" + page + "の出力です（今の実行でページ" + page +
                                                "に書かれる内容と同じです）。ファイル名が入れ替わっているか付け替えられ"
                                                "ています。実行し直して下さい。");
        }
        // All pages at once find the same.
        EXPECT_EQ(All()[static_cast<std::size_t>(c.row)].verdict, c.verdict);
    }
}

TEST_F(VerifyTest, AnOutputThatIsALinkIsNeverOk)
{
    const std::string elsewhere = dir.File("elsewhere.eps");
    const std::string shared = dir.File("shared.eps");
    struct Case {
        const char* what;
        int row;
        std::function<void()> make;
        LinkKind link;
        bool linksSource;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a symbolic link to a right copy outside the folder", 0,
         [&] {
             fs::rename(Output(0), elsewhere);
             fs::create_symlink(elsewhere, Output(0));
         },
         LinkKind::Symbolic, false, "シンボリックリンクです（リンク先＝"},
        {"a dangling symbolic link", 1,
         [&] {
             fs::remove(Output(1));
             fs::create_symlink(dir.File("gone"), Output(1));
         },
         LinkKind::Symbolic, false, "シンボリックリンクです（リンク先＝"},
        {"a right copy with a second name", 2, [&] { fs::create_hard_link(Output(2), shared); }, LinkKind::Hard, false,
         "他のファイルとデータを共有しています（ハードリンク、名前の数 2）"},
        {"a symbolic link to the page's source", 3,
         [&] {
             fs::remove(Output(3));
             fs::create_symlink(SourceOf(3), Output(3));
         },
         LinkKind::Symbolic, true, "元ファイルそのもの"},
        {"the source of a page that carries no number, under the output's name too", kUnnumberedRow,
         [&] {
             fs::remove(Output(kUnnumberedRow));
             fs::create_hard_link(SourceOf(kUnnumberedRow), Output(kUnnumberedRow));
         },
         LinkKind::Hard, true, "元ファイルそのもの"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const PageVerdict verdict = VerifyPage(doc, c.row, out);
        EXPECT_EQ(verdict.verdict, Verdict::Linked);
        EXPECT_EQ(verdict.link, c.link);
        EXPECT_EQ(verdict.linksSource, c.linksSource);
        const std::string text = VerdictText(verdict);
        EXPECT_EQ(text.rfind("リンク: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(
            text.find(c.linksSource ? "実行はこのページを書きません" : "実行で書かれるファイルに置き換えられます"),
            std::string::npos)
            << text;
        if (c.link == LinkKind::Symbolic) {
            EXPECT_EQ(verdict.linkTarget, fs::read_symlink(Output(c.row)).string());
        } else {
            EXPECT_EQ(verdict.linkCount, 2u);
        }
    }
    // A run puts files of the folder's own there, and leaves what the links named as it was (the
    // names of sources are removed first: a run refuses to replace a source).
    const std::string before = ReadFile(elsewhere);
    fs::remove(Output(3));
    fs::remove(Output(kUnnumberedRow));
    PrepareRun(doc);
    NumberPages(doc, 4, [](int, const PageOutcome&) {});
    for (int row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(VerifyPage(doc, row, out).verdict, Verdict::Ok);
    }
    EXPECT_EQ(ReadFile(elsewhere), before);
}

// The bytes under the number changed after the stamp, as an edit or a bit flip leaves them, in
// every format the stamp writes: the number's footprint is the one due, its values are not.
TEST(VerifyDamage, ChangesUnderTheNumberAreDamageNotAnOldStamp)
{
    struct Case {
        const char* what;
        int mode, bits, encoding;
        // The byte put at an offset where the stamp changed the source from source to stamped.
        std::function<std::optional<char>(char source, char stamped)> edit;
    };
    const std::vector<Case> cases = {
        {"grey, a digit's pixel made paper or the halo's ink", 1, 8, 1,
         [](char, char stamped) { return std::optional(static_cast<char>(~stamped)); }},
        {"grey in ASCII hex, a bit flipped in a digit", 1, 8, 2,
         [](char source, char stamped) { return stamped == '0' && source != '1' ? std::optional('1') : std::nullopt; }},
        {"bitmap, a bit flipped", 1, 1, 1,
         [](char source, char stamped) {
             const char flipped = static_cast<char>(stamped ^ 0x10);
             return flipped != source ? std::optional(flipped) : std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EpsRecipe recipe = Grey(2, 200, 300);
        recipe.mode = c.mode;
        recipe.bitsPerChannel = c.bits;
        recipe.encoding = c.encoding;
        if (c.bits == 1)
            recipe.pixel = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3) % 5 < 2 ? 0 : 255); };
        const std::string source = dir.File("page.eps");
        WriteFile(source, BuildEps(recipe).bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(2);
        doc.m_outputFolder = dir.Path();
        doc.m_numbering.m_formats = PageFormats::All;
        doc.AssignPaths(0, {source});
        PrepareRun(doc);
        NumberPages(doc, 1, [](int, const PageOutcome& outcome) { EXPECT_TRUE(outcome.messages.empty()); });
        const std::string output = OutputPath(doc, 0);
        ASSERT_EQ(VerifyPage(doc, 0, dir.Path()).verdict, Verdict::Ok);

        const std::string from = ReadFile(source);
        std::string edited = ReadFile(output);
        ASSERT_EQ(edited.size(), from.size());
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < from.size() && !at; ++i)
            if (from[i] != edited[i])
                if (const std::optional<char> put = c.edit(from[i], edited[i])) {
                    edited[i] = *put;
                    at = i;
                }
        ASSERT_TRUE(at.has_value());
        WriteFile(output, edited);
        const PageVerdict verdict = VerifyPage(doc, 0, dir.Path());
        EXPECT_EQ(verdict.verdict, Verdict::Damaged) << VerdictText(verdict);
        EXPECT_EQ(verdict.firstInside, *at);
        EXPECT_EQ(verdict.firstOutside, std::nullopt);
        EXPECT_NE(VerdictText(verdict).find("ノンブルの範囲内のオフセット " + std::to_string(*at)), std::string::npos);

        // Another number in the same place is a stamp of other settings.
        doc.m_numbering.m_numberOffset = 7;
        const PageVerdict stale = VerifyPage(doc, 0, dir.Path());
        EXPECT_EQ(stale.verdict, Verdict::Stale) << VerdictText(stale);
        EXPECT_EQ(stale.cause, StaleCause::Settings);
    }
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

// A source put back with its old modification time, as cp -p and rsync -a do, still gets a new
// status-change time: the output made from the file before it is old, not damaged.
TEST_F(VerifyTest, ASourceReplacedWithItsOldModificationTimeKeptMakesTheOutputStale)
{
    struct Replacement {
        const char* what;
        bool renamed; // written beside it and renamed over it (rsync -a), or written in place (cp -p)
    };
    const Replacement replacements[] = {{"rsync -a", true}, {"cp -p", false}};
    int row = 1;
    for (const Replacement& r : replacements) {
        SCOPED_TRACE(r.what);
        const std::time_t now = ::time(nullptr);
        const timespec outputTimes[2] = {{0, UTIME_OMIT}, {now - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Output(row).c_str(), outputTimes, 0), 0);
        std::string changed = ReadFile(SourceOf(row));
        changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x10);
        const std::string written = r.renamed ? dir.File("incoming.eps") : SourceOf(row);
        WriteFile(written, changed);
        // Older than the output, as the file was when the run read it.
        const timespec sourceTimes[2] = {{now - 120, 0}, {now - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), sourceTimes, 0), 0);
        if (r.renamed)
            fs::rename(written, SourceOf(row));
        struct stat st {};
        ASSERT_EQ(::stat(SourceOf(row).c_str(), &st), 0);
        ASSERT_EQ(st.st_mtim.tv_sec, now - 120);
        const PageVerdict verdict = VerifyPage(doc, row, out);
        EXPECT_EQ(verdict.verdict, Verdict::Stale) << VerdictText(verdict);
        EXPECT_EQ(verdict.cause, StaleCause::Source);
        ++row;
    }
    // The pages whose sources stayed as they were are still right.
    EXPECT_EQ(VerifyPage(doc, 0, out).verdict, Verdict::Ok);
    EXPECT_EQ(VerifyPage(doc, row, out).verdict, Verdict::Ok);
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
        ASSERT_TRUE(StampPage(RequestFor(doc, row, StampInMemory{stamped})).messages.empty());
        std::string patched = bytes;
        std::uint64_t last = 0;
        const StampSink sink = [&](std::uint64_t at, std::span<const unsigned char> written) {
            EXPECT_GE(at, last); // in increasing order
            last = at + written.size();
            patched.replace(at, written.size(), reinterpret_cast<const char*>(written.data()), written.size());
        };
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const StampOutcome outcome = StampPage(RequestFor(doc, row, StampToSink{fd, bytes.size(), sink}));
        EXPECT_TRUE(outcome.messages.empty());
        ::close(fd);
        EXPECT_TRUE(outcome.Composited());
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
    counts[static_cast<std::size_t>(Verdict::Linked)] = 2;
    EXPECT_EQ(VerdictSummaryText(counts),
              "6 ページ中 正常 3、出力なし 0、ノンブルなし 0、古い出力 0、破損 1、検証不可 0、"
              "別ページの出力 0、リンク 2");
    const std::vector<std::string> names = {"ok",      "missing",    "unnumbered", "stale",
                                            "damaged", "unverified", "misplaced",  "linked"};
    for (std::size_t k = 0; k < kVerdictCount; ++k)
        EXPECT_EQ(VerdictName(static_cast<Verdict>(k)), names[k]);
}

} // namespace
