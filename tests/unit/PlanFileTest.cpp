// SPDX-License-Identifier: MIT
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/PlanSize.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/OtherProcessHolder.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Pins down the byte layout of a plan file and how CFoliotagDoc writes, reads, opens and saves it.
// A document is set up, changed through its public members and turned into bytes by Store; the
// bytes, whole, cut short or patched, then go to a second document through a reading archive. The
// patches use fixed offsets into the 103-byte plan of four new pages, so a change to the layout or
// to a default moves them. Other tests save and open real files in a temporary directory, where
// links, permission bits and page analysis come into play. Documents and hosts are local to each
// test, so no order is needed.
std::string Hex(std::string_view bytes)
{
    std::string out;
    // Two hex digits, a space and the closing NUL fill the four bytes exactly.
    char buffer[4];
    // Taken as unsigned char: a negative char would be widened with leading ones, so 0xED would
    // print as FFFFFFED and be cut by the buffer.
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        out += buffer;
    }
    // Drops the space after the last byte; pop_back on an empty string is undefined, hence the
    // check.
    if (!out.empty())
        out.pop_back();
    return out;
}

// An archive made without bytes is a writing one, so the same Serialize that loads a plan here
// stores it. A text that cannot be stored makes it throw CException, which passes through to the
// caller.
std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

TEST(PlanFile, NewFourPagePlanIsTheWorkedExample)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    const std::string bytes = Store(doc);
    ASSERT_EQ(bytes.size(), 103u);
    // The offsets used by the patching tests follow from these bytes: version at 0 (4 bytes),
    // folder at 4 (3), prefix at 7 (2), fixed-size settings at 9 (56), face name at 65 (14), page
    // count at 79 (4), and four pages of 5 bytes from 83, which makes 103. A page is its path,
    // empty here, and then its comment.
    EXPECT_EQ(Hex(bytes), "03 31 2E 30 02 63 3A 01 50 00 00 AE 42 00 00 70 41 00 00 48 42 00 00 AA 42 00 00 10 41 "
                          "00 00 00 00 8C 00 00 00 ED FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 "
                          "00 00 00 80 03 02 01 31 0D 82 6C 82 72 20 83 53 83 56 83 62 83 4E 04 00 00 00 "
                          "00 03 95 5C 31 00 03 95 5C 32 00 03 95 5C 33 00 03 95 5C 34");
}

TEST(PlanFile, StringPrefixesAtTheirBoundaries)
{
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // Up to 254 the length is one byte. From 255 it is FF and two bytes, low byte first: 300 is
    // 0x012C, so FF 2C 01. 65534 already needs the four-byte form, because in two bytes it would
    // read FF FE FF, the mark that MalformedFieldsAreRefused expects to be turned down.
    for (const Case& c : {Case{254, "FE"}, Case{255, "FF FF 00"}, Case{300, "FF 2C 01"}, Case{65533, "FF FD FF"},
                          Case{65534, "FF FF FF FE FF 00 00"}}) {
        CArchive out;
        out.WriteString(std::string(c.length, 'a'));
        const std::string& bytes = out.Buffer();
        // Each byte takes three characters of the expected text except the last, which has no
        // space: "FF FF 00" is 8 characters, and (8 + 1) / 3 is 3.
        const std::size_t prefixBytes = (c.prefix.size() + 1) / 3;
        EXPECT_EQ(Hex(bytes.substr(0, prefixBytes)), c.prefix) << c.length;
        CArchive in(bytes, "x.dai");
        EXPECT_EQ(in.ReadString().size(), c.length);
        // The reader must stop exactly at the end; a wrong prefix width would shift every field
        // that follows in a plan.
        EXPECT_EQ(in.Position(), bytes.size());
    }
}

