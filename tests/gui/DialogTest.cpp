// SPDX-License-Identifier: MIT
// The Qt host: dialogs built from their templates, their exchange and validation, the file,
// font and folder choosers, modeless dialogs and message boxes.
#include "framework/Dialog.h"
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "app/QtHost.h"
#include "app/TemplateDialog.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "settings/PlacementDialog.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Two texts, a combo box and an extra button whose handler writes into the first edit.
class SampleDlg : public CDialog {
public:
    // The template gives an id, a title, a width and height, then the controls in tab order, each
    // with kind, id, text, x, y, width, height and list entries. Positions and sizes are dialog
    // units, not pixels: OK at 7, 72 with size 50 by 14 is what
    // DialogIsLaidOutInDialogUnitsOfItsFont looks for after scaling by the font.
    SampleDlg()
        : CDialog({900,
                   "見本",
                   187,
                   93,
                   {{ControlKind::DefPushButton, IDOK, "OK", 7, 72, 50, 14, {}},
                    {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 130, 72, 50, 14, {}},
                    {ControlKind::Edit, 1000, "", 7, 19, 137, 16, {}},
                    {ControlKind::PushButton, 1002, "参照", 147, 19, 33, 17, {}},
                    {ControlKind::Edit, 1003, "", 7, 50, 71, 17, {}},
                    {ControlKind::DropDownCombo, 1008, "", 90, 50, 79, 72, {"一", "二", "三"}}}})
    {
    }
    // The same function serves both directions, filling the controls on opening and the members on
    // OK. The range check judges m_number, so it has to follow the DDX_Text that fills it. With
    // "12" typed the value lies outside 1..9, OK is refused and the focus goes back to 1003.
    void DoDataExchange(CDataExchange& dx) override
    {
        DDX_Text(dx, 1000, m_text);
        DDX_Text(dx, 1003, m_number);
        DDV_MinMaxUInt(dx, m_number, 1, 9);
    }
    // The combo box has no DDX call, so its selection is carried by hand here and in OnOK. The
    // default m_selection of 1 picks the second entry, which is why the dialog opens showing "二".
    void OnInitDialog(DialogControls& controls) override
    {
        CDialog::OnInitDialog(controls);
        controls.SetCurSel(1008, m_selection);
    }
    // The selection is read while the controls can still be asked, and before the base class runs
    // the exchange that may refuse the OK. The result handed back is the base class's own, so this
    // override does not change whether the dialog closes.
    std::optional<ExchangeFailure> OnOK(DialogControls& controls) override
    {
        m_selection = controls.GetCurSel(1008);
        return CDialog::OnOK(controls);
    }
    // Only the control is written, not m_text. The member follows when OK runs the exchange, so
    // finding "browsed" in m_text afterwards proves that both steps worked.
    void OnCommand(int id, DialogControls& controls, Host&) override
    {
        if (id == 1002)
            controls.SetText(1000, "browsed");
    }
    std::string m_text = "start";
    unsigned m_number = 5;
    int m_selection = 1;
};

// A dialog of the kind shown during a long run: the template has no button that could end it, and
// the owner of the object changes the two strings and asks the host to show them. The bar 1011
// takes no part in the exchange, so updating the texts passes it by.
class ProgressLikeDlg : public CDialog {
public:
    ProgressLikeDlg()
        : CDialog({901,
                   "処理中…",
                   187,
                   93,
                   {{ControlKind::Static, IDC_STATIC, "処理中のファイル", 7, 7, 55, 10, {}},
                    {ControlKind::SunkenStatic, 1009, "", 7, 19, 173, 11, {}},
                    {ControlKind::SunkenStatic, 1010, "", 7, 46, 173, 11, {}},
                    {ControlKind::ProgressBar, 1011, "", 7, 69, 173, 17, {}}}})
    {
    }
    void DoDataExchange(CDataExchange& dx) override
    {
        DDX_Text(dx, 1009, m_source);
        DDX_Text(dx, 1010, m_destination);
    }
    std::string m_source, m_destination;
};

// A main window and a host without the rest of the program, for tests that call the host directly.
// The members are destroyed in reverse order, so the window, declared first, outlives the host
// that was given its address.
struct HostFixture {
    QWidget window;
    QtHost host;
    HostFixture()
    {
        window.resize(300, 200);
        window.show();
        host.SetMainWindow(&window);
    }
};

} // namespace

