// SPDX-License-Identifier: MIT
#include "numbering/SampleRoles.h"

#include "eps/PageRecord.h"
#include "eps/SampleDecode.h"

// Draws a number's mask into image samples. SamplesOf asks RoleSample for both roles in four
// channels, so CompositeSamples only picks one of two ready arrays per pixel. Bitmap samples are
// bit values and the others whole bytes, so the roles and the layout must describe the same page.
std::uint8_t RoleSample(StampRole role, int colorKind, int decode, int channel)
{
    const bool ink = role == StampRole::Ink;
    std::uint8_t full = 0; // the sample at the top of the Decode range
    switch (colorKind) {
    case ColorCmyk:
        // Small type in K alone stays sharp when the plates are out of register.
        full = ink && channel == 3 ? 255 : 0;
        break;
    case ColorBitmap:
        // Returns here because a bit is inverted by XOR, not by 255 - full: ink is 0, or 1 when
        // inverted.
        return static_cast<std::uint8_t>((ink ? 0 : 1) ^ (decode == DecodeInverted ? 1 : 0));
    default:
        full = GreySample(role, false);
        break;
    }
    // Inverted CMYK ink becomes 255, 255, 255, 0.
    return decode == DecodeInverted ? static_cast<std::uint8_t>(255 - full) : full;
}

RoleSamples SamplesOf(int colorKind, int decode)
{
    RoleSamples samples;
    for (int c = 0; c < 4; ++c) {
        samples.ink[static_cast<std::size_t>(c)] = RoleSample(StampRole::Ink, colorKind, decode, c);
        samples.paper[static_cast<std::size_t>(c)] = RoleSample(StampRole::Paper, colorKind, decode, c);
    }
    return samples;
}

void CompositeSamples(const NumberMask& mask, const ImageLayout& layout, const RoleSamples& roles, unsigned char* data,
                      std::uint64_t first, long long x0, long long x1, long long y0, long long y1)
{
    const auto channels = static_cast<std::uint64_t>(layout.channels);
    for (long long y = y0; y < y1; ++y)
        for (long long x = x0; x < x1; ++x) {
            const std::uint8_t level = mask.At(x, y);
            if (level != kMaskDigit && level != kMaskHalo)
                continue;
            // The != acts as XOR: a digit without knockout or a halo with it takes ink, the other
            // two cases paper.
            const auto& samples = (level == kMaskDigit) != mask.knockout ? roles.ink : roles.paper;
            const auto X = static_cast<std::uint64_t>(x), Y = static_cast<std::uint64_t>(y);
            if (layout.bits == 1) {
                // Neighbouring pixels share this byte, so only the masked bit may change.
                unsigned char& byte = data[layout.Byte(X, Y, 0) - first];
                const std::uint8_t bit = ImageLayout::BitMask(X);
                byte = samples[0] != 0 ? static_cast<unsigned char>(byte | bit)
                                       : static_cast<unsigned char>(byte & static_cast<std::uint8_t>(~bit));
                continue;
            }
            // The role arrays hold four entries, so layout.channels must not exceed 4.
            for (std::uint64_t c = 0; c < channels; ++c)
                data[layout.Byte(X, Y, c) - first] = samples[static_cast<std::size_t>(c)];
        }
}