TEST(PlanFile, RoundTripKeepsEverySettingAndPage)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(6);
    doc.m_outputFolder = "/tmp/出力";
    doc.m_filePrefix = "";
    doc.m_numbering.m_vertY = 12.5f;
    doc.m_numbering.m_leftX = -3.0f;
    doc.m_numbering.m_centerX = 150.0f;
    doc.m_numbering.m_rightX = 77.25f;
    doc.m_numbering.m_borderPercent = 0.0f;
    doc.m_numbering.m_placementMode = -1;
    doc.m_numbering.m_pointSize = 90;
    doc.m_numbering.m_numberFont.lfHeight = -27;
    doc.m_numbering.m_numberFont.lfWeight = 700;
    doc.m_numbering.m_numberFont.lfItalic = 1;
    doc.m_numbering.m_numberFont.SetFaceName("IPAGothic");
    doc.m_pages[2]->m_sourcePath = "/no/such/file.eps";
    // Longer than 254 bytes, so the round trip also covers a comment with the three-byte prefix.
    doc.m_pages[2]->m_comment = std::string(300, 'c');
    doc.m_pages[5]->m_comment = "";
    const std::string bytes = Store(doc);

    CFoliotagDoc loaded(host);
    CArchive in(bytes, "plan.dai");
    loaded.Serialize(in);
    // Equal bytes cover each stored field at once, but would not show a field that is never
    // written; the checks by name below cover that for some of them.
    EXPECT_EQ(Store(loaded), bytes);
    EXPECT_EQ(loaded.m_pageCount, 6u);
    EXPECT_EQ(loaded.m_outputFolder, "/tmp/出力");
    EXPECT_EQ(loaded.m_pages[2]->m_comment.size(), 300u);
    EXPECT_EQ(loaded.m_pages[2]->m_sourcePath, "/no/such/file.eps");
    EXPECT_EQ(loaded.m_numbering.m_numberFont.lfFaceName, "IPAGothic");
    // The slot after the last page stays null, so m_pageCount and not the size of m_pages tells
    // how many pages there are.
    EXPECT_EQ(loaded.m_pages[6], nullptr);
}

TEST(PlanFile, VersionIsIgnoredAndTrailingBytesAreNotRead)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    std::string bytes = Store(doc);
    // The literal is split because a hex escape takes in every hex digit after it, and the 9 would
    // join \x03. The new version has the same four bytes in length, so nothing after it moves.
    bytes.replace(0, 4,
                  std::string("\x03"
                              "9.9",
                              4));
    bytes += "trailing junk";
    CFoliotagDoc loaded(host);
    CArchive in(bytes, "plan.dai");
    loaded.Serialize(in);
    EXPECT_EQ(loaded.m_pageCount, 4u);
    EXPECT_EQ(loaded.m_pages[3]->m_comment, "表4");
}

TEST(PlanFile, CutShortAnywhereFailsNamingTheFileAndOffset)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    const std::string bytes = Store(doc);
    // Starts at 1 because a plan of no bytes is accepted as one without pages, and stops before
    // the full size, which loads.
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        CFoliotagDoc loaded(host);
        CArchive in(std::string_view(bytes).substr(0, length), "cut.dai");
        try {
            loaded.Serialize(in);
            ADD_FAILURE() << "no failure at length " << length;
        } catch (const CException& e) {
            EXPECT_EQ(e.File(), "cut.dai");
            // The offset is where the bytes ran out, not where the unfinished field began: a page
            // count cut after two of its bytes, at length 81, reports 81 and not 79.
            EXPECT_EQ(e.Offset(), length);
            EXPECT_NE(std::string(e.what()).find("cut.dai"), std::string::npos);
        }
    }
}

TEST(PlanFile, MalformedFieldsAreRefused)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    const std::string good = Store(doc);

    std::string tooMany = good;
    tooMany.replace(79, 4, std::string("\xE8\x03\x00\x00", 4)); // 1000 pages
    std::string allOnes = good;
    allOnes.replace(79, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    std::string wide = good;
    // Overwrites the folder's three bytes, 02 63 3A, with the mark of a wide string, so the rest
    // of the plan keeps its place.
    wide.replace(4, 3, std::string("\xFF\xFE\xFF", 3));
    for (const std::string& bytes : {tooMany, allOnes, wide}) {
        CFoliotagDoc loaded(host);
        CArchive in(bytes, "bad.dai");
        EXPECT_THROW(loaded.Serialize(in), CException);
        // The refusal has to come before any page is made, so a bad count such as 0xFFFFFFFF never
        // leads to allocation.
        EXPECT_EQ(loaded.m_pages[0], nullptr);
    }
}

