// SPDX-License-Identifier: MIT
#include "app/ProofSheetCommand.h"

#include "app/QtHost.h"
#include "framework/CException.h"
#include "plan/CFoliotagDoc.h"
#include "proof/Ghostscript.h"
#include "proof/ProofSheet.h"
#include "ui/ModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <thread>

namespace {

// The binding offered is the plan's.
bool ChooseOptions(ProofOptions& options, Binding planBinding, QWidget* parent)
{
    // The dialog lives on the stack and is the parent of the controls, so they go with it on every
    // return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("proofOptions"));
    dialog.setWindowTitle(QStringLiteral("校正紙"));
    auto* layout = new QFormLayout(&dialog);
    auto* binding = new QComboBox(&dialog);
    binding->setObjectName(QStringLiteral("binding"));
    binding->addItems({QStringLiteral("右綴じ"), QStringLiteral("左綴じ")});
    // The index stands for the binding: 0 is right, 1 is left. The order of the items above and
    // the test after the dialog must agree with it.
    binding->setCurrentIndex(planBinding == Binding::Left ? 1 : 0);
    auto* paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("paper"));
    paper->addItems({QStringLiteral("A4 横"), QStringLiteral("A3 横")});
    auto* zoom = new QCheckBox(QStringLiteral("ノンブルを拡大して添える"), &dialog);
    zoom->setObjectName(QStringLiteral("zoomNumbers"));
    layout->addRow(QStringLiteral("綴じ"), binding);
    layout->addRow(QStringLiteral("用紙"), paper);
    layout->addRow(zoom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // The options are written only after OK; a cancelled dialog leaves them untouched.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    options.binding = binding->currentIndex() == 1 ? Binding::Left : Binding::Right;
    options.paper = paper->currentIndex() == 1 ? Paper::A3 : Paper::A4;
    options.zoomNumbers = zoom->isChecked();
    return true;
}

// Returns an empty string when the dialog is cancelled, which the caller takes as a reason to
// stop.
QString ChoosePdf(const QString& title, QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("校正紙の保存先"));
    dialog.setObjectName(QStringLiteral("proofFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Only the last suffix is dropped: "vol.2.dai" suggests "vol.2-校正紙.pdf".
    dialog.selectFile(QFileInfo(title).completeBaseName() + QStringLiteral("-校正紙.pdf"));
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

// Both dialogs come before any work, so cancelling either one ends the command with nothing
// written. WriteProof then runs inside this call and reports back through the callback, which
// keeps the progress dialog moving. A CException from it ends in a warning box.
void MakeProofSheet(const CFoliotagDoc& document, const QString& title, QWidget* parent)
{
    ProofOptions options;
    if (!ChooseOptions(options, document.m_numbering.m_binding, parent))
        return;
    const QString path = ChoosePdf(title, parent);
    if (path.isEmpty())
        return;
    options.title = title.toStdString();
    options.ghostscript = Ghostscript::Find().Program();
    // hardware_concurrency may return 0 when the number is unknown; at least one job is asked for.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());

    // The empty label leaves out the cancel button. The maximum of 1 holds until the first
    // callback brings the real page count.
    QProgressDialog progress(QStringLiteral("校正紙を作成中…"), QString(), 0, 1, parent);
    progress.setObjectName(QStringLiteral("proofProgress"));
    progress.setWindowTitle(QtHost::AppName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        // The row counts from 0, so row 0 of 8 shows 1 and row 7 shows 8, the full bar. Events are
        // handled here so that the dialog is painted, but user input is held back so that no other
        // command starts in the middle.
        WriteProof(document, path.toStdString(), options, [&](int row, int pageCount, const PageThumb&) {
            progress.setMaximum(pageCount);
            progress.setValue(row + 1);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const CException& error) {
        // Closed first, so that the warning does not compete with a window-modal progress dialog.
        progress.close();
        QMessageBox box(QMessageBox::Warning, QtHost::AppName(), QString::fromStdString(error.what()), QMessageBox::Ok,
                        parent);
        ExecModal(box);
    }
}
