// SPDX-License-Identifier: MIT
// Damaged plans, EPS files and settings files, each made by a small builder, with the exact
// outcome each must get: a clear message naming the file, undetermined attributes, an
// unchanged copy, the defaults. Reading never writes: every input file keeps its bytes and
// the folder holds nothing new but the stamp's copy.

#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace {

// Runs one parameterised test over a table of damaged inputs, where a case pairs a function that
// makes the file's bytes with a function that judges the result. The test body writes the bytes to
// a temporary folder, reads them by the route that suits the kind of input, and gathers what
// happened in an Outcome. The case's expectation then looks only at that Outcome, so it must be
// filled before the expectation runs. Checks common to the three kinds, that the input kept its
// bytes and the folder its names, follow in the body itself. A separate test at the end covers
// writing settings and loading them again.
enum class Input { Plan, Eps, Settings };

// What reading one damaged input did.
struct Outcome {
    std::string path;                 // the input file
    std::optional<std::string> error; // the plan open's message
    // Stays empty when the plan opens, so comparing it with a number fails instead of passing by
    // accident on a default of 0.
    std::optional<std::uint64_t> errorOffset;
    // Must stay declared before doc: members are initialised in this order and doc's initialiser
    // dereferences host. Destruction runs the other way, so the document goes before the host it
    // was built on.
    std::unique_ptr<ScriptedHost> host = std::make_unique<ScriptedHost>();
    std::unique_ptr<CFoliotagDoc> doc = std::make_unique<CFoliotagDoc>(*host);
    PageRow row;      // EPS: the list's row after the analysis
    std::string copy; // EPS: Run's copy, as it was made and as it ended
    std::string copyBefore;
    std::string copyAfter;
    bool published = false; // whether the run put a copy at the output's name
    // Holds only once the pages have been set up, as the EPS branch of the test does. A plan
    // refused at its page count leaves slot 0 null, so plan cases look at m_pages directly.
    const PageRecord& Page() const { return *doc->m_pages[0]; }
};

// The two functions are stored, not run, when the table is built. A case's bytes are therefore
// made inside its own test, and a failed check in a builder is reported against that case.
struct BadInput {
    std::string name;
    Input input;
    std::function<std::string()> build;
    std::function<void(const Outcome&)> expect;
};

// Lists one level only, folders included and their contents not. That is why the EPS branch
// expects "out" here and checks the inside of "out" with a second call.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Builders

std::string NewPlanBytes(const std::function<void(CFoliotagDoc&)>& change = {})
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    if (change)
        change(doc);
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

// The 103-byte new plan up to the page count at byte 79, then the given tail.
std::string PlanWithTail(const std::string& tail)
{
    // The tail starts with the four bytes of the page count. With UInt32(1000) the file is 83
    // bytes long and ends right after the count.
    return NewPlanBytes().substr(0, 79) + tail;
}

// Lowest byte first, as the plan stores its integers: 1000 is 0x3E8 and becomes E8 03 00 00. The
// result may hold zero bytes, so it has to be joined as a std::string and not as a C string.
std::string UInt32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

// The undamaged starting point for the EPS cases that need a complete file. The change is applied
// to the recipe before the build, so the builder takes it into account, unlike Replaced, which
// edits the finished bytes and leaves the rest of the file as it was.
std::string GreyPage(const std::function<void(EpsRecipe&)>& change = {})
{
    EpsRecipe recipe;
    if (change)
        change(recipe);
    return BuildEps(recipe).bytes;
}

// Changes the first occurrence only. A pattern that is absent fails the test, since the case would
// otherwise examine an undamaged file. EXPECT is used because ASSERT cannot stand in a function
// that returns a value, so the text goes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Expectations

void ExpectPlanRefused(const Outcome& o, const std::string& text, std::uint64_t offset)
{
    // Has to be an ASSERT: the next line dereferences the optional. It leaves only this helper, so
    // the caller's remaining checks still run.
    ASSERT_TRUE(o.error.has_value()) << "the plan opened";
    EXPECT_EQ(*o.error, o.path + ": " + text);
    EXPECT_EQ(o.errorOffset, offset);
}

