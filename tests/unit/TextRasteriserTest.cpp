// SPDX-License-Identifier: MIT
// The text layer under the stamp: which installed face a font description stands for, and the
// pixels a line of text covers, drawn without smoothing.
#include "numbering/TextRasteriser.h"
#include "numbering/FontMatch.h"
#include "support/InChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// The IPA Gothic file, pinned so that the pixels below are exact.
const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

LogFont DefaultDescription()
{
    LogFont font;
    font.lfWeight = 400;
    font.lfCharSet = LogFont::kShiftJisCharSet;
    font.lfPitchAndFamily = 0x31; // FF_MODERN | FIXED_PITCH
    font.lfFaceName = "ＭＳ ゴシック";
    return font;
}

std::unique_ptr<TextFont> Pinned(LogFont font)
{
    FontChoice choice;
    choice.file = kIpaGothic;
    int error = 0;
    auto opened = TextFont::Open(choice, font, error);
    EXPECT_TRUE(opened) << "error " << error;
    return opened;
}

TextCoverage Draw(const TextFont& font, const std::string& text)
{
    TextCoverage coverage;
    int error = 0;
    EXPECT_TRUE(font.Render(text, coverage, error)) << "error " << error;
    return coverage;
}

std::vector<std::string> Picture(const TextCoverage& coverage)
{
    std::vector<std::string> rows;
    for (int y = 0; y < coverage.height; ++y) {
        std::string row;
        for (int x = 0; x < coverage.width; ++x)
            row += coverage.At(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::size_t CoveredCount(const TextCoverage& coverage)
{
    std::size_t n = 0;
    for (auto c : coverage.covered)
        n += c;
    return n;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

class TextRasteriserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing font is an install fault, never a reason to check less.
        ASSERT_TRUE(std::filesystem::exists(kIpaGothic))
            << kIpaGothic << " is not installed (package fonts-ipafont-gothic; scripts/install-deps installs it)";
    }
};

TEST_F(TextRasteriserTest, TheDefaultGothicResolvesToIpaGothic)
{
    const auto choice = ResolveFont(DefaultDescription());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->family, "IPAGothic");
    EXPECT_TRUE(SameFile(choice->file, kIpaGothic)) << choice->file;
    EXPECT_FALSE(choice->embolden);
    EXPECT_FALSE(choice->oblique);
}

// The set-up a run starts beside the plan's loading: a match made while it goes on finds the
// face a match finds without it, and a set-up made at a descriptor limit leaves the match to
// report the limit and to find the face once the limit has passed. In processes of their own,
// with descriptions this process has not matched (its matches are kept).
TEST_F(TextRasteriserTest, FontsPreparedBeforehandMatchTheSameFace)
{
    LogFont during = DefaultDescription();
    during.lfFaceName = "ＭＳ ゴシック during";
    LogFont limited = DefaultDescription();
    limited.lfFaceName = "ＭＳ ゴシック limited";
    EXPECT_EQ(InChild([during] {
                  std::jthread prepare([] { PrepareFonts(); });
                  const auto choice = ResolveFont(during);
                  return choice && SameFile(choice->file, kIpaGothic) ? std::string() : std::string("another face");
              }),
              "");
    EXPECT_EQ(InChild([limited] {
                  rlimit wide{};
                  if (::getrlimit(RLIMIT_NOFILE, &wide) != 0)
                      return std::string("no limit");
                  rlimit narrow = wide;
                  narrow.rlim_cur = 3;
                  if (::setrlimit(RLIMIT_NOFILE, &narrow) != 0)
                      return std::string("cannot narrow the limit");
                  PrepareFonts();
                  int error = 0;
                  const bool reported = !ResolveFont(limited, &error) && error == EMFILE;
                  if (::setrlimit(RLIMIT_NOFILE, &wide) != 0)
                      return std::string("cannot widen the limit");
                  if (!reported)
                      return "at the limit: error " + std::to_string(error);
                  const auto choice = ResolveFont(limited);
                  return choice && SameFile(choice->file, kIpaGothic) ? std::string() : std::string("another face");
              }),
              "");
}

TEST_F(TextRasteriserTest, AJapaneseDescriptionOfAFaceWithoutJapaneseFallsBackToAJapaneseGothic)
{
    // As the Windows font mapper weighs the character set above the name.
    LogFont font = DefaultDescription();
    font.lfFaceName = "DejaVu Sans";
    font.lfPitchAndFamily = 0;
    const auto choice = ResolveFont(font);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->family, "IPAGothic");

    font.lfCharSet = 0; // ANSI: the name decides
    const auto latin = ResolveFont(font);
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->family, "DejaVu Sans");
}

