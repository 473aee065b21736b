// SPDX-License-Identifier: MIT
#include "support/EpsBuilder.h"

#include <cstdio>

namespace {

// Writes small or very large EPS pages from an EpsRecipe and reports where their image bytes lie.
// BuildEps and WriteEps both go through Build, which passes RGB, CMYK and one-bit pages to
// BuildImageDictionaryEps and lays out the others itself. Pages kept in memory end in DataEnd,
// while a page streamed to a file gets its Trailer in Build. dataOffset is the length of the text
// up to and including the keyword line, so anything put in front later has to shift it, as DataEnd
// does for the DOS header. PixelAt reads samples back through these offsets.
std::string Number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// The levels run from 160 to 239 and then start over: (0, 0) gives 160, (40, 39) gives 239 and
// (40, 40) gives 160 again.
std::uint8_t DefaultPixel(int x, int y)
{
    return static_cast<std::uint8_t>(160 + (x + y) % 80);
}

// Any mode other than 3 or 4 counts as one channel.
int Channels(int mode)
{
    return mode == 4 ? 4 : mode == 3 ? 3 : 1;
}

// Overwrites four bytes that must already exist, lowest byte first: 30 becomes 1E 00 00 00.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Declared ahead because BuildImageDictionaryEps ends with it, while its body follows Build.
EpsFile DataEnd(const EpsRecipe& recipe, std::string ps, EpsFile file);

// The leading line end puts %%EndBinary on its own line after the image bytes. The "end" and
// "grestore" close the "40 dict begin" and "gsave" of the header, in reverse order.
std::string Trailer(const EpsRecipe& recipe)
{
    const std::string& nl = recipe.newline;
    return nl + "%%EndBinary" + nl + "end" + nl + "grestore" + nl + "%%EOF" + nl;
}

// Colour and bitmap pages in Photoshop's grammar.
EpsFile BuildImageDictionaryEps(const EpsRecipe& recipe)
{
    const std::string& nl = recipe.newline;
    const std::string dataNl = recipe.dataNewline.value_or(nl);
    const bool bitmap = recipe.bitsPerChannel == 1;
    const int channels = Channels(recipe.mode);
    const int W = recipe.width, H = recipe.height, P = recipe.padChannels;
    // The default block is one channel's share of a row: W bytes, or for a bitmap the bits rounded
    // up to whole bytes, so W = 10 gives 2.
    const int block = recipe.blockSize < 0 ? (bitmap ? (W + 7) / 8 : W) : recipe.blockSize;
    // Interleaving by line needs at least two runs in a row, so one channel without pads takes the
    // plain path.
    const bool byLine = !bitmap && block == W && channels + P > 1;
    const int rowBytes = bitmap ? (W + 7) / 8 : W * (channels + P);
    const double widthPoints = W * 72.0 / recipe.dpi;
    const double heightPoints = H * 72.0 / recipe.dpi;
    const std::string read = recipe.encoding == 2 ? "readhexstring" : "readstring";

    std::string ps;
    ps += "%!PS-Adobe-3.0 EPSF-3.0" + nl;
    if (recipe.creator)
        ps += "%%Creator: " + *recipe.creator + nl;
    // Adding 0.999 before the cut to int rounds up: 64 pixels at 300 dpi are 15.36 points and give
    // 16, while exactly 24 points stay 24.
    ps += "%%BoundingBox: 0 0 " + std::to_string(static_cast<int>(widthPoints + 0.999)) + " " +
          std::to_string(static_cast<int>(heightPoints + 0.999)) + nl;
    ps += "%%HiResBoundingBox: 0 0 " + Number(widthPoints) + " " + Number(heightPoints) + nl;
    ps += recipe.extraHeader;
    ps += "%%EndComments" + nl + "%%BeginProlog" + nl + "%%EndProlog" + nl;
    ps += "%ImageData: " + std::to_string(W) + " " + std::to_string(H) + " " + std::to_string(recipe.bitsPerChannel) +
          " " + std::to_string(recipe.mode) + " " + std::to_string(P) + " " + std::to_string(block) + " " +
          std::to_string(recipe.encoding) + " \"" + recipe.keyword + "\"" + nl;
    ps += "gsave" + nl + "40 dict begin" + nl;
    ps += Number(widthPoints) + " " + Number(heightPoints) + " scale" + nl;
    const char* space = channels == 4 ? "/DeviceCMYK" : channels == 3 ? "/DeviceRGB" : "/DeviceGray";
    if (recipe.decode)
        ps += std::string(space) + " setcolorspace" + nl;
    // By line, each colour has its own string of W bytes and all pad channels share one more. CMYK
    // with 2 pads gives 5 strings, the last 2 * W long; otherwise a single string takes the whole
    // row.
    const int strings = byLine ? channels + (P > 0 ? 1 : 0) : 1;
    for (int k = 1; k <= strings; ++k)
        ps += "/picstr" + std::to_string(k) + " " + std::to_string(byLine ? W * (k <= channels ? 1 : P) : rowBytes) +
              " string def" + nl;
    // Takes a string from the stack and leaves it filled; the pop drops the success flag of the
    // read operator.
    ps += "/readdata {currentfile exch " + read + " pop} def" + nl;
    if (recipe.decode) {
        ps += "/" + recipe.keyword + " {image} def" + nl;
        // The dictionary stays on the stack after "currentdict end", where the keyword, defined as
        // image, picks it up. The negative height in the matrix is there because the rows are
        // stored from the top down.
        ps += "12 dict begin" + nl + "/ImageType 1 def" + nl + "/Width " + std::to_string(W) + " def" + nl +
              "/Height " + std::to_string(H) + " def" + nl + "/ImageMatrix [" + std::to_string(W) + " 0 0 -" +
              std::to_string(H) + " 0 " + std::to_string(H) + "] def" + nl + "/BitsPerComponent " +
              std::to_string(recipe.bitsPerChannel) + " def" + nl;
        ps += "/Decode [";
        for (int c = 0; c < channels; ++c)
            ps += std::string(c ? " " : "") + (recipe.invertedDecode ? "1 0" : "0 1");
        ps += "] def" + nl;
        if (byLine) {
            ps += "/MultipleDataSources true def" + nl + "/DataSource [";
            // The source of the last colour also reads the pad string and pops it. The pads of a
            // row are thus consumed before the next row's first colour is read, and the
            // interpreter stays in step with the data.
            for (int c = 1; c <= channels; ++c) {
                ps += "{picstr" + std::to_string(c) + " readdata";
                if (c == channels && P > 0)
                    ps += " picstr" + std::to_string(channels + 1) + " readdata pop";
                ps += "} ";
            }
            ps += "] def" + nl;
        } else {
            ps += "/DataSource {picstr1 readdata} def" + nl;
        }
        ps += "currentdict end" + nl;
    } else {
        // The level 1 form: the default Decode of colorimage.
        ps += "/" + recipe.keyword + " {" + std::to_string(W) + " " + std::to_string(H) + " 8 [" + std::to_string(W) +
              " 0 0 -" + std::to_string(H) + " 0 " + std::to_string(H) + "] {picstr1 readdata} false " +
              std::to_string(channels) + " colorimage} def" + nl;
    }
    // Counts sample bytes, not hex digits: CMYK of 64 by 48 without pads gives 256 * 48 = 12288 in
    // either encoding.
    ps += "%%BeginBinary: " + std::to_string(rowBytes * H) + nl;
    ps += recipe.keyword + dataNl;

    EpsFile file;
    // Must be taken after the keyword line is complete and before the first put.
    file.dataOffset = ps.size();
    file.rowStride = static_cast<std::size_t>(rowBytes);
    static const char* hex = "0123456789ABCDEF";
    // Counts bytes, two digits each, so 32 of them fill a line of 64 digits. It is not reset at
    // the end of a row, so hex lines run on across rows.
    std::size_t column = 0;
    auto put = [&](std::uint8_t v) {
        if (recipe.encoding == 2) {
            ps += hex[v >> 4];
            ps += hex[v & 15];
            // Photoshop breaks hex lines after 64 digits.
            if (++column % 32 == 0)
                ps += nl;
        } else {
            ps += static_cast<char>(v);
        }
    };
    for (int y = 0; y < H; ++y) {
        // The leftmost pixel goes into the highest bit. With W = 10 a row takes two bytes, and the
        // second uses only the bits 0x80 and 0x40.
        if (bitmap) {
            for (int b = 0; b < rowBytes; ++b) {
                std::uint8_t byte = 0;
                for (int i = 0; i < 8; ++i) {
                    const int x = b * 8 + i;
                    // The bits after the last pixel of a row are padding, written as 0.
                    if (x < W && RecipeSample(recipe, x, y, 0) != 0)
                        byte = static_cast<std::uint8_t>(byte | (0x80 >> i));
                }
                put(byte);
            }
        } else if (byLine) {
            // A row holds W bytes of the first colour, then W of the next, with the pad runs last,
            // the order in which the data sources read them.
            for (int c = 0; c < channels + P; ++c)
                for (int x = 0; x < W; ++x)
                    put(c < channels ? RecipeSample(recipe, x, y, c) : static_cast<std::uint8_t>(0xAA));
        } else {
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < channels + P; ++c)
                    put(c < channels ? RecipeSample(recipe, x, y, c) : static_cast<std::uint8_t>(0xAA));
        }
    }
    // Only a line begun but not filled needs ending here; a full one already got its line end in
    // put.
    if (recipe.encoding == 2 && column % 32 != 0)
        ps += nl;
    return DataEnd(recipe, std::move(ps), std::move(file));
}

} // namespace

