// SPDX-License-Identifier: MIT
#include "app/OpenPlan.h"

#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/ProofSheetCommand.h"
#include "app/QtHost.h"
#include "app/Remembered.h"
#include "app/VerifyCommand.h"
#include "framework/CException.h"
#include "plan/CFoliotagDoc.h"
#include "ui/CFoliotagView.h"
#include "ui/Guarded.h"
#include "ui/ModalRunner.h"
#include "ui/PlanUndo.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

// Ties one document to its windows, its undo steps and its saving. All frames share m_document and
// m_undo, and UpdateFrameTitles is run again when the changed mark, the name or the number of
// frames changes. A save goes from SaveModified or DoFileSave to DoSave, which asks for a path if
// there is none. CanCloseFrame settles the question of saving before the last frame goes,
// m_closing records that it is settled, and FrameDestroyed drops the frame and emits closed when
// none is left.
OpenPlan::OpenPlan(CFoliotagApp& app, std::unique_ptr<CFoliotagDoc> document, QString title)
    : m_app(app), m_document(std::move(document)), m_undo(std::make_unique<PlanUndo>(*m_document)),
      m_title(std::move(title))
{
    m_document->SetModifiedObserver([this](bool) { UpdateFrameTitles(); });
}

// Defined here because the header only declares CFoliotagDoc and PlanUndo, and unique_ptr needs
// the whole types to delete them.
OpenPlan::~OpenPlan() = default;

CChildFrame* OpenPlan::CreateFrame()
{
    auto* frame = new CChildFrame(*this);
    // The list holds plain pointers, so FrameDestroyed must take each one out when its frame goes.
    m_frames.push_back(frame);
    frame->View().SetPrinter(&m_app.Printer());
    frame->View().SetUndo(m_undo.get());
    frame->View().SetPlanOpener([this](const QStringList& plans) {
        for (const QString& plan : plans)
            m_app.OpenDocumentFile(plan);
    });
    m_app.MainFrame().AddChild(frame);
    frame->View().OnInitialUpdate();
    // The values and headers are shown whole; a width the person left wider stays theirs, and
    // from then on the program leaves the columns to them. One that would cut is fitted again.
    CFoliotagView& view = frame->View();
    view.FitColumnsToContent();
    for (int column = 0; column < view.GetColumnCount(); ++column) {
        // Widths are remembered under the header's text, not the column's number. With a fitted
        // width of 80, a kept 120 is applied and a kept 60 is passed over.
        const int kept = Remembered::ColumnWidth(view.model()->headerData(column, Qt::Horizontal).toString());
        if (kept > view.GetColumnWidth(column))
            view.header()->resizeSection(column, kept);
    }
    UpdateFrameTitles();
    if (Remembered::PlanWindowMaximised())
        frame->showMaximized();
    else
        frame->show();
    frame->View().setFocus();
    return frame;
}

bool OpenPlan::OnCmdMsg(int id, bool execute)
{
    // The test for an empty list comes first because front() needs at least one frame.
    return !m_frames.empty() && RouteCommand(CommandTargets{m_app, m_app.MainFrame(), m_frames.front()}, id, execute);
}

void OpenPlan::OnProofSheet()
{
    MakeProofSheet(*m_document, m_title, &m_app.MainFrame());
}

void OpenPlan::OnVerify()
{
    VerifyOutputFolder(*m_document, m_app.Host(), &m_app.MainFrame());
}

bool OpenPlan::SaveModified()
{
    if (!m_document->IsModified())
        return true;
    QMessageBox box(QMessageBox::Warning, QtHost::AppName(), QStringLiteral("%1 への変更を保存しますか？").arg(m_title),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &m_app.MainFrame());
    box.setObjectName(QStringLiteral("saveModified"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    box.setDefaultButton(QMessageBox::Yes);
    ExecModal(box);
    const auto* clicked = box.clickedButton();
    // Yes counts only when the save went through: a cancelled name dialog or a failed write gives
    // false, and the caller must not close the plan.
    if (clicked == box.button(QMessageBox::Yes))
        return DoFileSave();
    return clicked == box.button(QMessageBox::No);
}

bool OpenPlan::DoFileSave()
{
    // A plan never saved has an empty path, which makes DoSave ask for one.
    return DoSave(QFile::decodeName(QByteArray::fromStdString(m_document->GetPathName())));
}

bool OpenPlan::DoSave(QString path)
{
    if (path.isEmpty()) {
        QFileDialog dialog(&m_app.MainFrame());
        dialog.setObjectName(QStringLiteral("saveAsDialog"));
        dialog.setWindowTitle(QStringLiteral("名前を付けて保存"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("Fotag ﾌｧｲﾙ (*.dai)"));
        dialog.setDefaultSuffix(QStringLiteral("dai"));
        PrepareFileDialog(dialog, QStringLiteral("dai"));
        const QString current = QFile::decodeName(QByteArray::fromStdString(m_document->GetPathName()));
        dialog.selectFile(current.isEmpty() ? m_title : current);
        const int result = ExecModal(dialog);
        RememberFileDialog(dialog, QStringLiteral("dai"));
        if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().front();
    }
    // A failure leaves the plan as it is, still marked changed; so does no to the question about
    // a plan changed on disk, which writes nothing.
    bool written = false;
    // The || runs the guarded call first, so written already holds the answer of OnSaveDocument
    // when it is read.
    if (!RunGuarded(m_app.Host(),
                    [&] { written = m_document->OnSaveDocument(QFile::encodeName(path).toStdString()); }) ||
        !written)
        return false;
    // The name, the saved mark and the signal follow only a finished write, so a failure leaves
    // them all as they were.
    m_title = QFileInfo(path).fileName();
    m_undo->MarkSaved();
    emit saved(path);
    UpdateFrameTitles();
    return true;
}

void OpenPlan::OnFileClose()
{
    if (!SaveModified())
        return;
    CloseAllFrames();
}

void OpenPlan::CloseAllFrames()
{
    // Set before any frame closes, so that CanCloseFrame does not ask about saving again.
    m_closing = true;
    // Walks a copy, because FrameDestroyed erases from m_frames and would upset a loop over the
    // list itself.
    for (CChildFrame* frame : std::vector<CChildFrame*>(m_frames))
        frame->close();
}

bool OpenPlan::CanCloseFrame(CChildFrame*)
{
    // Tested before m_closing, so a busy host keeps the frame open even when the question of
    // saving is settled.
    if (m_app.Host().Busy())
        return false;
    // While another frame remains the plan stays open, so there is nothing to ask yet.
    if (m_closing || m_frames.size() > 1)
        return true;
    if (!SaveModified())
        return false;
    m_closing = true;
    return true;
}

void OpenPlan::FrameDestroyed(CChildFrame* frame)
{
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
    if (m_frames.empty())
        emit closed(this);
    else
        UpdateFrameTitles();
}

void OpenPlan::UpdateFrameTitles()
{
    const std::size_t count = m_frames.size();
    for (std::size_t i = 0; i < count; ++i) {
        QString caption = m_title;
        // Two frames on "a.dai" read "a.dai:1" and "a.dai:2"; when one goes, the other is "a.dai"
        // again.
        if (count > 1)
            caption += QStringLiteral(":%1").arg(i + 1);
        // Qt puts its changed mark where "[*]" stands, and shows nothing there while the window is
        // not modified.
        m_frames[i]->setWindowTitle(caption + QStringLiteral("[*]"));
        m_frames[i]->setWindowModified(m_document->IsModified());
    }
    emit titleChanged();
}
