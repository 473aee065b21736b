// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class CFoliotagDoc;
class QPagedPaintDevice;

// The lines printed above the table: the plan's name, then the output folder and prefix and the
// numbering settings.
QStringList PlanHeaderLines(const CFoliotagDoc& document, const QString& title);

// Prints the plan as a table of the list's eleven columns, page after page, each page headed by
// the plan's name and its settings and footed by its page number. Returns the number of pages.
int PrintPlan(CFoliotagDoc& document, const QString& title, QPagedPaintDevice& device);