// The recipe's sample function wins over pixel, and pixel over the built-in picture. What sample
// returns is stored as it is, with no inversion applied, so it has to fit the recipe's Decode
// itself.
std::uint8_t RecipeSample(const EpsRecipe& recipe, int x, int y, int c)
{
    if (recipe.sample)
        return recipe.sample(x, y, c);
    // A grey picture given for a colour page: the same level in every colour (in K alone for CMYK).
    if (recipe.pixel) {
        const std::uint8_t level = recipe.pixel(x, y);
        std::uint8_t stored = level;
        // A bitmap takes levels from 128 up as 1 (white). It returns before the inversion, so
        // invertedDecode does not affect it.
        if (recipe.bitsPerChannel == 1)
            return level >= 128 ? 1 : 0;
        // Ink is the opposite of light: level 200 is stored as K 55 with the other inks 0. With an
        // inverted Decode that becomes K 200 and the others 255.
        if (recipe.mode == 4)
            stored = c == 3 ? static_cast<std::uint8_t>(255 - level) : 0;
        return recipe.invertedDecode ? static_cast<std::uint8_t>(255 - stored) : stored;
    }
    if (recipe.bitsPerChannel == 1)
        return (x / 3 + y / 3) % 5 == 0 ? 0 : 1; // sparse black dots on white (0 is black)
    std::uint8_t ink = 0;
    if (recipe.mode == 4) {
        // c indexes this table directly and must be 0 to 3; K stays without ink.
        const std::uint8_t inks[] = {static_cast<std::uint8_t>((x + y) % 60), 20, 40, 0};
        ink = inks[c];
        return recipe.invertedDecode ? static_cast<std::uint8_t>(255 - ink) : ink;
    }
    // Here c must be 0 to 2, one entry for each of the RGB channels.
    const std::uint8_t light[] = {static_cast<std::uint8_t>(160 + (x + y) % 80), 200, 230};
    return recipe.invertedDecode ? static_cast<std::uint8_t>(255 - light[c]) : light[c];
}

