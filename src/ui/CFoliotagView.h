// SPDX-License-Identifier: MIT
#pragma once

#include "framework/CDocument.h"
#include "plan/RowRule.h"
#include "ui/CListViewEx.h"
#include "ui/DroppedFiles.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CFoliotagDoc;
class PlanUndo;
enum class EditResult;
class QMenu;
class QPrinter;

// The page list: one row per page of the plan in eleven columns, with an icon that tells whether
// the page has a file and whether it can be numbered. Every command on an open plan arrives here.
class CFoliotagView : public CListViewEx, public CView {
    Q_OBJECT
public:
    static constexpr int kSourcePathColumn = 3;

    explicit CFoliotagView(CFoliotagDoc& document, QWidget* parent = nullptr);
    ~CFoliotagView() override;

    CFoliotagDoc& GetDocument() const { return m_document; }

    // The first call builds the icons and the columns; every call refreshes the rows.
    void OnInitialUpdate();
    // Rebuilds every row from the page records and decides each page's processable flag.
    void OnUpdate(CView* sender, long hint, void* hintObject) override;
    // The plan changed: the rows rebuilt, the selected row kept selected.
    void OnDocumentChanged() override;

    // The smallest selected row, or -1.
    int FindFirstSelectedRow() const;
    // A row typed into the row prompt, re-asked while it is past the last row; nullopt when cancelled.
    std::optional<int> PromptForRow();

    void OnSpecifySourceFile();
    void OnWriteComment();
    void OnClearRow();
    void OnRun();
    void OnPreview();
    void OnSpreadPreview();
    void OnFont();
    void OnPosition();
    void OnLoadSettings();
    void OnExportSettings();
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    void OnToggleUnnumbered();
    void OnUnnumberCovers();
    void OnRelink();
    // The menu a right click on row opens (the commands of one page); the caller owns it.
    QMenu* RowMenu(int row);

    // The plan's name as the frames show it, for the printed header.
    void SetTitleSource(std::function<QString()> title) { m_title = std::move(title); }
    QString PlanTitle() const;

    // Files dropped on row (-1: below the rows): pages assigned from the row, the row selected
    // again; plans handed to the opener; messages for the rest.
    void DropFiles(const DroppedFiles& files, int row);
    // Opens plans dropped on the list, as the main frame opens them.
    void SetPlanOpener(std::function<void(const QStringList&)> opener) { m_openPlans = std::move(opener); }

    // Each column widened to show its header and its widest cell whole (the path column up to a
    // limit, its middle giving way past it); again after every change until the person sizes a
    // column.
    void FitColumnsToContent();

    // The plan's undo history, which every edit from this window goes into (none: edits are final).
    void SetUndo(PlanUndo* undo) { m_undo = undo; }
    PlanUndo* Undo() const { return m_undo; }

    // The printer the print commands use; shared with printer setup.
    void SetPrinter(QPrinter* printer) { m_printer = printer; }

    // Source paths give way in their middle, so the file name stays in sight, and show whole as
    // the cell's tool tip.
    QString CellText(const QFontMetrics& metrics, int row, int column, int width, bool* shortened) const override;
    QString CellToolTip(int row, int column) const override;

    bool m_initialised = false;
    std::unique_ptr<std::vector<QPixmap>> m_rowIcons;

protected:
    void PreCreateWindow() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The selected row, else the one the prompt asks for, edited as one undo step named text.
    void RowCommand(const QString& text, const std::function<EditResult(int)>& operation);
    // Whether the person agrees to clear row, when it holds anything.
    bool ConfirmClear(int row);
    // Whether the person agrees to files dropped on row replacing the files of the count pages
    // from it, when any has one.
    bool ConfirmReplace(int row, std::size_t count);
    QPrinter& Printer();

    CFoliotagDoc& m_document;
    std::function<QString()> m_title;
    std::function<void(const QStringList&)> m_openPlans;
    QPrinter* m_printer = nullptr;
    PlanUndo* m_undo = nullptr;
    bool m_fitColumns = false;
    bool m_fitting = false;
    std::unique_ptr<QPrinter> m_ownPrinter;
};
