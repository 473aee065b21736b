// SPDX-License-Identifier: MIT
// Writes the generated seed files of the fuzz corpora from the project's own fixture builders:
//   make_fuzz_corpus <fuzz/corpus>
// Each seed stands for one shape of input the readers meet; the name says which. Files found
// by fuzzing and the real EPS files sit beside them and are not touched.

#include "framework/Archive.h"
#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <string>

namespace {

// Set by main before the Make functions run; Put joins every target folder and seed name to it, so
// a call made earlier would write below the filesystem root.
std::string g_root;

// Every seed reaches the corpus through here. The target is the folder of one fuzz target, created
// on first use; an existing folder is left as it is, and one that cannot be made throws, which
// ends the run because main catches nothing.
void Put(const std::string& target, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(g_root + "/" + target);
    WriteFile(g_root + "/" + target + "/" + name, bytes);
}

// The change edits a default recipe, so a seed differs from the plain grey page only in the fields
// its lambda names. With alsoStamp the same bytes also seed the stamp target, which runs the page
// analysis itself before it writes.
void Eps(const std::string& name, const std::function<void(EpsRecipe&)>& change, bool alsoStamp)
{
    EpsRecipe recipe;
    change(recipe);
    const std::string bytes = BuildEps(recipe).bytes;
    Put("analyse_page", name, bytes);
    if (alsoStamp)
        Put("stamp", name, bytes);
}

std::string Store(CFoliotagDoc& doc)
{
    // An archive built without bytes collects what Serialize writes; the plan loader builds one
    // from bytes and a name to make the same call read.
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

// These plans come from the document's own writer, so they show the layout the program itself
// saves. Seeds the writer cannot make go through OptionsPlan or are patched after Store.
void Plan(const std::string& name, const std::function<void(CFoliotagDoc&)>& change)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    change(doc);
    Put("plan_load", name, Store(doc));
}

// A settings file is a seed of both readers of settings: the load and its notes.
void Settings(const std::string& name, const std::string& text)
{
    Put("settings_load", name, text);
    Put("settings_notes", name, text);
}

// WriteSettings takes a path and not a buffer, so the export goes to a temporary file whose bytes
// are read back as the seed.
void Exported(const std::string& name, const std::function<void(CFoliotagDoc&)>& change)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    change(doc);
    doc.WriteSettings(dir.File("s.non"));
    Settings(name, ReadFile(dir.File("s.non")));
}

