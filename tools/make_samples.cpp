// SPDX-License-Identifier: MIT
// Writes a small set of Photoshop-style EPS sample pages into a folder:
//   make-samples DIR
// Grey binary pages of a few paper sizes and line-end conventions, which can be numbered, and a
// few that cannot (ASCII hex, RGB, JPEG-coded, no %ImageData: comment). The names sort in page
// order. One line per file written; exit status 2 when the folder or a file cannot be written.

#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Sample {
    const char* name;
    const char* what;
    EpsRecipe recipe;
};

// Paper sizes in millimetres, as pixels at a resolution.
int Pixels(double millimetres, int dpi)
{
    return static_cast<int>(millimetres / 25.4 * dpi + 0.5);
}

// A page that looks like one: white paper, a frame, and grey bars where lines of text would be.
std::uint8_t PagePixel(int x, int y, int width, int height)
{
    const int marginX = width / 12;
    const int marginY = height / 14;
    if (x < marginX || x >= width - marginX || y < marginY || y >= height - marginY)
        return 0xFF;
    if (x < marginX + 2 || x >= width - marginX - 2 || y < marginY + 2 || y >= height - marginY - 2)
        return 0x40;
    const int lineHeight = height / 48 + 2;
    const int line = (y - marginY) / lineHeight;
    const bool inkRow = (y - marginY) % lineHeight < lineHeight * 3 / 5;
    const bool word = ((x / (width / 23 + 1)) * 7 + line * 3) % 9 != 0;
    const int level = inkRow && word && line % 12 != 11 ? 0x70 + (line * 13) % 0x40 : 0xF4;
    return static_cast<std::uint8_t>(level);
}

EpsRecipe Page(double widthMm, double heightMm, int dpi, const char* newline)
{
    EpsRecipe recipe;
    recipe.width = Pixels(widthMm, dpi);
    recipe.height = Pixels(heightMm, dpi);
    recipe.dpi = dpi;
    recipe.newline = newline;
    const int w = recipe.width;
    const int h = recipe.height;
    recipe.pixel = [w, h](int x, int y) { return PagePixel(x, y, w, h); };
    return recipe;
}

std::vector<Sample> Samples()
{
    std::vector<Sample> samples;
    samples.push_back(
        {"p01-grey-a5-150dpi-crlf.eps", "grey binary, A5 at 150 dpi, CR LF", Page(148, 210, 150, "\r\n")});
    samples.push_back({"p02-grey-b6-150dpi-lf.eps", "grey binary, B6 at 150 dpi, LF", Page(128, 182, 150, "\n")});
    samples.push_back({"p03-grey-a6-200dpi-cr.eps", "grey binary, A6 at 200 dpi, CR", Page(105, 148, 200, "\r")});

    EpsRecipe pad = Page(74, 105, 150, "\r\n");
    pad.padChannels = 1;
    samples.push_back({"p04-grey-a7-150dpi-pad.eps", "grey binary with a pad channel, A7 at 150 dpi, CR LF", pad});

    samples.push_back({"p05-grey-a7-300dpi-crlf.eps", "grey binary, A7 at 300 dpi, CR LF", Page(74, 105, 300, "\r\n")});

    EpsRecipe fanfare = Page(74, 105, 200, "\r\n");
    fanfare.creator = "Fanfare 3.0";
    fanfare.fanfareXdpi = 200;
    samples.push_back({"p06-grey-fanfare-a7-200dpi.eps", "grey binary from Fanfare, A7 at 200 dpi, CR LF", fanfare});

    EpsRecipe hex = Page(74, 105, 72, "\r\n");
    hex.encoding = 2;
    samples.push_back({"p07-ascii-hex-a7-72dpi.eps", "grey ASCII hex (cannot be numbered)", hex});

    EpsRecipe rgb = Page(74, 105, 72, "\r\n");
    rgb.mode = 3;
    samples.push_back({"p08-rgb-a7-72dpi.eps", "RGB binary (cannot be numbered)", rgb});

    // Marked JPEG-coded in its header (field 7 = 3); the analysis goes by the header alone.
    EpsRecipe jpeg = Page(74, 105, 72, "\r\n");
    jpeg.encoding = 3;
    samples.push_back({"p09-jpeg-a7-72dpi.eps", "marked JPEG-coded (cannot be numbered)", jpeg});

    EpsRecipe bare = Page(74, 105, 72, "\r\n");
    bare.withImageData = false;
    samples.push_back({"p10-no-imagedata-a7-72dpi.eps", "no %ImageData: comment (cannot be numbered)", bare});
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    static const char* const kUsage = "usage: make-samples DIR\n"
                                      "Writes Photoshop-style EPS sample pages into DIR (created if needed).\n";
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A word that starts with "-" is an option, never a folder: a mistyped one must not become
    // a folder of samples. "--" ends the options, for a folder whose name starts with "-".
    const bool endOfOptions = argc == 3 && first == "--";
    if (!endOfOptions && argc == 2 && first.starts_with("-")) {
        std::fprintf(stderr, "make-samples: unknown option %s; make-samples --help says how to call it\n",
                     first.c_str());
        return 2;
    }
    if (argc != 2 && !endOfOptions) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string folder = argv[endOfOptions ? 2 : 1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "make-samples: cannot create the folder %s: %s; choose a folder you can write to\n",
                     folder.c_str(), error ? error.message().c_str() : "a file of that name is in the way");
        return 2;
    }
    for (const Sample& sample : Samples()) {
        const std::string path = (std::filesystem::path(folder) / sample.name).string();
        const EpsFile file = BuildEps(sample.recipe);
        try {
            WriteFile(path, file.bytes);
        } catch (const std::exception&) {
            std::fprintf(stderr, "make-samples: cannot write %s; check the folder's permissions and free space\n",
                         path.c_str());
            return 2;
        }
        std::printf("%s  %d x %d, %s, %zu bytes\n", path.c_str(), sample.recipe.width, sample.recipe.height,
                    sample.what, file.bytes.size());
    }
    return 0;
}