// The offset reported is where the bytes run out, not where the unfinished field began. In
// PlanStringPromising254BytesOfThree the string starts at byte 4, yet the error names byte 8, the
// size of the file.
void ExpectEndsEarly(const Outcome& o, std::uint64_t size)
{
    ExpectPlanRefused(
        o, "the file ends early at byte " + std::to_string(size) + " (it is cut short or is not a plan file)", size);
}

// Covers what the analysis takes from the image data and scale lines. Newline kind and creator are
// left out because they come from elsewhere in the header and can be known while all of these are
// not, as in EpsImageDataAtTheVeryEnd.
void ExpectUndetermined(const PageRecord& p)
{
    EXPECT_EQ(p.m_widthPixels, -1);
    EXPECT_EQ(p.m_heightPixels, -1);
    EXPECT_EQ(p.m_bitsPerChannel, -1);
    EXPECT_EQ(p.m_imageMode, -1);
    EXPECT_EQ(p.m_encoding, -1);
    EXPECT_EQ(p.m_colorKind, -1);
    EXPECT_EQ(p.m_dpi, -1);
    EXPECT_EQ(p.m_widthInches, -1.0f);
    EXPECT_EQ(p.m_heightInches, -1.0f);
    EXPECT_EQ(p.m_dataKeyword, "");
}

// The list refuses the page: Run copies it unchanged and says so.
void ExpectCopyUnchanged(const Outcome& o)
{
    EXPECT_FALSE(o.row.processable);
    // Compares the whole list, so a second message fails as surely as a missing one.
    EXPECT_EQ(o.host->messages, std::vector<std::string>{"処理できない形式です。コピーだけ行いました。\n 元ファイル＝" +
                                                         o.path + "\n 先ファイル＝" + o.copy});
    // A copy that was not published leaves copyAfter empty, so for an input with any bytes this
    // also proves that the copy exists. EXPECT_TRUE on the comparison keeps raw file bytes out of
    // the failure text.
    EXPECT_TRUE(o.copyAfter == o.copyBefore) << "the copy changed";
}

// Keys named in except are those the case sets itself and checks on its own. The expected values
// come from a fresh document, so a changed default needs no edit here.
void ExpectDefaultSettings(const CFoliotagDoc& d, const std::set<std::string>& except = {})
{
    ScriptedHost host;
    const CFoliotagDoc defaults(host);
    auto check = [&](const char* key, auto actual, auto expected) {
        if (!except.count(key)) {
            EXPECT_EQ(actual, expected) << key;
        }
    };
    check("MODE", d.m_numbering.m_placementMode, defaults.m_numbering.m_placementMode);
    check("Y", d.m_numbering.m_vertY, defaults.m_numbering.m_vertY);
    check("LX", d.m_numbering.m_leftX, defaults.m_numbering.m_leftX);
    check("CX", d.m_numbering.m_centerX, defaults.m_numbering.m_centerX);
    check("RX", d.m_numbering.m_rightX, defaults.m_numbering.m_rightX);
    check("PointSize", d.m_numbering.m_pointSize, defaults.m_numbering.m_pointSize);
    check("Border", d.m_numbering.m_borderPercent, defaults.m_numbering.m_borderPercent);
    check("lfFaceName", d.m_numbering.m_numberFont.lfFaceName, defaults.m_numbering.m_numberFont.lfFaceName);
    LogFont font = d.m_numbering.m_numberFont;
    // The face name has its own key above and may be excepted, so it is levelled before the fonts
    // are compared whole. The comparison then covers the font's other fields, which no case here
    // changes.
    font.lfFaceName = defaults.m_numbering.m_numberFont.lfFaceName;
    EXPECT_EQ(font, defaults.m_numbering.m_numberFont);
    // Loading marks the document as modified even when no key was found. The test clears the flag
    // just before the load, so a true value here can only come from the load.
    EXPECT_TRUE(d.IsModified());
}

