// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>
#include <vector>

class Host;

// Files dropped on the program, by what they are: plans (named .dai), pages (EPS files, by
// their name or by their first bytes) and whatever else.
struct DroppedFiles {
    std::vector<std::string> pages; // paths as the file system names them
    QStringList plans;
    QStringList others;
};

DroppedFiles SortDroppedFiles(const QList<QUrl>& urls);

// Whether the file is a page: named .eps or .epsf, or starting as an EPS file does ("%!PS-Adobe"
// or the binary header of a DOS EPS file). Reads at most its first bytes.
bool IsPageFile(const QString& path);

// The messages of a drop: files that are neither pages nor plans, and pages dropped where
// there is no row to put them on.
void ReportDroppedFiles(Host& host, const DroppedFiles& files, bool pagesWithoutRow);