void MakeEps()
{
    Eps(
        "grey-crlf.eps", [](EpsRecipe&) {}, true);
    Eps(
        "grey-lf.eps", [](EpsRecipe& s) { s.newline = "\n"; }, true);
    Eps(
        "grey-cr.eps", [](EpsRecipe& s) { s.newline = "\r"; }, true);
    Eps(
        "grey-crlf-lone-cr-after-keyword.eps", [](EpsRecipe& s) { s.dataNewline = "\r"; }, true);
    Eps(
        "grey-dos-header.eps", [](EpsRecipe& s) { s.dosHeader = true; }, true);
    Eps(
        "grey-pad-channel.eps", [](EpsRecipe& s) { s.padChannels = 1; }, true);
    // 200 x 150 is 30000 pixels, above the 96 x 96 = 9216 limit under which the stamp target
    // compares its two ways of making the halo.
    Eps(
        "grey-72dpi-200x150.eps",
        [](EpsRecipe& s) {
            s.width = 200;
            s.height = 150;
            s.dpi = 72;
        },
        true);
    Eps(
        "grey-1x1.eps",
        [](EpsRecipe& s) {
            s.width = 1;
            s.height = 1;
        },
        true);
    Eps(
        "grey-no-creator.eps", [](EpsRecipe& s) { s.creator.reset(); }, true);
    // The resolution comes as a separate value of 400 here, with the scale left out. A creator
    // holding "Fanfare" is the one for which the analysis check accepts kind 0.
    Eps(
        "grey-fanfare-xdpi.eps",
        [](EpsRecipe& s) {
            s.creator = "Fanfare 3.0";
            s.withScale = false;
            s.fanfareXdpi = 400;
        },
        true);
    // The added lines start with a percent sign, so PostScript takes them as comments: the header
    // grows and the image stays the same.
    Eps(
        "grey-long-header.eps",
        [](EpsRecipe& s) {
            for (int i = 0; i < 40; ++i)
                s.extraHeader += "% 3842494D0425000000000010000000000000000000000000000000003842494D\r\n";
        },
        true);
    // Encoding 2 is the one where the stamp target demands that every changed byte was a hex digit
    // and still is one.
    Eps(
        "ascii-hex.eps", [](EpsRecipe& s) { s.encoding = 2; }, true);
    Eps(
        "jpeg-encoding.eps", [](EpsRecipe& s) { s.encoding = 3; }, false);
    Eps(
        "rgb.eps", [](EpsRecipe& s) { s.mode = 3; }, true);
    Eps(
        "cmyk.eps", [](EpsRecipe& s) { s.mode = 4; }, false);
    // The layouts written when a plan numbers all formats, small enough to fuzz quickly.
    const auto small = [](EpsRecipe& s) {
        // Called first in each lambda, so that a later assignment can override it, as the binary
        // bitmap does with its width. 40 x 30 is 1200 pixels, few enough for the halo comparison.
        s.width = 40;
        s.height = 30;
        s.dpi = 72;
    };
    Eps(
        "cmyk-by-line-pad-inverted.eps",
        [&](EpsRecipe& s) { small(s), s.mode = 4, s.padChannels = 1, s.invertedDecode = true; }, true);
    Eps(
        "cmyk-by-pixel-hex.eps", [&](EpsRecipe& s) { small(s), s.mode = 4, s.blockSize = 1, s.encoding = 2; }, true);
    Eps(
        "cmyk-colorimage.eps", [&](EpsRecipe& s) { small(s), s.mode = 4, s.blockSize = 1, s.decode = false; }, true);
    Eps(
        "rgb-by-line-pad-hex.eps", [&](EpsRecipe& s) { small(s), s.mode = 3, s.padChannels = 1, s.encoding = 2; },
        true);
    Eps(
        "rgb-by-pixel.eps", [&](EpsRecipe& s) { small(s), s.mode = 3, s.blockSize = 1; }, true);
    // A width of 37 is not a multiple of 8: a row needs 5 bytes, and the last 3 bits of the fifth
    // belong to no pixel.
    Eps(
        "bitmap-binary.eps", [&](EpsRecipe& s) { small(s), s.mode = 1, s.bitsPerChannel = 1, s.width = 37; }, true);
    // The mode stays at the recipe's 1, which with one bit per channel makes colour kind 0. At 40
    // pixels a row fills exactly 5 bytes, the counterpart of the 37-pixel seed.
    Eps(
        "bitmap-hex.eps", [&](EpsRecipe& s) { small(s), s.bitsPerChannel = 1, s.encoding = 2; }, true);
    Eps(
        "bitmap-1bit.eps", [](EpsRecipe& s) { s.bitsPerChannel = 1; }, false);
    Eps(
        "no-imagedata.eps", [](EpsRecipe& s) { s.withImageData = false; }, false);
    Eps(
        "no-scale.eps", [](EpsRecipe& s) { s.withScale = false; }, false);
    // The creator names both programs. The analysis check allows kind 1 only without "Fanfare", so
    // this one has to come out as kind 0.
    Eps(
        "photoshop-and-fanfare-creator.eps", [](EpsRecipe& s) { s.creator = "Photoshop via Fanfare"; }, false);
    // Found by testing: a header that promises 4 GiB of image in a small file once asked for
    // a mask of that size before the stamp noticed that the image runs past the end.
    {
        std::string bytes = BuildEps(EpsRecipe{}).bytes;
        // The search text must match the default recipe's line exactly: 64 x 48, 8 bits, mode 1,
        // no pad channel, block size 64. If the recipe changes, find returns npos and replace
        // throws, so no ordinary file gets written under the regression name. At one byte a pixel,
        // 65536 x 65536 is 2^32 bytes, while the file grows by only 9.
        const std::string from = "%ImageData: 64 48 8 1 0 64 ", to = "%ImageData: 65536 65536 8 1 0 65536 ";
        bytes.replace(bytes.find(from), from.size(), to);
        Put("analyse_page", "regress-image-beyond-the-file.eps", bytes);
        Put("stamp", "regress-image-beyond-the-file.eps", bytes);
    }
}

