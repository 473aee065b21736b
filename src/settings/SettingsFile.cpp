// SPDX-License-Identifier: MIT
#include "settings/SettingsFile.h"
#include "framework/Cp932.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/PrivateProfile.h"

#include <cstdio>

namespace {

constexpr const char* kPosition = "position";
constexpr const char* kFont = "font";
// The settings beyond the original two sections; readers that do not know it pass it by.
constexpr const char* kNumbering = "numbering";
constexpr std::size_t kTextBuffer = 256;
constexpr std::size_t kFaceNameBuffer = 32;

// "text, then %f": the field keeps its value when the text does not begin with a number.
void ReadFloat(const char* section, const char* key, const char* defaultText, float& field, const std::string& path)
{
    const std::string text = GetPrivateProfileString(section, key, defaultText, kTextBuffer, path);
    float value = 0.0f;
    if (std::sscanf(text.c_str(), "%f", &value) == 1)
        field = value;
}

// "text, then %x": the low 8 bits go into the byte.
void ReadHexByte(const char* key, const char* defaultText, std::uint8_t& field, const std::string& path)
{
    const std::string text = GetPrivateProfileString(kFont, key, defaultText, kTextBuffer, path);
    unsigned value = 0;
    if (std::sscanf(text.c_str(), "%x", &value) == 1)
        field = static_cast<std::uint8_t>(value & 0xFF);
}

// The added settings go into a file only when one is set or the file has them already (to be
// set back), so the defaults export exactly the original keys.
bool WriteAddedSettings(const NumberingSettings& settings, const std::string& path)
{
    constexpr const char* kAbsent = "\x01";
    if (!settings.HasAddedSettings() &&
        GetPrivateProfileString(kNumbering, "Offset", kAbsent, kTextBuffer, path) == kAbsent &&
        GetPrivateProfileString(kNumbering, "Align", kAbsent, kTextBuffer, path) == kAbsent &&
        GetPrivateProfileString(kNumbering, "NamesByNumber", kAbsent, kTextBuffer, path) == kAbsent)
        return true;
    return WritePrivateProfileString(kNumbering, "Offset", std::to_string(settings.m_numberOffset), path) &&
           WritePrivateProfileString(kNumbering, "Align", AlignName(settings.m_numberAlign), path) &&
           WritePrivateProfileString(kNumbering, "NamesByNumber", settings.m_namesByNumber ? "1" : "0", path);
}

} // namespace

void ReadSettingsFile(const std::string& path, NumberingSettings& settings, TextAsRead& faceNameAsRead)
{
    settings.m_placementMode = GetPrivateProfileInt(kPosition, "MODE", 0, path);
    ReadFloat(kPosition, "Y", "87", settings.m_vertY, path);
    ReadFloat(kPosition, "LX", "15", settings.m_leftX, path);
    ReadFloat(kPosition, "CX", "50", settings.m_centerX, path);
    ReadFloat(kPosition, "RX", "85", settings.m_rightX, path);

    LogFont& f = settings.m_numberFont;
    f.lfHeight = GetPrivateProfileInt(kFont, "lfHeight", -19, path);
    f.lfWidth = GetPrivateProfileInt(kFont, "lfWidth", 0, path);
    f.lfEscapement = GetPrivateProfileInt(kFont, "lfEscapement", 0, path);
    f.lfOrientation = GetPrivateProfileInt(kFont, "lfOrientation", 0, path);
    f.lfWeight = GetPrivateProfileInt(kFont, "lfWeight", 400, path);
    ReadHexByte("lfItalic", "0", f.lfItalic, path);
    ReadHexByte("lfUnderline", "0", f.lfUnderline, path);
    ReadHexByte("lfStrikeOut", "0", f.lfStrikeOut, path);
    ReadHexByte("lfCharSet", "80", f.lfCharSet, path);
    ReadHexByte("lfOutPrecision", "3", f.lfOutPrecision, path);
    ReadHexByte("lfClipPrecision", "2", f.lfClipPrecision, path);
    ReadHexByte("lfQuality", "1", f.lfQuality, path);
    ReadHexByte("lfPitchAndFamily", "31", f.lfPitchAndFamily, path);

    // The file holds CP932 bytes; the default is given in the same form.
    static const std::string defaultFace = *Utf8ToCp932("ＭＳ ゴシック");
    const std::string face = GetPrivateProfileString(kFont, "lfFaceName", defaultFace, kFaceNameBuffer, path);
    const std::string_view stored = CutCp932(face, kFaceNameBuffer - 1);
    // A name as stored is written back as stored, in this file and in the plan, until it changes.
    if (auto name = Cp932ToUtf8(stored)) {
        f.lfFaceName = *name;
        faceNameAsRead = {*std::move(name), std::string(stored)};
    } else {
        f.lfFaceName = DisplayText(stored);
    }

    settings.m_pointSize = GetPrivateProfileInt(kFont, "PointSize", 140, path);
    ReadFloat(kFont, "Border", "9", settings.m_borderPercent, path);

    settings.m_numberOffset = GetPrivateProfileInt(kNumbering, "Offset", 0, path);
    const std::string align = GetPrivateProfileString(kNumbering, "Align", "left", kTextBuffer, path);
    settings.m_numberAlign = AlignFromName(align.c_str()).value_or(NumberAlign::Left);
    settings.m_namesByNumber = GetPrivateProfileInt(kNumbering, "NamesByNumber", 0, path) != 0;
}

void WriteSettingsFile(const std::string& path, const NumberingSettings& settings, const TextAsRead& faceNameAsRead)
{
    auto write = [&](const char* section, const char* key, const std::string& value) {
        return WritePrivateProfileString(section, key, value, path);
    };
    auto f6 = [](float v) { return StringPrintf("%f", static_cast<double>(v)); };
    auto hex = [](std::uint8_t v) { return StringPrintf("%x", v); };
    const LogFont& f = settings.m_numberFont;
    // A failed write ends the export; the keys written so far stay.
    write(kPosition, "MODE", std::to_string(settings.m_placementMode)) && write(kPosition, "Y", f6(settings.m_vertY)) &&
        write(kPosition, "LX", f6(settings.m_leftX)) && write(kPosition, "CX", f6(settings.m_centerX)) &&
        write(kPosition, "RX", f6(settings.m_rightX)) && write(kFont, "lfHeight", std::to_string(f.lfHeight)) &&
        write(kFont, "lfWidth", std::to_string(f.lfWidth)) &&
        write(kFont, "lfEscapement", std::to_string(f.lfEscapement)) &&
        write(kFont, "lfOrientation", std::to_string(f.lfOrientation)) &&
        write(kFont, "lfWeight", std::to_string(f.lfWeight)) && write(kFont, "lfItalic", hex(f.lfItalic)) &&
        write(kFont, "lfUnderline", hex(f.lfUnderline)) && write(kFont, "lfStrikeOut", hex(f.lfStrikeOut)) &&
        write(kFont, "lfCharSet", hex(f.lfCharSet)) && write(kFont, "lfOutPrecision", hex(f.lfOutPrecision)) &&
        write(kFont, "lfClipPrecision", hex(f.lfClipPrecision)) && write(kFont, "lfQuality", hex(f.lfQuality)) &&
        write(kFont, "lfPitchAndFamily", hex(f.lfPitchAndFamily)) &&
        write(kFont, "lfFaceName", Cp932ForFile(f.lfFaceName, faceNameAsRead).value_or(f.lfFaceName)) &&
        write(kFont, "PointSize", std::to_string(settings.m_pointSize)) &&
        write(kFont, "Border", f6(settings.m_borderPercent)) && WriteAddedSettings(settings, path);
}
