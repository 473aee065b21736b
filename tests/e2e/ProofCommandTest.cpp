// SPDX-License-Identifier: MIT
// `foliotag proof`, as a program: the PDF read back with poppler's tools and rendered, the
// numbers found in their corners for both bindings, the reasons of pages that cannot be
// numbered, the numbered copies with a missing one, and the files it must leave alone.
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "proof/ProofLayout.h"
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/ShownPage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Grey {
    int width = 0, height = 0;
    std::string pixels;
    int At(int x, int y) const
    {
        return static_cast<unsigned char>(
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
    }
};

// "P5 W H 255" and the bytes, as pdftoppm -gray writes them.
Grey ReadPgm(const std::string& bytes)
{
    Grey grey;
    std::size_t at = 2;
    int numbers[3] = {0, 0, 0};
    for (int& number : numbers) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            number = number * 10 + (bytes[at++] - '0');
    }
    ++at;
    EXPECT_EQ(bytes.compare(0, 2, "P5"), 0);
    grey.width = numbers[0];
    grey.height = numbers[1];
    grey.pixels = bytes.substr(at);
    EXPECT_EQ(grey.pixels.size(), static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
    return grey;
}

// The dark pixels inside a box of the sheet (in points), the box's outline left out.
struct Dark {
    int count = 0;
    double meanX = 0, meanY = 0; // as fractions of the box
};

Dark DarkIn(const Grey& sheet, const Box& box, double dpi, int threshold = 100)
{
    const double s = dpi / 72.0;
    const int x0 = static_cast<int>(box.x * s) + 3, x1 = static_cast<int>(box.Right() * s) - 3;
    const int y0 = static_cast<int>(box.y * s) + 3, y1 = static_cast<int>(box.Bottom() * s) - 3;
    Dark dark;
    for (int y = std::max(y0, 0); y < std::min(y1, sheet.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, sheet.width); ++x)
            if (sheet.At(x, y) < threshold) {
                ++dark.count;
                dark.meanX += (x - x0) / static_cast<double>(x1 - x0);
                dark.meanY += (y - y0) / static_cast<double>(y1 - y0);
            }
    if (dark.count > 0) {
        dark.meanX /= dark.count;
        dark.meanY /= dark.count;
    }
    return dark;
}

constexpr double kDpi = 100;

class ProofCommandTest : public ProgramTest {
protected:
    std::string plan = dir.File("book.dai");
    std::string pdf = dir.File("proof.pdf");
    std::string out = dir.File("out");

    ProgramOutcome Tool(const std::string& program, const std::vector<std::string>& args)
    {
        return RunProgram(program, args, dir.Path());
    }

    // White pages (the number is the only dark thing on them) of 600 x 848 pixels at 100 dpi.
    static EpsRecipe WhitePage()
    {
        EpsRecipe recipe;
        recipe.width = 600;
        recipe.height = 848;
        recipe.dpi = 100;
        recipe.pixel = [](int, int) { return std::uint8_t{255}; };
        return recipe;
    }

    // A plan of eight pages: files on pages 2 to 5, page 5 in RGB (which cannot be numbered);
    // numbers on the left of odd pages and the right of even ones, near the bottom.
    void MakePlan(int placementMode = 1)
    {
        std::vector<std::string> files;
        for (int page = 2; page <= 5; ++page) {
            EpsRecipe recipe = WhitePage();
            if (page == 5) {
                recipe.mode = 3;
                recipe.pixel = [](int, int) { return std::uint8_t{0}; }; // black paper
            }
            files.push_back(dir.File("p" + std::to_string(page) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        doc.AssignPaths(1, files);
        doc.m_numbering.m_placementMode = placementMode;
        doc.m_numbering.m_leftX = 10;
        doc.m_numbering.m_rightX = 80;
        doc.m_numbering.m_vertY = 85;
        doc.m_outputFolder = out;
        doc.m_filePrefix = "P";
        doc.OnSaveDocument(plan);
        fs::create_directory(out);
    }

    Grey Sheet(int sheet, const std::string& file = {})
    {
        const std::string root = dir.File("sheet");
        const ProgramOutcome o = Tool("/usr/bin/pdftoppm", {"-gray", "-r", std::to_string(static_cast<int>(kDpi)), "-f",
                                                            std::to_string(sheet), "-l", std::to_string(sheet),
                                                            "-singlefile", file.empty() ? pdf : file, root});
        EXPECT_EQ(o.status, 0) << o.err;
        return ReadPgm(ReadFile(root + ".pgm"));
    }

    std::string Text()
    {
        const ProgramOutcome o = Tool("/usr/bin/pdftotext", {"-layout", pdf, "-"});
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    }
};

TEST_F(ProofCommandTest, NumbersLieInTheirCornersForBothBindings)
{
    MakePlan();
    struct Case {
        const char* binding;
        Binding layoutBinding;
        bool page3OnTheLeft;
    };
    for (const Case c : {Case{"right", Binding::Right, true}, Case{"left", Binding::Left, false}}) {
        SCOPED_TRACE(c.binding);
        const ProgramOutcome o = Foliotag({"proof", plan, "-o", pdf, "--binding", c.binding, "--spreads", "1"});
        EXPECT_EQ(o.status, 1) << o.err; // page 5 cannot be numbered
        const ProofLayout layout(Paper::A4, c.layoutBinding, 1, false, 8);
        // Sheet 2 is the spread of pages 2 and 3, facing each other across the middle.
        const Grey sheet = Sheet(2);
        const Box page2 = layout.Place(1).page, page3 = layout.Place(2).page;
        const double middle = layout.SheetWidth() / 2;
        EXPECT_EQ(page3.Right() <= middle + 0.5, c.page3OnTheLeft);
        EXPECT_EQ(page2.x >= middle - 0.5, c.page3OnTheLeft);
        // Odd pages carry the number on their left, even ones on their right, near the bottom.
        const Dark two = DarkIn(sheet, page2, kDpi), three = DarkIn(sheet, page3, kDpi);
        ASSERT_GT(two.count, 5);
        ASSERT_GT(three.count, 5);
        EXPECT_GT(two.meanX, 0.6);
        EXPECT_LT(three.meanX, 0.4);
        EXPECT_GT(two.meanY, 0.7);
        EXPECT_GT(three.meanY, 0.7);
        // The page alone on the first sheet: page 1, with no file, shows nothing inside.
        EXPECT_EQ(DarkIn(Sheet(1), layout.Place(0).page, kDpi).count, 0);
    }
}

TEST_F(ProofCommandTest, MirroredPlacementPutsTheNumbersOnTheOtherSide)
{
    MakePlan(-1);
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--spreads", "1"}).status, 1);
    const ProofLayout layout(Paper::A4, Binding::Right, 1, false, 8);
    const Grey sheet = Sheet(2);
    EXPECT_LT(DarkIn(sheet, layout.Place(1).page, kDpi).meanX, 0.4);
    EXPECT_GT(DarkIn(sheet, layout.Place(2).page, kDpi).meanX, 0.6);
}

TEST_F(ProofCommandTest, PageThatCannotBeNumberedShowsItsReasonInRed)
{
    MakePlan();
    ProgramOutcome o = Foliotag({"proof", plan, "-o", pdf, "--spreads", "1"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "page 5: 色: RGB\nfoliotag: " + pdf + ": 5 sheets of 8 pages, 1 page with a note\n");
    EXPECT_EQ(Foliotag({"proof", plan, "-o", pdf, "--spreads", "1", "--quiet"}).err, "page 5: 色: RGB\n");
    const std::string text = Text();
    EXPECT_NE(text.find("色: RGB"), std::string::npos) << text;
    EXPECT_NE(text.find("ノンブルなし"), std::string::npos) << text;
    EXPECT_NE(text.find("ノンブル 4"), std::string::npos) << text;
    EXPECT_NE(text.find("表1"), std::string::npos) << text;

    // With Ghostscript on the path the page's own picture (black paper) fills its frame; without
    // it the frame is a box with the reason, empty below it.
    const ProofLayout layout(Paper::A4, Binding::Right, 1, false, 8);
    Box lower = layout.Place(4).page;
    lower.y += lower.height / 2;
    lower.height /= 2;
    EXPECT_GT(DarkIn(Sheet(3), lower, kDpi).count, 1000);
    o = Tool("/usr/bin/env", {"PATH=" + dir.File("nowhere"), FOLIOTAG_CLI, "proof", plan, "-o", pdf, "--spreads", "1"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(DarkIn(Sheet(3), lower, kDpi).count, 0);
    EXPECT_NE(Text().find("ノンブルを入れられません"), std::string::npos);
}

TEST_F(ProofCommandTest, PagesThatNeverEndAreCutAtTheBudget)
{
    std::vector<std::string> files;
    for (int page = 1; page <= 8; ++page) {
        files.push_back(dir.File("loop" + std::to_string(page) + ".eps"));
        WriteFile(files.back(), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 140\n{ 1 pop } loop\nshowpage\n");
    }
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(8);
    doc.AssignPaths(0, files);
    doc.OnSaveDocument(plan);

    // Its sandboxes are made in the test's folder, to see that none is left.
    const ProgramOutcome o = RunProgram(FOLIOTAG_CLI, {"proof", plan, "-o", pdf, "--jobs", "2", "--render-budget", "2"},
                                        dir.Path(), {}, {"TMPDIR=" + dir.Path()});
    EXPECT_EQ(o.status, 1) << o.err;
    for (int page = 1; page <= 8; ++page) {
        const std::string line = "page " + std::to_string(page) + ": ";
        const auto at = o.err.find(line);
        ASSERT_NE(at, std::string::npos) << o.err;
        const std::string note = o.err.substr(at, o.err.find('\n', at) - at);
        EXPECT_NE(note.find("描画を打ち切りました: 校正紙の描画に使える時間（合計 2 秒）を使い切りました"),
                  std::string::npos)
            << note;
    }
    EXPECT_NE(o.err.find("8 pages with a note, 8 pages not drawn in full"), std::string::npos) << o.err;
    const std::string text = Text();
    EXPECT_NE(text.find("描画を打ち切りました"), std::string::npos) << text;
    // No Ghostscript is left behind, nor its folders.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("foliotag-gs-")) << entry.path();
}

TEST_F(ProofCommandTest, AfterTheRunShowsTheCopiesAndMarksTheMissingTheUnnumberedAndTheDamaged)
{
    MakePlan();
    ASSERT_EQ(Foliotag({"run", plan}).status, 1);
    // Page 3's copy goes missing; page 4's is replaced by its unnumbered source.
    fs::remove(out + "/P003.eps");
    fs::copy_file(dir.File("p4.eps"), out + "/P004.eps", fs::copy_options::overwrite_existing);
    // Page 2's copy damaged in its header, where the picture does not show it.
    const std::string written = ReadFile(out + "/P002.eps");
    std::string two = written;
    two[12] = static_cast<char>(two[12] ^ 0x20);
    WriteFile(out + "/P002.eps", two);
    ProgramOutcome o = Foliotag({"proof", plan, "-o", pdf, "--spreads", "1", "--after", out});
    EXPECT_EQ(o.status, 1);
    // Each note in verify's words, each caption its verdict (pdftotext gives the caption's wide space as a
    // space).
    struct Marked {
        int page;
        std::string note, caption;
    };
    const std::vector<Marked> marked = {
        {2, "破損: ノンブルの範囲外のオフセット 12から", "2 破損"},
        {3, "出力なし: 出力フォルダにありません。実行して下さい。\n", "3 出力なし"},
        {4, "ノンブルなし: ノンブル 4 が入っていません", "4 ノンブルなし"},
    };
    const std::string text = Text();
    for (const Marked& m : marked) {
        SCOPED_TRACE(m.page);
        EXPECT_NE(o.err.find("page " + std::to_string(m.page) + ": " + m.note), std::string::npos) << o.err;
        EXPECT_NE(text.find(m.caption), std::string::npos) << text;
        EXPECT_NE(text.find(m.note.substr(0, m.note.find(':') + 1)), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("3 ノンブルなし"), std::string::npos) << text;
    const ProofLayout layout(Paper::A4, Binding::Right, 1, false, 8);
    const Grey second = Sheet(2), three = Sheet(3);
    EXPECT_GT(DarkIn(second, layout.Place(1).page, kDpi).count, 5); // the numbered copy
    // The copy as written: no number in the lower half, where it belongs (the note is at the top).
    Box lower = layout.Place(3).page;
    lower.y += lower.height / 2;
    lower.height /= 2;
    EXPECT_EQ(DarkIn(three, lower, kDpi).count, 0);

    // A numbered copy cut short is damaged, not a page without its number.
    WriteFile(out + "/P002.eps", written.substr(0, written.size() / 2));
    o = Foliotag({"proof", plan, "-o", pdf, "--spreads", "1", "--after", out});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("page 2: 破損: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("正しくは " + std::to_string(written.size()) + " バイト"), std::string::npos) << o.err;
    EXPECT_NE(Text().find("2 破損"), std::string::npos) << Text();
    EXPECT_EQ(Text().find("2 ノンブルなし"), std::string::npos) << Text();

    // From the sources, page 4 does carry its number.
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--spreads", "1"}).status, 1);
    EXPECT_GT(DarkIn(Sheet(3), layout.Place(3).page, kDpi).count, 5);
}

TEST_F(ProofCommandTest, EnlargedNumbersLieBesideTheirPages)
{
    MakePlan();
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--spreads", "1", "--zoom-numbers"}).status, 1);
    const ProofLayout layout(Paper::A4, Binding::Right, 1, true, 8);
    const Grey sheet = Sheet(2);
    for (int row : {1, 2}) {
        const PagePlace place = layout.Place(row);
        // The enlarged digits are far larger than the thumbnail's.
        EXPECT_GT(DarkIn(sheet, place.zoom, kDpi).count, 4 * DarkIn(sheet, place.page, kDpi, 60).count) << row;
    }
}

// A CMYK page in ASCII hex numbered with all formats is drawn in its colours, its number enlarged
// beside it: the sheet read back in colour.
TEST_F(ProofCommandTest, AColourPageIsDrawnInItsColoursWithItsEnlargedNumber)
{
    MakePlan();
    WriteFile(dir.File("p2.eps"), BuildEps(TwoColourPage(4, 8, 2, true, 600, 848)).bytes);
    Ok({"numbering", plan, "--formats", "all"});
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--spreads", "1", "--zoom-numbers"}).status, 0);
    const std::string root = dir.File("colour");
    const ProgramOutcome o = Tool("/usr/bin/pdftoppm", {"-r", std::to_string(static_cast<int>(kDpi)), "-f", "2", "-l",
                                                        "2", "-singlefile", pdf, root});
    ASSERT_EQ(o.status, 0) << o.err;
    // "P6 W H 255" and three bytes a pixel.
    const std::string ppm = ReadFile(root + ".ppm");
    ASSERT_EQ(ppm.compare(0, 2, "P6"), 0);
    std::istringstream header(ppm.substr(2, 40));
    int width = 0, height = 0, top = 0;
    header >> width >> height >> top;
    const std::size_t start = ppm.size() - static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    const auto pixel = [&](int x, int y, int c) {
        return static_cast<unsigned char>(ppm[start + (static_cast<std::size_t>(y) * width + x) * 3 + c]);
    };
    const ProofLayout layout(Paper::A4, Binding::Right, 1, true, 8);
    const auto count = [&](const Box& box, auto test) {
        const double s = kDpi / 72.0;
        int n = 0;
        for (int y = static_cast<int>(box.y * s) + 3; y < std::min(static_cast<int>(box.Bottom() * s) - 3, height); ++y)
            for (int x = static_cast<int>(box.x * s) + 3; x < std::min(static_cast<int>(box.Right() * s) - 3, width);
                 ++x)
                n += test(pixel(x, y, 0), pixel(x, y, 1), pixel(x, y, 2)) ? 1 : 0;
        return n;
    };
    const PagePlace place = layout.Place(1);
    const auto cyan = [](int r, int g, int b) { return g > r + 60 && b > r + 60; };
    const auto magenta = [](int r, int g, int b) { return r > g + 60 && b > g + 60; };
    const auto dark = [](int r, int g, int b) { return r + g + b < 200; };
    EXPECT_GT(count(place.page, cyan), 1000);
    EXPECT_GT(count(place.page, magenta), 1000);
    EXPECT_GT(count(place.zoom, dark), 4 * count(place.page, dark));
    EXPECT_GT(count(place.page, dark), 0);
}

TEST_F(ProofCommandTest, OneThreadAndManyDrawTheSameSheets)
{
    MakePlan();
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--jobs", "1", "--zoom-numbers"}).status, 1);
    const Grey serial = Sheet(1);
    const std::string many = dir.File("many.pdf");
    ASSERT_EQ(Foliotag({"proof", plan, "-o", many, "--jobs", "8", "--zoom-numbers"}).status, 1);
    EXPECT_EQ(Sheet(1, many).pixels, serial.pixels);
}

TEST_F(ProofCommandTest, FontsAreEmbeddedAndTheSourcesUntouched)
{
    MakePlan();
    for (int page = 2; page <= 5; ++page)
        ::chmod(dir.File("p" + std::to_string(page) + ".eps").c_str(), 0444);
    const std::string before = ReadFile(dir.File("p2.eps"));
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--paper", "a3"}).status, 1);
    EXPECT_EQ(ReadFile(dir.File("p2.eps")), before);
    const ProgramOutcome info = Tool("/usr/bin/pdfinfo", {pdf});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out; // 5 spreads on one A3 sheet
    EXPECT_NE(info.out.find("1190.55 x 841.89 pts (A3)"), std::string::npos) << info.out;
    const ProgramOutcome fonts = Tool("/usr/bin/pdffonts", {pdf});
    ASSERT_EQ(fonts.status, 0);
    std::size_t lines = 0;
    for (std::size_t at = fonts.out.find('\n', fonts.out.find("---"));
         at != std::string::npos && at + 1 < fonts.out.size(); at = fonts.out.find('\n', at + 1)) {
        const std::string line = fonts.out.substr(at + 1, fonts.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << line; // embedded, as a subset
        ++lines;
    }
    EXPECT_GT(lines, 0u);
}

// The pages' pictures are compressed as JPEG on the threads that make them; the enlarged
// numbers stay lossless. Every page's picture is there, in the order of the pages.
TEST_F(ProofCommandTest, ThePicturesAreJpegAndTheEnlargedNumbersLossless)
{
    MakePlan();
    for (const char* jobs : {"1", "4"}) {
        ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--zoom-numbers", "--jobs", jobs}).status, 1);
        const ProgramOutcome info = Tool("/usr/bin/pdfinfo", {pdf});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
        const ProgramOutcome list = Tool("/usr/bin/pdfimages", {"-list", pdf});
        ASSERT_EQ(list.status, 0) << list.err;
        int jpeg = 0, lossless = 0;
        std::istringstream lines(list.out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string page, num, type, width, height, color, comp, bpc, enc;
            if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc) || type != "image")
                continue;
            jpeg += enc == "jpeg" ? 1 : 0;
            lossless += enc == "image" ? 1 : 0;
        }
        EXPECT_EQ(jpeg, 4) << list.out;     // pages 2 to 5: three numbered, one rendered by Ghostscript
        EXPECT_EQ(lossless, 3) << list.out; // the enlarged numbers of the numbered pages
    }
}

TEST_F(ProofCommandTest, NamesWithControlCharactersAreShownEscaped)
{
    MakePlan();
    const std::string odd = dir.File("p\n\x1b.eps");
    fs::rename(dir.File("p3.eps"), odd);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    doc.AssignPaths(2, {odd});
    doc.OnSaveDocument(plan);
    ASSERT_EQ(Foliotag({"proof", plan, "-o", pdf, "--spreads", "1"}).status, 1);
    const std::string text = Text();
    EXPECT_NE(text.find("p\\n\\x1B.eps"), std::string::npos) << text;
    // The sheets after the name are drawn too.
    EXPECT_NE(text.find("ノンブル 4"), std::string::npos) << text;
}

TEST_F(ProofCommandTest, RefusesToWriteOverThePlanOrAPageAndKeepsAnOldProofOnFailure)
{
    MakePlan();
    const std::string source = ReadFile(dir.File("p3.eps"));
    ProgramOutcome o = Foliotag({"proof", plan, "-o", dir.File("p3.eps")});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("is the file of page 3"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(dir.File("p3.eps")), source);
    const std::string planBytes = ReadFile(plan);
    EXPECT_EQ(Foliotag({"proof", plan, "-o", plan}).status, 2);
    EXPECT_EQ(ReadFile(plan), planBytes);

    // A proof that cannot be finished (an --after folder that is not one) leaves the old one.
    WriteFile(pdf, "old proof");
    o = Foliotag({"proof", plan, "-o", pdf, "--after", dir.File("p2.eps")});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(ReadFile(pdf), "old proof");
    // Nor does one whose writing fails half-way (a file size limit, its signal ignored).
    o = Tool("/bin/sh",
             {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", FOLIOTAG_CLI, "proof", plan, "-o", pdf});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(pdf + ": writing the proof failed"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(pdf), "old proof");
    o = Foliotag({"proof", plan, "-o", dir.File("no-such-folder/proof.pdf")});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("no-such-folder/proof.pdf"), std::string::npos) << o.err;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".foliotag-proof-")) << entry.path();
}

TEST_F(ProofCommandTest, WithoutItsLibrariesTheProofNamesThePackageAndWritesNothing)
{
    // A private library folder whose cairo or libjpeg is not a library at all: the proof cannot
    // load it, while the commands that need neither go on as before.
    MakePlan();
    WriteFile(pdf, "old proof");
    const std::string libraries = dir.File("libraries");
    fs::create_directory(libraries);
    for (const auto& [library, package] :
         {std::pair{"libcairo.so.2", "libcairo2"}, {"libjpeg.so.62", "libjpeg62-turbo"}}) {
        SCOPED_TRACE(library);
        for (const auto& entry : fs::directory_iterator(libraries))
            fs::remove(entry.path());
        WriteFile(libraries + "/" + library, std::string(4096, 'x'));
        const std::vector<std::string> environment{"LD_LIBRARY_PATH=" + libraries};
        const ProgramOutcome o = Foliotag({"proof", plan, "-o", pdf}, {}, environment);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(std::string("the proof needs ") + library), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::string("install the ") + package + " package"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(pdf), "old proof");
        EXPECT_EQ(Foliotag({"show", plan}, {}, environment).status, 0);
    }
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".foliotag-proof-")) << entry.path();
}

// Special files of the test's own, made in its folder: a character device (the null device's
// numbers), a FIFO nobody reads and a socket.
TEST_F(ProofCommandTest, WritesOnlyARegularFileOrANewName)
{
    MakePlan();
    const std::string device = dir.File("device"), fifo = dir.File("fifo"), socketPath = dir.File("socket");
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0) << std::strerror(errno);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);

    const std::pair<std::string, mode_t> specials[] = {{device, S_IFCHR}, {fifo, S_IFIFO}, {socketPath, S_IFSOCK}};
    for (const auto& [path, type] : specials) {
        const ProgramOutcome o = Foliotag({"proof", plan, "-o", path});
        EXPECT_EQ(o.status, 2) << path;
        EXPECT_NE(o.err.find(path + ": cannot write the proof: the name is a device, a FIFO or a socket"),
                  std::string::npos)
            << o.err;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & S_IFMT, type) << path;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    ::close(listener);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".foliotag-proof-")) << entry.path();
}

TEST_F(ProofCommandTest, TheProofFollowsTheUmaskKeepsAnOldProofsModeAndFitsTheNameLimit)
{
    MakePlan();
    for (const auto& [umask, mode] : {std::pair{"077", 0600}, std::pair{"022", 0644}, std::pair{"002", 0664}}) {
        fs::remove(pdf);
        const ProgramOutcome o = Tool("/bin/sh", {"-c", std::string("umask ") + umask + "; exec \"$0\" \"$@\"",
                                                  FOLIOTAG_CLI, "proof", plan, "-o", pdf});
        EXPECT_EQ(o.status, 1) << o.err;
        struct stat st {};
        ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode)) << umask;
    }
    ::chmod(pdf.c_str(), 0640);
    EXPECT_EQ(Foliotag({"proof", plan, "-o", pdf}).status, 1);
    struct stat st {};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Names as long as the file system allows.
    for (const std::size_t length : {246u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".pdf";
        const ProgramOutcome o = Foliotag({"proof", plan, "-o", dir.File(name)});
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(ReadFile(dir.File(name)).substr(0, 5), "%PDF-") << length;
    }
}

