// SPDX-License-Identifier: MIT
#include "PlanJson.h"
#include "PageTable.h"
#include "PreflightText.h"

#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"
#include "settings/TrimSize.h"

#include <charconv>
#include <cmath>
#include <span>

// Writes the parts of a plan as JSON members: a page's record, a page with its forecast, the
// numbering settings, and the placement and font settings. The writers send their members through
// a Put, whose overloads choose the JSON type from the C++ type, and the members come out in the
// order of the calls. None of the writers opens or closes an object, so the caller must have one
// open. FloatJson gives null for infinity and NaN, for which JSON has no number.
Json FloatJson(float value)
{
    if (!std::isfinite(value))
        return nullptr;
    // The shortest text that reads back as this float, held as the double nearest to it: the
    // JSON writer prints that double with the same digits.
    char text[32];
    // For a float, to_chars writes the fewest digits that read back as the same float: 0.1f gives
    // 0.1, where plain widening to double would give 0.10000000149011612. It writes no terminating
    // zero, so printed.ptr marks the end for from_chars. The 32 characters are more than any float
    // needs in this form.
    const auto printed = std::to_chars(text, text + sizeof text, value);
    double nearest = 0.0;
    std::from_chars(text, printed.ptr, nearest);
    return nearest;
}

namespace {

// A float as FloatJson gives it.
struct FloatValue {
    // The wrapper selects the overload that goes through FloatJson. A bare float would compile
    // too, but would be promoted to the double overload and show its widened digits.
    float value;
};

// One member at a time, by the type of its value.
class Put {
public:
    explicit Put(JsonWriter& out) : m_out(out) {}
    void operator()(const char* key, const std::string& text) { Key(key).String(text); }
    // Needed beside the std::string overload: without it a string literal would convert to bool,
    // which the language prefers to building a std::string, and the member would read true.
    void operator()(const char* key, const char* text) { Key(key).String(text); }
    void operator()(const char* key, bool value) { Key(key).Bool(value); }
    void operator()(const char* key, std::int32_t value) { Key(key).Int(value); }
    void operator()(const char* key, std::uint8_t value) { Key(key).Int(value); }
    // Keeps a literal nullptr from being taken as a null const char* and written as a string.
    void operator()(const char* key, std::nullptr_t) { Key(key).Null(); }
    void operator()(const char* key, FloatValue value) { Key(key).Value(FloatJson(value.value)); }
    void operator()(const char* key, double value) { Key(key).Value(Json(value)); }
    void operator()(const char* key, std::span<const std::string> texts) { Key(key).Strings(texts); }

private:
    // Writes the name and hands back the writer, so each overload has to write exactly one value
    // right after it.
    JsonWriter& Key(const char* key)
    {
        m_out.Key(key);
        return m_out;
    }
    JsonWriter& m_out;
};

// There is no default case, so a compiler can point out a new result that is not named here.
// NoFile, and a value outside the enumeration, reach the return after the switch.
const char* ForecastName(ForecastResult result)
{
    switch (result) {
    case ForecastResult::Numbered:
        return "numbered";
    case ForecastResult::CopiedUnnumbered:
        return "copiedUnnumbered";
    case ForecastResult::Failed:
        return "failed";
    case ForecastResult::NoFile:
        break;
    }
    return "noFile";
}

} // namespace

// Whether the page can be processed is not read from the record but passed in; WritePageFields
// passes what the forecast's row says.
void WriteRecordFields(JsonWriter& out, const PageRecord& page, bool processable)
{
    Put put(out);
    put("sourcePath", page.m_sourcePath);
    put("comment", page.m_comment);
    put("creator", page.m_creator);
    put("creatorKind", page.m_creatorKind);
    put("widthPixels", page.m_widthPixels);
    put("heightPixels", page.m_heightPixels);
    put("bitsPerChannel", page.m_bitsPerChannel);
    put("imageMode", page.m_imageMode);
    put("encoding", page.m_encoding);
    put("dataKeyword", page.m_dataKeyword);
    put("colorKind", page.m_colorKind);
    put("dpi", page.m_dpi);
    put("widthInches", FloatValue{page.m_widthInches});
    put("heightInches", FloatValue{page.m_heightInches});
    put("newlineKind", page.m_newlineKind);
    put("padChannels", page.m_padChannels);
    put("blockSize", page.m_blockSize);
    put("processable", processable);
}