class DialogTest : public QObject {
    Q_OBJECT
private slots:
    // Row 1 is selected first because the source file command works on the selected row. Both file
    // dialogs are rejected by the same handler, so the plan gets no file and no settings, and the
    // two filter lists are gathered in the order of the commands.
    void FileDialogsOfferEpsAndVozoruFiles()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        running.View().SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QList<QStringList> filters;
        const auto note = [&filters](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            QVERIFY(files);
            filters << files->nameFilters();
            dialog.reject();
        };
        running.script.Then(note).Then(note);
        running.Command(ID_SPECIFY_SOURCE_FILE);
        running.Command(ID_LOAD_SETTINGS);
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(filters,
                 (QList<QStringList>{{QStringLiteral("EPS Files (*.eps)")}, {QStringLiteral("Vozoru Files (*.non)")}}));
    }

    // Which side is the spine depends on the mode and the binding together. Odd pages on the left
    // are outside when bound on the right but at the spine when bound on the left; even pages on
    // the left are the reverse; centred numbers do not warn. The steps change one combo box at a
    // time, so the six readings are empty, empty, warning, empty, warning, empty.
    void ThePlacementDialogWarnsWhileTheNumbersWouldSitAtTheSpine()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        QStringList warnings;
        bool fits = false;
        running.script.Then([&](QDialog& dialog) {
            QCOMPARE(TemplateId(dialog), 135);
            const auto combo = [&](int id) {
                return dialog.findChild<QComboBox*>(QStringLiteral("control%1").arg(id));
            };
            // The label must exist from the start, even while it has nothing to say, since the
            // first reading expects an empty text and not a missing control.
            auto* warning = dialog.findChild<QLabel*>(QStringLiteral("control%1").arg(CPlacementDlg::kSpineWarningId));
            QVERIFY(warning);
            warnings << warning->text();                       // as a new plan is: 全て中央, 右綴じ
            combo(CPlacementDlg::kModeId)->setCurrentIndex(0); // 奇数ページを左: outside while bound on the right
            warnings << warning->text();
            combo(CPlacementDlg::kBindingId)->setCurrentIndex(1); // 左綴じ
            warnings << warning->text();
            // This can only be measured now, while the warning is on show. heightForWidth gives
            // the height the wrapped text needs at the label's present width, and that must not
            // exceed the height the template gave the label, or the last line would be cut off.
            fits = warning->isVisible() && warning->heightForWidth(warning->width()) <= warning->height();
            combo(CPlacementDlg::kModeId)->setCurrentIndex(2); // 偶数ページを左
            warnings << warning->text();
            combo(CPlacementDlg::kBindingId)->setCurrentIndex(0); // 右綴じ
            warnings << warning->text();
            combo(CPlacementDlg::kModeId)->setCurrentIndex(1); // 全て中央
            warnings << warning->text();
            ClickButton(dialog, IDCANCEL);
        });
        running.Command(ID_POSITION);
        QVERIFY(running.script.Unexpected().isEmpty());
        const QString spine = QStringLiteral("※ 見えるノンブルが綴じ側（ノド）に入ります");
        QCOMPARE(warnings, (QStringList{QString(), QString(), spine, QString(), spine, QString()}));
        QVERIFY(fits);
    }

    // InitInstance without arguments opens the page count dialog itself, so the whole conversation
    // is queued before the app exists. One handler plays the dialog and four more answer the
    // message boxes, which open inside its clicks on OK while it is still running.
    void PageCountDialogAtStartUpRefusesOutOfRangeCounts()
    {
        ModalScript script;
        QStringList shown, messages;
        QString focusedSelection;
        script.Then([&](QDialog& dialog) {
            shown << dialog.windowTitle() << ControlText(dialog, CPageCountDlg::kEditId)
                  << dialog.findChild<QLabel*>(QStringLiteral("static0"))->text() << ControlText(dialog, IDOK)
                  << ControlText(dialog, IDCANCEL);
            // One value below the range, one above it, one that is no number and one empty. After
            // each refusal the dialog must still be open with the whole entry selected, so that
            // typing replaces it.
            for (const char* typed : {"3", "1000", "abc", ""}) {
                SetControlText(dialog, CPageCountDlg::kEditId, QString::fromUtf8(typed));
                ClickButton(dialog, IDOK);
                QVERIFY(dialog.isVisible());
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("control1000"));
                QCOMPARE(edit->selectedText(), QString::fromUtf8(typed));
            }
            // 999 is the upper end of the range and must be accepted, which shows that the limit
            // is inclusive: 1000 was refused just before.
            SetControlText(dialog, CPageCountDlg::kEditId, QStringLiteral("999"));
            ClickButton(dialog, IDOK);
        });
        // One box for each refused entry. If a refusal brought no message, a handler would be left
        // over and the Pending check below would fail.
        for (int i = 0; i < 4; ++i)
            script.Then([&](QDialog& box) {
                messages << MessageText(box);
                auto* message = qobject_cast<QMessageBox*>(&box);
                QVERIFY(message);
                QCOMPARE(message->buttons().size(), 1);
                QCOMPARE(message->standardButtons(), QMessageBox::Ok);
                QCOMPARE(box.windowTitle(), QStringLiteral("Foliotag"));
                box.accept();
            });
        CFoliotagApp app;
        QVERIFY(app.InitInstance({}));
        QCOMPARE(script.Pending(), 0u);
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("新規作成"), QStringLiteral("36"), QStringLiteral("表紙を含んだページ数"),
                              QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")}));
        // The first two messages name the range, for 3 and 1000; the last two ask for a positive
        // integer, for "abc" and the empty entry. The order follows the loop over the typed
        // values.
        const QString range = QStringLiteral("4 から 999 までの整数を入力してください。");
        QCOMPARE(messages, (QStringList{range, range, QStringLiteral("正の整数を入力してください。"),
                                        QStringLiteral("正の整数を入力してください。")}));
        QCOMPARE(app.Plans().size(), 1u);
        QCOMPARE(app.Plans().front()->Document().m_pageCount, 999u);
        QVERIFY(script.Unexpected().isEmpty());
    }

    void DialogIsLaidOutInDialogUnitsOfItsFont()
    {
        // Every text of this template fits its place, so nothing is widened.
        HostFixture fixture;
        // The dialog window is built directly and is not shown or run, so the checks below hold
        // only if the constructor alone fixes sizes, tab order and default button.
        SampleDlg sample;
        TemplateDialog window(sample, fixture.host, &fixture.window);
        const QFont font = window.font();
        // QFontInfo tells which font was really matched, whereas the QFont itself holds only what
        // was asked for. A family without Japanese would make the Japanese texts fall back to
        // other fonts with other widths.
        QVERIFY2(QFontDatabase::writingSystems(QFontInfo(font).family()).contains(QFontDatabase::Japanese),
                 qPrintable(QFontInfo(font).family()));
        QCOMPARE(font.pixelSize(), 12); // 9 points at 96 dots per inch
        // The expected rectangles are worked out from the font in use and not written as pixels,
        // so they still fit when another Japanese font with different character widths is
        // installed.
        const DialogUnits units(font);
        QVERIFY(units.baseX > 0 && units.baseY > 0);
        QCOMPARE(window.size(), QSize(units.X(187), units.Y(93)));
        QWidget* ok = window.Control(IDOK);
        QCOMPARE(ok->geometry(), QRect(units.X(7), units.Y(72), units.X(50), units.Y(14)));
        QCOMPARE(window.Control(1002)->geometry(), QRect(units.X(147), units.Y(19), units.X(33), units.Y(17)));
        QCOMPARE(window.windowTitle(), QStringLiteral("見本"));
        // Tab order is template order, starting on OK.
        QCOMPARE(ok->nextInFocusChain(), window.Control(IDCANCEL));
        QVERIFY(qobject_cast<QPushButton*>(ok)->isDefault());
        auto* combo = qobject_cast<QComboBox*>(window.Control(1008));
        QCOMPARE(combo->count(), 3);
        QVERIFY(combo->isEditable());
    }

    void OkExchangesAndCancelDoesNot()
    {
        HostFixture fixture;
        ModalScript script;
        QStringList opening;
        // The first round types valid values and then cancels. As 7 lies within 1..9, an exchange
        // run by mistake on Cancel would be accepted and would show up as 7 in m_number and
        // "changed" in m_text.
        script.Then([&](QDialog& dialog) {
            opening << ControlText(dialog, 1000) << ControlText(dialog, 1003) << ControlText(dialog, 1008);
            // The first input field has the focus, its text selected.
            QTRY_COMPARE(QApplication::focusWidget(), dialog.findChild<QWidget*>(QStringLiteral("control1000")));
            QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("control1000"))->selectedText(),
                     QStringLiteral("start"));
            SetControlText(dialog, 1000, QStringLiteral("changed"));
            SetControlText(dialog, 1003, QStringLiteral("7"));
            ClickButton(dialog, IDCANCEL);
        });
        SampleDlg cancelled;
        QCOMPARE(fixture.host.DoModal(cancelled), IDCANCEL);
        QCOMPARE(opening, (QStringList{QStringLiteral("start"), QStringLiteral("5"), QStringLiteral("二")}));
        QCOMPARE(cancelled.m_text, std::string("start"));
        QCOMPARE(cancelled.m_number, 5u);

        // The second round goes through a refusal and a correction in one dialog: 12 is refused,
        // the extra button fills edit 1000, 8 replaces 12, the third combo entry is chosen, and
        // the second OK is accepted.
        script.Then([&](QDialog& dialog) {
            SetControlText(dialog, 1003, QStringLiteral("12"));
            ClickButton(dialog, IDOK); // refused: out of 1..9
            QTRY_COMPARE(dialog.focusWidget(), dialog.findChild<QWidget*>(QStringLiteral("control1003")));
            ClickButton(dialog, 1002); // the extra button writes into edit 1000
            SetControlText(dialog, 1003, QStringLiteral("8"));
            qobject_cast<QComboBox*>(dialog.findChild<QWidget*>(QStringLiteral("control1008")))->setCurrentIndex(2);
            ClickButton(dialog, IDOK);
        });
        QString refusal;
        // This handler is queued after the dialog's own because the message opens later, from
        // inside the first click on OK.
        script.Then(CloseMessage(&refusal));
        SampleDlg confirmed;
        QCOMPARE(fixture.host.DoModal(confirmed), IDOK);
        QCOMPARE(refusal, QStringLiteral("1 から 9 までの整数を入力してください。"));
        QCOMPARE(confirmed.m_text, std::string("browsed"));
        QCOMPARE(confirmed.m_number, 8u);
        QCOMPARE(confirmed.m_selection, 2);
        QVERIFY(script.Unexpected().isEmpty());
    }

    // The two keys reach the dialog along different ways: Escape is sent to the dialog itself,
    // Return to the edit, which passes it on to the dialog and so to the default button. The same
    // sample object is used twice, as a cancelled run leaves it ready for another.
    void EscapeCancels()
    {
        HostFixture fixture;
        ModalScript script;
        script.Then([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        SampleDlg sample;
        QCOMPARE(fixture.host.DoModal(sample), IDCANCEL);
        // Enter in an edit presses the default button, OK.
        script.Then([](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("control1000"));
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QCOMPARE(fixture.host.DoModal(sample), IDOK);
    }

    void CommentDialogStartsInItsEditWithTheTextSelected()
    {
        HostFixture fixture;
        ModalScript script;
        QString selected;
        bool editFocused = false;
        script.Then([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("コメント記入"));
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("control1000"));
            // The focus may arrive a little after the dialog opens, so this waits for it. If it
            // does not come, the macro leaves only the handler, and editFocused, set on the next
            // line, stays false for the check after DoModal.
            QTRY_COMPARE(QApplication::focusWidget(), edit);
            editFocused = true;
            selected = edit->selectedText();
            // insert replaces the selected text. The result "扉" rather than "表1扉" therefore
            // confirms that the old comment was selected as a whole.
            edit->insert(QStringLiteral("扉"));
            ClickButton(dialog, IDOK);
        });
        CCommentDlg comment;
        comment.m_text = "表1";
        QCOMPARE(fixture.host.DoModal(comment), IDOK);
        QVERIFY(editFocused);
        QCOMPARE(selected, QStringLiteral("表1"));
        QCOMPARE(comment.m_text, std::string("扉"));
    }

    void ModelessDialogShowsEachUpdateAtOnceAndCannotBeClosed()
    {
        HostFixture fixture;
        ProgressLikeDlg progress;
        fixture.host.CreateModeless(progress);
        TemplateDialog* window = fixture.host.Modeless(progress);
        QVERIFY(window && window->isVisible());
        // The window does not block the others by itself; the host reports through Busy that work
        // is going on for as long as the dialog exists.
        QVERIFY(!window->isModal());
        QVERIFY(fixture.host.Busy());
        QCOMPARE(window->windowTitle(), QStringLiteral("処理中…"));
        auto* bar = qobject_cast<QProgressBar*>(window->Control(1011));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(ControlText(*window, 1009), QString());
        // Changing the members alone changes nothing on screen. UpdateModeless carries them to the
        // controls, and the texts are read straight after it without letting events run.
        progress.m_source = "/in/a.eps";
        progress.m_destination = "/out/P001.eps";
        fixture.host.UpdateModeless(progress);
        // No event loop ran for the texts: the update itself put them on screen.
        QCOMPARE(ControlText(*window, 1009), QStringLiteral("/in/a.eps"));
        QCOMPARE(ControlText(*window, 1010), QStringLiteral("/out/P001.eps"));
        // close returns false when the window turns the close event down. Escape takes another
        // path, through the dialog's reject, so both are tried; only DestroyModeless takes the
        // window away and ends the busy state.
        QVERIFY(!window->close());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->isVisible());
        fixture.host.DestroyModeless(progress);
        QVERIFY(!fixture.host.Modeless(progress));
        QVERIFY(!fixture.host.Busy());
    }

    void FileDialogsCarryTheirFilters()
    {
        HostFixture fixture;
        TempDir folder;
        const QStringList pages = WritePages(folder.Path(), 3);
        ModalScript script;
        QStringList filters;
        // Directory is a mode that neither of the two opening dialogs should have, so a handler
        // that did not run cannot leave a value that passes.
        QFileDialog::FileMode mode = QFileDialog::Directory;
        script.Then([&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            filters = files.nameFilters();
            mode = files.fileMode();
            QCOMPARE(files.acceptMode(), QFileDialog::AcceptOpen);
            ChooseFiles(pages)(dialog);
        });
        FileDialogOptions eps;
        // The filter is in the Windows form, label and pattern parted by bars and closed by two of
        // them. The host must turn "EPS Files|*.eps||" into the Qt form "EPS Files (*.eps)".
        eps.filter = "EPS Files|*.eps||";
        eps.allowMultiSelect = true;
        std::vector<std::string> chosen;
        QVERIFY(fixture.host.FileDialog(eps, chosen));
        QCOMPARE(filters, QStringList{QStringLiteral("EPS Files (*.eps)")});
        QCOMPARE(mode, QFileDialog::ExistingFiles);
        QCOMPARE(chosen.size(), 3u);
        // Only membership is tested, because the chooser need not return the files in the order in
        // which they were given.
        for (const QString& page : pages)
            QVERIFY(std::find(chosen.begin(), chosen.end(), page.toStdString()) != chosen.end());

        // Loading settings: a name that need not exist; exporting: the save form, no overwrite question.
        const QString missing = QString::fromStdString(folder.File("none"));
        script.Then([&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            filters = files.nameFilters();
            mode = files.fileMode();
            ChooseFiles({missing})(dialog);
        });
        FileDialogOptions load;
        load.filter = "Vozoru Files|*.non||";
        QVERIFY(fixture.host.FileDialog(load, chosen));
        QCOMPARE(filters, QStringList{QStringLiteral("Vozoru Files (*.non)")});
        QCOMPARE(mode, QFileDialog::AnyFile);
        // The vector still held the three pages from the first dialog. Comparing it as a whole
        // shows that the new choice replaces the old contents and is not added to them.
        QCOMPARE(chosen, std::vector<std::string>{missing.toStdString()});

        // It starts as true, so only a handler that really saw the DontConfirmOverwrite option can
        // make the check below succeed.
        bool confirms = true;
        script.Then([&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            QCOMPARE(files.acceptMode(), QFileDialog::AcceptSave);
            confirms = !files.testOption(QFileDialog::DontConfirmOverwrite);
            dialog.reject();
        });
        FileDialogOptions save;
        save.open = false;
        save.filter = "Vozoru Files|*.non||";
        chosen = {"kept"};
        QVERIFY(!fixture.host.FileDialog(save, chosen));
        QVERIFY(!confirms);
        QVERIFY(script.Unexpected().isEmpty());
    }

    void FolderChooserOffersFoldersOnlyWithItsTitle()
    {
        HostFixture fixture;
        TempDir folder;
        ModalScript script;
        script.Then([&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("出力先を指定して下さい"));
            QCOMPARE(files.fileMode(), QFileDialog::Directory);
            QVERIFY(files.testOption(QFileDialog::ShowDirsOnly));
            // Before anything is chosen the dialog may report no selection or the folder it
            // started in; a plain file would mean that it offers more than folders.
            QVERIFY(files.selectedFiles().isEmpty() || QFileInfo(files.selectedFiles().front()).isDir());
            dialog.reject();
        });
        // A rejected chooser must return false and leave the caller's path as it was. The second
        // call then starts from that odd value and must still deliver the folder chosen.
        std::string path = "unchanged";
        QVERIFY(!fixture.host.BrowseForFolder("出力先を指定して下さい", path));
        QCOMPARE(path, std::string("unchanged"));
        script.Then(ChooseFolder(QString::fromStdString(folder.Path())));
        QVERIFY(fixture.host.BrowseForFolder("出力先を指定して下さい", path));
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which gives the same folder two spellings.
        QCOMPARE(QFileInfo(QString::fromStdString(path)).canonicalFilePath(),
                 QFileInfo(QString::fromStdString(folder.Path())).canonicalFilePath());
    }

    void FontDialogMapsTheFontDescription()
    {
        HostFixture fixture;
        ModalScript script;
        QFont initial;
        script.Then([&](QDialog& dialog) {
            auto& fonts = static_cast<QFontDialog&>(dialog);
            initial = fonts.currentFont();
            QFont chosen(QStringLiteral("DejaVu Sans"));
            chosen.setPointSize(12);
            chosen.setBold(true);
            chosen.setItalic(true);
            chosen.setUnderline(true);
            fonts.setCurrentFont(chosen);
            dialog.accept();
        });
        LogFont font;
        // A negative lfHeight is the character height in pixels. At 96 dots per inch 19 pixels are
        // 19 * 72 / 96 = 14.25 points, which rounds to the 14 expected below.
        font.lfHeight = -19;
        font.lfWeight = 400;
        font.lfCharSet = 128;
        font.lfPitchAndFamily = 0x31;
        font.SetFaceName("ＭＳ ゴシック");
        int tenths = 0;
        QVERIFY(fixture.host.FontDialog(font, tenths));
        // It started from the stored description: 19 pixels are about 14 points on this screen.
        QCOMPARE(qRound(initial.pointSizeF()), 14);
        // The size comes back in two forms: in tenths of a point, 12 * 10 = 120, and as a height
        // of 12 * 96 / 72 = 16 pixels, stored negative. Bold becomes the weight 700 in place of
        // 400.
        QCOMPARE(tenths, 120);
        QCOMPARE(font.lfHeight, -16);
        QCOMPARE(font.lfWeight, 700);
        QCOMPARE(font.lfItalic, 1);
        QCOMPARE(font.lfUnderline, 1);
        QCOMPARE(font.lfStrikeOut, 0);
        QCOMPARE(QString::fromStdString(font.lfFaceName), QStringLiteral("DejaVu Sans"));

        script.Then(Reject());
        // The copy goes into the dialog that is rejected, so comparing it with the result of the
        // accepted one shows that a cancelled choice changes nothing.
        LogFont untouched = font;
        QVERIFY(!fixture.host.FontDialog(untouched, tenths));
        QVERIFY(untouched == font);
    }

    // Accepting without a change must hand back the face name and character set that were stored,
    // even where the face is not installed and the dialog shows another font for it.
    void FontDialogKeepsAStandInFaceName()
    {
        HostFixture fixture;
        ModalScript script;
        script.Then([](QDialog& dialog) { dialog.accept(); });
        LogFont font;
        font.lfHeight = -19;
        font.lfCharSet = 128;
        font.SetFaceName("ＭＳ ゴシック");
        int tenths = 0;
        QVERIFY(fixture.host.FontDialog(font, tenths));
        QCOMPARE(QString::fromStdString(font.lfFaceName), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(font.lfCharSet, LogFont::kShiftJisCharSet);
    }

    // The message has a line break followed by a space, and both must reach the box as they are.
    void MessageBoxHasOnlyOk()
    {
        HostFixture fixture;
        ModalScript script;
        QString text;
        script.Then(CloseMessage(&text));
        fixture.host.MessageBox("処理できない形式です。\n 元ファイル＝a");
        QCOMPARE(text, QStringLiteral("処理できない形式です。\n 元ファイル＝a"));
    }
};

// The class is visible only in this file, so the test program gets the object through this
// function. It has no parent, so deleting it is up to the caller.
QObject* MakeDialogTest()
{
    return new DialogTest;
}

#include "DialogTest.moc"