TEST_F(TextRasteriserTest, WeightAndItalicAskForSyntheticStylesWhenTheFamilyHasNone)
{
    LogFont font = DefaultDescription();
    font.lfWeight = 700;
    const auto bold = ResolveFont(font);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->family, "IPAGothic");
    EXPECT_TRUE(bold->embolden);

    font = DefaultDescription();
    font.lfItalic = 1;
    const auto italic = ResolveFont(font);
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->oblique);
    EXPECT_DOUBLE_EQ(italic->matrix[1], 0.2); // the slant fontconfig gives: x += 0.2 y
}

TEST_F(TextRasteriserTest, DigitsAtSixteenPixelsAreExactlyTheseMonochromePixels)
{
    LogFont font;
    font.lfHeight = -16;
    const auto ipa = Pinned(font);
    ASSERT_TRUE(ipa);
    EXPECT_EQ(ipa->Ascent(), 14);
    EXPECT_EQ(ipa->Descent(), 3);
    EXPECT_EQ(ipa->LineHeight(), 17);

    const TextCoverage eight = Draw(*ipa, "8");
    EXPECT_EQ(eight.left, 1);
    EXPECT_EQ(eight.top, 2);
    const std::vector<std::string> expected = {
        ".####.", "##..##", "#....#", "#....#", ".#..#.", ".####.", "##...#", "#....#", "#....#", "##..##", ".####.",
    };
    EXPECT_EQ(Picture(eight), expected);
}

TEST_F(TextRasteriserTest, UnderlineAndStrikeOutDrawTheirLinesAlongTheText)
{
    LogFont font;
    font.lfHeight = -16;
    font.lfUnderline = 1;
    font.lfStrikeOut = 1;
    const auto ipa = Pinned(font);
    ASSERT_TRUE(ipa);
    const TextCoverage lined = Draw(*ipa, "12");
    EXPECT_EQ(lined.left, 0);
    EXPECT_EQ(lined.top, 2);
    const std::vector<std::string> expected = {
        "....#.....####..", "..###....#....#.", "....#....#....#.", "....#.........#.", "....#........##.",
        "################", "....#......##...", "....#.....##....", "....#....##.....", "....#....#......",
        "....#...#######.", "................", "................", "................", "################",
    };
    EXPECT_EQ(Picture(lined), expected);
    // The underline lies below the baseline (row 14), within the descent.
    EXPECT_GT(lined.top + 14, ipa->Ascent());
    EXPECT_LT(lined.top + 14, ipa->LineHeight());
}

TEST_F(TextRasteriserTest, TheHeightFieldChoosesEmHeightLineHeightOrTheDefault)
{
    // IPA Gothic's line is 1.078 em (Windows ascent 0.880 em, descent 0.198 em).
    struct Case {
        int lfHeight;
        int lineHeight;
    };
    for (const Case c : {Case{-16, 17}, Case{-45, 49}, Case{-100, 108}, Case{40, 40}, Case{108, 108}, Case{0, 17}}) {
        LogFont font;
        font.lfHeight = c.lfHeight;
        const auto ipa = Pinned(font);
        ASSERT_TRUE(ipa);
        EXPECT_EQ(ipa->LineHeight(), c.lineHeight) << c.lfHeight;
    }
}

