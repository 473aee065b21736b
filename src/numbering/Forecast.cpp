// SPDX-License-Identifier: MIT
#include "numbering/Forecast.h"

#include "framework/ParallelFor.h"
#include "numbering/StampedNumber.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanThreads.h"

#include <cerrno>

namespace {

// Adds what the site refuses to a row the header rule took: the image found in the file is
// what the stamp writes into.
void RefuseBySite(PageRow& row, const ImageSite& site, const PageRecord& page)
{
    if (site.Writable() || !row.processable)
        return;
    std::string text = SiteRefusalText(site, page);
    // A refused row must not stand without a reason, so an empty text is replaced by a general
    // one.
    if (text.empty())
        text = "画像データ: 書き込める形で見つかりません";
    row.imageRefusals.push_back(std::move(text));
    row.processable = false;
    row.icon = RowIconRejected;
}

} // namespace

// Fills in the row, the numbers and the site, then returns at the first case that fits, so the
// order of the checks decides what a page reports: path, read error, no number to carry, damage,
// format. A page marked unnumbered that has no hidden number and a refused format is therefore
// reported as unnumbered, with refusedFormat still false.
PageForecast ForecastRecord(const PageRecord& page, const NumberingSettings& settings, int row, int pageCount,
                            WithPreflight preflight)
{
    PageForecast forecast;
    forecast.row = DescribeRow(row, page, settings.m_formats);
    forecast.visibleNumber = StampedNumber(page, settings, row);
    forecast.hiddenNumber = HiddenNumber(page, settings, row, pageCount);
    // A record the analysis did not read to its end (one made by hand) is judged by its header.
    if (const auto facts = AnalysedFacts(page)) {
        forecast.site = LocateImage(page, settings.m_formats, *facts);
        // Has to be worked out before RefuseBySite, which clears processable: taken after it,
        // damaged would be false for every page, and a damaged one would be forecast as copied
        // instead of failed.
        forecast.damaged = forecast.row.processable && !forecast.site.Writable();
        RefuseBySite(forecast.row, forecast.site, page);
    } else {
        forecast.site.refusal = forecast.row.processable ? SiteRefusal::None : SiteRefusal::NoKeyword;
    }
    const PageRow& described = forecast.row;

    // Returns a copy of forecast, so anything else the result needs, such as preflight or
    // refusedFormat, must be set before the call.
    auto noNumber = [&](ForecastResult result, const char* cell, std::string reason) {
        forecast.result = result;
        forecast.numberCell = cell;
        forecast.reason = std::move(reason);
        return forecast;
    };
    // A slot without a file shows what its place would carry.
    if (page.m_sourcePath.empty()) {
        // The result stays at its default, NoFile. The unnumbered mark wins over a number, and a
        // slot with neither gets an empty cell.
        forecast.numberCell = page.m_unnumbered        ? std::string("ノンブルなし")
                              : forecast.visibleNumber ? std::to_string(*forecast.visibleNumber)
                                                       : std::string();
        return forecast;
    }
    if (!described.pathRefusal.empty())
        return noNumber(ForecastResult::Failed, "なし（見つかりません）", RejectionReason(described));
    if (page.m_readError == ENOENT)
        return noNumber(ForecastResult::Failed, "なし（ファイルがありません）", RejectionReason(described));
    if (page.m_readError != 0)
        return noNumber(ForecastResult::Failed, "なし（読めません）", RejectionReason(described));
    // A page copied as it is by design is still a page of the book: its size and resolution.
    if (page.m_unnumbered && !forecast.hiddenNumber) {
        // The empty braces stand for no drawn digits, as the copy gets neither number.
        if (preflight == WithPreflight::Yes)
            forecast.preflight = PreflightPage(page, settings, row, {}, forecast.site);
        return noNumber(ForecastResult::CopiedUnnumbered, "ノンブルなし", "ノンブルなしのページです");
    }
    // A page marked unnumbered does not get in here: it has either returned above or has a hidden
    // number to carry.
    if (!forecast.CarriesNumber()) {
        if (preflight == WithPreflight::Yes)
            forecast.preflight = PreflightPage(page, settings, row, {}, forecast.site);
        return noNumber(ForecastResult::CopiedUnnumbered, "なし（1未満）",
                        "開始番号の設定でノンブルが1より小さくなります");
    }
    if (forecast.damaged)
        return noNumber(ForecastResult::Failed, "なし（画像データが不完全）",
                        "画像データを書き換えられません: " + RejectionReason(described));
    if (!described.processable) {
        forecast.refusedFormat = true;
        return noNumber(ForecastResult::CopiedUnnumbered, "なし（処理できない形式）",
                        "処理できない形式です: " + RejectionReason(described));
    }
    // From here the row is processable and at least one of the two numbers exists.
    forecast.result = ForecastResult::Numbered;
    if (preflight == WithPreflight::Yes) {
        DrawnNumbers drawn;
        if (forecast.visibleNumber)
            drawn.visible = std::to_string(*forecast.visibleNumber);
        if (forecast.hiddenNumber)
            drawn.hidden = std::to_string(*forecast.hiddenNumber);
        forecast.preflight = PreflightPage(page, settings, row, drawn, forecast.site);
    }
    // A page with only its hidden number says why it shows none.
    if (forecast.visibleNumber)
        forecast.numberCell = std::to_string(*forecast.visibleNumber);
    else if (page.m_unnumbered) {
        forecast.numberCell = "ノンブルなし";
        forecast.reason = "ノンブルなしのページです";
    } else {
        forecast.numberCell = "なし（1未満）";
        forecast.reason = "開始番号の設定でノンブルが1より小さくなります";
    }
    return forecast;
}

PageForecast ForecastPage(const CFoliotagDoc& doc, int row, WithPreflight preflight)
{
    // The row is used as an index at once, so it must lie from 0 to the page count less one.
    return ForecastRecord(*doc.m_pages[static_cast<std::size_t>(row)], doc.m_numbering, row,
                          static_cast<int>(doc.m_pageCount), preflight);
}

// The vector gets its full size first, so the pieces can finish in any order and entry i is still
// page i.
std::vector<PageForecast> ForecastPages(CFoliotagDoc& doc, WithPreflight preflight)
{
    std::vector<PageForecast> forecasts(doc.m_pageCount);
    // Each piece writes only its own forecast and page record.
    ParallelFor(forecasts.size(), PlanThreads(forecasts.size()), [&](std::size_t i) {
        forecasts[i] = ForecastPage(doc, static_cast<int>(i), preflight);
        PageRecord& page = *doc.m_pages[i];
        // A slot without a file keeps the m_processable it had.
        if (!page.m_sourcePath.empty())
            page.m_processable = forecasts[i].row.processable ? 1 : 0;
    });
    return forecasts;
}

std::vector<PageRow> RefreshRows(CFoliotagDoc& doc)
{
    std::vector<PageRow> rows;
    rows.reserve(doc.m_pageCount);
    // The preflight is left at its default, No, so a refresh does none of its work. The rows can
    // be moved out because the forecasts are dropped after the loop.
    for (PageForecast& forecast : ForecastPages(doc))
        rows.push_back(std::move(forecast.row));
    return rows;
}
