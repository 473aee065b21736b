// SPDX-License-Identifier: MIT
#include "numbering/stamp/StampPass.h"

#include "eps/PageRecord.h"
#include "framework/Format.h"
#include "numbering/ImageSite.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/HexDigits.h"
#include "numbering/stamp/ImageRoom.h"
#include "numbering/stamp/NumberMasks.h"
#include "numbering/stamp/StampMessages.h"
#include "settings/NumberingSettings.h"

#include <cerrno>

namespace {

// Where the image lies in the bytes about to be changed, by the forecast's own rule; none
// (with the message, if any, in outcome) when the stamp cannot write into it.
std::optional<ImageSite> FindSite(const StampRequest& request, const std::string& copyPath, PageBytes& bytes,
                                  HexDigits& hex, StampOutcome& outcome)
{
    const PageRecord& page = request.page;
    // The image data follows the last occurrence of the keyword.
    if (page.m_dataKeyword.empty())
        return std::nullopt;
    // ASCII hex digits are counted as the search reads the data.
    const auto found = bytes.FindLast(page.m_dataKeyword, page.m_encoding == EncodingAscii ? &hex : nullptr);
    // Stored before the image is judged, so a page refused further down still reports where its
    // keyword lies.
    outcome.keywordAt = found;
    if (!found)
        return std::nullopt;
    const std::size_t length = page.m_dataKeyword.size();
    PageFileFacts facts;
    facts.size = bytes.Size();
    // Two bytes beyond the keyword are enough to see a CR LF. For a 12-byte keyword at 1000,
    // DataStart counts from 0 within the range and gives 14 after CR LF, so the data starts at
    // 1014; after a lone LF it gives 13, so 1013.
    facts.dataStart = *found + DataStart(bytes.Range(*found, *found + length + 2), 0, length);
    facts.headerEnd = bytes.HeaderEnd();
    // This and dataEnds are handed over as calls, so their work is done only if LocateImage asks.
    // They hold references to hex and bytes, which outlive facts.
    facts.hexHolds = [&hex](std::uint64_t dataStart, std::uint64_t imageBytes) {
        return hex.Holds(dataStart, imageBytes);
    };
    facts.dataEnds = [&bytes](std::uint64_t dataStart) { return bytes.DataEnds(dataStart); };
    ImageSite site = LocateImage(page, request.settings.m_formats, facts);
    if (site.Writable())
        return site;
    if (std::string message = stamp_messages::Site(site, page, request.settings.m_formats, copyPath); !message.empty())
        outcome.messages.push_back(std::move(message));
    return std::nullopt;
}

// Each mask knocked out (drawn in the other colours) as the settings ask: always, or where the
// image under it is dark.
void SetKnockouts(const NumberingSettings& settings, ImageRoom& room, std::vector<PlacedMask>& masks)
{
    // Decided for each mask by itself. The image is looked at only for Auto, since the conditions
    // before DarkUnder settle the other settings.
    for (PlacedMask& placed : masks)
        placed.mask.knockout = settings.m_knockout == Knockout::Always ||
                               (settings.m_knockout == Knockout::Auto && room.DarkUnder(placed.mask));
}

StampOutcome Failed(StampOutcome outcome, StampResult result, std::string message, int code)
{
    // The outcome comes in with what the pass has already found, such as keywordAt and numberArea,
    // and keeps it; only the result and code are replaced, and the message goes after earlier
    // ones.
    outcome.result = result;
    outcome.messages.push_back(std::move(message));
    outcome.code = code;
    return outcome;
}

} // namespace

StampOutcome StampPass(const StampRequest& request, const std::string& copyPath, PageBytes& bytes)
{
    StampOutcome outcome;
    const PageRecord& page = request.page;
    const NumberingSettings& settings = request.settings;
    const std::optional<int> visible = request.forecast.visibleNumber;
    const std::optional<int> hidden = request.forecast.hiddenNumber;
    // A page without a number ends here as Unchanged, before its bytes are searched.
    if (!visible && !hidden)
        return outcome;
    // Made before the search, which feeds it the digits of ASCII hex data; the room uses the same
    // counts later.
    HexDigits hex(bytes);
    const std::optional<ImageSite> site = FindSite(request, copyPath, bytes, hex, outcome);
    if (!site)
        return outcome;

    // The text and font stay empty when only the hidden number is drawn, so such a page needs no
    // font.
    NumberDrawing drawing{page, settings, request.row, std::nullopt, nullptr, 0, hidden, request.method};
    LogFont description = settings.m_numberFont;
    // Worked out for each page because the resolution is the page's own: 12 points, held as 120,
    // at 600 dpi give 120 * -600 / 720 = -100.
    description.lfHeight = NumberFontHeight(settings.m_pointSize, page.m_dpi);
    drawing.escapement = description.lfEscapement;
    int error = 0;
    if (visible) {
        drawing.text = StringPrintf("%d", *visible);
        drawing.font = TextFont::Shared(description, error);
        if (!drawing.font)
            return Failed(std::move(outcome), StampResult::Unchanged, stamp_messages::Measure(error), error);
    }
    MadeMasks made = MakeMasks(drawing);
    if (!made.made)
        return Failed(std::move(outcome), StampResult::Unchanged,
                      stamp_messages::Mask(page.m_sourcePath, copyPath, made.error), made.error);
    // Relies on MakeMasks putting the visible number's mask first when there is one.
    if (visible)
        outcome.numberArea = CoveredArea(made.masks.front(), page.m_widthPixels, page.m_heightPixels);

    const std::unique_ptr<ImageRoom> room = RoomFor({bytes, *site, page, hex});
    // Moves outcome away, so a call must be returned at once. It reads the room's refusal when
    // called, and so serves both before and after Composite.
    const auto refused = [&] {
        return Failed(std::move(outcome), StampResult::Unchanged,
                      stamp_messages::Decode(page.m_sourcePath, copyPath, room->Refusal()), 0);
    };
    if (!room->Refusal().empty())
        return refused();
    // Must come after the room is made, which Auto asks about the image, and before Composite,
    // which draws by the flag and changes the pixels under the masks.
    SetKnockouts(settings, *room, made.masks);
    // False has two meanings: with a refusal the page is reported as Unchanged, without one the
    // write failed and error holds the code.
    if (!room->Composite(made.masks, error)) {
        if (!room->Refusal().empty())
            return refused();
        return Failed(std::move(outcome), StampResult::WriteFailed, stamp_messages::Write(copyPath, error), error);
    }
    outcome.result = StampResult::Stamped;
    // Asked for only after Composite has succeeded, since drawing can change the length of the
    // data.
    outcome.copySize = bytes.NewSize();
    return outcome;
}