TEST_F(ProofCommandTest, AProofRemovesTheTemporaryFilesOfKilledProofs)
{
    MakePlan();
    // As a proof killed before it finished leaves one where unnamed files are not offered.
    const std::string stale = dir.File(".foliotag-proof-Ab3dEf6hIj9L");
    WriteFile(stale, "%PDF-1.5 half");
    // A file of the user's whose name merely begins the same way is theirs.
    const std::string mine = dir.File(".foliotag-proof-notes.txt");
    WriteFile(mine, "mine");
    EXPECT_EQ(Foliotag({"proof", plan, "-o", pdf}).status, 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(ReadFile(mine), "mine");
    EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
}

} // namespace

// With a trim, each thumbnail shows the trim in magenta and the safe area dashed in cyan, and a
// page's preflight warnings in amber at its foot; without one, none of them.
TEST_F(ProofCommandTest, TheTrimTheSafeAreaAndTheWarningsAreDrawnOnEachThumbnail)
{
    MakePlan();
    const auto colours = [&](const std::string& name) {
        const std::string file = dir.File(name + ".pdf");
        Foliotag({"proof", plan, "-o", file, "--spreads", "1"});
        const std::string root = dir.File(name);
        const ProgramOutcome o = Tool("/usr/bin/pdftoppm", {"-r", std::to_string(static_cast<int>(kDpi)), "-f", "2",
                                                            "-l", "2", "-singlefile", file, root});
        EXPECT_EQ(o.status, 0) << o.err;
        const std::string ppm = ReadFile(root + ".ppm");
        std::istringstream header(ppm.substr(2, 40));
        int width = 0, height = 0, top = 0;
        header >> width >> height >> top;
        const std::size_t start = ppm.size() - static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
        const ProofLayout layout(Paper::A4, Binding::Right, 1, false, 8);
        const Box box = layout.Place(1).page; // page 2, white
        const double s = kDpi / 72.0;
        std::array<int, 3> counts{}; // magenta, cyan, amber
        for (int y = static_cast<int>(box.y * s) + 3; y < std::min(static_cast<int>(box.Bottom() * s) - 3, height); ++y)
            for (int x = static_cast<int>(box.x * s) + 3; x < std::min(static_cast<int>(box.Right() * s) - 3, width);
                 ++x) {
                const auto at = start + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
                const int r = static_cast<unsigned char>(ppm[at]), g = static_cast<unsigned char>(ppm[at + 1]),
                          b = static_cast<unsigned char>(ppm[at + 2]);
                counts[0] += r > g + 60 && b > g + 60 ? 1 : 0;
                counts[1] += b > r + 60 && g > r + 40 ? 1 : 0;
                counts[2] += r > b + 80 && g > b + 30 && r > g + 30 ? 1 : 0;
            }
        return counts;
    };
    const auto plain = colours("plain");
    EXPECT_EQ(plain, (std::array<int, 3>{0, 0, 0}));
    // 600 x 848 pixels at 100 dpi are 152.4 x 215.4 mm: a 140 x 200 mm trim with 3 mm of bleed
    // lies inside, and the page is not its size.
    Ok({"numbering", plan, "--trim", "140x200", "--bleed", "3", "--quiet"});
    const auto trimmed = colours("trimmed");
    EXPECT_GT(trimmed[0], 100);
    EXPECT_GT(trimmed[1], 50);
    EXPECT_GT(trimmed[2], 20);
}