void MakePlans()
{
    Plan("new-4-pages.dai", [](CFoliotagDoc& d) { d.SetUpPages(4); });
    Plan("zero-pages.dai", [](CFoliotagDoc&) {});
    Plan("36-pages-assigned.dai", [&](CFoliotagDoc& d) {
        d.SetUpPages(36);
        // Rows count from 0 and file names from 1, so rows 2 to 13 get p003.eps to p014.eps and
        // the other 24 pages keep an empty assignment.
        for (int i = 2; i < 14; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "pages/p%03d.eps", i + 1);
            d.m_pages[i]->m_sourcePath = name;
        }
        d.m_pages[5]->m_comment = "差し替え予定";
        d.m_outputFolder = "out";
        d.m_filePrefix = "";
    });
    Plan("settings-changed.dai", [](CFoliotagDoc& d) {
        d.SetUpPages(8);
        d.m_numbering.m_placementMode = -1;
        d.m_numbering.m_leftX = 10.5f;
        d.m_numbering.m_rightX = 89.5f;
        d.m_numbering.m_vertY = 3.0f;
        d.m_numbering.m_borderPercent = 0.0f;
        d.m_numbering.m_pointSize = 90;
        d.m_numbering.m_numberFont.lfHeight = -27;
        d.m_numbering.m_numberFont.lfWeight = 700;
        d.m_numbering.m_numberFont.lfItalic = 1;
        d.m_numbering.m_numberFont.SetFaceName("IPAゴシック");
    });
    // The lengths sit on the edges of the string prefix: 254 is the last that fits one byte, since
    // FF announces a two-byte length, low byte first. So 300, which is 0x012C, is stored as 2C 01.
    Plan("comment-prefix-lengths.dai", [](CFoliotagDoc& d) {
        d.SetUpPages(6);
        d.m_pages[0]->m_comment = std::string(254, 'a');   // one-byte prefix FE
        d.m_pages[1]->m_comment = std::string(255, 'b');   // FF FF 00
        d.m_pages[2]->m_comment = std::string(300, 'c');   // FF 2C 01
        d.m_pages[3]->m_comment = std::string(65533, 'd'); // FF FD FF, the longest two-byte prefix
    });
    Plan("comment-four-byte-prefix.dai", [](CFoliotagDoc& d) {
        d.SetUpPages(4);
        // One character more than the longest two-byte case: 65534 is FFFE, which cannot stand as
        // a two-byte length, so the prefix grows to the four-byte form.
        d.m_pages[2]->m_comment = std::string(65534, 'e'); // FF FF FF FE FF 00 00
    });
    {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        std::string bytes = Store(doc);
        // Overwriting one byte keeps the length, so everything behind it stays at its offset. The
        // load check accepts an archive position short of the end, which is where the added tail
        // leaves it.
        bytes[1] = '2'; // the version is read and ignored
        Put("plan_load", "version-2.0-and-trailing-bytes.dai", bytes + "trailing bytes are never read");
    }
    Plan("999-pages.dai", [](CFoliotagDoc& d) { d.SetUpPages(999); });
    // The options block after the last page: a magazine's body from 1 on page 5, covers unnumbered.
    Plan("numbering-options.dai", [](CFoliotagDoc& d) {
        d.SetUpPages(40);
        d.m_numbering.m_numberOffset = -4;
        d.m_numbering.m_numberAlign = NumberAlign::Outside;
        d.m_numbering.m_namesByNumber = true;
        // Rows count from 0: these are pages 1, 2, 12, 30, 39 and 40.
        for (int row : {0, 1, 11, 29, 38, 39})
            d.m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 1;
    });
    Plan("long-face-name.dai", [](CFoliotagDoc& d) {
        d.SetUpPages(4);
        // With its closing NUL the name fills the 32-byte field; the load check wants the stored
        // bytes to be fewer than the field's size.
        d.m_numbering.m_numberFont.lfFaceName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"; // 31 bytes, the most a field holds
    });
    // Found by fuzzing: the name ends at its first NUL, so a reload saves "MS" alone.
    Plan("face-name-with-nul.dai", [](CFoliotagDoc& d) {
        d.SetUpPages(4);
        // The explicit length of 9 (2 + 1 + 6) carries the NUL and the text behind it into the
        // string; built from the literal alone it would end after "MS".
        d.m_numbering.m_numberFont.lfFaceName = std::string("MS\0Gothic", 9);
    });
}

