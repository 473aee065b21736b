// SPDX-License-Identifier: MIT
#include "settings/SettingsFile.h"

#include "framework/AtomicFile.h"
#include "framework/CLocaleNumbers.h"
#include "framework/Cp932.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/PrivateProfile.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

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
    CLocaleScanFloat(text.c_str(), field);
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
void SetAddedSettings(std::string& text, const NumberingSettings& settings)
{
    constexpr const char* kAbsent = "\x01";
    auto absent = [&](const char* key) { return ProfileValue(text, kNumbering, key).value_or(kAbsent) == kAbsent; };
    // The formats key joins only a file that chose them, so an export of the other added
    // settings keeps its keys, and the other way round.
    if (settings.m_formats != PageFormats::Grey || !absent("Formats"))
        SetProfileValue(text, kNumbering, "Formats", FormatsName(settings.m_formats));
    const bool others =
        settings.m_numberOffset != 0 || settings.m_numberAlign != NumberAlign::Left || settings.m_namesByNumber;
    if (!others && absent("Offset") && absent("Align") && absent("NamesByNumber"))
        return;
    SetProfileValue(text, kNumbering, "Offset", std::to_string(settings.m_numberOffset));
    SetProfileValue(text, kNumbering, "Align", AlignName(settings.m_numberAlign));
    SetProfileValue(text, kNumbering, "NamesByNumber", settings.m_namesByNumber ? "1" : "0");
}

// What the file holds now: nothing for a file that is not there yet.
std::string ExistingText(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    return ReadWholeFile(path);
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
    const std::string formats = GetPrivateProfileString(kNumbering, "Formats", "grey", kTextBuffer, path);
    settings.m_formats = FormatsFromName(formats.c_str()).value_or(PageFormats::Grey);
}

void WriteSettingsFile(const std::string& path, const NumberingSettings& settings, const TextAsRead& faceNameAsRead)
{
    // Each key is set in the file's text as its own private-profile write would set it in the
    // file, and the text is written once: the file holds its old text or the whole new one at
    // every moment, also when the export is killed or the disk fills up.
    std::string text = ExistingText(path);
    auto set = [&](const char* section, const char* key, const std::string& value) {
        SetProfileValue(text, section, key, value);
    };
    auto f6 = [](float v) { return CLocalePrintf("%f", static_cast<double>(v)); };
    auto hex = [](std::uint8_t v) { return StringPrintf("%x", v); };
    const LogFont& f = settings.m_numberFont;
    set(kPosition, "MODE", std::to_string(settings.m_placementMode));
    set(kPosition, "Y", f6(settings.m_vertY));
    set(kPosition, "LX", f6(settings.m_leftX));
    set(kPosition, "CX", f6(settings.m_centerX));
    set(kPosition, "RX", f6(settings.m_rightX));
    set(kFont, "lfHeight", std::to_string(f.lfHeight));
    set(kFont, "lfWidth", std::to_string(f.lfWidth));
    set(kFont, "lfEscapement", std::to_string(f.lfEscapement));
    set(kFont, "lfOrientation", std::to_string(f.lfOrientation));
    set(kFont, "lfWeight", std::to_string(f.lfWeight));
    set(kFont, "lfItalic", hex(f.lfItalic));
    set(kFont, "lfUnderline", hex(f.lfUnderline));
    set(kFont, "lfStrikeOut", hex(f.lfStrikeOut));
    set(kFont, "lfCharSet", hex(f.lfCharSet));
    set(kFont, "lfOutPrecision", hex(f.lfOutPrecision));
    set(kFont, "lfClipPrecision", hex(f.lfClipPrecision));
    set(kFont, "lfQuality", hex(f.lfQuality));
    set(kFont, "lfPitchAndFamily", hex(f.lfPitchAndFamily));
    set(kFont, "lfFaceName", Cp932ForFile(f.lfFaceName, faceNameAsRead).value_or(f.lfFaceName));
    set(kFont, "PointSize", std::to_string(settings.m_pointSize));
    set(kFont, "Border", f6(settings.m_borderPercent));
    SetAddedSettings(text, settings);
    WriteFileAtomically(path, text);
}