// The field boundaries of the 103-byte new plan: version, folder, prefix, five floats, seven
// integers, eight bytes, the face name, the page count, then path and comment of four pages.
std::vector<std::uint64_t> FieldEnds()
{
    // Strings take a length byte plus their text: the version "1.0" ends at 4, a folder of two
    // bytes at 7 and a prefix of one byte at 9.
    std::vector<std::uint64_t> ends{4, 7, 9};
    // Twelve four-byte fields follow, the five floats and seven integers: 9 + 12 * 4 = 57.
    for (std::uint64_t at = 13; at <= 57; at += 4)
        ends.push_back(at);
    for (std::uint64_t at = 58; at <= 65; ++at)
        ends.push_back(at);
    // The face name takes 14 bytes with its length and ends at 79, the count at 83. Then a page
    // takes one byte for its empty path and four for its comment, as in 83, 84, 88. The last end,
    // 103, is left out because a file cut there is the whole plan and opens.
    for (std::uint64_t at : {79, 83, 84, 88, 89, 93, 94, 98, 99})
        ends.push_back(at);
    return ends;
}

std::vector<BadInput> PlanCases()
{
    std::vector<BadInput> cases;
    // The lambdas capture end by value because they run long after this loop has finished. A cut
    // at a boundary leaves the last field whole and the next one without a single byte.
    for (const std::uint64_t end : FieldEnds())
        cases.push_back({"PlanCutShortAfterByte" + std::to_string(end), Input::Plan,
                         [end] { return NewPlanBytes().substr(0, end); },
                         [end](const Outcome& o) { ExpectEndsEarly(o, end); }});

    cases.push_back({"PlanOfPageCount1000", Input::Plan, [] { return PlanWithTail(UInt32(1000)); },
                     [](const Outcome& o) {
                         ExpectPlanRefused(o, "not a valid plan file: a page count of 1000 (at most 999) at byte 79",
                                           79);
                         EXPECT_EQ(o.doc->m_pageCount, 0u);
                         for (const auto& slot : o.doc->m_pages)
                             EXPECT_EQ(slot, nullptr); // refused before any record is made
                     }});
    // The 4000 zero bytes give a reader that believed the count plenty of empty strings to go on
    // with, so the refusal must come from the count itself and not from the end of the file.
    cases.push_back({"PlanOfPageCount2Pow32Minus1", Input::Plan,
                     [] { return PlanWithTail(UInt32(0xFFFFFFFFu) + std::string(4000, '\0')); },
                     [](const Outcome& o) {
                         ExpectPlanRefused(
                             o, "not a valid plan file: a page count of 4294967295 (at most 999) at byte 79", 79);
                         EXPECT_EQ(o.doc->m_pages[0], nullptr);
                     }});
    // Prefixes that promise more than the file holds: nothing that large is ever allocated.
    cases.push_back({"PlanStringPromising254BytesOfThree", Input::Plan,
                     [] {
                         return std::string("\x03"
                                            "1.0"
                                            "\xFE"
                                            "c:\\",
                                            8);
                     },
                     [](const Outcome& o) { ExpectEndsEarly(o, 8); }});
    // FF announces a two-byte length, here FD FF, which is 65533. That is within the limit of
    // 65535 for a string, so the length is accepted and the error is the early end at byte 9.
    cases.push_back({"PlanStringPromising65533Bytes", Input::Plan,
                     [] {
                         return std::string("\x03"
                                            "1.0"
                                            "\xFF\xFD\xFF"
                                            "c:",
                                            9);
                     },
                     [](const Outcome& o) { ExpectEndsEarly(o, 9); }});
    // FF followed by FF FF announces a four-byte length. The count of 1 takes bytes 79 to 82, so
    // this string, the first page's path, begins at 83, which is the offset the message gives.
    cases.push_back({"PlanStringPromising4GiB", Input::Plan,
                     [] { return PlanWithTail(UInt32(1) + "\xFF\xFF\xFF" + UInt32(0xFFFFFFFFu) + "short"); },
                     [](const Outcome& o) {
                         // Refused at its length, past the limit of every string, before the end is looked for.
                         ExpectPlanRefused(
                             o, "not a valid plan file: a string of 4294967295 bytes (at most 65535) at byte 83", 83);
                     }});
    // FF FE FF stands where a length would, followed by a count of 2 and two characters of two
    // bytes. The explicit size of 12 is needed because the text holds zero bytes, at which a plain
    // literal would end.
    cases.push_back({"PlanWideStringMarker0xFFFE", Input::Plan,
                     [] {
                         return std::string("\x03"
                                            "1.0"
                                            "\xFF\xFE\xFF\x02"
                                            "c\0:\0",
                                            12);
                     },
                     [](const Outcome& o) {
                         ExpectPlanRefused(
                             o, "not a valid plan file: a wide-character string, which plans never hold at byte 4", 4);
                     }});
    cases.push_back({"PlanFaceNameOf40Bytes", Input::Plan,
                     [] {
                         const std::string bytes = NewPlanBytes();
                         // Cuts out the 14 bytes of the old face name, 65 to 78, and puts in a
                         // length of 0x28, which is 40, with 40 letters. The page count and the
                         // pages follow unchanged.
                         return bytes.substr(0, 65) + "\x28" + std::string(40, 'F') + bytes.substr(79);
                     },
                     [](const Outcome& o) {
                         ASSERT_FALSE(o.error) << *o.error;
                         EXPECT_EQ(o.doc->m_numbering.m_numberFont.lfFaceName, std::string(31, 'F'));
                         // The count and the last page's comment show that the reader consumed all
                         // 40 bytes before shortening the name. Had it stopped after 31, the
                         // remaining letters would have been read as the page count.
                         EXPECT_EQ(o.doc->m_pageCount, 4u);
                         EXPECT_EQ(o.doc->m_pages[3]->m_comment, "表4");
                         CArchive again;
                         o.doc->Serialize(again);
                         // Saving writes the shortened name: a length of 0x1F, which is 31, and 31
                         // letters, together 32 bytes from the same offset 65.
                         EXPECT_EQ(again.Buffer().substr(65, 32), "\x1F" + std::string(31, 'F'));
                     }});
    cases.push_back({"PlanShiftJisFaceNameOf40Bytes", Input::Plan,
                     [] {
                         const std::string bytes = NewPlanBytes();
                         std::string face;
                         for (int i = 0; i < 20; ++i)
                             face += *Utf8ToCp932("あ");
                         // Twenty characters of two bytes make the same 40 bytes. A cut at 31
                         // would fall inside the sixteenth character, so 15 whole ones remain.
                         return bytes.substr(0, 65) + "\x28" + face + bytes.substr(79);
                     },
                     [](const Outcome& o) {
                         ASSERT_FALSE(o.error) << *o.error;
                         std::string fifteen;
                         for (int i = 0; i < 15; ++i)
                             fifteen += "あ";
                         EXPECT_EQ(o.doc->m_numbering.m_numberFont.lfFaceName, fifteen); // 30 bytes: no half character
                     }});
    return cases;
}

