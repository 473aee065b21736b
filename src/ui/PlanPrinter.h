// SPDX-License-Identifier: MIT
#pragma once

#include "plan/RowRule.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class CFoliotagDoc;
class QPagedPaintDevice;
class QPaintDevice;
class QPrinter;

// The lines printed above the table: the plan's name, then the output folder and prefix and the
// numbering settings.
QStringList PlanHeaderLines(const CFoliotagDoc& document, const QString& title);

// The printed table's columns: the list's eleven, then the number each page carries.
constexpr std::size_t kPrintedColumns = kColumnCount + 1;

// The printed table on a page of pageWidth device pixels: every column as wide as its heading and
// its widest text need, the icon column as wide as a row is high; when the page is too narrow
// the comment, path and application columns give way, the paths in their middle.
struct PlanSheet {
    QFont body, bold, big;
    int line = 0;
    int rowHeight = 0;
    int inset = 0;
    int iconSide = 0;
    std::array<int, kPrintedColumns> widths{};
    std::array<QString, kPrintedColumns> headings;
    // Per row, the texts as printed, and whether each was shortened to fit.
    std::vector<std::array<QString, kPrintedColumns>> cells;
    std::vector<std::array<bool, kPrintedColumns>> shortened;
};
// numbers: the last column's text of each row (NumberText), none for a table without them.
PlanSheet LayOutPlanSheet(const std::vector<PageRow>& rows, QPaintDevice& device, int pageWidth,
                          const std::vector<QString>& numbers = {});

// The printer the plans are printed on until the user sets it up otherwise: landscape.
std::unique_ptr<QPrinter> MakePlanPrinter();

// Prints the plan as a table of the list's eleven columns and the number column, page after page, each page headed by
// the plan's name and its settings and footed by its page number. Returns the number of pages.
int PrintPlan(CFoliotagDoc& document, const QString& title, QPagedPaintDevice& device);
