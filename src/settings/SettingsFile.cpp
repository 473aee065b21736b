// SPDX-License-Identifier: MIT
#include "settings/SettingsFile.h"

#include "framework/AtomicFile.h"
#include "framework/CLocaleNumbers.h"
#include "framework/Cp932.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/PrivateProfile.h"
#include "settings/TrimSize.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kPosition = "position";
constexpr const char* kFont = "font";
// The settings beyond the original two sections; readers that do not know it pass it by.
constexpr const char* kNumbering = "numbering";
constexpr std::size_t kTextBuffer = 256;
constexpr std::size_t kFaceNameBuffer = 32;

// The numbering keys this version reads; any other in [numbering] is passed by.
constexpr const char* kNumberingKeys[] = {
    "Offset",  "Align",    "NamesByNumber", "Formats", "Binding",    "Hidden",       "HiddenSize", "HiddenGutter",
    "HiddenY", "Knockout", "Trim",          "Bleed",   "SafeMargin", "BindingStyle", "MinDpi",     "MinBitmapDpi"};
// The trim and preflight keys, written together.
constexpr const char* kTrimKeys[] = {"Trim", "Bleed", "SafeMargin", "BindingStyle", "MinDpi", "MinBitmapDpi"};
constexpr const char* kAbsentValue = "\x01";

// Reads the keys of one file, noting each value that does not read as it stands.
class Reader {
public:
    explicit Reader(const std::string& path) : m_path(path) {}

    std::optional<std::string> Stored(const char* section, const char* key) const
    {
        if (m_path.empty())
            return std::nullopt;
        std::string value = GetPrivateProfileString(section, key, kAbsentValue, kTextBuffer, m_path);
        if (value == kAbsentValue)
            return std::nullopt;
        return value;
    }

    void Note(const char* section, const char* key, const std::string& value, const std::string& used)
    {
        const std::string name = std::string("[") + section + "] " + key;
        m_notes.push_back({name + ": could not read \"" + value + "\"; used " + used,
                           name + " の値「" + value + "」を読めないため、" + used + " を使いました。"});
    }

    // "text, then %d": a value that does not begin with a number gives the default.
    void Int(const char* section, const char* key, int defaultValue, std::int32_t& field)
    {
        field = GetPrivateProfileInt(section, key, defaultValue, m_path);
        if (const auto value = Stored(section, key); value && !IsInteger(*value))
            Note(section, key, *value, std::to_string(field));
    }

    // "text, then %f": the field keeps its value when the text does not begin with a number.
    void Float(const char* section, const char* key, const char* defaultText, float& field)
    {
        const std::string text = GetPrivateProfileString(section, key, defaultText, kTextBuffer, m_path);
        CLocaleScanFloat(text.c_str(), field);
        if (const auto value = Stored(section, key); value && !IsFloat(*value))
            Note(section, key, *value, CLocalePrintf("%g", static_cast<double>(field)));
    }

    // "text, then %x": the low 8 bits go into the byte.
    void HexByte(const char* key, const char* defaultText, std::uint8_t& field)
    {
        const std::string text = GetPrivateProfileString(kFont, key, defaultText, kTextBuffer, m_path);
        unsigned value = 0;
        if (std::sscanf(text.c_str(), "%x", &value) == 1)
            field = static_cast<std::uint8_t>(value & 0xFF);
        if (const auto stored = Stored(kFont, key); stored && !IsHex(*stored))
            Note(kFont, key, *stored, StringPrintf("%x", field));
    }