std::vector<BadInput> EpsCases()
{
    std::vector<BadInput> cases;
    cases.push_back({"EpsImageDataAtTheVeryEnd", Input::Eps,
                     [] { return std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop 7.0\n%ImageData:"); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_newlineKind, NewlineLf);
                         EXPECT_EQ(o.Page().m_creator, "Adobe Photoshop 7.0");
                         EXPECT_EQ(o.Page().m_creatorKind, CreatorPhotoshop);
                         ExpectUndetermined(o.Page());
                         ExpectCopyUnchanged(o);
                     }});
    // The file ends straight after the digits, and the width still counts as read. The height has
    // no digits at all and stays at -1.
    cases.push_back({"EpsImageDataCutAfterItsWidth", Input::Eps,
                     [] { return std::string("%!PS-Adobe-3.0 EPSF-3.0\r\n%ImageData: 640"); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_newlineKind, NewlineCrLf);
                         EXPECT_EQ(o.Page().m_creator, "不明");
                         EXPECT_EQ(o.Page().m_widthPixels, 640);
                         EXPECT_EQ(o.Page().m_heightPixels, -1);
                         EXPECT_EQ(o.Page().m_colorKind, -1);
                         ExpectCopyUnchanged(o);
                     }});
    // The image data line comes after the creator and before the scale line. A height that cannot
    // be parsed ends the analysis there, so the creator and width are kept while the size in
    // inches is never reached.
    cases.push_back(
        {"EpsNumberOf300Digits", Input::Eps,
         [] { return Replaced(GreyPage(), "%ImageData: 64 48 ", "%ImageData: 64 " + std::string(300, '4') + " "); },
         [](const Outcome& o) {
             EXPECT_EQ(o.Page().m_widthPixels, 64);
             EXPECT_EQ(o.Page().m_heightPixels, -1); // the parse failure: nothing after it
             EXPECT_EQ(o.Page().m_bitsPerChannel, -1);
             EXPECT_EQ(o.Page().m_dataKeyword, "");
             EXPECT_EQ(o.Page().m_dpi, -1);
             EXPECT_EQ(o.Page().m_widthInches, -1.0f);
             EXPECT_EQ(o.Page().m_creatorKind, CreatorPhotoshop);
             ExpectCopyUnchanged(o);
         }});
    // Here the failure comes one step later than in the case before: the image data fields are
    // complete, and only what depends on the scale line is missing. That alone is enough for the
    // list to refuse the page.
    cases.push_back(
        {"EpsScaleNumberOf300Digits", Input::Eps,
         [] { return Replaced(GreyPage(), "15.360 11.520 scale", std::string(300, '9') + " 11.520 scale"); },
         [](const Outcome& o) {
             EXPECT_EQ(o.Page().m_widthPixels, 64); // read before the scale line
             EXPECT_EQ(o.Page().m_colorKind, ColorGrey);
             EXPECT_EQ(o.Page().m_widthInches, -1.0f);
             EXPECT_EQ(o.Page().m_dpi, -1);
             ExpectCopyUnchanged(o);
         }});
    // The keyword field is a token of at most 255 bytes, its two quotes included.
    cases.push_back({"EpsKeywordTokenOf255Bytes", Input::Eps,
                     [] { return GreyPage([](EpsRecipe& s) { s.keyword = std::string(253, 'k'); }); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_dataKeyword, std::string(253, 'k'));
                         EXPECT_TRUE(o.row.processable);
                         EXPECT_TRUE(o.host->messages.empty());
                         // The number is drawn over existing image bytes, so the size must not
                         // change. ASSERT stops here if it did, before the parts are compared.
                         ASSERT_EQ(o.copyAfter.size(), o.copyBefore.size());
                         // The keyword also stands quoted in the header, so rfind takes its last
                         // occurrence; 253 is its length and 2 the bytes after it. Everything up
                         // to that point must match the input, which leaves the image data as the
                         // only place where the copies may differ.
                         const std::size_t dataStart = o.copyBefore.rfind(std::string(253, 'k')) + 253 + 2;
                         EXPECT_EQ(o.copyAfter.substr(0, dataStart), o.copyBefore.substr(0, dataStart));
                         EXPECT_NE(o.copyAfter, o.copyBefore) << "the number was not drawn";
                     }});
    // 254 letters and two quotes make 256 bytes, one more than fits. The token is dropped whole,
    // not shortened, which the empty keyword shows.
    cases.push_back({"EpsKeywordTokenOf256Bytes", Input::Eps,
                     [] { return GreyPage([](EpsRecipe& s) { s.keyword = std::string(254, 'k'); }); },
                     [](const Outcome& o) {
                         // Fields 1 to 7 were read before the overlong token; nothing after it.
                         EXPECT_EQ(o.Page().m_widthPixels, 64);
                         EXPECT_EQ(o.Page().m_heightPixels, 48);
                         EXPECT_EQ(o.Page().m_encoding, EncodingBinary);
                         EXPECT_EQ(o.Page().m_dataKeyword, "");
                         EXPECT_EQ(o.Page().m_colorKind, -1);
                         EXPECT_EQ(o.Page().m_dpi, -1);
                         ExpectCopyUnchanged(o);
                     }});
    // 65536 * 65536 is 2 to the 32nd, which wraps to 0 in 32 bits. A length check done in that
    // width would find that no bytes are needed and let the page through.
    cases.push_back(
        {"EpsWidthTimesHeightBeyond32Bits", Input::Eps,
         [] { return Replaced(GreyPage(), "%ImageData: 64 48 8 1 0 64 ", "%ImageData: 65536 65536 8 1 0 65536 "); },
         [](const Outcome& o) {
             EXPECT_EQ(o.Page().m_widthPixels, 65536);
             EXPECT_EQ(o.Page().m_heightPixels, 65536);
             EXPECT_EQ(o.Page().m_colorKind, ColorGrey);
             // The header alone looks fine, but the list sees the file is far too short.
             EXPECT_FALSE(o.row.processable);
             EXPECT_EQ(RejectionReason(o.row),
                       "画像データ: ファイルの終わりを越えています（ファイルが途中で切れています）");
             // 4 GiB of image in a file of a few kilobytes: nothing is written, and the copy
             // that cannot carry its number is not published.
             EXPECT_EQ(o.host->messages,
                       (std::vector<std::string>{
                           "画像データがファイルの終わりを越えています（ファイルが途中で切れています）。\n"
                           " 本ファイル名＝" +
                               o.path + "\n 先ファイル名=" + o.copy + "\n",
                           run_messages::LeftAsItWas(0, o.copy, 0)}));
             EXPECT_FALSE(o.published);
         }});
    // The search for the two numbers before "scale" has nothing to step back over. The inches
    // become 0 and not -1, because the line itself was found.
    cases.push_back({"EpsScaleAtByte0", Input::Eps,
                     [] {
                         return std::string(" scale\n%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop\n"
                                            "%ImageData: 64 48 8 1 0 64 1 \"beginimage\"\n");
                     },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_widthPixels, 64);
                         EXPECT_EQ(o.Page().m_colorKind, ColorGrey);
                         EXPECT_EQ(o.Page().m_dataKeyword, "beginimage");
                         // The line starts at the file's first byte, where no number stands.
                         EXPECT_EQ(o.Page().m_widthInches, 0.0f);
                         EXPECT_EQ(o.Page().m_heightInches, 0.0f);
                         EXPECT_EQ(o.Page().m_dpi, -1);
                         ExpectCopyUnchanged(o);
                     }});
    // No byte follows the marker, so there is no newline to classify. The creator becomes "不明",
    // the text for a header without a creator line, unlike the empty text in the next case, where
    // the line is there but says nothing.
    cases.push_back({"EpsMarkerAsTheLastFourBytes", Input::Eps, [] { return std::string("%!PS-Adobe-3.0 EPSF"); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_newlineKind, -1);
                         EXPECT_EQ(o.Page().m_creator, "不明");
                         EXPECT_EQ(o.Page().m_creatorKind, -1);
                         ExpectUndetermined(o.Page());
                         ExpectCopyUnchanged(o);
                     }});
    cases.push_back({"EpsCreatorAtTheVeryEnd", Input::Eps,
                     [] { return std::string("%!PS-Adobe-3.0 EPSF-3.0\r%%Creator:"); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_newlineKind, NewlineCr);
                         EXPECT_EQ(o.Page().m_creator, "");
                         ExpectUndetermined(o.Page());
                         ExpectCopyUnchanged(o);
                     }});
    cases.push_back({"EpsEmptyFile", Input::Eps, [] { return std::string(); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.Page().m_newlineKind, -1);
                         EXPECT_EQ(o.Page().m_creator, ""); // nothing read: the text stays as it was
                         ExpectUndetermined(o.Page());
                         EXPECT_FALSE(o.row.processable);
                         // Holds for an empty copy as well as for none, since copyAfter is empty
                         // in both.
                         EXPECT_TRUE(o.copyAfter.empty());
                     }});
    return cases;
}