// The limits the largest plan file is reckoned from: a string at its limit is written and read
// back, one byte more is refused by the writer and by the reader, at the string's prefix.
TEST(PlanFile, EveryStringAndTheOptionsBlockKeepTheirLimitsBothWays)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    doc.m_pages[1]->m_comment = std::string(kMaxPlanStringBytes, 'c');
    const std::string most = Store(doc);
    CFoliotagDoc loaded(host);
    CArchive in(most, "most.dai");
    loaded.Serialize(in);
    EXPECT_EQ(loaded.m_pages[1]->m_comment, doc.m_pages[1]->m_comment);

    doc.m_pages[1]->m_comment += 'c';
    try {
        Store(doc);
        ADD_FAILURE() << "a comment of " << kMaxPlanStringBytes + 1 << " bytes was written";
    } catch (const CException& e) {
        // A text over the limit counts as a usage error on the writing side, and the message
        // numbers pages from 1, so index 1 is page 2.
        EXPECT_EQ(e.Kind(), ErrorKind::Usage);
        EXPECT_NE(std::string(e.what()).find("page 2: the comment takes 65536 bytes"), std::string::npos) << e.what();
    }
    // The prefix of a 65535-byte string: FF, then FF FF to announce the four-byte form, then
    // 0x0000FFFF low byte first. Five FF bytes in a row occur nowhere earlier in this plan, so the
    // search finds the comment of page 2.
    const std::string prefix("\xFF\xFF\xFF\xFF\xFF\x00\x00", 7);
    std::string longer = most;
    const std::size_t at = longer.find(prefix);
    ASSERT_NE(at, std::string::npos);
    // Raises the length to 65536 and adds one "c", so the string really has the bytes it claims;
    // the refusal is then due to the limit and not to a plan that ends too soon.
    longer.replace(at, prefix.size(), std::string("\xFF\xFF\xFF\x00\x00\x01\x00", 7) + "c");
    try {
        CFoliotagDoc refused(host);
        CArchive again(longer, "longer.dai");
        refused.Serialize(again);
        ADD_FAILURE() << "a string of " << kMaxPlanStringBytes + 1 << " bytes was read";
    } catch (const CException& e) {
        // Unlike a plan cut short, a string that is too long is reported at its prefix, before its
        // text is read.
        EXPECT_EQ(e.Offset(), at);
        EXPECT_NE(std::string(e.what()).find("a string of 65536 bytes (at most 65535)"), std::string::npos) << e.what();
    }

    // A later version's fields after the known ones: kept up to their limit, refused beyond it.
    for (const std::uint64_t kept : {kMaxKeptOptionBytes, kMaxKeptOptionBytes + 1}) {
        PlanRecipe recipe = NewPlanRecipe(4);
        recipe.options = OptionsBlock{};
        recipe.options->version = 9;
        // The first 16 zero bytes stand for the fields of versions 2 and 3 and the next 25 for
        // those of version 4. The tail that is kept and measured against the limit therefore
        // starts 41 bytes in.
        recipe.options->later = std::string(1 + 15 + 25, '\0') + std::string(kept, 'k'); // after version 4's fields
        const std::string bytes = BuildPlan(recipe);
        CFoliotagDoc plan(host);
        CArchive block(bytes, "block.dai");
        if (kept == kMaxKeptOptionBytes) {
            plan.Serialize(block);
            EXPECT_EQ(plan.m_optionsKept.tail, std::string(kept, 'k'));
            CFoliotagDoc reloaded(host);
            const std::string saved = Store(plan);
            CArchive back(saved, "saved.dai");
            reloaded.Serialize(back);
            EXPECT_EQ(reloaded.m_optionsKept.tail, plan.m_optionsKept.tail);
        } else {
            EXPECT_THROW(plan.Serialize(block), CException);
        }
    }
}

