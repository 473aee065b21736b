// SPDX-License-Identifier: MIT
#include "CliSupport.h"
#include "JsonWriter.h"

#include "framework/UsableCpus.h"

#include "framework/CException.h"
#include "framework/CLocaleNumbers.h"
#include "framework/ShownText.h"
#include "numbering/Forecast.h"
#include "numbering/StampedNumber.h"
#include "numbering/TrimFrame.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"
#include "settings/PathMappingFile.h"
#include "settings/TrimSize.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Holds what the commands share between the parsed command line and the printed result. Plans are
// locked, loaded and saved here, with core errors turned into CliExit so that a message and a
// status reach the caller. Page rows become a text table aligned by terminal cells. Plans,
// settings and forecasts become JSON through field lists that take a visitor, which either fills a
// tree or writes straight to a stream.
int ExitStatus(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Usage:
    case ErrorKind::File:
    case ErrorKind::Format:
    case ErrorKind::System:
    case ErrorKind::Resource:
        return kExitBadInput;
    case ErrorKind::Cancelled:
        return kExitCancelled;
    }
    return kExitBadInput;
}

CliExit::CliExit(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}

CliExit::CliExit(ErrorKind kind, const std::string& message) : CliExit(ExitStatus(kind), message) {}

ScriptedHost MakeCliHost()
{
    ScriptedHost host;
    host.onMessage = [](const std::string& text) {
        std::cerr << text;
        // The check for an empty text comes first because back() may not be called on one.
        if (text.empty() || text.back() != '\n')
            std::cerr << '\n';
        std::cerr.flush();
    };
    return host;
}

namespace {

// The core's messages name their file, except a refusal of text found before anything was
// written; that one gets the plan's name in front.
std::string NamingFile(const CException& error, const std::string& path)
{
    // For a path "a.dai" and an error without a file the result is "a.dai: " followed by the
    // error's text.
    if (!error.File().empty())
        return error.what();
    return path + ": " + error.what();
}

} // namespace

// The --map values come first in the result, ahead of the configured ones. The configuration is
// read even when --map is given, so a fault in it stops the command either way.
std::vector<PathMapping> PathMappingsFor(const std::vector<std::string>& maps)
{
    std::vector<PathMapping> mappings = CommandLineMappings(maps);
    LoadedMappings configured = ConfiguredPathMappings();
    // Only the first fault is reported; the next one shows up once that is corrected.
    if (!configured.faults.empty())
        throw CliExit(kExitBadInput, configured.faults.front() + "; correct the line or remove it");
    mappings.insert(mappings.end(), configured.mappings.begin(), configured.mappings.end());
    return mappings;
}

// Keeps the order given on the command line. One value that cannot be parsed refuses them all.
std::vector<PathMapping> CommandLineMappings(const std::vector<std::string>& maps)
{
    std::vector<PathMapping> mappings;
    for (const std::string& text : maps) {
        MappingProblem problem;
        auto mapping = ParsePathMapping(text, problem);
        if (!mapping)
            throw CliExit(kExitBadInput, "--map: " + problem.english);
        // Marks where the mapping came from, to tell it from one read out of a configuration file.
        mapping->origin = "--map";
        mappings.push_back(*std::move(mapping));
    }
    return mappings;
}

std::vector<std::string> PathNotes(const CFoliotagDoc& doc)
{
    std::vector<std::string> notes;
    // An output folder of exactly "c:" is left out, even when OutputFolderNote has something to
    // say about it.
    if (const std::string note = OutputFolderNote(doc.m_outputFolder); !note.empty() && doc.m_outputFolder != "c:")
        notes.push_back(note);
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        // Each slot below m_pageCount must hold a record, as it is dereferenced without a check.
        const PageRecord& page = *doc.m_pages[i];
        if (!page.m_pathNote.empty())
            notes.push_back("page " + std::to_string(i + 1) + ": " + ShownText(page.m_sourcePath) + ": " +
                            page.m_pathNote);
    }
    return notes;
}