std::vector<BadInput> SettingsCases()
{
    std::vector<BadInput> cases;
    // Bytes of every value but '[' and '=', so no line is a section or a key.
    auto junk = [](std::size_t size) {
        std::string bytes;
        // A fixed start value makes the bytes the same in every run, so a failure can be repeated.
        // The arithmetic is unsigned, where overflow wraps by definition.
        std::uint32_t x = 12345;
        while (bytes.size() < size) {
            x = x * 1103515245u + 12345u;
            const char c = static_cast<char>(x >> 24);
            if (c != '[' && c != '=')
                bytes += c;
        }
        return bytes;
    };
    cases.push_back({"SettingsOfBinaryJunk", Input::Settings, [junk] { return junk(8192); },
                     [](const Outcome& o) { ExpectDefaultSettings(*o.doc); }});
    // The line break before the section header ends the junk's last line. Without it the bracket
    // would stand in the middle of a line and not at its start.
    cases.push_back({"SettingsJunkAroundASection", Input::Settings,
                     [junk] { return junk(2000) + "\r\n[position]\r\nMODE=1\r\n" + junk(2000); },
                     [](const Outcome& o) {
                         EXPECT_EQ(o.doc->m_numbering.m_placementMode, 1);
                         ExpectDefaultSettings(*o.doc, {"MODE"});
                     }});
    // The two long lines come to about 2 MiB. LX and PointSize each follow one of them, so they
    // are found only if the rest of a long line is skipped and not taken for new lines. Y shows
    // that a number is read up to the first character that does not belong to it.
    cases.push_back({"SettingsWithAMegabyteLine", Input::Settings,
                     [] {
                         // Long lines in a file within the settings files' bound of 4 MiB.
                         return "[position]\r\nY=33" + std::string(1 << 20, 'x') +
                                "\r\nLX=20\r\n[font]\r\nlfFaceName=" + std::string(1 << 20, 'F') +
                                "\r\nPointSize=120\r\n";
                     },
                     [](const Outcome& o) {
                         // A value is read as its first 255 bytes (the face name as 31).
                         EXPECT_EQ(o.doc->m_numbering.m_vertY, 33.0f);
                         EXPECT_EQ(o.doc->m_numbering.m_leftX, 20.0f);
                         EXPECT_EQ(o.doc->m_numbering.m_numberFont.lfFaceName, std::string(31, 'F'));
                         EXPECT_EQ(o.doc->m_numbering.m_pointSize, 120);
                         ExpectDefaultSettings(*o.doc, {"Y", "LX", "lfFaceName", "PointSize"});
                     }});
    cases.push_back(
        {"SettingsWithDuplicateSections", Input::Settings,
         [] { return std::string("[position]\r\nY=10\r\n[font]\r\nPointSize=100\r\n[position]\r\nY=20\r\nLX=30\r\n"); },
         [](const Outcome& o) {
             EXPECT_EQ(o.doc->m_numbering.m_vertY, 10.0f); // the first occurrence counts
             EXPECT_EQ(o.doc->m_numbering.m_leftX, 30.0f); // a key only the second holds is found there
             EXPECT_EQ(o.doc->m_numbering.m_pointSize, 100);
             ExpectDefaultSettings(*o.doc, {"Y", "LX", "PointSize"});
         }});
    return cases;
}