    // The numbering options: each key the section holds sets its option; one that does not
    // read leaves the option as it was.
    void Numbering(NumberingSettings& settings)
    {
        if (m_path.empty())
            return;
        const auto keys = GetPrivateProfileKeys(kNumbering, m_path);
        if (!keys) {
            // Said only when the options left as they were are not the defaults: a file from
            // before the options meets a plan that uses them.
            if (settings.HasAddedSettings())
                m_notes.push_back(
                    {"no [numbering] section: the start, the alignment and the output names were left "
                     "as they were",
                     "[numbering] セクションがないため、開始番号・揃え・出力ファイル名は変えていません。"});
            return;
        }
        if (const auto value = Stored(kNumbering, "Offset")) {
            if (IsInteger(*value))
                settings.m_numberOffset = GetPrivateProfileInt(kNumbering, "Offset", 0, m_path);
            else
                Note(kNumbering, "Offset", *value, std::to_string(settings.m_numberOffset));
        }
        if (const auto value = Stored(kNumbering, "Align")) {
            if (const auto align = AlignFromName(value->c_str()))
                settings.m_numberAlign = *align;
            else
                Note(kNumbering, "Align", *value, AlignName(settings.m_numberAlign));
        }
        if (const auto value = Stored(kNumbering, "NamesByNumber")) {
            if (*value == "0" || *value == "1")
                settings.m_namesByNumber = *value == "1";
            else
                Note(kNumbering, "NamesByNumber", *value, settings.m_namesByNumber ? "1" : "0");
        }
        if (const auto value = Stored(kNumbering, "Formats")) {
            if (const auto formats = FormatsFromName(value->c_str()))
                settings.m_formats = *formats;
            else
                Note(kNumbering, "Formats", *value, FormatsName(settings.m_formats));
        }
        HiddenNumber(settings);
        Trim(settings);
        for (const std::string& key : *keys) {
            const bool known = std::any_of(std::begin(kNumberingKeys), std::end(kNumberingKeys),
                                           [&](const char* k) { return ::strcasecmp(k, key.c_str()) == 0; });
            if (!known)
                m_notes.push_back({"[numbering] " + key + ": not a key this Foliotag knows; passed by",
                                   "[numbering] " + key + " はこの Foliotag の知らない項目のため、読み飛ばしました。"});
        }
    }

    // The binding, the hidden number and the knockout, on the same terms as the other options.
    void HiddenNumber(NumberingSettings& settings)
    {
        if (const auto value = Stored(kNumbering, "Binding")) {
            if (const auto binding = BindingFromName(value->c_str()))
                settings.m_binding = *binding;
            else
                Note(kNumbering, "Binding", *value, BindingName(settings.m_binding));
        }
        if (const auto value = Stored(kNumbering, "Hidden")) {
            if (*value == "on" || *value == "off")
                settings.m_hidden = *value == "on";
            else
                Note(kNumbering, "Hidden", *value, settings.m_hidden ? "on" : "off");
        }
        if (const auto value = Stored(kNumbering, "HiddenSize")) {
            float points = 0.0f;
            if (IsFloat(*value) && CLocaleScanFloat(value->c_str(), points) && std::isfinite(points) && points > 0.0f &&
                points < 10000.0f)
                settings.m_hiddenSize = static_cast<std::int32_t>(std::lround(points * 10.0f));
            else
                Note(kNumbering, "HiddenSize", *value, CLocalePrintf("%.1f", settings.m_hiddenSize / 10.0));
        }
        for (const char* key : {"HiddenGutter", "HiddenY"}) {
            float& field = std::string_view(key) == "HiddenY" ? settings.m_hiddenY : settings.m_hiddenGutter;
            if (const auto value = Stored(kNumbering, key)) {
                if (IsFloat(*value))
                    CLocaleScanFloat(value->c_str(), field);
                else
                    Note(kNumbering, key, *value, CLocalePrintf("%g", static_cast<double>(field)));
            }
        }
        if (const auto value = Stored(kNumbering, "Knockout")) {
            if (const auto knockout = KnockoutFromName(value->c_str()))
                settings.m_knockout = *knockout;
            else
                Note(kNumbering, "Knockout", *value, KnockoutName(settings.m_knockout));
        }
    }