// Plans whose options block is written field by field rather than by the document's writer, so
// the reader meets what that writer never makes: rows unordered, repeated or past the last page,
// offsets, alignments, versions and flags at their limits, later fields, bytes after the block
// and a second block. Pages p001.eps ..., every third one a "cover".
PlanRecipe PagesPlan(int count)
{
    PlanRecipe recipe;
    for (int k = 0; k < count; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.eps", k + 1);
        recipe.pages.emplace_back(name, k % 3 == 0 ? "cover" : "");
    }
    return recipe;
}

// Builds a whole plan and cuts it from the start of the options block to the end, to give a block
// that can be appended to another plan. If the marker is absent, substr throws on npos.
std::string OptionsBytes(const OptionsBlock& block)
{
    PlanRecipe recipe;
    recipe.options = block;
    const std::string bytes = BuildPlan(recipe);
    // 0x10 is the length, 16, of the name that follows. The literal is split because a hex escape
    // takes every hex digit after it, and the F of "Foliotag" would be read as part of the number.
    return bytes.substr(bytes.find("\x10"
                                   "Foliotag options"));
}

// The page count and the block are independent, so a block may name rows the plan lacks. The bytes
// in after follow the finished plan as they are, outside any length the block states.
void OptionsPlan(const std::string& name, int pages, const OptionsBlock& block, const std::string& after = {})
{
    PlanRecipe recipe = PagesPlan(pages);
    recipe.options = block;
    Put("plan_load", name, BuildPlan(recipe) + after);
}

// Nothing is checked or clamped, so callers can pass values out of range. Unnumbered rows count
// from 0 and keep their order and repeats; later holds the bytes of fields a newer version might
// add.
OptionsBlock Options(std::uint32_t version, std::int32_t offset, std::int32_t align, std::uint8_t flags,
                     std::vector<std::uint32_t> unnumbered = {}, std::string later = {})
{
    OptionsBlock block;
    block.version = version;
    block.offset = offset;
    block.align = align;
    block.flags = flags;
    block.unnumbered = std::move(unnumbered);
    block.later = std::move(later);
    return block;
}

void MakeOptionPlans()
{
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    // Rows 0, 3, ... 198, 67 in all: the same rows that PagesPlan gives the comment "cover".
    std::vector<std::uint32_t> everyThird;
    for (std::uint32_t row = 0; row < 200; row += 3)
        everyThird.push_back(row);
    std::string hundred(100, '\0');
    // Bytes 0 to 99, each equal to its position; the values stay below 128, so a signed char holds
    // them too.
    std::iota(hundred.begin(), hundred.end(), '\0');
    // An offset of -10 takes the first ten pages to zero or below: page 10 becomes 0 and page 11
    // becomes 1.
    OptionsPlan("opt-v1-200-pages-many.dai", 200, Options(1, -10, 3, 1, everyThird));
    OptionsPlan("opt-v1-36-pages.dai", 36, Options(1, 100, 2, 1, {0, 5, 17, 34, 35}));
    // Four entries for four pages, yet row 1 comes twice and row 0 is absent, so the number of
    // entries says nothing about how many pages are marked.
    OptionsPlan("opt-v1-all-pages-dup.dai", 4, Options(1, 7, 1, 0, {1, 1, 2, 3}));
    OptionsPlan("opt-v1-default-settings-unnumbered.dai", 4, Options(1, 0, 0, 0, {1, 2}), "\x03");
    OptionsPlan("opt-v1-defaults-4.dai", 4, Options(1, 0, 0, 0));
    OptionsPlan("opt-v1-offset-align-4.dai", 4, Options(1, -4, 3, 1, {0, 3}));
    // The two blocks differ in offset, alignment, flags and row, so the loaded plan shows which of
    // them took effect.
    OptionsPlan("opt-v1-two-blocks.dai", 4, Options(1, 3, 0, 0, {1}), OptionsBytes(Options(1, 4, 1, 1, {2})));
    OptionsPlan("opt-v1-zero-pages.dai", 0, Options(1, kLeast, -1, 1));
    OptionsPlan("opt-v2-extra-8.dai", 6, Options(2, 12, 2, 1, {2}, "\x01\x02\x03\x04\x05\x06\x07\x08"));
    OptionsPlan("opt-v2-slack-after-idx.dai", 8, Options(2, 1, 1, 1, {7, 0, 4}, "FOLIO"));
    // The 32 zero bytes need the counted constructor, as a literal would end at the first of them.
    OptionsPlan("opt-v3-count0-long.dai", 2, Options(3, 0, 4, 0, {}, std::string(32, '\0')));
    OptionsPlan("opt-v7-extra-100-trailing.dai", 5, Options(7, -1, 0, 3, {}, hundred), "after the block");
    // The offset is the largest 32-bit value, so adding any page number to it passes the type's
    // range. Flags of 254 set every bit but the lowest, the one the other seeds use.
    OptionsPlan("opt-vmax-badalign.dai", 3, Options(std::numeric_limits<std::uint32_t>::max(), kMost, 99, 254, {0}));
}

