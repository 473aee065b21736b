// SPDX-License-Identifier: MIT
// The stamp on a copy of arbitrary bytes, with the page record its own analysis gives, so
// the image writing is reached. The copy keeps its size; only image bytes after the last
// data keyword change, and only to the two levels the stamp writes; a copy the checks refuse
// stays byte for byte the source.

#include "FuzzSupport.h"

#include "framework/ScriptedHost.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

NumberingSettings Placed(std::int32_t mode, float left, float centre, float right, float vertical, float border,
                         std::int32_t pointSize)
{
    NumberingSettings settings;
    settings.m_placementMode = mode;
    settings.m_leftX = left;
    settings.m_centerX = centre;
    settings.m_rightX = right;
    settings.m_vertY = vertical;
    settings.m_borderPercent = border;
    settings.m_pointSize = pointSize;
    return settings;
}

// Settings chosen by the input's hash: centred, alternating either way, no halo, a large
// halo, an anchor beyond the image, a negative one, and what a settings file can hold that no
// dialog lets through (not a number, infinities, huge and negative sizes).
const NumberingSettings kPlacements[] = {
    Placed(0, 15, 50, 85, 87, 9, 140),
    Placed(1, 15, 50, 85, 87, 9, 140),
    Placed(-1, 10, 50, 90, 5, 0, 90),
    Placed(0, 15, 50, 85, 50, 40, 240),
    Placed(1, 150, 50, 120, 130, 9, 140),
    Placed(-1, -5, -20, -5, -3, 9, 60),
    Placed(0, 0, 0, 0, 0, 100, 10),
    Placed(0, 99, 99, 99, 99, 0, 2000),
    Placed(0, kNaN, kNaN, kNaN, kNaN, kNaN, 140),
    Placed(1, kInf, -kInf, kInf, -kInf, kInf, 140),
    Placed(-1, 1e30f, -1e30f, 1e30f, 1e30f, 9, -140),
    Placed(0, 50, 50, 50, 50, 9, 2147483647),
};

std::uint32_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::heapMappings = true;
    static const std::string source = fuzz::ScratchFile("source.eps");
    static const std::string copy = fuzz::ScratchFile("copy.eps");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::PutFile(source, data, size);
    fuzz::PutFile(copy, data, size);

    static ScriptedHost host;
    host.messages.clear();
    static CFoliotagDoc doc(host);
    // The placement from the table, the font the document starts with.
    NumberingSettings settings = kPlacements[Hash(data, size) % std::size(kPlacements)];
    settings.m_numberFont = doc.m_numbering.m_numberFont;
    doc.m_numbering = settings;
    doc.m_pageCount = 2;
    for (auto& page : {0, 1}) {
        doc.m_pages[page] = std::make_unique<PageRecord>();
        doc.m_pages[page]->m_sourcePath = source;
    }
    const int row = static_cast<int>(Hash(data, size) >> 8) & 1;
    doc.AnalysePage(row);
    const PageRecord& record = *doc.m_pages[row];

    // Each page as grey pages only and with every format numbered: colour, bitmap and ASCII hex
    // pages are written in the second.
    const auto check = [&](PageFormats formats) {
        doc.m_numbering.m_formats = formats;
        fuzz::PutFile(copy, data, size);
        host.messages.clear();
        for (const auto& message : StampPage(RequestFor(doc, row, StampAtPath{}, copy)).messages)
            host.MessageBox(message);

        FUZZ_CHECK(fuzz::GetFile(source) == bytes);
        const std::string after = fuzz::GetFile(copy);
        // ASCII85 and JPEG copies are written anew with their counts (their own unit tests check
        // them); every other copy keeps its length.
        if (formats == PageFormats::All && LengthChangingEncoding(record.m_encoding))
            return;
        FUZZ_CHECK(after.size() == size);
        FUZZ_CHECK(host.messages.size() <= 1);
        const bool refused = !StampedEncoding(record.m_encoding, formats) ||
                             !StampedColour(record.m_colorKind, formats) || record.m_dataKeyword.empty() ||
                             bytes.rfind(record.m_dataKeyword) == std::string_view::npos;
        if (refused) {
            FUZZ_CHECK(after == bytes);
            return;
        }
        const std::size_t dataStart = bytes.rfind(record.m_dataKeyword) + record.m_dataKeyword.size() + 1;
        for (std::size_t i = 0; i < size; ++i) {
            if (after[i] == bytes[i])
                continue;
            FUZZ_CHECK(i >= dataStart);
            // Hex digits stay hex digits; a bitmap's bytes take any value; samples become 0 or 255.
            if (record.m_encoding == 2)
                FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(after[i])) &&
                           std::isxdigit(static_cast<unsigned char>(bytes[i])));
            else if (record.m_colorKind != 0)
                FUZZ_CHECK(after[i] == '\0' || after[i] == '\xFF');
        }

        // The halo made by dilation must equal the one drawn (2r + 1)^2 times; drawing is slow, so
        // only small images with small radii are compared.
        const long long em =
            std::llabs(static_cast<long long>(NumberFontHeight(doc.m_numbering.m_pointSize, record.m_dpi)));
        const double radius = static_cast<double>(doc.m_numbering.m_borderPercent) * 0.015 * static_cast<double>(em);
        const long long area = static_cast<long long>(record.m_widthPixels) * record.m_heightPixels;
        if (area > 0 && area <= 96 * 96 && em <= 400 && !(radius > 12.0) && fuzz::Sampled(data, size, 8)) {
            std::vector<unsigned char> dilated(bytes.begin(), bytes.end());
            std::vector<unsigned char> drawn(bytes.begin(), bytes.end());
            const auto m1 =
                StampPage(RequestFor(doc, row, StampInMemory{dilated}, copy, MaskMethod::Dilation)).messages;
            const auto m2 = StampPage(RequestFor(doc, row, StampInMemory{drawn}, copy, MaskMethod::Literal)).messages;
            FUZZ_CHECK(m1 == m2);
            FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(dilated.data()), dilated.size()) == after);
            FUZZ_CHECK(dilated == drawn);
        }
    };
    check(PageFormats::Grey);
    check(PageFormats::All);
    return 0;
}