    // The trim and the preflight's settings, on the same terms; "none" is no trim.
    void Trim(NumberingSettings& settings)
    {
        if (const auto value = Stored(kNumbering, "Trim")) {
            if (*value == "none" || value->empty()) {
                settings.m_trimWidth = settings.m_trimHeight = 0.0f;
            } else if (const auto trim = TrimFromName(*value)) {
                settings.m_trimWidth = trim->width;
                settings.m_trimHeight = trim->height;
            } else {
                const std::string name = TrimName(settings.m_trimWidth, settings.m_trimHeight);
                Note(kNumbering, "Trim", *value, name.empty() ? "none" : name);
            }
        }
        for (const char* key : {"Bleed", "SafeMargin"}) {
            float& field = std::string_view(key) == "Bleed" ? settings.m_bleed : settings.m_safeMargin;
            if (const auto value = Stored(kNumbering, key)) {
                float read = 0.0f;
                if (IsFloat(*value) && CLocaleScanFloat(value->c_str(), read) && read >= 0.0f && read <= 100.0f)
                    field = read;
                else
                    Note(kNumbering, key, *value, CLocalePrintf("%g", static_cast<double>(field)));
            }
        }
        if (const auto value = Stored(kNumbering, "BindingStyle")) {
            if (const auto style = BindingStyleFromName(value->c_str()))
                settings.m_bindingStyle = *style;
            else
                Note(kNumbering, "BindingStyle", *value, BindingStyleName(settings.m_bindingStyle));
        }
        for (const char* key : {"MinDpi", "MinBitmapDpi"}) {
            std::int32_t& field = std::string_view(key) == "MinDpi" ? settings.m_minDpi : settings.m_minBitmapDpi;
            if (const auto value = Stored(kNumbering, key)) {
                const int read = GetPrivateProfileInt(kNumbering, key, 0, m_path);
                if (IsInteger(*value) && read >= 0 && read <= 100000)
                    field = read;
                else
                    Note(kNumbering, key, *value, std::to_string(field));
            }
        }
    }

    std::vector<SettingsNote> TakeNotes() { return std::move(m_notes); }

private:
    static bool IsInteger(const std::string& text)
    {
        std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        return at < text.size() && text.find_first_not_of("0123456789", at) == std::string::npos;
    }

    // What "%x" reads whole: hex digits, after an optional 0x.
    static bool IsHex(const std::string& text)
    {
        const std::size_t at = text.starts_with("0x") || text.starts_with("0X") ? 2 : 0;
        return at < text.size() && text.find_first_not_of("0123456789abcdefABCDEF", at) == std::string::npos;
    }

    static bool IsFloat(const std::string& text)
    {
        char* end = nullptr;
        CLocaleStrtod(text.c_str(), &end);
        return !text.empty() && end != text.c_str() && *end == '\0';
    }

    const std::string& m_path;
    std::vector<SettingsNote> m_notes;
};

// One key as the export writes it.
struct KeyText {
    const char* section;
    const char* key;
    std::string text;
};