std::unique_ptr<CFoliotagDoc> LoadPlanToChange(Host& host, const std::string& path,
                                               const std::vector<PathMapping>& mappings)
{
    // The lock is taken before the plan is read, so the state read is the one held under the lock
    // until it is saved. The document then keeps the lock for as long as it needs it; if loading
    // throws, the local lock is destroyed on the way out.
    FileLock lock = LockPlan(path);
    auto doc = LoadPlan(host, path, mappings);
    doc->HoldFileLock(std::move(lock));
    return doc;
}

FileLock LockPlan(const std::string& path)
{
    // Turns a refused lock into a CliExit with the status of its kind, as LoadPlan does for a
    // failed read.
    try {
        return FileLock(path);
    } catch (const CException& error) {
        throw CliExit(error.Kind(), error.what());
    }
}

std::unique_ptr<CFoliotagDoc> LoadPlan(Host& host, const std::string& path, const std::vector<PathMapping>& mappings)
{
    struct stat st {};
    // Asked before opening, so that a missing plan and a folder get plain messages of their own.
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because building the message could change errno.
        const int error = errno;
        if (error == ENOENT)
            throw CliExit(kExitBadInput, path + ": no such plan file (make one with \"foliotag new\")");
        throw CliExit(kExitBadInput, path + ": cannot open the plan: " + std::strerror(error));
    }
    if (S_ISDIR(st.st_mode))
        throw CliExit(kExitBadInput, path + ": is a folder, not a plan file");

    auto doc = std::make_unique<CFoliotagDoc>(host);
    // Must be in place before OnOpenDocument, which reads the paths they apply to.
    doc->m_pathMappings = mappings;
    try {
        doc->OnOpenDocument(path);
    } catch (const CException& error) {
        throw CliExit(error.Kind(), NamingFile(error, path));
    }
    return doc;
}

void SavePlan(CFoliotagDoc& doc, const std::string& path)
{
    try {
        // A false return is reported as a plan changed by someone else. The CliExit thrown here is
        // not a CException, so it passes the catch below unchanged.
        if (!doc.OnSaveDocument(path))
            throw CliExit(kExitBadInput, path + ": another program changed the plan after it was read here; nothing "
                                                "was saved, run the command again");
    } catch (const CException& error) {
        throw CliExit(error.Kind(), NamingFile(error, path));
    }
}

int RowOfPage(const CFoliotagDoc& doc, const std::string& planPath, long long page)
{
    // Compared as long long before narrowing, so a huge number cannot wrap into a valid row. With
    // 3 pages, 3 gives row 2, while 0 and 4 are refused.
    if (page >= 1 && page <= static_cast<long long>(doc.m_pageCount))
        return static_cast<int>(page - 1);
    const std::string range =
        doc.m_pageCount == 0 ? std::string("it has no pages") : "its pages are 1 to " + std::to_string(doc.m_pageCount);
    throw CliExit(kExitBadInput, planPath + ": there is no page " + std::to_string(page) + "; " + range);
}