TEST(PlanFile, TheLargestPlanIsAsLargeAsEveryFieldAtItsLimit)
{
    // The version string is "1.0" here: the rest of its room stays unused.
    PlanRecipe recipe;
    const std::string most(kMaxPlanStringBytes, 'x');
    recipe.folder = recipe.prefix = recipe.faceName = most;
    recipe.pages.assign(kPlanPages, {most, most});
    recipe.options = OptionsBlock{};
    recipe.options->version = 4;
    // Every page is marked as unnumbered, which makes the list in the block as long as it can be.
    for (std::uint32_t row = 0; row < kPlanPages; ++row)
        recipe.options->unnumbered.push_back(row);
    recipe.options->later = std::string(1 + 15 + 25, '\0') + std::string(kMaxKeptOptionBytes, 'k');
    // Building the plan checks the constant against real bytes instead of repeating its sum. The
    // constant allows the version a full string's room, while "1.0" takes 4 bytes with its prefix,
    // so the difference is taken off.
    EXPECT_EQ(BuildPlan(recipe).size(), kLargestPlanBytes - (kMaxPlanStringRoom - 4));
}

TEST(PlanFile, LongFaceNameIsCutOnACharacterBoundary)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    std::string bytes = Store(doc);
    // 20 two-byte characters: 40 bytes, cut to 30 (31 would split a character).
    std::string face;
    for (int i = 0; i < 20; ++i)
        face += "\x82\x60";
    // Replaces the old face name, one prefix byte and 13 of text from offset 65, with a prefix of
    // 40 and its 40 bytes. The prefix has to match the text, or the page count would be read from
    // the wrong place.
    bytes.replace(65, 14, std::string(1, char(40)) + face);
    CFoliotagDoc loaded(host);
    CArchive in(bytes, "face.dai");
    loaded.Serialize(in);
    // 30 stored bytes are 15 characters, and each of these takes three bytes in UTF-8, so 45 are
    // expected.
    EXPECT_EQ(loaded.m_numbering.m_numberFont.lfFaceName.size(), 15u * 3u);
}

TEST(PlanFile, TextThatShiftJisCannotHoldIsRefusedBeforeWriting)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    // The bad text is on the last page on purpose: a writer that checked texts as it went would
    // already have put out the settings and three pages.
    doc.m_pages[3]->m_comment = "emoji 😀";
    CArchive archive;
    try {
        doc.Serialize(archive);
        FAIL();
    } catch (const CException& e) {
        EXPECT_NE(std::string(e.what()).find("page 4"), std::string::npos);
    }
    EXPECT_TRUE(archive.Buffer().empty());
}

