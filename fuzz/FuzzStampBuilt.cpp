// SPDX-License-Identifier: MIT
// The stamp on pages of every format the tests' builder makes, their recipe chosen by the input
// and their header bytes then changed by it: the page keeps its length, and no byte outside its
// image data changes, the image data being where the recipe's layout puts it (ImageLayout).
// With the header changed anywhere, where the image is may read otherwise; then no byte up to
// the %ImageData: line changes.

#include "FuzzSupport.h"

#include "eps/ImageLayout.h"
#include "framework/ScriptedHost.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The input read front to back; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int Below(int n) { return Byte() % n; }
    bool Left() const { return m_at < m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// One byte for each field, in this order, whether the recipe uses it or not, so that a seed's
// bytes keep their meaning: width - 1, height - 1, mode (0, 1 grey, 2 RGB, 3 CMYK), bitmap (0: a
// grey page of one bit), pad channels, pixel-interleaved (1), encoding (0: ASCII hex), line end
// (CR LF, LF, CR), line end after the keyword (the same three, 3: as the others), keyword, dpi,
// DOS header (0), inverted decode (0), no decode (0), the pixels' seed. The header's changes
// follow (LLVMFuzzerTestOneInput).
EpsRecipe ChosenRecipe(Input& in)
{
    EpsRecipe recipe;
    recipe.width = 1 + in.Below(96);
    recipe.height = 1 + in.Below(96);
    static const int kModes[] = {1, 1, 3, 4};
    recipe.mode = kModes[in.Below(4)];
    const bool bitmap = in.Below(4) == 0;
    recipe.bitsPerChannel = recipe.mode == 1 && bitmap ? 1 : 8;
    const int pad = in.Below(3);
    recipe.padChannels = recipe.bitsPerChannel == 1 ? 0 : pad;
    const bool byPixel = in.Below(2) == 1;
    recipe.blockSize = recipe.bitsPerChannel != 1 && byPixel ? 1 : -1;
    recipe.encoding = in.Below(3) == 0 ? 2 : 1;
    static const char* const kNewlines[] = {"\r\n", "\n", "\r"};
    recipe.newline = kNewlines[in.Below(3)];
    if (const int after = in.Below(4); after < 3)
        recipe.dataNewline = kNewlines[after];
    static const char* const kKeywords[] = {"beginimage", "doimage"};
    recipe.keyword = kKeywords[in.Below(2)];
    static const int kDpis[] = {300, 72, 1200, 350};
    recipe.dpi = kDpis[in.Below(4)];
    recipe.dosHeader = in.Below(4) == 0;
    recipe.invertedDecode = in.Below(2) == 0;
    recipe.decode = in.Below(4) != 0;
    const std::uint8_t seed = in.Byte();
    recipe.pixel = [seed](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 13 + seed); };
    return recipe;
}

// The data bytes of the recipe's image.
std::uint64_t RecipeImageBytes(const EpsRecipe& recipe)
{
    const ImageShape shape{recipe.width,
                           recipe.height,
                           recipe.bitsPerChannel,
                           recipe.mode,
                           recipe.padChannels,
                           recipe.blockSize >= 0        ? recipe.blockSize
                           : recipe.bitsPerChannel == 1 ? (recipe.width + 7) / 8
                                                        : recipe.width};
    const ImageLayout layout = LayOutImage(shape, ~std::uint64_t{0});
    FUZZ_CHECK(layout.Supported());
    return layout.imageBytes;
}