// Every key the export can write for settings, with its text, in the order they are written:
// the one list the writer and the read-back share, so that no key is written unchecked.
std::vector<KeyText> KeyTexts(const NumberingSettings& settings, const TextAsRead& faceNameAsRead)
{
    auto f6 = [](float v) { return CLocalePrintf("%f", static_cast<double>(v)); };
    auto hex = [](std::uint8_t v) { return StringPrintf("%x", v); };
    const LogFont& f = settings.m_numberFont;
    return {
        {kPosition, "MODE", std::to_string(settings.m_placementMode)},
        {kPosition, "Y", f6(settings.m_vertY)},
        {kPosition, "LX", f6(settings.m_leftX)},
        {kPosition, "CX", f6(settings.m_centerX)},
        {kPosition, "RX", f6(settings.m_rightX)},
        {kFont, "lfHeight", std::to_string(f.lfHeight)},
        {kFont, "lfWidth", std::to_string(f.lfWidth)},
        {kFont, "lfEscapement", std::to_string(f.lfEscapement)},
        {kFont, "lfOrientation", std::to_string(f.lfOrientation)},
        {kFont, "lfWeight", std::to_string(f.lfWeight)},
        {kFont, "lfItalic", hex(f.lfItalic)},
        {kFont, "lfUnderline", hex(f.lfUnderline)},
        {kFont, "lfStrikeOut", hex(f.lfStrikeOut)},
        {kFont, "lfCharSet", hex(f.lfCharSet)},
        {kFont, "lfOutPrecision", hex(f.lfOutPrecision)},
        {kFont, "lfClipPrecision", hex(f.lfClipPrecision)},
        {kFont, "lfQuality", hex(f.lfQuality)},
        {kFont, "lfPitchAndFamily", hex(f.lfPitchAndFamily)},
        {kFont, "lfFaceName", Cp932ForFile(f.lfFaceName, faceNameAsRead).value_or(f.lfFaceName)},
        {kFont, "PointSize", std::to_string(settings.m_pointSize)},
        {kFont, "Border", f6(settings.m_borderPercent)},
        {kNumbering, "Formats", FormatsName(settings.m_formats)},
        {kNumbering, "Offset", std::to_string(settings.m_numberOffset)},
        {kNumbering, "Align", AlignName(settings.m_numberAlign)},
        {kNumbering, "NamesByNumber", settings.m_namesByNumber ? "1" : "0"},
        {kNumbering, "Binding", BindingName(settings.m_binding)},
        {kNumbering, "Hidden", settings.m_hidden ? "on" : "off"},
        {kNumbering, "HiddenSize", CLocalePrintf("%.1f", settings.m_hiddenSize / 10.0)},
        {kNumbering, "HiddenGutter", f6(settings.m_hiddenGutter)},
        {kNumbering, "HiddenY", f6(settings.m_hiddenY)},
        {kNumbering, "Knockout", KnockoutName(settings.m_knockout)},
        {kNumbering, "Trim", settings.HasTrim() ? TrimName(settings.m_trimWidth, settings.m_trimHeight) : "none"},
        {kNumbering, "Bleed", f6(settings.m_bleed)},
        {kNumbering, "SafeMargin", f6(settings.m_safeMargin)},
        {kNumbering, "BindingStyle", BindingStyleName(settings.m_bindingStyle)},
        {kNumbering, "MinDpi", std::to_string(settings.m_minDpi)},
        {kNumbering, "MinBitmapDpi", std::to_string(settings.m_minBitmapDpi)},
    };
}

// Which keys of [numbering] the export writes into text. The added settings go into a file only
// when one is set or the file has them already (to be set back), so the defaults export exactly
// the original keys.
std::vector<std::string_view> NumberingKeysWritten(const std::string& text, const NumberingSettings& settings)
{
    std::vector<std::string_view> keys;
    auto absent = [&](const char* key) { return !ProfileValue(text, kNumbering, key); };
    // The formats key joins only a file that chose them, so an export of the other added
    // settings keeps its keys, and the other way round.
    if (settings.m_formats != PageFormats::Grey || !absent("Formats"))
        keys.push_back("Formats");
    NumberingSettings others = settings;
    others.m_formats = PageFormats::Grey;
    if (others.HasAddedSettings() || !absent("Offset") || !absent("Align") || !absent("NamesByNumber"))
        keys.insert(keys.end(), {"Offset", "Align", "NamesByNumber"});
    // The binding, hidden-number and knockout keys, on the same terms.
    constexpr const char* kHidden[] = {"Binding", "Hidden", "HiddenSize", "HiddenGutter", "HiddenY", "Knockout"};
    auto stored = [&](const char* key) {
        return ProfileValue(text, kNumbering, key).value_or(kAbsentValue) != kAbsentValue;
    };
    if (settings.HasHiddenSettings() || std::any_of(std::begin(kHidden), std::end(kHidden), stored))
        keys.insert(keys.end(), std::begin(kHidden), std::end(kHidden));
    if (settings.HasTrimSettings() || std::any_of(std::begin(kTrimKeys), std::end(kTrimKeys), stored))
        keys.insert(keys.end(), std::begin(kTrimKeys), std::end(kTrimKeys));
    return keys;
}

