// SPDX-License-Identifier: MIT
// Real ASCII85 and JPEG pages (a one-bit bitmap in ASCII85; grey and RGB JPEG wrapped in
// ASCII85, behind a DOS header with a TIFF preview or none) run through the program: without
// --formats all they are copied as they are; with it each is numbered, its copy of another
// length verified, and rendered by Ghostscript with the number where the plan puts it and
// every pixel away from it as the source renders.
#include "eps/AnalyseEps.h"
#include "eps/PageRecord.h"
#include "framework/ScriptedHost.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "settings/NumberingSettings.h"
#include "support/ProgramTest.h"
#include "support/RealEps.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::string pixels;
    int Grey(int x, int y) const
    {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return (static_cast<unsigned char>(pixels[at]) + static_cast<unsigned char>(pixels[at + 1]) +
                static_cast<unsigned char>(pixels[at + 2])) /
               3;
    }
    bool Same(const Picture& other, int x, int y) const
    {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return pixels.compare(at, 3, other.pixels, at, 3) == 0;
    }
};

Picture ReadPpm(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    std::size_t at = 0;
    std::vector<int> numbers;
    while (numbers.size() < 4 && at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        for (std::size_t p = 0; p < line.size();) {
            if (line[p] == 'P') {
                numbers.push_back(0), p += 2;
                continue;
            }
            std::size_t used = 0;
            numbers.push_back(std::stoi(line.substr(p), &used));
            p += used;
            while (p < line.size() && line[p] == ' ')
                ++p;
        }
    }
    return {numbers[1], numbers[2], bytes.substr(at)};
}

struct RealPage {
    std::string file;
    int encoding;
    bool placed; // the image is large enough for the number to be looked for
};

class LengthChangingFormatsTest : public ProgramTest {
protected:
    std::string gs = ProgramOnPath("gs");

    void SetUp() override
    {
        ASSERT_FALSE(gs.empty()) << "Ghostscript (gs) is not installed (package ghostscript; scripts/install-deps "
                                    "installs it)";
    }

    Picture Render(const std::string& eps, int dpi)
    {
        const std::string ppm = eps + ".ppm";
        const ProgramOutcome outcome =
            RunProgram(gs,
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-dUseFastColor", "-sDEVICE=ppmraw",
                        "-r" + std::to_string(dpi), "-sOutputFile=" + ppm, eps},
                       dir.Path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return ReadPpm(ppm);
    }

    std::vector<std::string> Sources(const std::vector<RealPage>& pages)
    {
        std::vector<std::string> paths;
        for (const RealPage& page : pages) {
            paths.push_back(dir.File(page.file));
            WriteFile(paths.back(), ReadFile(RealEps(page.file)));
        }
        return paths;
    }
};

const std::vector<RealPage> kPages = {
    {"pillow_1.eps", EncodingAscii85, true},
    {"mde_8x4x8bit-Grayscale.eps", EncodingJpegLow, false},
    {"exiv2_photoshop-e9-win.eps", EncodingJpegLow, true},
};

