// SPDX-License-Identifier: MIT
// ASCII hex data of any layout: two digits a data byte, with line ends and blanks between them.
#include "eps/HexData.h"
#include "numbering/ImageSite.h"
#include "numbering/stamp/HexDigits.h"
#include "numbering/stamp/LayoutRoom.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>

namespace {

// Turns ranges of data bytes into file ranges by looking up their first and last digits in the
// shared HexDigits, whose counts outlive this object. LayoutRoom gets it as the coding for the
// image's rows. The letter case for writing is settled once, from at most the first 4096 bytes of
// the data.
class Hex final : public DataCoding {
public:
    Hex(const RoomPlace& place) : m_digits(place.hex), m_dataStart(place.site.dataStart)
    {
        PageBytes& bytes = place.bytes;
        m_upper = HexLettersUpper(bytes.Range(m_dataStart, std::min(bytes.Size(), m_dataStart + 4096)));
    }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> Locate(std::uint64_t d0, std::uint64_t d1) override
    {
        const auto first = m_digits.Offset(m_dataStart, 2 * d0);
        // Byte d holds digits 2d and 2d + 1, so bytes [3, 5) run from digit 6 to digit 9. The
        // range must not be empty: d1 = 0 would wrap the index.
        const auto last = first ? m_digits.Offset(m_dataStart, 2 * d1 - 1) : std::nullopt;
        if (!last)
            return std::nullopt;
        // One past the last digit; blanks and line ends between the two digits are part of the
        // range, those after it are not.
        return std::pair{*first, *last + 1};
    }
    void Decode(const std::vector<unsigned char>& raw, std::vector<unsigned char>& data) override
    {
        static_cast<void>(DecodeHex(raw, data));
    }
    void Encode(std::vector<unsigned char>& raw, const std::vector<unsigned char>& data) override
    {
        EncodeHexInPlace(raw, data, m_upper);
    }

private:
    HexDigits& m_digits;
    std::uint64_t m_dataStart;
    bool m_upper = true;
};

} // namespace

std::unique_ptr<ImageRoom> HexRoom(const RoomPlace& place)
{
    return LayoutRoom(place, std::make_unique<Hex>(place));
}