std::vector<BadInput> AllCases()
{
    std::vector<BadInput> all = PlanCases();
    // The list returned by the call lives until the inner loop ends, so its cases can be moved out
    // instead of copied.
    for (auto* more : {&EpsCases, &SettingsCases})
        for (BadInput& c : (*more)())
            all.push_back(std::move(c));
    return all;
}

// GoogleTest finds this by argument lookup, so it must stay in BadInput's namespace. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

class BadInputTable : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTable, GetsItsExactOutcomeAndWritesNothing)
{
    const BadInput& c = GetParam();
    TempDir dir;
    Outcome o;
    o.path = dir.File(c.input == Input::Plan ? "input.dai" : c.input == Input::Eps ? "input.eps" : "input.non");
    const std::string bytes = c.build();
    WriteFile(o.path, bytes);
    std::set<std::string> expectedNames{std::filesystem::path(o.path).filename().string()};

    switch (c.input) {
    case Input::Plan:
        // Only CException counts as a refusal; another exception type escapes and fails the test.
        // A plan that opens leaves error empty, which the face name cases require.
        try {
            o.doc->OnOpenDocument(o.path);
        } catch (const CException& e) {
            o.error = e.what();
            o.errorOffset = e.Offset();
            EXPECT_EQ(e.File(), o.path);
        }
        break;
    case Input::Eps: {
        // The page as a plan holds it, then Run: the copy, and the stamp when the list allows it.
        o.doc->SetUpPages(4);
        o.doc->m_pages[0]->m_sourcePath = o.path;
        // The order matters: the analysis fills the record from the file, and the row is then
        // built from the record. The row is kept before the run so that it shows what the list
        // said beforehand.
        o.doc->AnalysePage(0);
        o.row = RefreshRows(*o.doc).front();
        std::filesystem::create_directory(dir.File("out"));
        expectedNames.insert("out");
        // Answers the run's dialog with the folder and the prefix "P", and must be queued before
        // the run starts. Page 1 then goes to "P001.eps".
        o.host->dialogs.push_back({{{1000, dir.File("out")}, {1003, "P"}}, {}, {}, IDOK});
        RunNumbering(*o.doc);
        o.copy = dir.File("out/P001.eps");
        o.copyBefore = bytes;
        o.published = std::filesystem::exists(o.copy);
        o.copyAfter = o.published ? ReadFile(o.copy) : std::string();
        // Lists the whole folder, so a temporary file left beside the copy, or in place of an
        // unpublished one, fails too.
        EXPECT_EQ(Names(dir.File("out")), o.published ? std::set<std::string>{"P001.eps"} : std::set<std::string>{});
        break;
    }
    case Input::Settings:
        o.doc->SetModifiedFlag(false);
        o.doc->LoadSettings(o.path);
        EXPECT_TRUE(o.host->messages.empty());
        break;
    }
    // An ASSERT that fails inside an expectation returns only from that function, so the two
    // checks below still run.
    c.expect(o);
    EXPECT_TRUE(ReadFile(o.path) == bytes) << "the input file changed";
    EXPECT_EQ(Names(dir.Path()), expectedNames);
}