// A page as the run will write it: the list's row and the forecast's numbers, all from the one
// forecast.
void WritePageFields(JsonWriter& out, int row, const PageRecord& page, const PageForecast& forecast)
{
    Put put(out);
    const PageRow& described = forecast.row;
    // Rows count from 0 and pages from 1, so row 0 is written as page 1.
    put("page", static_cast<std::int32_t>(row + 1));
    put("icon", IconName(described.icon));
    put("cells", described.cells);
    // What the plan file holds, beside the path it names here (a Windows path mapped).
    put("storedSourcePath", StoredText(page.m_sourcePath, page.m_sourcePathAsRead));
    // These members go into the same object as the ones around them, so a key added in either
    // function must not be used in the other.
    WriteRecordFields(out, page, described.processable);
    put("reason", RejectionReason(described));
    put("unnumbered", page.m_unnumbered != 0);
    put("forecast", ForecastName(forecast.result));
    // A slot without a file shows the number its place would carry.
    if (const auto number = page.m_sourcePath.empty() ? forecast.visibleNumber : forecast.DrawnNumber())
        put("number", static_cast<std::int32_t>(*number));
    else
        put("number", nullptr);
    // This key, like readError below, is left out when there is nothing to report, while number
    // and hiddenNumber are always written, with null for none. A reader of the JSON has to allow
    // for both ways.
    if (!forecast.reason.empty())
        put("noNumberReason", forecast.reason);
    if (const auto hidden = forecast.DrawnHidden())
        put("hiddenNumber", static_cast<std::int32_t>(*hidden));
    else
        put("hiddenNumber", nullptr);
    if (page.m_readError != 0)
        put("readError", static_cast<std::int32_t>(page.m_readError));
    // PreflightJson returns a finished value, for which Put has no overload, so key and value go
    // straight to the writer.
    out.Key("preflight");
    out.Value(PreflightJson(forecast.preflight));
}

void WriteNumberingFields(JsonWriter& out, const NumberingSettings& settings)
{
    Put put(out);
    put("Offset", settings.m_numberOffset);
    put("Align", AlignName(settings.m_numberAlign));
    put("NamesByNumber", settings.m_namesByNumber);
    put("Formats", FormatsName(settings.m_formats));
    put("Binding", BindingName(settings.m_binding));
    put("Hidden", settings.m_hidden);
    // The setting is held in tenths: 95 is written as 9.5. Dividing by 10.0 gives a double, which
    // selects the overload that keeps the fraction.
    put("HiddenSize", settings.m_hiddenSize / 10.0);
    put("HiddenGutter", FloatValue{settings.m_hiddenGutter});
    put("HiddenY", FloatValue{settings.m_hiddenY});
    put("Knockout", KnockoutName(settings.m_knockout));
    // The key is there in both cases, with null for a plan without a trim, so the width and height
    // are read only when they are set.
    if (settings.HasTrim())
        put("Trim", TrimName(settings.m_trimWidth, settings.m_trimHeight));
    else
        put("Trim", nullptr);
    put("Bleed", FloatValue{settings.m_bleed});
    put("SafeMargin", FloatValue{settings.m_safeMargin});
    put("BindingStyle", BindingStyleName(settings.m_bindingStyle));
    put("MinDpi", settings.m_minDpi);
    put("MinBitmapDpi", settings.m_minBitmapDpi);
}

// Reads the same m_numbering that WriteNumberingFields is given, but other members of it: a
// setting added to the plan belongs in one of the two functions, not both.
void WriteSettingsFields(JsonWriter& out, const CFoliotagDoc& doc)
{
    Put put(out);
    const LogFont& f = doc.m_numbering.m_numberFont;
    put("MODE", doc.m_numbering.m_placementMode);
    put("Y", FloatValue{doc.m_numbering.m_vertY});
    put("LX", FloatValue{doc.m_numbering.m_leftX});
    put("CX", FloatValue{doc.m_numbering.m_centerX});
    put("RX", FloatValue{doc.m_numbering.m_rightX});
    // The font's members are written under their own names with the numbers they hold, with no
    // conversion.
    put("lfHeight", f.lfHeight);
    put("lfWidth", f.lfWidth);
    put("lfEscapement", f.lfEscapement);
    put("lfOrientation", f.lfOrientation);
    put("lfWeight", f.lfWeight);
    put("lfItalic", f.lfItalic);
    put("lfUnderline", f.lfUnderline);
    put("lfStrikeOut", f.lfStrikeOut);
    put("lfCharSet", f.lfCharSet);
    put("lfOutPrecision", f.lfOutPrecision);
    put("lfClipPrecision", f.lfClipPrecision);
    put("lfQuality", f.lfQuality);
    put("lfPitchAndFamily", f.lfPitchAndFamily);
    put("lfFaceName", f.lfFaceName);
    put("PointSize", doc.m_numbering.m_pointSize);
    put("Border", FloatValue{doc.m_numbering.m_borderPercent});
}