std::string AbsolutePath(const std::string& path)
{
    // Works on the text of the path: "/jobs/a/../b.dai" becomes "/jobs/b.dai". The file need not
    // exist, and symbolic links are not followed.
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

const char* IconName(RowIcon icon)
{
    // Any icon without a name of its own falls through to "empty".
    switch (icon) {
    case RowIconReady:
        return "ready";
    case RowIconRejected:
        return "rejected";
    case RowIconEmpty:
        break;
    }
    return "empty";
}

std::vector<int> AllColumns()
{
    std::vector<int> columns;
    for (int i = 0; i < kColumnCount; ++i)
        columns.push_back(i);
    return columns;
}

namespace {

bool IsWide(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    // Both ends of a range belong to it: U+3042 falls in 0x3041 to 0x33FF and is wide, while
    // U+0041 is in none.
    for (const Range& r : wide)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// Terminal cells the text takes: two for a wide character, one for anything else, including
// each byte that is not part of valid UTF-8.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length of the UTF-8 sequence. A continuation byte or
        // an impossible lead gives 0.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // Also catches a sequence cut off by the end of the text, so the loop below never reads
        // past it.
        if (length == 0 || i + length > text.size()) {
            ++width;
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits, 0x0F for length 3. Bytes E3 81 82 start with 3,
        // become 0xC1 and then 0x3042, which is wide and counts two cells.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid &= (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Steps over the lead byte alone, so a valid character right after it is still measured as
        // one.
        if (!valid) {
            ++width;
            ++i;
            continue;
        }
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

// Alignment 1 puts the text on the right, 2 in the middle, and anything else on the left.
std::string Padded(const std::string& text, std::size_t width, int alignment)
{
    // The min keeps the unsigned subtraction from wrapping when the text is wider than the column.
    // In width 9 a text of 4 cells leaves 5 spaces; centred, 2 go before it and 3 after.
    const std::size_t room = width - std::min(width, DisplayWidth(text));
    std::size_t before = 0;
    if (alignment == 1)
        before = room;
    else if (alignment == 2)
        before = room / 2;
    return std::string(before, ' ') + text + std::string(room - before, ' ');
}

} // namespace

// Collects all cells first, header included, because the column widths are known only once the
// whole table is. The entries of columns are used as indexes into Columns() and row.cells without
// a check.
std::string RowsTable(const std::vector<PageRow>& rows, const std::vector<int>& columns, const LastColumn* last)
{
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header;
    for (int column : columns)
        header.emplace_back(Columns()[static_cast<std::size_t>(column)].header);
    if (last)
        header.push_back(last->header);
    lines.push_back(header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PageRow& row = rows[i];
        std::vector<std::string> line;
        // Column 0 is the icon, so its name is printed in place of the cell's text.
        for (int column : columns)
            line.push_back(column == 0 ? std::string(IconName(row.icon))
                                       : ShownText(row.cells[static_cast<std::size_t>(column)]));
        // Rows beyond the end of last->cells get an empty cell, which keeps every line as long as
        // the header.
        if (last)
            line.push_back(i < last->cells.size() ? last->cells[i] : std::string());
        lines.push_back(line);
    }

    std::vector<std::size_t> widths(header.size(), 0);
    // Widths count terminal cells, not bytes, so Japanese and Latin text line up.
    for (const auto& line : lines)
        for (std::size_t k = 0; k < line.size(); ++k)
            widths[k] = std::max(widths[k], DisplayWidth(line[k]));

    std::string out;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (k > 0)
                text += "  ";
            // The icon's name reads best on the left, whatever the list does with its empty column;
            // the added last column is a number, on the right.
            const int column = k < columns.size() ? columns[k] : -1;
            const int alignment = column < 0    ? 1
                                  : column == 0 ? 0
                                                : Columns()[static_cast<std::size_t>(column)].alignment;
            text += Padded(line[k], widths[k], alignment);
        }
        // Padding after the last filled cell is dropped, so no line ends in blanks.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + '\n';
    }
    return out;
}

Json FloatJson(float value)
{
    // JSON has no infinity or NaN, so these become null.
    if (!std::isfinite(value))
        return nullptr;
    // The shortest text that reads back as this float, held as the double nearest to it: the
    // JSON writer prints that double with the same digits.
    char text[32];
    // The float 0.1f widened directly would print as 0.10000000149011612. Its shortest text is
    // "0.1", and reading that as a double gives a value that prints as 0.1. The buffer has ample
    // room for any float in this form, so the result code is not checked.
    const auto printed = std::to_chars(text, text + sizeof text, value);
    double nearest = 0.0;
    std::from_chars(text, printed.ptr, nearest);
    return nearest;
}

namespace {

// A float as FloatJson gives it.
struct FloatValue {
    // A type of its own, so that the visitors pick the overload that goes through FloatJson. A
    // bare float put into the tree would be widened with its stray digits.
    float value;
};

// A tree of values put whole.
struct JsonValue {
    // Wrapped because many types convert to Json implicitly; a bare Json parameter could take
    // values meant for another overload.
    Json value;
};

// Each list of fields below is written once and put either into a tree of values or straight
// into a JsonWriter, so `show --json` and the trees other commands compare cannot differ.
class TreeFields {
public:
    // Keeps a reference, so the tree must outlive the visitor.
    explicit TreeFields(Json& json) : m_json(json) {}
    // Takes whatever Json can be built from. For the two wrapper types the plain overloads below
    // win over this template.
    template <typename T> void operator()(const char* key, const T& value) { m_json[key] = value; }
    void operator()(const char* key, FloatValue value) { m_json[key] = FloatJson(value.value); }
    void operator()(const char* key, const JsonValue& json) { m_json[key] = json.value; }

private:
    Json& m_json;
};

// Writes each field as it is put, so the output has the order of the calls. The caller must have
// opened the object before and must close it afterwards.
class StreamFields {
public:
    explicit StreamFields(JsonWriter& out) : m_out(out) {}
    void operator()(const char* key, const std::string& text) { Key(key).String(text); }
    // Needed beside the std::string overload: without it a character pointer would convert to
    // bool, which the language prefers to a conversion through a constructor.
    void operator()(const char* key, const char* text) { Key(key).String(text); }
    void operator()(const char* key, bool value) { Key(key).Bool(value); }
    void operator()(const char* key, std::int32_t value) { Key(key).Int(value); }
    void operator()(const char* key, std::uint8_t value) { Key(key).Int(value); }
    void operator()(const char* key, std::nullptr_t) { Key(key).Null(); }
    void operator()(const char* key, FloatValue value) { Key(key).Value(FloatJson(value.value)); }
    void operator()(const char* key, double value) { Key(key).Value(Json(value)); }
    void operator()(const char* key, std::span<const std::string> texts) { Key(key).Strings(texts); }
    void operator()(const char* key, const JsonValue& json) { Key(key).Value(json.value); }

private:
    // Writes the key and returns the writer, so that the value following in the same expression
    // belongs to it.
    JsonWriter& Key(const char* key)
    {
        m_out.Key(key);
        return m_out;
    }
    JsonWriter& m_out;
};

// The order here is the order of the keys in streamed output. Whether the page is processable is
// not read from the record; the caller supplies it.
template <typename Put> void RecordFields(const PageRecord& page, bool processable, Put&& put)
{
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

} // namespace

Json PreflightJson(const std::vector<PreflightWarning>& warnings)
{
    // Starts as an array, so a page without warnings gives [] and not null.
    Json list = Json::array();
    for (const PreflightWarning& warning : warnings)
        list.push_back({{"key", warning.key}, {"text", warning.text}});
    return list;
}

// The row counts from 0 and the printed page from 1: row 0 gives "page 1: key: text". Without
// warnings the result is empty.
std::string PreflightLines(int row, const std::vector<PreflightWarning>& warnings)
{
    std::string lines;
    for (const PreflightWarning& warning : warnings)
        lines += "page " + std::to_string(row + 1) + ": " + warning.key + ": " + warning.text + '\n';
    return lines;
}

// Gives nothing when the plan has a trim already or no page's size suggests one.
std::optional<std::string> TrimGuessLine(const CFoliotagDoc& doc)
{
    if (doc.m_numbering.HasTrim())
        return std::nullopt;
    std::size_t pages = 0;
    std::optional<TrimGuess> first;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        const PageRecord& page = *doc.m_pages[i];
        if (page.m_sourcePath.empty())
            continue;
        const auto guess = GuessTrim(page.m_widthPixels, page.m_heightPixels, ImageDpi(page));
        // The first guess found sets the standard, and a page with another name or bleed is passed
        // over. Guesses of A4, A4 and B5 with equal bleed are reported as 2 pages of A4.
        if (!guess || (first && (guess->name != first->name || guess->bleed != first->bleed)))
            continue;
        first = first ? first : guess;
        ++pages;
    }
    if (!first)
        return std::nullopt;
    return "trim: " + std::to_string(pages) + (pages == 1 ? " page's image is " : " pages' images are ") + first->name +
           CLocalePrintf(" with %g mm of bleed", static_cast<double>(first->bleed)) +
           "; foliotag numbering --trim auto takes it as the plan's trim";
}

namespace {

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

// A page as the run will write it: the list's row and the forecast's numbers, all from the one
// forecast.
template <typename Put> void PageFields(int row, const PageRecord& page, const PageForecast& forecast, Put&& put)
{
    // Refers into the forecast, so the cells, icon and number come from one computation and cannot
    // disagree.
    const PageRow& described = forecast.row;
    put("page", static_cast<std::int32_t>(row + 1));
    put("icon", IconName(described.icon));
    put("cells", described.cells);
    // What the plan file holds, beside the path it names here (a Windows path mapped).
    put("storedSourcePath", StoredText(page.m_sourcePath, page.m_sourcePathAsRead));
    RecordFields(page, described.processable, put);
    put("reason", RejectionReason(described));
    put("unnumbered", page.m_unnumbered != 0);
    put("forecast", ForecastName(forecast.result));
    // A slot without a file shows the number its place would carry.
    if (const auto number = page.m_sourcePath.empty() ? forecast.visibleNumber : forecast.DrawnNumber())
        put("number", static_cast<std::int32_t>(*number));
    else
        put("number", nullptr);
    // The key is left out when there is no reason, as readError is when it is 0. The number keys
    // are always there, with null for no number.
    if (!forecast.reason.empty())
        put("noNumberReason", forecast.reason);
    if (const auto hidden = forecast.DrawnHidden())
        put("hiddenNumber", static_cast<std::int32_t>(*hidden));
    else
        put("hiddenNumber", nullptr);
    if (page.m_readError != 0)
        put("readError", static_cast<std::int32_t>(page.m_readError));
    put("preflight", JsonValue{PreflightJson(forecast.preflight)});
}

template <typename Put> void NumberingFields(const NumberingSettings& settings, Put&& put)
{
    put("Offset", settings.m_numberOffset);
    put("Align", AlignName(settings.m_numberAlign));
    put("NamesByNumber", settings.m_namesByNumber);
    put("Formats", FormatsName(settings.m_formats));
    put("Binding", BindingName(settings.m_binding));
    put("Hidden", settings.m_hidden);
    // The size is held in tenths: 85 is put as 8.5.
    put("HiddenSize", settings.m_hiddenSize / 10.0);
    put("HiddenGutter", FloatValue{settings.m_hiddenGutter});
    put("HiddenY", FloatValue{settings.m_hiddenY});
    put("Knockout", KnockoutName(settings.m_knockout));
    // The key stays present without a trim, so a reader can tell null from a missing field.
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

// The font's fields go out unscaled under their LogFont names, with the placement and size
// settings of the same m_numbering around them.
template <typename Put> void SettingsFields(const CFoliotagDoc& doc, Put&& put)
{
    const LogFont& f = doc.m_numbering.m_numberFont;
    put("MODE", doc.m_numbering.m_placementMode);
    put("Y", FloatValue{doc.m_numbering.m_vertY});
    put("LX", FloatValue{doc.m_numbering.m_leftX});
    put("CX", FloatValue{doc.m_numbering.m_centerX});
    put("RX", FloatValue{doc.m_numbering.m_rightX});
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

} // namespace

Json RecordJson(const PageRecord& page, bool processable)
{
    Json json = Json::object();
    RecordFields(page, processable, TreeFields(json));
    return json;
}

// Makes the page's forecast itself, preflight included, so a caller that already holds forecasts
// does better with WritePlanJson.
Json PageJson(int row, const PageRecord& page, const NumberingSettings& settings, int pageCount)
{
    Json json = Json::object();
    PageFields(row, page, ForecastRecord(page, settings, row, pageCount, WithPreflight::Yes), TreeFields(json));
    return json;
}

Json NumberingJson(const NumberingSettings& settings)
{
    Json json = Json::object();
    NumberingFields(settings, TreeFields(json));
    return json;
}

// Taken from the full forecast, so the cell agrees with what the JSON reports for the same page.
std::string StampedCell(const CFoliotagDoc& doc, int row)
{
    return ForecastPage(doc, row).numberCell;
}

Json SettingsJson(const CFoliotagDoc& doc)
{
    Json json = Json::object();
    SettingsFields(doc, TreeFields(json));
    return json;
}

// Only the number of rows is used; the content of each page comes from a new forecast. There must
// not be more rows than the document has pages.
Json PlanJson(const CFoliotagDoc& doc, const std::vector<PageRow>& rows)
{
    Json pages = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i)
        pages.push_back(
            PageJson(static_cast<int>(i), *doc.m_pages[i], doc.m_numbering, static_cast<int>(doc.m_pageCount)));
    return {
        {"outputFolder", doc.m_outputFolder},
        {"storedOutputFolder", StoredText(doc.m_outputFolder, doc.m_outputFolderAsRead)},
        {"outputFolderReason", OutputFolderNote(doc.m_outputFolder)},
        {"filePrefix", doc.m_filePrefix},
        {"settings", SettingsJson(doc)},
        {"numbering", NumberingJson(doc.m_numbering)},
        {"pages", std::move(pages)},
    };
}

// Puts the same top-level keys in the same order as PlanJson, but from forecasts already made and
// without building the whole tree. Those keys are listed in both functions, so a change to one
// belongs in the other too.
void WritePlanJson(JsonWriter& out, const CFoliotagDoc& doc, const std::vector<PageForecast>& forecasts)
{
    // One visitor serves all the nested objects, since it just writes to wherever the writer
    // stands. Each Begin needs its End before the next key of the outer object.
    StreamFields put(out);
    out.BeginObject();
    put("outputFolder", doc.m_outputFolder);
    put("storedOutputFolder", StoredText(doc.m_outputFolder, doc.m_outputFolderAsRead));
    put("outputFolderReason", OutputFolderNote(doc.m_outputFolder));
    put("filePrefix", doc.m_filePrefix);
    out.Key("settings");
    out.BeginObject();
    SettingsFields(doc, put);
    out.EndObject();
    out.Key("numbering");
    out.BeginObject();
    NumberingFields(doc.m_numbering, put);
    out.EndObject();
    out.Key("pages");
    out.BeginArray();
    for (std::size_t i = 0; i < forecasts.size(); ++i) {
        out.BeginObject();
        // forecasts[i] must be the forecast of page i, as the two are paired by index alone.
        PageFields(static_cast<int>(i), *doc.m_pages[i], forecasts[i], put);
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

void PrintJson(const Json& json)
{
    // Indents by two and leaves non-ASCII text readable. With the replace handler, bytes that are
    // not valid UTF-8, possible in a Linux path, become replacement characters; by default dump
    // would throw.
    std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

unsigned DefaultJobs()
{
    return UsableCpus();
}

// Draws only when stderr is a terminal, so a log or pipe gets no control sequences.
ProgressLine::ProgressLine(std::size_t total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::Clear()
{
    // Erases only a line that was drawn. Call it before writing anything else to the terminal, or
    // that text lands behind the progress line.
    if (m_shown && m_drawn) {
        std::cerr << "\r\033[K" << std::flush;
        m_drawn = false;
    }
}

void ProgressLine::Show(std::size_t done, const std::string& what)
{
    if (!m_shown)
        return;
    // Returns to the start of the line and erases it before drawing, so a shorter text leaves
    // nothing of a longer one. With 3 of 12 done the line reads "[3/12] " and what; there is no
    // line break, so the next call draws over it.
    std::cerr << "\r\033[K[" << done << '/' << m_total << "] " << what << std::flush;
    m_drawn = true;
}
