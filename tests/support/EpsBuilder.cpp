// SPDX-License-Identifier: MIT
#include "support/EpsBuilder.h"

#include <cstdio>

namespace {

std::string Number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

std::uint8_t DefaultPixel(int x, int y)
{
    return static_cast<std::uint8_t>(160 + (x + y) % 80);
}

int Channels(int mode)
{
    return mode == 4 ? 4 : mode == 3 ? 3 : 1;
}

void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

namespace {

// The page built in memory, or with out written to that file as it is built: then a hole
// leaves the image bytes unwritten (zeros that take no disk), and no DOS header is made.
EpsFile Build(const EpsRecipe& recipe, std::FILE* out, bool hole)
{
    const std::string& nl = recipe.newline;
    const std::string dataNl = recipe.dataNewline.value_or(nl);
    const int channels = Channels(recipe.mode);
    const int block = recipe.blockSize < 0 ? recipe.width : recipe.blockSize;
    const int rowBytes = recipe.width * (channels + recipe.padChannels);
    const bool byPixel = block == 1 && recipe.padChannels > 0 && channels == 1;
    const double widthPoints = recipe.width * 72.0 / recipe.dpi;
    const double heightPoints = recipe.height * 72.0 / recipe.dpi;
    auto pixel = recipe.pixel ? recipe.pixel : DefaultPixel;

    std::string ps;
    ps += "%!PS-Adobe-3.0 EPSF-3.0" + nl;
    if (recipe.creator)
        ps += "%%Creator: " + *recipe.creator + nl;
    ps += "%%Title: page.eps" + nl;
    ps += "%%BoundingBox: 0 0 " + std::to_string(static_cast<int>(widthPoints + 0.999)) + " " +
          std::to_string(static_cast<int>(heightPoints + 0.999)) + nl;
    ps += "%%HiResBoundingBox: 0 0 " + Number(widthPoints) + " " + Number(heightPoints) + nl;
    ps += recipe.extraHeader;
    ps += "%%EndComments" + nl;
    if (recipe.withImageData)
        ps += "%ImageData: " + std::to_string(recipe.width) + " " + std::to_string(recipe.height) + " " +
              std::to_string(recipe.bitsPerChannel) + " " + std::to_string(recipe.mode) + " " +
              std::to_string(recipe.padChannels) + " " + std::to_string(block) + " " + std::to_string(recipe.encoding) +
              " \"" + recipe.keyword + "\"" + nl;
    if (recipe.fanfareXdpi)
        ps += "/xdpi " + std::to_string(*recipe.fanfareXdpi) + " def" + nl;
    ps += "%%BeginProlog" + nl + "%%EndProlog" + nl + "gsave" + nl + "40 dict begin" + nl;
    ps += "/rowstr " + std::to_string(recipe.width * channels) + " string def" + nl;
    ps += "/padstr " + std::to_string(recipe.width * (recipe.padChannels > 0 ? recipe.padChannels : 1)) +
          " string def" + nl;
    const std::string read = recipe.encoding == 2 ? "readhexstring" : "readstring";
    std::string proc = "{ currentfile rowstr " + read + " pop";
    if (recipe.padChannels > 0)
        proc += " currentfile padstr " + read + " pop pop";
    proc += " }";
    if (byPixel) {
        // The whole row read, then every (1 + P)th byte of it taken as grey.
        ps += "/rawstr " + std::to_string(rowBytes) + " string def" + nl;
        proc = "{ currentfile rawstr " + read + " pop pop 0 1 " + std::to_string(recipe.width - 1) +
               " { rowstr exch dup " + std::to_string(1 + recipe.padChannels) +
               " mul rawstr exch get put } for rowstr }";
    }
    const std::string operatorName = channels == 1 ? "image" : "false " + std::to_string(channels) + " colorimage";
    ps += "/" + recipe.keyword + " { " + std::to_string(recipe.width) + " " + std::to_string(recipe.height) + " " +
          std::to_string(recipe.bitsPerChannel) + " [" + std::to_string(recipe.width) + " 0 0 -" +
          std::to_string(recipe.height) + " 0 " + std::to_string(recipe.height) + "] " + proc + " " + operatorName +
          " } bind def" + nl;
    if (recipe.withScale)
        ps += recipe.scaleNumbers.value_or(Number(widthPoints) + " " + Number(heightPoints)) + " scale" + nl;
    ps += "%%BeginBinary: " + std::to_string(rowBytes * recipe.height) + nl;
    ps += recipe.keyword + dataNl;

    EpsFile file;
    file.dataOffset = ps.size();
    file.rowStride = static_cast<std::size_t>(rowBytes);
    file.sampleStep = byPixel ? static_cast<std::size_t>(1 + recipe.padChannels) : 1;
    static const char* hex = "0123456789abcdef";
    auto put = [&](std::uint8_t v) {
        if (recipe.encoding == 2) {
            ps += hex[v >> 4];
            ps += hex[v & 15];
        } else {
            ps += static_cast<char>(v);
        }
    };
    std::uint64_t written = 0;
    auto flush = [&](bool always) {
        if (out == nullptr || (!always && ps.size() < (std::size_t{1} << 20)))
            return;
        std::fwrite(ps.data(), 1, ps.size(), out);
        written += ps.size();
        ps.clear();
    };
    if (out != nullptr && hole) {
        flush(true);
        const std::uint64_t dataBytes = static_cast<std::uint64_t>(file.rowStride) *
                                        static_cast<std::uint64_t>(recipe.height) * (recipe.encoding == 2 ? 2 : 1);
        written += dataBytes;
        ::fseeko(out, static_cast<off_t>(written), SEEK_SET);
    }
    for (int y = 0; y < recipe.height && !(out != nullptr && hole); ++y) {
        flush(false);
        if (byPixel) {
            for (int x = 0; x < recipe.width; ++x) {
                put(pixel(x, y));
                for (int c = 0; c < recipe.padChannels; ++c)
                    put(0xAA);
            }
        } else {
            for (int c = 0; c < channels + recipe.padChannels; ++c)
                for (int x = 0; x < recipe.width; ++x)
                    put(c == 0 ? pixel(x, y) : static_cast<std::uint8_t>(c < channels ? 128 : 0xAA));
        }
        if (recipe.encoding == 2)
            ps += nl;
    }
    ps += nl + "%%EndBinary" + nl + "end" + nl + "grestore" + nl + "%%EOF" + nl;
    if (out != nullptr) {
        flush(true);
        return file;
    }

    if (recipe.dosHeader) {
        std::string header(30, '\0');
        header[0] = '\xC5';
        header[1] = '\xD0';
        header[2] = '\xD3';
        header[3] = '\xC6';
        PutLittleEndian(header, 4, 30);
        PutLittleEndian(header, 8, static_cast<std::uint32_t>(ps.size()));
        header[28] = '\xFF';
        header[29] = '\xFF';
        file.dataOffset += header.size();
        ps = header + ps;
    }
    file.bytes = std::move(ps);
    return file;
}

} // namespace

EpsFile BuildEps(const EpsRecipe& recipe)
{
    return Build(recipe, nullptr, false);
}

EpsFile WriteEps(const std::string& path, const EpsRecipe& recipe, bool hole)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return {};
    EpsFile file = Build(recipe, out, hole);
    if (std::fclose(out) != 0)
        return {};
    return file;
}

std::uint8_t PixelAt(const EpsFile& file, int x, int y)
{
    return static_cast<std::uint8_t>(file.bytes[file.dataOffset + static_cast<std::size_t>(y) * file.rowStride +
                                                static_cast<std::size_t>(x) * file.sampleStep]);
}
