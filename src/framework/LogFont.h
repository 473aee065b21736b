// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// The Windows font description, field for field. The face name is held as UTF-8; its CP932
// form never exceeds 31 bytes (the 32-byte field with its NUL), which SetFaceName enforces.
struct LogFont {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName;

    static constexpr std::size_t kFaceNameBytes = 32;
    static constexpr std::uint8_t kShiftJisCharSet = 128;
    static constexpr std::uint8_t kFixedPitch = 1;

    // Cuts the name to 31 CP932 bytes on a character boundary.
    void SetFaceName(std::string_view utf8);

    bool operator==(const LogFont&) const = default;
};
