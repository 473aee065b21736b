// SPDX-License-Identifier: MIT
#include "app/ProofSheetCommand.h"

#include "app/QtHost.h"
#include "app/Remembered.h"
#include "framework/CException.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "proof/Ghostscript.h"
#include "proof/ProofSheet.h"
#include "ui/ModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <string>
#include <thread>

namespace {

// Asks for the options and the file name of a proof, writes the PDF behind a progress dialog and
// tells the outcome. MakeProofSheet runs ChooseOptions and then ChoosePdf, and stops without
// writing when either is cancelled. During WriteProof, OutputFolderFor may point the document at
// another folder, and it puts the old one back afterwards. Paths are QString towards Qt and
// file-name bytes towards the document, with FromBytes converting one way and QFile::encodeName
// the other.
QString FromBytes(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The binding offered is the plan's; the folder of the numbered copies is its output folder.
bool ChooseOptions(ProofOptions& options, QString& afterFolder, const CFoliotagDoc& document, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("proofOptions"));
    dialog.setWindowTitle(QStringLiteral("校正紙"));
    auto* layout = new QFormLayout(&dialog);
    auto* binding = new QComboBox(&dialog);
    binding->setObjectName(QStringLiteral("binding"));
    binding->addItems({QStringLiteral("右綴じ"), QStringLiteral("左綴じ")});
    // Index 0 is right and 1 is left, in the order of the items above; the choice is read back by
    // the same numbers after the dialog, so the order must not change alone.
    binding->setCurrentIndex(document.m_numbering.m_binding == Binding::Left ? 1 : 0);
    auto* paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("paper"));
    paper->addItems({QStringLiteral("A4 横"), QStringLiteral("A3 横")});
    auto* zoom = new QCheckBox(QStringLiteral("ノンブルを拡大して添える"), &dialog);
    zoom->setObjectName(QStringLiteral("zoomNumbers"));
    auto* source = new QComboBox(&dialog);
    source->setObjectName(QStringLiteral("proofSource"));
    source->addItems({QStringLiteral("元ファイル（ノンブルは入れた形で）"), QStringLiteral("出力先フォルダのコピー")});
    auto* folder = new QLineEdit(FromBytes(RunDialogFolder(document)), &dialog);
    folder->setObjectName(QStringLiteral("afterFolder"));
    auto* browse = new QPushButton(QStringLiteral("参照(&B)..."), &dialog);
    browse->setObjectName(QStringLiteral("browseAfter"));
    // Keeps Enter in the folder field from pressing this button.
    browse->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    // Captures the widget pointers by value, since the connection below keeps its own copy of the
    // lambda after this scope's variables are set; the dialog owns the widgets.
    const auto enable = [=] {
        folder->setEnabled(source->currentIndex() == 1);
        browse->setEnabled(source->currentIndex() == 1);
    };
    // Called once by hand, as the signal comes only when the index changes.
    enable();
    QObject::connect(source, &QComboBox::currentIndexChanged, &dialog, enable);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, folder] {
        QFileDialog chooser(&dialog, QStringLiteral("出力先フォルダ"), folder->text());
        chooser.setObjectName(QStringLiteral("folderDialog"));
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
        // A cancelled chooser leaves the typed folder as it was.
        if (ExecModal(chooser) == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            folder->setText(QDir::cleanPath(chooser.selectedFiles().front()));
    });
    layout->addRow(QStringLiteral("綴じ"), binding);
    layout->addRow(QStringLiteral("用紙"), paper);
    layout->addRow(zoom);
    layout->addRow(QStringLiteral("校正する画像(&S)"), source);
    layout->addRow(QStringLiteral("フォルダ(&F)"), folderRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    // The copies' folder must be one: the dialog stays open to change it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, source, folder] {
        // The folder is checked only when the copies are chosen; for the source files the field is
        // disabled and its text does not matter.
        if (source->currentIndex() == 1 && !QFileInfo(folder->text()).isDir()) {
            QMessageBox box(
                QMessageBox::Warning, QtHost::AppName(),
                QStringLiteral("フォルダ %1 がありません。ノンブルを入れたコピーのあるフォルダを指定して下さい。")
                    .arg(folder->text()),
                QMessageBox::Ok, &dialog);
            box.setObjectName(QStringLiteral("messageBox"));
            ExecModal(box);
            folder->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // On a cancel neither options nor afterFolder has been touched.
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    options.binding = binding->currentIndex() == 1 ? Binding::Left : Binding::Right;
    options.paper = paper->currentIndex() == 1 ? Paper::A3 : Paper::A4;
    options.zoomNumbers = zoom->isChecked();
    options.after = source->currentIndex() == 1;
    // A relative folder is made absolute and tidied, so "/work/../copies/" becomes "/copies". For
    // the source files it is empty, which OutputFolderFor takes as leaving the plan's folder
    // alone.
    afterFolder = options.after ? QDir::cleanPath(QFileInfo(folder->text()).absoluteFilePath()) : QString();
    return true;
}

// The save dialog in the plan's folder (the last proof's folder for a plan never saved).
QString ChoosePdf(const CFoliotagDoc& document, const QString& title, QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("校正紙の保存先"));
    dialog.setObjectName(QStringLiteral("proofFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    PrepareFileDialog(dialog, QStringLiteral("pdf"));
    // Only the last suffix is dropped: "book.v2.dai" gives "book.v2-校正紙.pdf".
    const QString name = QFileInfo(title).completeBaseName() + QStringLiteral("-校正紙.pdf");
    const QString plan = FromBytes(document.GetPathName());
    // The full path moves the dialog into the plan's folder, so it must come after
    // PrepareFileDialog. A bare name leaves the folder as it is.
    if (!plan.isEmpty())
        dialog.selectFile(QFileInfo(plan).absoluteDir().filePath(name));
    else
        dialog.selectFile(name);
    const int result = ExecModal(dialog);
    RememberFileDialog(dialog, QStringLiteral("pdf"));
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// The plan's output folder for as long as the proof is made from the copies in another.
class OutputFolderFor {
public:
    OutputFolderFor(CFoliotagDoc& document, const QString& folder)
        : m_document(document), m_kept(document.m_outputFolder)
    {
        // The folder in use has been kept by now, in the initialiser list, whether or not it is
        // replaced here.
        if (!folder.isEmpty())
            m_document.m_outputFolder = QFile::encodeName(folder).toStdString();
    }
    // Runs on every way out of the scope, an exception included, so the plan does not keep the
    // borrowed folder.
    ~OutputFolderFor() { m_document.m_outputFolder = m_kept; }
    // A copy would put the kept folder back a second time, perhaps over a newer value.
    OutputFolderFor(const OutputFolderFor&) = delete;
    OutputFolderFor& operator=(const OutputFolderFor&) = delete;

private:
    // A reference, so the document must outlive this object.
    CFoliotagDoc& m_document;
    std::string m_kept;
};

} // namespace

void MakeProofSheet(CFoliotagDoc& document, const QString& title, QWidget* parent)
{
    ProofOptions options;
    QString afterFolder;
    if (!ChooseOptions(options, afterFolder, document, parent))
        return;
    const QString path = ChoosePdf(document, title, parent);
    if (path.isEmpty())
        return;
    options.title = title.toStdString();
    options.ghostscript = Ghostscript::Find().Program();
    // hardware_concurrency may return 0 when the number is not known; at least one job is asked
    // for.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());

    // The null button text leaves out the cancel button. The range 0 to 1 only stands in until the
    // first page brings the real count.
    QProgressDialog progress(QStringLiteral("校正紙を作成中…"), QString(), 0, 1, parent);
    progress.setObjectName(QStringLiteral("proofProgress"));
    progress.setWindowTitle(QtHost::AppName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    int pages = 0;
    int withoutGhostscript = 0;
    try {
        // Declared inside the try block, so the plan's own folder is back before the handler below
        // opens its box.
        const OutputFolderFor copies(document, afterFolder);
        // The callback works on widgets, so it has to run on the GUI thread.
        WriteProof(document, QFile::encodeName(path).toStdString(), options,
                   [&](int row, int pageCount, const PageThumb& page) {
                       withoutGhostscript += page.ghostscriptMissing ? 1 : 0;
                       // The maximum is set before the value: a first value of 1 against the
                       // starting maximum of 1 would count as finished and reset the dialog. With
                       // 3 pages, rows 0, 1 and 2 show as 1, 2 and 3.
                       progress.setMaximum(pageCount);
                       progress.setValue(row + 1);
                       pages = pageCount;
                       // Lets the dialog repaint during the work. Clicks and keys wait, so no
                       // other command can start from them while the output folder is exchanged.
                       QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                   });
    } catch (const CException& error) {
        // Closed first, so the progress dialog does not stand beside the message.
        progress.close();
        QMessageBox box(QMessageBox::Warning, QtHost::AppName(), QString::fromStdString(error.Text()), QMessageBox::Ok,
                        parent);
        box.setObjectName(QStringLiteral("messageBox"));
        ExecModal(box);
        return;
    }
    progress.close();
    // The path is filled in last, because each arg call replaces the lowest-numbered marker left
    // in the text; a "%1" in a file name put in earlier would be taken for one.
    QString text =
        QStringLiteral("校正紙を書き出しました（%1 ページ、%2）。\n ファイル＝%3")
            .arg(pages)
            .arg(options.after ? QStringLiteral("出力先フォルダのコピーから") : QStringLiteral("元ファイルから"))
            .arg(path);
    if (options.after)
        text += QStringLiteral("\n フォルダ＝%1").arg(afterFolder);
    // The PDF has been written in this case too, but pages counted as lacking Ghostscript add a
    // line and turn the box into a warning.
    if (withoutGhostscript > 0)
        text +=
            QStringLiteral("\n") +
            QString::fromStdString(proof_messages::GhostscriptMissingPages(withoutGhostscript, options.ghostscript));
    QMessageBox box(withoutGhostscript > 0 ? QMessageBox::Warning : QMessageBox::Information, QtHost::AppName(), text,
                    QMessageBox::Ok, parent);
    // Paths and names are shown as they are, even if they contain something that looks like
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("informBox"));
    ExecModal(box);
}