TEST(PlanFile, EveryTwinInAPathACommentAndThePrefixSurvivesSaveLoadSaveAndTheFilesAreFound)
{
    // CP932 stores each of these with the code of a twin and reads that code back as the twin.
    const std::string twins = "〜—‖−¢£¬¥‾";
    // Pairs with the string above by position: the first wave dash comes back as the full-width
    // tilde, the yen sign as a backslash and the overline as a plain tilde.
    const std::string readBack = "～―∥－￠￡￢\\~";
    TempDir dir;
    std::filesystem::create_directories(dir.File("in" + twins));
    std::filesystem::create_directories(dir.File("out" + twins));
    const std::string source = dir.File("in" + twins + "/p1" + twins + "4.eps");
    const std::string folder = dir.File("out" + twins);
    WriteFile(source, BuildEps({}).bytes);

    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    doc.AssignPaths(0, {source});
    // Queues the answer before the dialog is opened: the text for the edit control, then OK.
    // EditComment takes it instead of waiting for a user.
    host.dialogs.push_back({{{CCommentDlg::kEditId, "1" + twins + "10"}}, {}, {}, IDOK});
    ASSERT_EQ(doc.EditComment(1), EditResult::Changed);
    // The comment is taken as the plan holds it, so what is shown is what comes back.
    EXPECT_EQ(doc.m_pages[1]->m_comment, "1" + readBack + "10");
    host.dialogs.push_back({{{CRunDlg::kFolderId, folder}, {CRunDlg::kPrefixId, "P" + twins}}, {}, {}, IDOK});
    RefreshRows(doc);
    RunNumbering(doc);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(doc.m_filePrefix, "P" + readBack);
    EXPECT_EQ(doc.m_outputFolder, folder); // a folder on disk, taken as it is
    // The two parts follow different rules: the folder keeps the spelling it has on disk, while
    // the prefix is already in the form the plan reads back. Storing the prefix as typed would
    // give this run and a run after reloading different file names.
    const std::string output = folder + "/P" + readBack + "001.eps";
    EXPECT_TRUE(std::filesystem::exists(output));

    const std::string plan = dir.File("twins.dai");
    doc.OnSaveDocument(plan);
    const std::string saved = ReadFile(plan);

    ScriptedHost again;
    CFoliotagDoc loaded(again);
    loaded.OnOpenDocument(plan);
    EXPECT_EQ(loaded.m_pages[0]->m_sourcePath, source); // found on disk
    EXPECT_EQ(loaded.m_pages[0]->m_widthPixels, 64);    // and analysed
    EXPECT_EQ(loaded.m_outputFolder, folder);
    EXPECT_EQ(loaded.m_pages[1]->m_comment, "1" + readBack + "10");
    EXPECT_EQ(loaded.m_filePrefix, "P" + readBack);
    // A second save gives the same bytes, so repeated loading and saving does not make the texts
    // drift.
    EXPECT_EQ(Store(loaded), saved);

    // The next run writes the same names.
    std::filesystem::remove(output);
    // Accepts the dialog without typing anything, so the run uses the folder and prefix that came
    // from the plan.
    again.dialogs.push_back({{}, {}, {}, IDOK});
    RefreshRows(loaded);
    RunNumbering(loaded);
    EXPECT_TRUE(again.messages.empty()) << again.messages.front();
    EXPECT_TRUE(std::filesystem::exists(output));
    // A second entry would mean that the reloaded plan wrote its output under another spelling.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(PlanFile, TextsThatAreNotEditedAreWrittenBackByteForByte)
{
    // Two-code characters (87 90 and 81 E0 are both ≒, ED 40 and FA 5C both 纊) and bytes that are
    // not CP932 at all (0x80, 0xA0, 0xFD-0xFF, a lone lead byte) in every text of a plan.
    const std::string odd = "\x87\x90\x81\xE0\xED\x40\xFA\x5C\x80\xA0\xFD\xFE\xFF";
    // Writes the one-byte length form only, which is enough for the texts here; it would be wrong
    // from 255 bytes on.
    auto text = [](const std::string& bytes) { return static_cast<char>(bytes.size()) + bytes; };
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    std::string plan = Store(doc);
    // Folder "c:", prefix "P" and the face name replaced, one page's path and comment too.
    const std::string settings = plan.substr(9, 56);
    // The closing 0x95 is a lead byte with nothing after it. The new first page takes the place of
    // the 5 bytes at 83, so the old plan is continued from 88, its second page.
    plan = text("1.0") + text("c:" + odd) + text("P" + odd) + settings + text("\x82\x6C" + odd + "\x95") +
           std::string("\x04\x00\x00\x00", 4) + text("/gone/" + odd + ".eps") + text(odd + "\x95") + plan.substr(88);
    TempDir dir;
    WriteFile(dir.File("odd.dai"), plan);
    CFoliotagDoc loaded(host);
    loaded.OnOpenDocument(dir.File("odd.dai"));
    ASSERT_EQ(loaded.m_pageCount, 4u);
    const std::string shown = "≒≒纊纊\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD";
    EXPECT_EQ(loaded.m_outputFolder, "c:" + shown);
    EXPECT_EQ(loaded.m_filePrefix, "P" + shown);
    EXPECT_EQ(loaded.m_numbering.m_numberFont.lfFaceName, "Ｍ" + shown + "\uFFFD");
    EXPECT_EQ(loaded.m_pages[0]->m_sourcePath, "/gone/" + shown + ".eps");
    EXPECT_EQ(loaded.m_pages[0]->m_comment, shown + "\uFFFD");
    EXPECT_EQ(loaded.m_pages[3]->m_comment, "表4");
    // The shown text is not enough to get these bytes back: 87 90 and 81 E0 both show as the same
    // sign, and a replacement mark has no code of its own. The stored bytes have to be kept with
    // each text until it is edited.
    EXPECT_EQ(Store(loaded), plan);

    // An edited text is written as CP932 writes it; one that keeps a replacement mark is refused
    // before a byte is written, naming the page and the field.
    loaded.m_pages[3]->m_comment = "≒纊";
    const std::string edited = Store(loaded);
    // The last five bytes are the comment of page 4, a length of 4 and two characters. Encoded
    // afresh, they get 81 E0 and FA 5C, not the other codes that read the same.
    EXPECT_EQ(Hex(edited.substr(edited.size() - 5)), "04 81 E0 FA 5C");
    loaded.m_pages[0]->m_comment += "x";
    try {
        Store(loaded);
        ADD_FAILURE() << "a replacement mark was stored";
    } catch (const CException& error) {
        EXPECT_NE(std::string(error.what()).find("page 1: the comment"), std::string::npos) << error.what();
    }
}

TEST(PlanFile, EmptyFileOpensAsPlanWithoutPages)
{
    TempDir dir;
    WriteFile(dir.File("empty.dai"), "");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(dir.File("empty.dai"));
    // No bytes at all is a valid plan, though a plan of a single byte is refused as cut short.
    EXPECT_EQ(doc.m_pageCount, 0u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_outputFolder, "c:");
}

TEST(PlanFile, FailedSaveKeepsTheOldFileAndTheFlag)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    const std::string path = dir.File("plan.dai");
    doc.OnSaveDocument(path);
    const std::string before = ReadFile(path);
    doc.m_pages[0]->m_comment = "😀";
    // Set by hand so that the last check can tell a flag the failed save left alone from one it
    // cleared.
    doc.SetModifiedFlag(true);
    EXPECT_THROW(doc.OnSaveDocument(path), CException);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(doc.IsModified());
}

} // namespace