// One past the last byte of imageBytes of image data from start: for ASCII hex data the place
// after that many pairs of digits (line ends between them); the file's end when it holds fewer.
std::size_t ImageEnd(std::string_view bytes, std::size_t start, std::uint64_t imageBytes, bool hex)
{
    if (!hex)
        return static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), start + imageBytes));
    std::uint64_t digits = 0;
    std::size_t at = start;
    for (; at < bytes.size() && digits < 2 * imageBytes; ++at)
        digits += std::isxdigit(static_cast<unsigned char>(bytes[at])) ? 1 : 0;
    return at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::heapMappings = true;
    static const std::string source = fuzz::ScratchFile("source.eps");
    Input in(data, size);
    const EpsRecipe recipe = ChosenRecipe(in);
    const EpsFile built = BuildEps(recipe);
    std::string bytes = built.bytes;
    // Then a byte that lets the changes reach any byte of the header when it is a multiple of 8,
    // and the changes: a place in the header (two bytes) and the byte that goes there. Mostly the lines
    // that say where the image is are kept (the DOS header, %ImageData:, and from %%BeginBinary
    // to the data), so that the image is where the recipe put it; sometimes any byte changes.
    const bool anywhere = in.Below(8) == 0;
    const std::size_t imageDataLine = bytes.find("%ImageData:");
    const std::size_t kept[][2] = {
        {0, bytes.find("%!PS")},
        {imageDataLine, bytes.find_first_of("\r\n", imageDataLine) + 1},
        {bytes.rfind("%%BeginBinary", built.dataOffset), built.dataOffset},
    };
    while (in.Left()) {
        const std::size_t at = ((std::size_t{in.Byte()} << 8) | in.Byte()) % built.dataOffset;
        const std::uint8_t value = in.Byte();
        if (anywhere || std::none_of(std::begin(kept), std::end(kept),
                                     [&](const auto& span) { return at >= span[0] && at < span[1]; }))
            bytes[at] = static_cast<char>(value);
    }
    fuzz::PutFile(source, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

    static ScriptedHost host;
    static CFoliotagDoc doc(host);
    doc.m_pageCount = 2;
    const int row = size > 0 ? data[0] & 1 : 0;
    for (const int page : {0, 1}) {
        doc.m_pages[page] = std::make_unique<PageRecord>();
        doc.m_pages[page]->m_sourcePath = source;
    }
    doc.AnalysePage(row);
    const PageRecord& record = *doc.m_pages[row];

    // An interpreter reads a lone CR after the keyword and an LF as the first image byte as one
    // line end, and the image one byte later; so does the stamp (DataStart), the builder does not.
    const std::size_t shift =
        bytes[built.dataOffset - 1] == '\r' && built.dataOffset < bytes.size() && bytes[built.dataOffset] == '\n' ? 1
                                                                                                                  : 0;
    // A header changed anywhere may say the image is elsewhere: then only the header's text up
    // to its %ImageData: line, where no image can start, must stay.
    const std::size_t start =
        anywhere ? static_cast<std::size_t>(
                       ImageDataLineEnd(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).value_or(0))
                 : built.dataOffset + shift;
    const std::size_t end =
        anywhere ? bytes.size()
                 : ImageEnd(bytes, built.dataOffset + shift, RecipeImageBytes(recipe), recipe.encoding == 2);
    for (const PageFormats formats : {PageFormats::Grey, PageFormats::All}) {
        doc.m_numbering.m_formats = formats;
        std::vector<unsigned char> copy(bytes.begin(), bytes.end());
        static_cast<void>(StampPage(RequestFor(doc, row, StampInMemory{copy}, source)).messages);
        FUZZ_CHECK(copy.size() == bytes.size());
        for (std::size_t i = 0; i < copy.size(); ++i)
            if (copy[i] != static_cast<unsigned char>(bytes[i]) && !(i >= start && i < end)) {
                std::fprintf(stderr,
                             "byte %zu changed outside [%zu, %zu) of %zu bytes: %dx%d mode %d, %d "
                             "bits, pad %d, block %d, encoding %d, keyword \"%s\", DOS header %d; read as %dx%d "
                             "mode %d, encoding %d, keyword \"%s\"\n",
                             i, start, end, bytes.size(), recipe.width, recipe.height, recipe.mode,
                             recipe.bitsPerChannel, recipe.padChannels, recipe.blockSize, recipe.encoding,
                             recipe.keyword.c_str(), recipe.dosHeader ? 1 : 0, record.m_widthPixels,
                             record.m_heightPixels, record.m_imageMode, record.m_encoding,
                             record.m_dataKeyword.c_str());
                std::abort();
            }
    }
    return 0;
}