namespace {

// The page built in memory, or with out written to that file as it is built: then a hole
// leaves the image bytes unwritten (zeros that take no disk), and no DOS header is made.
EpsFile Build(const EpsRecipe& recipe, std::FILE* out, bool hole)
{
    if (recipe.mode == 3 || recipe.mode == 4 || (recipe.mode == 1 && recipe.bitsPerChannel == 1)) {
        // These pages are built whole, then written; a hole is not made in them.
        EpsFile file = BuildImageDictionaryEps(recipe);
        if (out != nullptr) {
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
            file.bytes.clear();
        }
        return file;
    }
    const std::string& nl = recipe.newline;
    const std::string dataNl = recipe.dataNewline.value_or(nl);
    const int channels = Channels(recipe.mode);
    const int block = recipe.blockSize < 0 ? recipe.width : recipe.blockSize;
    const int rowBytes = recipe.width * (channels + recipe.padChannels);
    // Only a one-channel page with pads can be interleaved by pixel; in the other cases the
    // channels of a row follow each other as runs.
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
    // Leaves the filled rowstr on the stack for the image operator. The pad read ends with two
    // pops, one for the flag and one for the string, so the pads are read past and dropped.
    std::string proc = "{ currentfile rowstr " + read + " pop";
    if (recipe.padChannels > 0)
        proc += " currentfile padstr " + read + " pop pop";
    proc += " }";
    if (byPixel) {
        // The whole row read, then every (1 + P)th byte of it taken as grey.
        ps += "/rawstr " + std::to_string(rowBytes) + " string def" + nl;
        // Byte x * (1 + P) of the raw row becomes pixel x of rowstr: with 2 pads, pixel 5 comes
        // from byte 15.
        proc = "{ currentfile rawstr " + read + " pop pop 0 1 " + std::to_string(recipe.width - 1) +
               " { rowstr exch dup " + std::to_string(1 + recipe.padChannels) +
               " mul rawstr exch get put } for rowstr }";
    }
    // The "false" tells colorimage that all channels come from one data source.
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
    // Bytes already sent to the file; the hole below needs it as the position to seek from.
    std::uint64_t written = 0;
    // Does nothing for a page in memory. For a file it writes once 1 MiB has gathered, so even a
    // huge page needs only about that much memory plus one row; always forces out the rest.
    auto flush = [&](bool always) {
        if (out == nullptr || (!always && ps.size() < (std::size_t{1} << 20)))
            return;
        std::fwrite(ps.data(), 1, ps.size(), out);
        written += ps.size();
        ps.clear();
    };
    // The header has to be flushed first, so that written is the true file position. The seek then
    // skips the image bytes, and the trailer written after them fixes the file's length. The
    // product is made in 64 bits because such pages can exceed an int.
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
            // Run 0 carries the grey levels, further colour channels a constant 128 and the pads
            // 0xAA.
            for (int c = 0; c < channels + recipe.padChannels; ++c)
                for (int x = 0; x < recipe.width; ++x)
                    put(c == 0 ? pixel(x, y) : static_cast<std::uint8_t>(c < channels ? 128 : 0xAA));
        }
        if (recipe.encoding == 2)
            ps += nl;
    }
    if (out == nullptr)
        return DataEnd(recipe, std::move(ps), std::move(file));
    // Streamed pages end here and not in DataEnd, and the forced flush leaves file.bytes empty
    // while the offsets stay valid for the file on disk.
    ps += Trailer(recipe);
    flush(true);
    return file;
}