namespace {

TEST(PlanFile, SavingThroughASymbolicLinkReplacesItsTarget)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    WriteFile(dir.File("real.dai"), "old");
    // The target is relative and so is resolved from the link's own directory, not from the one
    // the test runs in.
    ASSERT_EQ(::symlink("real.dai", dir.File("link.dai").c_str()), 0);
    doc.OnSaveDocument(dir.File("link.dai"));
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(::lstat(dir.File("link.dai").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir.File("real.dai")).size(), 103u);
}

} // namespace

namespace {

mode_t ModeOf(const std::string& path)
{
    // Zeroed first, so a path that cannot be read gives mode 0, which matches none of the modes
    // expected here.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
    return st.st_mode & 07777;
}

TEST(PlanFile, ASaveKeepsThePlansPermissionBits)
{
    for (const mode_t mode : {0600, 0640, 0664, 0604, 0700, 0666}) {
        // The trace shows the mode in decimal: 0640 appears as 416.
        SCOPED_TRACE(std::to_string(mode));
        TempDir dir;
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        const std::string path = dir.File("plan.dai");
        WriteFile(path, "old");
        // Set with chmod because the mode of a newly created file also depends on the umask. A
        // save that puts a new file in place of the old one must carry these bits over.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        doc.OnSaveDocument(path);
        EXPECT_EQ(ReadFile(path).size(), 103u);
        EXPECT_EQ(ModeOf(path), mode);
    }
}

TEST(PlanFile, ANewPlanHonoursTheUmask)
{
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {027, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.umask));
        TempDir dir;
        const std::string path = dir.File("plan.dai");
        // The umask is the process's: it is set in a child, so no other test sees it.
        EXPECT_EQ(InChild([&] {
                      ::umask(c.umask);
                      ScriptedHost host;
                      CFoliotagDoc doc(host);
                      doc.SetUpPages(4);
                      doc.OnSaveDocument(path);
                      return std::string();
                  }),
                  "");
        EXPECT_EQ(ModeOf(path), c.mode);
    }
}