// Exported seeds show the files the program writes; the texts given to Settings show what a person
// or another program might leave in one.
void MakeSettings()
{
    Exported("defaults.non", [](CFoliotagDoc&) {});
    Exported("changed.non", [](CFoliotagDoc& d) {
        d.m_numbering.m_placementMode = -1;
        d.m_numbering.m_numberFont.lfHeight = -27;
        d.m_numbering.m_numberFont.lfCharSet = 0;
        d.m_numbering.m_numberFont.SetFaceName("IPAゴシック");
        d.m_numbering.m_vertY = 3.25f;
        d.m_numbering.m_borderPercent = 0.0f;
    });
    Exported("numbering-options.non", [](CFoliotagDoc& d) {
        d.m_numbering.m_numberOffset = 120;
        d.m_numbering.m_numberAlign = NumberAlign::Centre;
    });
    // Each value is slightly off: a number with a letter behind it, a word for the alignment, and
    // a flag that is neither 0 nor 1.
    Settings("numbering-section-by-hand.non", "[numbering]\r\nOffset=-4x\r\nAlign=Middle\r\nNamesByNumber=7\r\n");
    Settings("position-only.non", "[position]\r\nMODE=1\r\nY=90.5\r\nLX=10\r\nCX=50\r\nRX=90\r\n");
    Settings("other-sections-and-comments.non",
             "; written by hand\r\n[keep]\r\nthis=1\r\n\r\n[font]\r\nPointSize=120\r\n;lfHeight=5\r\n"
             "[position]\r\nMODE=-1\r\n");
    // Section and key names in mixed case, bare line feeds, and blanks or quotes around values.
    // The profile reader drops those, so Y comes out as 12.5.
    Settings("case-blanks-quotes.non",
             "[POSITION]\n  mode = 1  \n y=\"12.5\"\n[Font]\nLFFACENAME = \"Noto Sans Mono\" \nlfcharset=180\n");
    // Mixes text without digits with forms that only some number parsers take, such as .5, 1e3 and
    // nan; the weight is beyond the 32-bit limit of 2147483647.
    Settings("values-that-do-not-convert.non",
             "[position]\r\nMODE=abc\r\nY=abc\r\nLX=.5\r\nCX=-7\r\nRX=1e3\r\n[font]\r\nlfItalic=zz\r\n"
             "lfWeight=99999999999\r\nBorder=nan\r\n");
    // The second section repeats Y with another value and adds LX, which the first lacks, so
    // stopping at the first section and merging both give different settings.
    Settings("duplicate-sections.non",
             "[position]\r\nY=10\r\n[font]\r\nPointSize=100\r\n[position]\r\nY=20\r\nLX=30\r\n");
    Settings("empty.non", "");
    // Found by fuzzing: a value ends at its first NUL, as it does in the reader's buffer.
    Settings("face-name-with-nul.non", std::string("[font]\r\nlfFaceName=MS\0Gothic\r\nY=5\0\r\n", 36));
}

