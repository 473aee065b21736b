// SPDX-License-Identifier: MIT
#include "ui/NumberText.h"

#include "numbering/StampedNumber.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <cerrno>

namespace {
// The file the page names is copied as it is, or not at all: no number is drawn in.
bool CopiedWithoutNumber(const PageRecord& page, const PageRow& described)
{
    // A page that names no file is not counted here, so it can still show its number.
    return !page.m_sourcePath.empty() && !described.processable;
}
} // namespace

// The reasons are tested in a fixed order: a page left unnumbered says so even when its file is
// missing or unreadable. The row must be a valid index from 0, as it is used unchecked.
QString NumberText(const CFoliotagDoc& doc, int row, const PageRow& described)
{
    const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
    if (page.m_unnumbered)
        return QStringLiteral("ノンブルなし");
    if (CopiedWithoutNumber(page, described)) {
        if (page.m_readError == ENOENT)
            return QStringLiteral("なし（ファイルがありません）");
        return page.m_readError != 0 ? QStringLiteral("なし（読めません）")
                                     : QStringLiteral("なし（処理できない形式）");
    }
    const auto number = StampedNumber(page, doc.m_numbering, row);
    return number ? QString::number(*number) : QString();
}

bool CarriesNumber(const CFoliotagDoc& doc, int row, const PageRow& described)
{
    const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
    // These are the tests of NumberText in the same order; a change to one must be made in the
    // other, or the two will disagree about a page.
    return !page.m_unnumbered && !CopiedWithoutNumber(page, described) &&
           StampedNumber(page, doc.m_numbering, row).has_value();
}