TEST(PlanFile, StoredNamesEndAtTheirFirstNulAndCommentsKeepIt)
{
    using namespace std::string_literals;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    // The s suffix keeps the whole literal; as a plain C string it would end at the first NUL and
    // the test would check nothing.
    doc.m_outputFolder = "/out\0/etc"s;
    doc.m_filePrefix = "P\0/../../home/user/.bashrc"s;
    doc.m_pages[1]->m_sourcePath = "/no/such/page.eps\0.bashrc"s;
    doc.m_pages[1]->m_comment = "表\0見えない"s;
    const std::string bytes = Store(doc);
    ASSERT_NE(bytes.find("/out\0/etc"s), std::string::npos); // as a plan from elsewhere holds them

    CFoliotagDoc loaded(host);
    CArchive in(bytes, "plan.dai");
    loaded.Serialize(in);
    // The cut is made on reading, since the bytes above still hold the full names. The reader must
    // still move past the whole stored string, or the fields behind it would be misread.
    EXPECT_EQ(loaded.m_outputFolder, "/out");
    EXPECT_EQ(loaded.m_filePrefix, "P");
    EXPECT_EQ(loaded.m_pages[1]->m_sourcePath, "/no/such/page.eps");
    EXPECT_EQ(loaded.m_pages[1]->m_comment, "表\0見えない"s); // a comment is text, never a file name
    EXPECT_EQ(loaded.m_pages[2]->m_comment, "表3");           // the texts after them are read as stored
}

} // namespace

TEST(PlanFile, APlanOfManyPagesReadsEachPageAsItWouldAlone)
{
    // Many pages are analysed several at a time: each record must come out as that page's
    // own analysis, whatever the others are (missing, empty, not EPS, held for a moment).
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(60);
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        const std::string path = dir.File("page" + std::to_string(i) + ".eps");
        switch (i % 6) {
        case 0:
            break; // missing
        case 1:
            WriteFile(path, "");
            break;
        case 2:
            WriteFile(path, "not an EPS file\n");
            break;
        case 3: {
            EpsRecipe colour;
            colour.mode = 3;
            // The size depends on the page number, so a result stored in another page's record
            // shows up as a difference.
            colour.width = static_cast<int>(10 + i);
            WriteFile(path, BuildEps(colour).bytes);
            break;
        }
        default: {
            EpsRecipe grey;
            grey.width = static_cast<int>(10 + i);
            grey.height = static_cast<int>(20 + i);
            WriteFile(path, BuildEps(grey).bytes);
        }
        }
        // Every seventh page is left without a path. As 6 and 7 share no factor, each of the six
        // kinds of page above also meets this case within the 60 pages.
        if (i % 7 != 6)
            doc.m_pages[i]->m_sourcePath = path;
    }
    const std::string plan = dir.File("many.dai");
    ASSERT_TRUE(doc.OnSaveDocument(plan));

    // A page another program holds is waited for on its thread while the others go on.
    OtherProcessHolder holder(dir.File("page4.eps"), false);
    // Without the hold in place before the plan is opened, the wait would not be exercised at all.
    ASSERT_TRUE(holder.Held());
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.Release();
    });
    CFoliotagDoc loaded(host);
    loaded.OnOpenDocument(plan);
    // The thread refers to holder, so it has to end before holder goes out of scope.
    release.join();
    ASSERT_EQ(loaded.m_pageCount, doc.m_pageCount);
    for (std::uint32_t i = 0; i < loaded.m_pageCount; ++i) {
        // A copy, because AnalysePage writes its result into the same record and would otherwise
        // be compared with itself.
        const PageRecord atLoad = *loaded.m_pages[i];
        loaded.AnalysePage(static_cast<int>(i));
        EXPECT_TRUE(atLoad == *loaded.m_pages[i]) << "page " << i + 1;
    }
    // Page index 4 is the one that was held. Its record now comes from the analysis in the loop,
    // and the equality checked there makes this hold for the load too: the page was waited for,
    // not given up with an error.
    EXPECT_EQ(loaded.m_pages[4]->m_readError, 0);
    EXPECT_GT(loaded.m_pages[4]->m_widthPixels, 0);
}