// The lines after the data, and the DOS header when asked for.
EpsFile DataEnd(const EpsRecipe& recipe, std::string ps, EpsFile file)
{
    ps += Trailer(recipe);

    if (recipe.dosHeader) {
        std::string header(30, '\0');
        header[0] = '\xC5';
        header[1] = '\xD0';
        header[2] = '\xD3';
        header[3] = '\xC6';
        PutLittleEndian(header, 4, 30);
        // The length is that of the PostScript part alone, so it must be taken before the header
        // is put in front. The part starts at byte 30, right after the header.
        PutLittleEndian(header, 8, static_cast<std::uint32_t>(ps.size()));
        header[28] = '\xFF';
        header[29] = '\xFF';
        // The image bytes move back by the 30 bytes of the header.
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

// A result with dataOffset 0 means failure, since a written page has header text before its data.
// The result of fclose counts too, because buffered bytes may reach the disk only then.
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

// Needs a page whose bytes are held, so not one from WriteEps, and x and y are not range-checked.
// Width 64 with 2 pads by pixel has stride 192 and step 3, so (5, 2) lies 2 * 192 + 5 * 3 = 399
// bytes after dataOffset.
std::uint8_t PixelAt(const EpsFile& file, int x, int y)
{
    return static_cast<std::uint8_t>(file.bytes[file.dataOffset + static_cast<std::size_t>(y) * file.rowStride +
                                                static_cast<std::size_t>(x) * file.sampleStep]);
}