// The case name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Damaged, BadInputTable, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<BadInput>& param) { return param.param.name; });

// An export into a file with duplicate sections writes into the first, which the load reads:
// the settings come back as exported, and the shadowed section stays as it stood.
TEST(BadInput, SettingsDuplicateSectionsSurviveAnExportAndLoad)
{
    TempDir dir;
    const std::string path = dir.File("shared.non");
    WriteFile(path, "[position]\r\nY=10\r\n[font]\r\nPointSize=100\r\n[position]\r\nY=20\r\nLX=30\r\n");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // Both values are exact in binary, so they can be compared for equality after the trip through
    // text. LX is the telling one: before the export only the second section has it, as 30, so
    // 12.5 comes back only if the export added the key to the first.
    doc.m_numbering.m_vertY = 44.0f;
    doc.m_numbering.m_leftX = 12.5f;
    doc.WriteSettings(path);
    CFoliotagDoc loaded(host);
    loaded.LoadSettings(path);
    EXPECT_EQ(loaded.m_numbering.m_vertY, 44.0f);
    EXPECT_EQ(loaded.m_numbering.m_leftX, 12.5f);
    EXPECT_EQ(loaded.m_numbering.m_pointSize, doc.m_numbering.m_pointSize);
    EXPECT_NE(ReadFile(path).find("[position]\r\nY=20\r\nLX=30\r\n"), std::string::npos);
}

} // namespace