TEST_F(LengthChangingFormatsTest, RealPagesAreNumberedVerifiedAndRenderedWithTheNumberWhereThePlanSays)
{
    const std::vector<std::string> sources = Sources(kPages);
    const std::string plan = dir.File("plan.dai");
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    Ok({"new", plan, "--pages", "4", "-q"});
    for (std::size_t n = 0; n < sources.size(); ++n)
        Ok({"assign", plan, "--page", std::to_string(n + 1), sources[n], "-q"});

    // Without the option: copied as they are.
    ProgramOutcome run = Foliotag({"run", plan, "--folder", out, "--prefix", "p"});
    EXPECT_NE(run.err.find("0 pages numbered, 3 copied unchanged"), std::string::npos) << run.err;
    for (std::size_t n = 0; n < sources.size(); ++n)
        EXPECT_EQ(ReadFile(out + "/p00" + std::to_string(n + 1) + ".eps"), ReadFile(sources[n])) << kPages[n].file;

    Ok({"numbering", plan, "--formats", "all", "-q"});
    const std::string shown = Ok({"show", plan});
    EXPECT_NE(shown.find("ASCII85"), std::string::npos);
    EXPECT_NE(shown.find("JPEG(低画質)"), std::string::npos);
    run = Foliotag({"run", plan, "--folder", out, "--prefix", "p"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 pages numbered, 0 copied unchanged, 0 failed"), std::string::npos) << run.err;
    const ProgramOutcome verified = Foliotag({"verify", plan, "--folder", out, "--prefix", "p"});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.err.find("3 ok"), std::string::npos) << verified.err;
    // The proof decodes their data, the stamp's ranges laid on the sources and on the copies as
    // they are, and has nothing to note of any.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--zoom-numbers", "--after", out}}) {
        std::vector<std::string> args{"proof", plan, "-o", dir.File("proof.pdf")};
        args.insert(args.end(), extra.begin(), extra.end());
        Ok({"run", plan, "--folder", out, "-q"});
        const ProgramOutcome proof = Foliotag(args);
        EXPECT_EQ(proof.status, 0) << proof.err;
        EXPECT_NE(proof.err.find("0 pages with a note"), std::string::npos) << proof.err;
    }

    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    const NumberingSettings& settings = doc.m_numbering;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        SCOPED_TRACE(kPages[n].file);
        const std::string copy = out + "/p00" + std::to_string(n + 1) + ".eps";
        EXPECT_NE(ReadFile(copy).size(), ReadFile(sources[n]).size()) << "the copy changes length";
        PageRecord record;
        record.m_sourcePath = sources[n];
        AnalyseEpsFile(sources[n], record);
        ASSERT_EQ(record.m_encoding, kPages[n].encoding);
        const Picture before = Render(sources[n], record.m_dpi), after = Render(copy, record.m_dpi);
        ASSERT_EQ(before.width, record.m_widthPixels);
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        if (!kPages[n].placed)
            continue;
        // The digits where the stamp of the default settings puts them, the halo around them.
        LogFont font = settings.m_numberFont;
        font.lfHeight = NumberFontHeight(settings.m_pointSize, record.m_dpi);
        int error = 0;
        const auto opened = TextFont::Open(font, error);
        ASSERT_TRUE(opened);
        TextCoverage text;
        ASSERT_TRUE(opened->Render(std::to_string(n + 1), text, error));
        const long long x = AnchorFromPercent(record.m_widthPixels, PlacementPercent(settings, static_cast<int>(n)));
        const long long y = AnchorFromPercent(record.m_heightPixels, settings.m_vertY);
        const long long r = HaloRadius(settings.m_borderPercent, opened->LineHeight());
        const auto digit = [&](long long px, long long py) {
            const long long i = px - x - text.left, j = py - y - text.top;
            return i >= 0 && j >= 0 && i < text.width && j < text.height &&
                   text.At(static_cast<int>(i), static_cast<int>(j));
        };
        // JPEG blocks of 16 pixels (4:2:0) and one chroma sample beyond them may change.
        const long long reach = r + 18;
        const long long left = x + text.left - reach, right = x + text.left + text.width + reach;
        const long long top = y + text.top - reach, bottom = y + text.top + text.height + reach;
        long long outside = 0, inkCount = 0, inkDark = 0, paperCount = 0, paperLight = 0;
        for (int py = 0; py < after.height; ++py)
            for (int px = 0; px < after.width; ++px) {
                if (px < left || px >= right || py < top || py >= bottom) {
                    outside += after.Same(before, px, py) ? 0 : 1;
                    continue;
                }
                if (digit(px, py)) {
                    inkDark += after.Grey(px, py) < 128 ? 1 : 0, ++inkCount;
                    continue;
                }
                bool halo = false;
                for (long long dy = -r; dy <= r && !halo; ++dy)
                    for (long long dx = -r; dx <= r && !halo; ++dx)
                        halo = digit(px + dx, py + dy);
                if (halo)
                    paperLight += after.Grey(px, py) > 160 ? 1 : 0, ++paperCount;
            }
        EXPECT_EQ(outside, 0) << "pixels changed away from the number";
        ASSERT_GT(inkCount, 8);
        ASSERT_GT(paperCount, 8);
        // JPEG's quantisation blurs the edges a little: nearly every pixel, not every one.
        EXPECT_GE(inkDark * 10, inkCount * 9) << "the digits are dark";
        EXPECT_GE(paperLight * 10, paperCount * 9) << "the halo is light";
    }
}

} // namespace