// What the file holds now: nothing for a file that is not there yet.
std::string ExistingText(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    return ReadWholeFile(path, kProfileFileBound);
}

} // namespace

std::vector<SettingsNote> ReadSettingsFile(const std::string& path, NumberingSettings& settings,
                                           TextAsRead& faceNameAsRead)
{
    // Refused before a setting changes: each key would read the whole file again.
    if (!path.empty())
        RefuseLargerFile(path, kProfileFileBound);
    Reader read(path);
    read.Int(kPosition, "MODE", 0, settings.m_placementMode);
    read.Float(kPosition, "Y", "87", settings.m_vertY);
    read.Float(kPosition, "LX", "15", settings.m_leftX);
    read.Float(kPosition, "CX", "50", settings.m_centerX);
    read.Float(kPosition, "RX", "85", settings.m_rightX);

    LogFont& f = settings.m_numberFont;
    read.Int(kFont, "lfHeight", -19, f.lfHeight);
    read.Int(kFont, "lfWidth", 0, f.lfWidth);
    read.Int(kFont, "lfEscapement", 0, f.lfEscapement);
    read.Int(kFont, "lfOrientation", 0, f.lfOrientation);
    read.Int(kFont, "lfWeight", 400, f.lfWeight);
    read.HexByte("lfItalic", "0", f.lfItalic);
    read.HexByte("lfUnderline", "0", f.lfUnderline);
    read.HexByte("lfStrikeOut", "0", f.lfStrikeOut);
    read.HexByte("lfCharSet", "80", f.lfCharSet);
    read.HexByte("lfOutPrecision", "3", f.lfOutPrecision);
    read.HexByte("lfClipPrecision", "2", f.lfClipPrecision);
    read.HexByte("lfQuality", "1", f.lfQuality);
    read.HexByte("lfPitchAndFamily", "31", f.lfPitchAndFamily);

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

    read.Int(kFont, "PointSize", 140, settings.m_pointSize);
    read.Float(kFont, "Border", "9", settings.m_borderPercent);
    read.Numbering(settings);
    return read.TakeNotes();
}

void WriteSettingsFile(const std::string& path, const NumberingSettings& settings, const TextAsRead& faceNameAsRead)
{
    // Each key is set in the file's text as its own private-profile write would set it in the
    // file, and the text is written once: the file holds its old text or the whole new one at
    // every moment, also when the export is killed or the disk fills up.
    std::string text = ExistingText(path);
    const std::vector<std::string_view> numbering = NumberingKeysWritten(text, settings);
    for (const KeyText& key : KeyTexts(settings, faceNameAsRead))
        if (key.section != std::string_view(kNumbering) ||
            std::find(numbering.begin(), numbering.end(), key.key) != numbering.end())
            SetProfileValue(text, key.section, key.key, key.text);
    WriteFileAtomically(path, text);
}

std::optional<std::string> KeyThatDiffers(const NumberingSettings& meant, const TextAsRead& meantFaceName,
                                          const NumberingSettings& read, const TextAsRead& readFaceName)
{
    const std::vector<KeyText> written = KeyTexts(meant, meantFaceName);
    const std::vector<KeyText> got = KeyTexts(read, readFaceName);
    for (std::size_t i = 0; i < written.size(); ++i)
        if (got[i].text != written[i].text)
            return std::string("[") + written[i].section + "] " + written[i].key + " reads \"" +
                   DisplayText(got[i].text) + "\" where \"" + DisplayText(written[i].text) + "\" was written";
    return std::nullopt;
}

std::optional<std::string> ReadBackDifference(const std::string& path, const NumberingSettings& settings,
                                              const TextAsRead& faceNameAsRead)
{
    // Read over the defaults, so that a [numbering] key the file lacks reads as its default, as
    // the export leaves it out only then.
    NumberingSettings read;
    TextAsRead readFaceName;
    ReadSettingsFile(path, read, readFaceName);
    return KeyThatDiffers(settings, faceNameAsRead, read, readFaceName);
}