// "x\0" and what `paths add` is given, or a paths.conf, a Windows path and a name.
void Mappings(const std::string& name, const std::string& bytes)
{
    Put("path_mappings", name, bytes);
}

std::string Lookup(const std::string& file, const std::string& path, const std::string& name)
{
    return file + std::string(1, '\0') + path + std::string(1, '\0') + name;
}

void MakeMappings()
{
    const std::string add("x\0", 2);
    Mappings("add-drive-folder.txt", add + "C:\\jobs=/srv/jobs");
    Mappings("add-share-blanks-slashes.txt", add + "  \\\\nas\\prepress  =  /mnt/prepress/  ");
    Mappings("add-equals-in-both.txt", add + "C:\\a=b=/srv/a=b");
    Mappings("add-root.txt", add + "d:=/");
    Mappings("add-japanese.txt", add + "C:\\本文=/srv/本文");
    Mappings("add-nul-in-folder.txt", add + std::string("C:\\a=/srv/a\0b", 14));
    Mappings("add-tab-in-folder.txt", add + "C:\\a=/srv/a\tb");
    Mappings("add-overlong.txt", add + "C:\\\xC1\x81=/srv/a");
    Mappings("add-device-path.txt", add + "\\\\?\\UNC\\nas\\share=/mnt/share");
    const std::string conf = "# where the Windows paths are here\r\nC:\\jobs = /srv/jobs\r\n"
                             "\\\\nas\\prepress=/mnt/prepress/\nC:\\=/mnt/c\n\nnot a mapping\n\xFF=/x\n";
    Mappings("lookup-longest-prefix.txt", Lookup(conf, "c:\\JOBS\\mag\\p001.eps", "P001.EPS"));
    Mappings("lookup-share-dots.txt", Lookup(conf, "\\\\nas/prepress/./本文/../本文\\p.eps", "p.eps"));
    Mappings("lookup-unmapped.txt", Lookup(conf, "G:\\x.eps", "x.eps"));
    Mappings("lookup-overlong-name.txt", Lookup("F:\\=/srv/f\n", "F:\\\xC1\x81.eps", "A.EPS"));
    Mappings("lookup-twins-and-case.txt", Lookup("E:\\=/srv/e\n", "E:\\巻～1\\P1～4.EPS", "p1〜4.eps"));
    Mappings("lookup-greek-cyrillic.txt", Lookup("F:\\=/srv/f\n", "F:\\ΑΒΓ\\КИРИЛЛИЦА", "αβγ"));
    Mappings("lookup-device-paths.txt", Lookup("D:\\out=/srv/out\n", "\\\\?\\d:\\out\\..\\out\\x", "X"));
}

// The stamp on built pages: a recipe's bytes (FuzzStampBuilt.cpp says what each means), then
// whether the changes may reach any byte of the header, then the changes, three bytes each.
void BuiltPage(const std::string& name, std::initializer_list<int> recipe, bool anywhere = false,
               std::initializer_list<int> changes = {})
{
    std::string bytes;
    for (const int b : recipe)
        bytes += static_cast<char>(b);
    bytes += anywhere ? '\0' : '\1';
    for (const int b : changes)
        bytes += static_cast<char>(b);
    Put("stamp_built", name, bytes);
}

