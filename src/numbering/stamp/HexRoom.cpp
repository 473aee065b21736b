// SPDX-License-Identifier: MIT
// ASCII hex data of any layout: two digits a data byte, with line ends and blanks between them.
#include "eps/HexData.h"
#include "framework/PerThread.h"
#include "numbering/ImageSite.h"
#include "numbering/stamp/HexDigits.h"
#include "numbering/stamp/LayoutRoom.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>

namespace {

constexpr unsigned char kNoDigit = 0xFF;

// Each byte's hex value, kNoDigit for a byte that is none.
struct HexValues {
    unsigned char of[256];
    constexpr HexValues() : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c >= '0' && c <= '9'   ? static_cast<unsigned char>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<unsigned char>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<unsigned char>(c - 'A' + 10)
                                           : kNoDigit;
    }
};
constexpr HexValues kValues;

// The place of the next digit at or after p, or end.
unsigned char* NextDigit(unsigned char* p, unsigned char* end)
{
    while (p < end && kValues.of[*p] == kNoDigit)
        ++p;
    return p;
}

// Past count digits from p on; runs of 64 bytes are counted at once.
unsigned char* SkipDigits(unsigned char* p, unsigned char* end, std::uint64_t count)
{
    constexpr std::size_t kRun = 64;
    while (count >= kRun && static_cast<std::size_t>(end - p) >= kRun) {
        const std::uint64_t digits = HexDigitCount({p, kRun});
        if (digits > count)
            break;
        count -= digits;
        p += kRun;
    }
    for (; count > 0 && p < end; ++p)
        if (kValues.of[*p] != kNoDigit)
            --count;
    return p;
}

class Hex final : public DataCoding {
public:
    explicit Hex(const RoomPlace& place) : m_digits(place.hex), m_dataStart(place.site.dataStart)
    {
        PageBytes& bytes = place.bytes;
        m_upper = HexLettersUpper(bytes.Range(m_dataStart, std::min(bytes.Size(), m_dataStart + 4096)));
    }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> Locate(std::uint64_t d0, std::uint64_t d1) override
    {
        const auto first = m_digits.Offset(m_dataStart, 2 * d0);
        const auto last = first ? m_digits.Offset(m_dataStart, 2 * d1 - 1) : std::nullopt;
        if (!last)
            return std::nullopt;
        return std::pair{*first, *last + 1};
    }
    // Two digits side by side, the usual case, are taken together.
    void Decode(const std::vector<unsigned char>& raw, std::vector<unsigned char>& data) override
    {
        if (HexDigitsByteByByte()) {
            static_cast<void>(DecodeHex(raw, data));
            return;
        }
        const unsigned char *p = raw.data(), *end = p + raw.size();
        for (unsigned char& byte : data) {
            if (end - p >= 2 && (kValues.of[p[0]] | kValues.of[p[1]]) < 16) {
                byte = static_cast<unsigned char>(kValues.of[p[0]] << 4 | kValues.of[p[1]]);
                p += 2;
                continue;
            }
            unsigned value = 0;
            for (int half = 0; half < 2; ++half) {
                while (p < end && kValues.of[*p] == kNoDigit)
                    ++p;
                value = value << 4 | (p < end ? kValues.of[*p++] : 0u);
            }
            byte = static_cast<unsigned char>(value);
        }
        m_before = data;
    }
    // Only the digits of bytes that changed are looked at; a digit keeps its letter case where
    // its value stays.
    void Encode(std::vector<unsigned char>& raw, const std::vector<unsigned char>& data) override
    {
        if (HexDigitsByteByByte()) {
            EncodeHexInPlace(raw, data, m_upper);
            return;
        }
        unsigned char *p = raw.data(), *end = p + raw.size();
        std::size_t at = 0;
        while (true) {
            const auto changed = std::mismatch(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(),
                                               m_before.begin() + static_cast<std::ptrdiff_t>(at));
            if (changed.first == data.end())
                return;
            const auto index = static_cast<std::size_t>(changed.first - data.begin());
            p = SkipDigits(p, end, 2 * (index - at));
            const unsigned byte = data[index];
            for (const unsigned value : {byte >> 4, byte & 0x0Fu}) {
                p = NextDigit(p, end);
                if (p == end)
                    return;
                if (kValues.of[*p] != value)
                    *p = static_cast<unsigned char>(value < 10 ? '0' + value : (m_upper ? 'A' : 'a') + (value - 10));
                ++p;
            }
            at = index + 1;
        }
    }

private:
    HexDigits& m_digits;
    std::uint64_t m_dataStart;
    bool m_upper = true;
    // The data as decoded, to tell the bytes the compositing changed; kept for the thread's next
    // page.
    struct Before {
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char>& m_before = PerThread<Before>().bytes;
};

} // namespace

std::unique_ptr<ImageRoom> HexRoom(const RoomPlace& place)
{
    return LayoutRoom(place, std::make_unique<Hex>(place));
}