TEST_F(TextRasteriserTest, AGlyphLiesInsideItsLineBoxAndDrawsOnlyCoveredPixels)
{
    LogFont font;
    font.lfHeight = -58;
    const auto ipa = Pinned(font);
    ASSERT_TRUE(ipa);
    const TextCoverage digits = Draw(*ipa, "999");
    EXPECT_GE(digits.top, 0);
    EXPECT_LE(digits.top + digits.height, ipa->Ascent());
    EXPECT_GE(digits.left, 0);
    for (auto c : digits.covered)
        EXPECT_TRUE(c == 0 || c == 1);
    // Three digits of a monospaced face side by side: three times one digit's pixels.
    EXPECT_EQ(CoveredCount(digits), 3 * CoveredCount(Draw(*ipa, "9")));
}

TEST_F(TextRasteriserTest, EscapementTurnsTheLineAboutTheTopLeftCornerOfItsBox)
{
    LogFont font;
    font.lfHeight = -30;
    const auto upright = Pinned(font);
    font.lfEscapement = 900; // a quarter turn counter-clockwise: the text reads upwards
    const auto quarter = Pinned(font);
    font.lfEscapement = 1800;
    const auto half = Pinned(font);
    ASSERT_TRUE(upright && quarter && half);

    const TextCoverage a = Draw(*upright, "123");
    const TextCoverage b = Draw(*quarter, "123");
    const TextCoverage c = Draw(*half, "123");
    // The quarter turn swaps the sides and puts the line above the reference point, its
    // baseline one ascent to the right of it.
    EXPECT_NEAR(b.width, a.height, 2);
    EXPECT_NEAR(b.height, a.width, 2);
    EXPECT_LT(b.top + b.height, 3);
    EXPECT_LE(b.left + b.width, upright->Ascent() + 1);
    // The half turn puts it upside down to the left of the reference point, above it.
    EXPECT_NEAR(c.width, a.width, 2);
    EXPECT_NEAR(c.height, a.height, 2);
    EXPECT_LT(c.left + c.width, 3);
    EXPECT_LT(c.top + c.height, 3);
    EXPECT_NEAR(static_cast<double>(CoveredCount(c)), static_cast<double>(CoveredCount(a)),
                0.1 * static_cast<double>(CoveredCount(a)));
}

TEST_F(TextRasteriserTest, SyntheticBoldAndItalicChangeTheGlyphs)
{
    LogFont font;
    font.lfHeight = -40;
    FontChoice regular;
    regular.file = kIpaGothic;
    FontChoice bold = regular;
    bold.embolden = true;
    FontChoice italic = regular;
    italic.oblique = true;
    italic.matrix[1] = 0.2;
    int error = 0;
    const auto r = TextFont::Open(regular, font, error);
    const auto b = TextFont::Open(bold, font, error);
    const auto i = TextFont::Open(italic, font, error);
    ASSERT_TRUE(r && b && i);
    const TextCoverage plain = Draw(*r, "1");
    EXPECT_GT(CoveredCount(Draw(*b, "1")), CoveredCount(plain) * 11 / 10);
    const TextCoverage slanted = Draw(*i, "1");
    EXPECT_GT(slanted.width, plain.width); // the top leans to the right
}

TEST_F(TextRasteriserTest, EmptyTextCoversNothingAndAMissingFileIsAnError)
{
    LogFont font;
    font.lfHeight = -20;
    const auto ipa = Pinned(font);
    ASSERT_TRUE(ipa);
    EXPECT_TRUE(Draw(*ipa, "").Empty());

    FontChoice missing;
    missing.file = "/nonexistent/font.ttf";
    int error = 0;
    EXPECT_FALSE(TextFont::Open(missing, font, error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(TextRasteriserTest, TextTooLargeToDrawIsRefusedWithoutSpendingTheMemory)
{
    LogFont font;
    font.lfHeight = -60000; // 600 points at 7200 dpi
    const auto huge = Pinned(font);
    ASSERT_TRUE(huge);
    TextCoverage coverage;
    int error = 0;
    EXPECT_FALSE(huge->Render("888", coverage, error));
    EXPECT_EQ(error, ENOMEM);

    font.lfHeight = -70000; // beyond what a face can be scaled to
    FontChoice choice;
    choice.file = kIpaGothic;
    EXPECT_FALSE(TextFont::Open(choice, font, error));
    EXPECT_EQ(error, ENOMEM);
}

} // namespace