void MakeBuiltPages()
{
    //          w-1 h-1 mode bitmap pad pixel hex nl after key dpi dos inv nodec seed
    BuiltPage("grey", {63, 47, 1, 1, 0, 0, 1, 0, 3, 0, 0, 1, 1, 1, 0});
    BuiltPage("grey-hex-lf", {30, 20, 1, 1, 0, 0, 0, 1, 3, 1, 1, 1, 1, 1, 9});
    BuiltPage("grey-pad-by-pixel", {40, 30, 1, 1, 2, 1, 1, 0, 1, 0, 2, 1, 1, 1, 3});
    BuiltPage("grey-pad-by-line-cr", {17, 5, 1, 1, 1, 0, 1, 2, 0, 0, 3, 1, 1, 1, 4});
    BuiltPage("rgb", {31, 23, 2, 1, 0, 0, 1, 0, 3, 0, 0, 1, 1, 1, 5});
    BuiltPage("rgb-by-pixel-inverted", {20, 20, 2, 1, 1, 1, 1, 1, 3, 1, 0, 1, 0, 1, 6});
    BuiltPage("cmyk-hex", {15, 11, 3, 1, 0, 0, 0, 0, 3, 0, 0, 1, 1, 1, 7});
    BuiltPage("cmyk-dos-header", {24, 12, 3, 1, 1, 0, 1, 0, 3, 0, 1, 0, 1, 1, 8});
    BuiltPage("bitmap", {70, 33, 1, 0, 0, 0, 1, 0, 3, 0, 0, 1, 1, 1, 1});
    BuiltPage("bitmap-no-decode", {9, 9, 1, 0, 0, 0, 1, 1, 3, 1, 1, 1, 1, 0, 2});
    // Changes to the creator's line and the scale, and one anywhere (the first byte picks it).
    BuiltPage("grey-creator-changed", {63, 47, 1, 1, 0, 0, 1, 0, 3, 0, 0, 1, 1, 1, 0}, false, {0, 30, 'X', 0, 31, '9'});
    BuiltPage("rgb-changed-anywhere", {31, 23, 2, 1, 0, 0, 1, 0, 3, 0, 0, 1, 1, 1, 0}, true, {0, 200, ' ', 1, 10, '%'});
}

// The JSON writer's input: what each value is and holds, as FuzzJsonWriter.cpp reads it.
struct JsonSeed {
    std::string bytes;
    JsonSeed& Kind(int kind)
    {
        bytes += static_cast<char>(kind);
        return *this;
    }
    JsonSeed& Text(std::string_view text)
    {
        bytes += static_cast<char>(text.size());
        bytes += text;
        return *this;
    }
    template <typename T> JsonSeed& Number(T value)
    {
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.append(raw, sizeof value);
        return *this;
    }
};

void MakeJson()
{
    enum { kText = 0, kBytes = 1, kInt = 2, kBool = 3, kNull = 4, kDouble = 5, kTexts = 6, kTree = 7, kArray = 8 };
    enum { kObject = 9 };
    // A listing: an object of pages, each a path that is no UTF-8 and a byte that is no text.
    JsonSeed listing;
    listing.Kind(kObject).bytes += '\3';
    listing.Text("pages").Kind(kArray).bytes += '\2';
    listing.Kind(kObject).bytes += '\2';
    listing.Text("row").Kind(kInt).Number<std::int64_t>(1);
    listing.Text("file").Kind(kBytes).Text("p\x81\x60.eps");
    listing.Kind(kText).Text("\xEE\xBE\x85 mark");
    listing.Text("quiet").Kind(kBool).bytes += '\1';
    listing.Text("\xFF key").Kind(kNull);
    Put("json_writer", "listing", listing.bytes);

    JsonSeed numbers;
    numbers.Kind(kArray).bytes += '\5';
    numbers.Kind(kDouble).Number(std::numeric_limits<double>::quiet_NaN());
    numbers.Kind(kDouble).Number(-0.0);
    numbers.Kind(kDouble).Number(1e300);
    numbers.Kind(kInt).Number(std::numeric_limits<std::int64_t>::min());
    numbers.Kind(kTexts).bytes += '\2';
    numbers.Text("tab\tquote\"").Text(std::string_view("nul\0", 4));
    Put("json_writer", "numbers-and-texts", numbers.bytes);

    // A tree given whole: an object holding an unsigned number and an array of a string.
    JsonSeed tree;
    tree.Kind(kTree).Kind(7).bytes += '\2';
    tree.Text("u").Kind(2).Number(std::numeric_limits<std::uint64_t>::max());
    tree.Text("a").Kind(6).bytes += '\1';
    tree.Kind(0).Text("\xC3\x28 bad");
    Put("json_writer", "tree", tree.bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    MakeEps();
    MakePlans();
    MakeOptionPlans();
    MakeSettings();
    MakeMappings();
    MakeBuiltPages();
    MakeJson();
    return 0;
}
