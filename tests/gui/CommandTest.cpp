// SPDX-License-Identifier: MIT
// The page list and its commands: rows, icons, the row prompt, re-selection after a change,
// the double click by column, Run's refresh, the settings commands.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/PagePreview.h"
#include "ui/PlanPrinter.h"

#include <QDir>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

namespace {

// Used both as the new state and as the mask, so selecting a row sets the two bits together, and
// comparing GetItemState with it proves that the row is focused as well as selected.
constexpr unsigned kSelectedFocused = LVIS_SELECTED | LVIS_FOCUSED;

// Finds the point to click from the list's own geometry: the row's bounds give the left edge and
// the middle height, and the widths of the columns before this one are added up. For column 2 that
// is left + width 0 + width 1 + half of width 2. It relies on the columns standing in index order.
QPoint CellCentre(const CFoliotagView& view, int row, int column)
{
    const QRect bounds = view.GetItemRect(row, CListViewEx::LVIR_BOUNDS);
    int x = bounds.left();
    for (int c = 0; c < column; ++c)
        x += view.GetColumnWidth(c);
    return QPoint(x + view.GetColumnWidth(column) / 2, bounds.center().y());
}

void Select(CFoliotagView& view, int row)
{
    view.SetItemState(row, kSelectedFocused, kSelectedFocused);
}

// A double click as a person makes it: the first click selects the row under the pointer.
void DoubleClick(CFoliotagView& view, const QPoint& at)
{
    // The events go to the viewport because a Qt item view takes its mouse input there, and the
    // points from CellCentre are used as viewport coordinates.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// The slots share no state: each builds its own plan. Where a command opens dialogs, the steps
// that answer them are queued with script.Then before running.Command, one step a dialog in the
// order the dialogs appear, because the command returns only when its dialogs are done.
// Unexpected() being empty at the end shows that no dialog came up without a step.
class CommandTest : public QObject {
    Q_OBJECT
private slots:
    void NewPlanShowsEveryPageWithTheGreyIcon()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        CFoliotagView& view = running.View();
        QCOMPARE(view.GetItemCount(), 36);
        QCOMPARE(view.GetColumnCount(), 12); // the list's eleven, then the number each page carries
        const QStringList headers{"",    "ページ番号",  "コメント", "元ファイル名", "サイズ(Inch)",
                                  "色",  "解像度(dpi)", "ピクセル", "エンコード",   "アプリケーション",
                                  "改行"};
        const std::vector<int> widths{20, 70, 200, 300, 80, 60, 75, 100, 70, 185, 60};
        const std::vector<int> formats{1, 1, 0, 0, 1, 2, 1, 1, 0, 0, 2};
        // Column 11 is checked by itself because the three lists above hold eleven entries,
        // indexes 0 to 10, and the loop below would run past their ends with it.
        QCOMPARE(view.model()->headerData(11, Qt::Horizontal).toString(), QStringLiteral("ノンブル"));
        for (int c = 0; c < 11; ++c) {
            QCOMPARE(view.model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
            // Never narrower than the list's width, wider where the header needs it whole.
            QVERIFY(view.GetColumnWidth(c) >= widths[static_cast<std::size_t>(c)]);
            QCOMPARE(view.GetColumnFormat(c), formats[static_cast<std::size_t>(c)]);
        }
        // Rows count from 0 and page numbers from 1, so row 0 shows 1 and row 35 shows 36.
        for (int row = 0; row < 36; ++row) {
            QCOMPARE(view.GetItemImage(row), static_cast<int>(RowIconEmpty));
            QCOMPARE(view.GetItemText(row, 1), QString::number(row + 1));
        }
        // The cover labels sit on the first two and the last two rows. With 36 pages those are
        // rows 0, 1, 34 and 35, while row 2 already has an empty comment.
        QCOMPARE(view.GetItemText(0, 2), QStringLiteral("表1"));
        QCOMPARE(view.GetItemText(1, 2), QStringLiteral("表2"));
        QCOMPARE(view.GetItemText(2, 2), QString());
        QCOMPARE(view.GetItemText(34, 2), QStringLiteral("表3"));
        QCOMPARE(view.GetItemText(35, 2), QStringLiteral("表4"));
        // mid(3, 8) takes columns 3 to 10, the source file's name and attributes, which stay empty
        // until a file is assigned. Column 11 lies outside that range and is checked on the next
        // line.
        QCOMPARE(RowTexts(view, 0).mid(3, 8), QStringList(8, QString()));
        QCOMPARE(RowTexts(view, 0).value(11), QStringLiteral("1")); // the number the page will carry
        QVERIFY(view.m_initialised);
        QCOMPARE(view.m_rowIcons->size(), 4u); // the fourth, amber, for a preflight warning
        // The three books differ in colour.
        const QImage grey = (*view.m_rowIcons)[0].toImage(), blue = (*view.m_rowIcons)[1].toImage(),
                     red = (*view.m_rowIcons)[2].toImage();
        // One pixel inside each book is enough to tell the hues apart. The limits are differences
        // between channels, not exact colours: the grey one has red and blue within 10, and in the
        // others the leading channel is ahead by more than 80.
        const QColor g = grey.pixelColor(8, 8), b = blue.pixelColor(8, 8), r = red.pixelColor(8, 8);
        QVERIFY(qAbs(g.red() - g.blue()) < 10);
        QVERIFY(b.blue() > b.red() + 80);
        QVERIFY(r.red() > r.blue() + 80);
    }

    void CommentOnTheSelectedRowReselectsItAfterOk()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        CFoliotagView& view = running.View();
        // A rebuild of the list is a model reset, so counting resets counts rebuilds. Qt drops the
        // selection on a reset, which is why the selected row has to be set again by the program
        // and is checked after the command.
        QSignalSpy rebuilt(view.model(), &QAbstractItemModel::modelReset);
        Select(view, 4);
        QString opening;
        running.script.Then([&](QDialog& dialog) {
            // The text is read before it is replaced, so the test can see what the dialog opened
            // with. Row 4 is no cover page, hence the empty string expected below.
            opening = ControlText(dialog, CCommentDlg::kEditId);
            SetControlText(dialog, CCommentDlg::kEditId, QStringLiteral("扉"));
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_WRITE_COMMENT);
        QCOMPARE(opening, QString());
        QCOMPARE(view.GetItemText(4, 2), QStringLiteral("扉"));
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(view.GetItemState(4, kSelectedFocused), kSelectedFocused);
        QVERIFY(running.Plan().Document().IsModified());
        // The title keeps the placeholder [*], which Qt shows as an asterisk while the window is
        // marked as modified. The stored text is therefore the same before and after a change, and
        // the flag has to be checked separately.
        QCOMPARE(running.Active()->windowTitle(), QStringLiteral("Fotag1[*]"));
        QVERIFY(running.Active()->isWindowModified());

        // Cancel: nothing rebuilt, the selection as it was.
        running.script.Then([](QDialog& dialog) { ClickButton(dialog, IDCANCEL); });
        running.Command(ID_WRITE_COMMENT);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(view.FindFirstSelectedRow(), 4);
        QCOMPARE(view.GetItemText(4, 2), QStringLiteral("扉"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    // With no row selected the command first asks for a row number and then opens the comment
    // dialog. The first prompt refuses three entries without closing, then closes on a number past
    // the last row, and a second prompt takes its place.
    void RowPromptRefusesAndReasksShowingTheRowCount()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        CFoliotagView& view = running.View();
        QCOMPARE(view.FindFirstSelectedRow(), -1);
        QStringList shown, refusals;
        running.script.Then([&](QDialog& dialog) {
            // A failing check inside a step leaves the lambda, not the test, though the failure is
            // still recorded. Values that matter later are therefore collected here and compared
            // after the command has returned.
            QCOMPARE(dialog.windowTitle(), QStringLiteral("行番号入力"));
            shown << ControlText(dialog, CRowNumberDlg::kEditId);
            for (const char* typed : {"0", "1000", "abc"}) {
                SetControlText(dialog, CRowNumberDlg::kEditId, QString::fromLatin1(typed));
                ClickButton(dialog, IDOK);
                // A refused entry must leave the prompt open, since the same dialog gets the next
                // entry in this loop.
                QVERIFY(dialog.isVisible());
            }
            // 40 is within the prompt's range of 1 to 999 but beyond the plan's 36 rows. It closes
            // this prompt without a message, and a new one opens showing 36, the highest row there
            // is.
            SetControlText(dialog, CRowNumberDlg::kEditId, QStringLiteral("40"));
            ClickButton(dialog, IDOK);
        });
        for (int i = 0; i < 3; ++i)
            running.script.Then([&](QDialog& box) {
                // These steps run while the first prompt's step is still under way: each click on
                // OK above brings up a message box, and the next queued step answers it before the
                // click returns.
                refusals << MessageText(box);
                box.accept();
            });
        running.script.Then([&](QDialog& dialog) {
            shown << ControlText(dialog, CRowNumberDlg::kEditId);
            SetControlText(dialog, CRowNumberDlg::kEditId, QStringLiteral("12"));
            ClickButton(dialog, IDOK);
        });
        // The comment dialog follows within the same command, once the prompt has given a valid
        // row.
        running.script.Then(Answer(131, {{CCommentDlg::kEditId, QStringLiteral("十二")}}, IDOK));
        running.Command(ID_WRITE_COMMENT);
        QCOMPARE(shown, (QStringList{"0", "36"}));
        const QString range = QStringLiteral("1 から 999 までの整数を入力してください。");
        QCOMPARE(refusals, (QStringList{range, range, QStringLiteral("正の整数を入力してください。")}));
        // The typed 12 is a page number counted from 1, so the comment lands in row index 11, and
        // that row is selected afterwards although none was before.
        QCOMPARE(view.GetItemText(11, 2), QStringLiteral("十二"));
        QCOMPARE(view.FindFirstSelectedRow(), 11);
        QVERIFY(running.script.Unexpected().isEmpty());

        // Cancel in the prompt: no command, no rebuild.
        view.SetItemState(11, 0, kSelectedFocused);
        // The line above cleared the selection by passing a state of 0 under the mask, so the
        // clear command has to prompt again. The spy is made only now, so the rebuild by the
        // comment command is not counted.
        QSignalSpy rebuilt(view.model(), &QAbstractItemModel::modelReset);
        running.script.Then([](QDialog& dialog) { ClickButton(dialog, IDCANCEL); });
        running.Command(ID_EDIT_CLEAR);
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(view.GetItemText(11, 2), QStringLiteral("十二"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void AssignedFilesFillRowsInNameOrderAndShowTheirAttributes()
    {
        TempDir folder;
        // WritePages names its page tmp01.eps, so each call renames it at once. Without the rename
        // the next call would write over the page made before it.
        const auto grey = [&](const char* name) {
            const QString path = QString::fromStdString(folder.File(name));
            WritePages(folder.Path(), 1, "tmp");
            QFile::rename(QString::fromStdString(folder.File("tmp01.eps")), path);
            return path;
        };
        const QString b = grey("b.eps"), a10 = grey("a10.eps"), a2 = grey("a2.eps");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        CFoliotagView& view = running.View();
        Select(view, 2);
        // The files are given out of order on purpose. They fill the rows from the selected one
        // down in character order, so a10 comes before a2 because '1' sorts before '2'; the order
        // is not a numeric one.
        running.script.Then(ChooseFiles({b, a10, a2}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        QCOMPARE(view.GetItemText(2, 3), a10);
        QCOMPARE(view.GetItemText(3, 3), a2);
        QCOMPARE(view.GetItemText(4, 3), b);
        QCOMPARE(view.GetItemState(2, kSelectedFocused), kSelectedFocused);
        // All three rows must be ready, not just the selected one: the icon, the attribute cells
        // and the page's own m_processable have to agree.
        for (int row = 2; row <= 4; ++row) {
            QCOMPARE(view.GetItemImage(row), static_cast<int>(RowIconReady));
            QCOMPARE(view.GetItemText(row, 5), QStringLiteral("グレイ"));
            QCOMPARE(view.GetItemText(row, 8), QStringLiteral("バイナリ"));
            QCOMPARE(view.GetItemText(row, 10), QStringLiteral("CR+LF"));
            QCOMPARE(view.GetItemText(row, 7), QStringLiteral("200 * 150"));
            QCOMPARE(running.Plan().Document().m_pages[static_cast<std::size_t>(row)]->m_processable, 1);
        }
        QCOMPARE(view.GetItemImage(5), static_cast<int>(RowIconEmpty));

        // An RGB page shows its colour and the red book; clearing brings back the grey one.
        const QString rgb = QString::fromStdString(folder.File("rgb.eps"));
        WriteRgbPage(rgb.toStdString());
        Select(view, 0);
        running.script.Then(ChooseFiles({rgb}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        QCOMPARE(view.GetItemText(0, 5), QStringLiteral("RGB"));
        QCOMPARE(view.GetItemImage(0), static_cast<int>(RowIconRejected));
        QCOMPARE(view.GetItemText(0, 2), QStringLiteral("表1")); // the cover label stays
        QCOMPARE(running.Plan().Document().m_pages[0]->m_processable, 0);

        QSignalSpy rebuilt(view.model(), &QAbstractItemModel::modelReset);
        // The row has a source file, so clearing it asks first, and the answer is queued ahead of
        // the command.
        running.script.Then(AnswerYes());
        running.Command(ID_EDIT_CLEAR);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(view.GetItemImage(0), static_cast<int>(RowIconEmpty));
        // mid(2, 9) takes columns 2 to 10, so the comment is included: clearing removes the cover
        // label that assigning a file had left in place. Column 11 still shows 1, since the page
        // keeps its number without a file.
        QCOMPARE(RowTexts(view, 0).mid(2, 9), QStringList(9, QString()));
        QCOMPARE(RowTexts(view, 0).value(11), QStringLiteral("1"));
        QCOMPARE(view.GetItemState(0, kSelectedFocused), kSelectedFocused);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void RunRebuildsTheListEvenWhenCancelled()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        // Selected so that its loss can be seen. The comment command selects its row again after
        // the rebuild; Run does not, and the list is expected to end with no selected row.
        Select(view, 3);
        QSignalSpy rebuilt(view.model(), &QAbstractItemModel::modelReset);
        QStringList opening;
        running.script.Then([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("実行"));
            // Control 1000 is the output folder and 1003 the file name prefix, as the refusals in
            // the next test show.
            opening << ControlText(dialog, 1000) << ControlText(dialog, 1003);
            ClickButton(dialog, IDCANCEL);
        });
        running.Command(ID_RUN);
        // The stored "c:" names no folder here: the dialog offers the home folder of an unsaved
        // plan, and the plan keeps what it stored.
        QCOMPARE(opening, (QStringList{QString::fromLocal8Bit(qgetenv("HOME")), "P"}));
        QCOMPARE(running.Plan().Document().m_outputFolder, std::string("c:"));
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(view.FindFirstSelectedRow(), -1);
        QVERIFY(!running.Plan().Document().IsModified());
    }

    void RunRefusesAnEmptyFolderAndAPrefixThatIsAPathOnTheField()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        TempDir folder;
        const std::string out = folder.File("out");
        QDir().mkpath(QString::fromStdString(out));
        QStringList messages;
        QStringList selected;
        bool stayedOpen = true;
        running.script.Then([&](QDialog& dialog) {
            struct Typed {
                QString folder, prefix;
                int field;
            };
            // Each round has one wrong value and one good one, so the message and the focused
            // field can be tied to it: first an empty folder with the prefix P, then an existing
            // folder with a prefix containing a slash. The last member is the control expected to
            // take the focus.
            for (const Typed& typed : {Typed{QString(), QStringLiteral("P"), 1000},
                                       Typed{QString::fromStdString(out), QStringLiteral("../P"), 1003}}) {
                SetControlText(dialog, 1000, typed.folder);
                SetControlText(dialog, 1003, typed.prefix);
                ClickButton(dialog, IDOK);
                stayedOpen = stayedOpen && dialog.isVisible();
                // The dialog's controls are found by an object name made of "control" and the id,
                // for example control1000. The whole refused text should be selected, ready to be
                // typed over. For the empty folder the selection is empty as well, so the other
                // text is what tells a missing focus apart.
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("control%1").arg(typed.field));
                selected << (edit && dialog.focusWidget() == edit ? edit->selectedText()
                                                                  : QStringLiteral("(not focused)"));
            }
            ClickButton(dialog, IDCANCEL);
        });
        for (int i = 0; i < 2; ++i)
            running.script.Then([&](QDialog& box) {
                messages << MessageText(box);
                box.accept();
            });
        running.Command(ID_RUN);
        QVERIFY(stayedOpen);
        QCOMPARE(messages, (QStringList{QStringLiteral("出力先フォルダ名を入力してください。"),
                                        QStringLiteral("ファイル名プレフィックスに「/」は使えません。")}));
        QCOMPARE(selected, (QStringList{QString(), QStringLiteral("../P")}));
        // After the two refusals and Cancel nothing may have been written, and neither the stored
        // folder nor the modified flag may have changed.
        QVERIFY(QDir(QString::fromStdString(out)).isEmpty());
        QCOMPARE(running.Plan().Document().m_outputFolder, std::string("c:"));
        QVERIFY(!running.Plan().Document().IsModified());
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void DoubleClickActsByColumn()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        CFoliotagView& view = running.View();
        // The clicks need a window that is really on screen, with its rows and columns laid out,
        // before cell positions are worked out.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList seen;
        running.script.Then([&](QDialog& dialog) {
            seen << QStringLiteral("%1 %2").arg(dialog.windowTitle(), ControlText(dialog, CCommentDlg::kEditId));
            dialog.reject();
        });
        // Column 2 of row 1 opens the comment dialog, which starts with that row's label 表2.
        // Column 3 of row 3 opens the file dialog, further down.
        DoubleClick(view, CellCentre(view, 1, 2));
        running.script.Then([&](QDialog& dialog) {
            seen << QString::fromLatin1(dialog.metaObject()->className());
            dialog.reject();
        });
        DoubleClick(view, CellCentre(view, 3, 3));
        QCOMPARE(seen, (QStringList{QStringLiteral("コメント記入 表2"), QStringLiteral("QFileDialog")}));
        // The page number, a later column, below the last row: nothing.
        DoubleClick(view, CellCentre(view, 0, 1));
        DoubleClick(view, CellCentre(view, 0, 6));
        // The plan has four rows, so row 3 is the last, and a point 20 pixels under its bottom
        // edge lies on no row.
        const QRect last = view.GetItemRect(3, CListViewEx::LVIR_BOUNDS);
        DoubleClick(view, QPoint(300, last.bottom() + 20));
        QVERIFY(running.script.Unexpected().isEmpty());
        // Nothing pending means both queued steps were used. Together with the empty Unexpected()
        // it shows two dialogs for five double clicks.
        QCOMPARE(running.script.Pending(), 0u);
    }

    void ThePlacementDialogsCheckBoxChoosesAllFormatsAndTheListFollows()
    {
        TempDir folder;
        EpsRecipe recipe;
        // These settings make a page that the formats first allowed by the plan refuse, and that
        // is accepted once all formats are allowed.
        recipe.mode = 4;
        recipe.invertedDecode = true;
        const std::string page = folder.File("cmyk.eps");
        WriteFile(page, BuildEps(recipe).bytes);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagDoc& doc = running.Plan().Document();
        doc.AssignPaths(2, {page});
        // The file was assigned through the document, not by a command, so the test itself asks
        // the views to follow.
        doc.UpdateAllViews(nullptr);
        QVERIFY(!doc.m_pages[2]->m_processable);
        bool wasChecked = true;
        running.script.Then([&](QDialog& dialog) {
            auto* box = qobject_cast<QCheckBox*>(dialog.findChild<QWidget*>(QStringLiteral("control1019")));
            QVERIFY(box != nullptr);
            // The state is read before it is changed, to prove that the box starts unticked and
            // that ticking it is what lets the page in.
            wasChecked = box->isChecked();
            box->setChecked(true);
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_POSITION);
        QVERIFY(!wasChecked);
        QCOMPARE(doc.m_numbering.m_formats, PageFormats::All);
        // The page was not assigned again. Accepting the dialog has to judge the existing pages
        // anew under the wider choice of formats.
        QVERIFY(doc.m_pages[2]->m_processable);
    }

    void SettingsCommandsLeaveTheListAsItIs()
    {
        TempDir folder;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        // The row that has to be still selected after all the settings commands below, though they
        // redraw the list.
        Select(view, 3);
        QSignalSpy rebuilt(view.model(), &QAbstractItemModel::modelReset);
        CFoliotagDoc& doc = running.Plan().Document();

        QString mode;
        running.script.Then([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("ノンブルの位置"));
            mode = ControlText(dialog, 1008);
            // The position in the list is not the value stored: entry 2 becomes placement mode -1.
            // The texts typed into 1004 and 1005 arrive as m_vertY and m_leftX.
            qobject_cast<QComboBox*>(dialog.findChild<QWidget*>(QStringLiteral("control1008")))->setCurrentIndex(2);
            SetControlText(dialog, 1004, QStringLiteral("150"));
            SetControlText(dialog, 1005, QStringLiteral("-10"));
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_POSITION);
        QCOMPARE(mode, QStringLiteral("全て中央"));
        QCOMPARE(doc.m_numbering.m_placementMode, -1);
        QCOMPARE(doc.m_numbering.m_vertY, 150.0f);
        QCOMPARE(doc.m_numbering.m_leftX, -10.0f);
        QVERIFY(doc.IsModified());

        running.script.Then([](QDialog& dialog) {
            auto& fonts = static_cast<QFontDialog&>(dialog);
            QFont chosen(QStringLiteral("DejaVu Sans"));
            // The plan keeps the size in tenths of a point, so 12 points are expected as 120
            // below.
            chosen.setPointSize(12);
            fonts.setCurrentFont(chosen);
            dialog.accept();
        });
        running.Command(ID_FONT);
        QCOMPARE(doc.m_numbering.m_pointSize, 120);

        // The name has no extension, and the export adds .non. The load further down is given the
        // same bare name.
        const QString exported = QString::fromStdString(folder.File("settings"));
        running.script.Then(ChooseFiles({exported}));
        running.Command(ID_EXPORT_SETTINGS);
        QVERIFY(QFileInfo::exists(exported + QStringLiteral(".non")));

        // The flag is cleared and the mode changed away from -1, so that the load must both bring
        // the exported mode back and mark the plan as modified.
        doc.SetModifiedFlag(false);
        doc.m_numbering.m_placementMode = 0;
        running.script.Then(ChooseFiles({exported}));
        running.Command(ID_LOAD_SETTINGS);
        QCOMPARE(doc.m_numbering.m_placementMode, -1);
        QCOMPARE(doc.m_numbering.m_pointSize, 120);
        QVERIFY(doc.IsModified());

        // A file with values that do not read: one message names each key and what was used.
        const std::string bad = folder.File("bad.non");
        // Both values are unreadable, yet a single message is expected for them. The mode is -1
        // before this load and 0 after it, so an unreadable value is replaced by the default and
        // does not leave the earlier one standing.
        WriteFile(bad, "[position]\r\nMODE=odd\r\n[numbering]\r\nAlign=middle\r\n");
        QStringList shown;
        running.script.Then(ChooseFiles({QString::fromStdString(bad)}));
        running.script.Then([&](QDialog& box) {
            shown << MessageText(box);
            box.accept();
        });
        running.Command(ID_LOAD_SETTINGS);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("[position] MODE の値「odd」を読めないため、0 を使いました。")),
                 qPrintable(shown[0]));
        QVERIFY2(
            shown[0].contains(QStringLiteral("[numbering] Align の値「middle」を読めないため、left を使いました。")),
            qPrintable(shown[0]));
        QCOMPARE(doc.m_numbering.m_placementMode, 0);

        // Each change redrew the list (its number column), keeping the selected row.
        QVERIFY(rebuilt.count() > 0);
        QCOMPARE(view.FindFirstSelectedRow(), 3);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void PreviewAsksForARowOnlyWhenNoneIsSelected()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        QStringList seen;
        running.script.Then([&](QDialog& dialog) {
            seen << dialog.windowTitle();
            ClickButton(dialog, IDCANCEL);
        });
        running.Command(ID_PREVIEW);
        // The first run was cancelled at the prompt and opened no preview. This time row 2 is
        // given, and the preview follows as the second dialog of the same command.
        running.script.Then(Answer(132, {{CRowNumberDlg::kEditId, "2"}}, IDOK));
        running.script.Then([&](QDialog& dialog) {
            auto& preview = static_cast<PagePreviewDialog&>(dialog);
            seen << dialog.windowTitle() << preview.Picture().reason;
            dialog.accept();
        });
        running.Command(ID_PREVIEW);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("行番号入力"), QStringLiteral("プレビュー - ページ 2 - (元ファイルなし)"),
                              QStringLiteral("このページには元ファイルが指定されていません。")}));
        // A row given in the prompt serves this one preview and is not selected, unlike the row
        // given for a comment.
        QCOMPARE(running.View().FindFirstSelectedRow(), -1);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void PreviewShowsThePageAsRunWillWriteIt()
    {
        TempDir folder;
        const QStringList pages = WritePages(folder.Path(), 1, "grey");
        const QString rgb = QString::fromStdString(folder.File("rgb.eps"));
        WriteRgbPage(rgb.toStdString());
        // The source's bytes as they were serve twice: to show that the preview wrote nothing to
        // the file, and to count the pixels that the stamp changed.
        const std::string before = ReadFile(pages.front().toStdString());
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        CFoliotagView& view = running.View();
        Select(view, 1);
        running.script.Then(ChooseFiles({pages.front()}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        Select(view, 3);
        running.script.Then(ChooseFiles({rgb}));
        running.Command(ID_SPECIFY_SOURCE_FILE);

        Select(view, 1);
        QImage image;
        QString caption;
        running.script.Then([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            image = static_cast<PagePreviewDialog&>(dialog).Picture().image;
            QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("previewPicture")));
            dialog.accept();
        });
        running.Command(ID_PREVIEW);
        QCOMPARE(caption, QStringLiteral("プレビュー - ページ 2 - %1").arg(pages.front()));
        QCOMPARE(image.size(), QSize(200, 150));
        QCOMPARE(ReadFile(pages.front().toStdString()), before); // the source is only read
        QCOMPARE(view.FindFirstSelectedRow(), 1);

        // Run writes exactly the pixels the preview showed, and they differ from the source's.
        const std::string out = folder.File("out");
        QDir().mkpath(QString::fromStdString(out));
        // The prefix is left at P, so the second page, row 1, is written as P002.eps.
        running.script.Then(Answer(134, {{1000, QString::fromStdString(out)}}, IDOK));
        running.script.Then(CloseMessageList()); // the RGB page is copied only
        running.script.Then(CloseSummary());
        running.Command(ID_RUN);
        // This page is built for its layout, not its picture: dataOffset and rowStride tell where
        // the samples lie in a 200 by 150 page, and the written file is read with them.
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 150;
        const EpsFile layout = BuildEps(recipe);
        const std::string written = ReadFile(out + "/P002.eps");
        int changed = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                // One byte a pixel: the sample at x 5, y 2 is at dataOffset + 2 * rowStride + 5.
                // The stride is used in place of the width because a row in the file may take up
                // more bytes than it has pixels.
                const auto at =
                    layout.dataOffset + static_cast<std::size_t>(y) * layout.rowStride + static_cast<std::size_t>(x);
                // The cast through unsigned char matters: where char is signed, a sample above 127
                // would come out negative and never equal the grey value.
                QCOMPARE(qGray(image.pixel(x, y)), static_cast<int>(static_cast<unsigned char>(written[at])));
                changed += written[at] != before[at];
            }
        // Without this, an output identical to the source would pass the comparison as well. At
        // least one pixel has to differ, so a number was really drawn.
        QVERIFY(changed > 0);

        // A page that cannot be numbered says why: the cells that made it red.
        Select(view, 3);
        QString reason;
        running.script.Then([&](QDialog& dialog) {
            reason = static_cast<PagePreviewDialog&>(dialog).Picture().reason;
            // A page that cannot be numbered has a null image and a reason in its place, so a
            // caller has to look at which of the two it got.
            QVERIFY(static_cast<PagePreviewDialog&>(dialog).Picture().image.isNull());
            dialog.accept();
        });
        running.Command(ID_PREVIEW);
        QVERIFY2(reason.contains(QStringLiteral("色: RGB")), qPrintable(reason));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void PreviewFindsTheGreySamplesInEveryLayoutTheStampNumbers()
    {
        // The same grey pixels without pad bytes, with pad rows and with pad bytes after each
        // grey byte: the previews, stamped, are the same picture.
        TempDir folder;
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        struct Layout {
            int pad, block;
        };
        QList<QImage> pictures;
        // A block of 120 equals the page's width, so the pad bytes form whole rows of their own; a
        // block of 1 puts them after each single sample, one or two at a time.
        for (const Layout layout : {Layout{0, 1}, Layout{1, 120}, Layout{1, 1}, Layout{2, 1}}) {
            EpsRecipe recipe;
            recipe.width = 120;
            recipe.height = 160;
            recipe.padChannels = layout.pad;
            recipe.blockSize = layout.block;
            const std::string path = folder.File("page" + std::to_string(pictures.size()) + ".eps");
            WriteFile(path, BuildEps(recipe).bytes);
            // The same page is reused for all four files. The path is set directly, so AnalysePage
            // has to run before the picture is made, or the page would still be described by the
            // file before.
            doc.m_pages[0]->m_sourcePath = path;
            doc.AnalysePage(0);
            const PagePicture picture = RenderPagePreview(doc, 0, QSize(120, 160));
            QVERIFY2(!picture.image.isNull(), qPrintable(picture.reason));
            pictures << picture.image;
        }
        for (const QImage& picture : pictures)
            QCOMPARE(picture, pictures.front());
    }

    void PrintsThePlanAsATablePageAfterPage()
    {
        TempDir folder;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(999));
        CFoliotagDoc& doc = running.Plan().Document();
        const QStringList header = PlanHeaderLines(doc, QStringLiteral("Fotag1"));
        QCOMPARE(header.value(0), QStringLiteral("Fotag1"));
        QVERIFY(header.value(1).contains(QStringLiteral("出力先フォルダ名: c:")));
        QVERIFY(header.value(1).contains(QStringLiteral("ファイル名プレフィックス: P")));
        QVERIFY(header.value(2).contains(QStringLiteral("振り分け: 全て中央")));
        QVERIFY(header.value(2).contains(QStringLiteral("縦の位置: 87%")));
        QVERIFY(header.value(2).contains(QStringLiteral("縁取り: 9%")));
        QVERIFY(header.value(2).contains(QStringLiteral("14.0 pt")));

        // Counts the page objects in the file's text. The search text is also the start of "/Type
        // /Pages", the node that holds the page tree, so the twelve characters at each hit are
        // compared and those nodes are not counted.
        auto pageObjects = [](const QString& path) {
            const std::string pdf = ReadFile(path.toStdString());
            int pages = 0;
            for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
                 at = pdf.find("/Type /Page", at + 1))
                pages += pdf.compare(at, 12, "/Type /Pages") != 0;
            return pages;
        };
        const QString all = QString::fromStdString(folder.File("all.pdf"));
        QPdfWriter writer(all);
        // On the paper the program's printer starts with.
        writer.setPageOrientation(QPageLayout::Landscape);
        const int pages = PrintPlan(doc, QStringLiteral("Fotag1"), writer);
        QVERIFY(pages > 10);
        QCOMPARE(pageObjects(all), pages);

        // The print command through its dialog, onto the program's printer.
        const QString printed = QString::fromStdString(folder.File("printed.pdf"));
        // Sent to a PDF file before the command runs, because the command prints on this same
        // printer object. The result can then be counted like the first file.
        QPrinter& printer = running.app->Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        QString title;
        running.script.Then([&](QDialog& dialog) {
            title = dialog.windowTitle();
            QVERIFY(qobject_cast<QPrintDialog*>(&dialog));
            dialog.accept();
        });
        running.Command(ID_FILE_PRINT);
        QCOMPARE(title, QStringLiteral("印刷"));
        // Waits for the file to get its content before counting. The count must equal the direct
        // output's, so the command and PrintPlan break the table alike.
        QTRY_VERIFY(QFileInfo(printed).size() > 0);
        QCOMPARE(pageObjects(printed), pages);

        // Print preview draws the same pages in its window.
        running.script.Then([&](QDialog& dialog) {
            QVERIFY(qobject_cast<QPrintPreviewDialog*>(&dialog));
            title = dialog.windowTitle();
            dialog.reject();
        });
        running.Command(ID_FILE_PRINT_PREVIEW);
        QCOMPARE(title, QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ - Fotag1"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

// Hands out a new object without a parent, so it is for the caller to delete.
QObject* MakeCommandTest()
{
    return new CommandTest;
}

#include "CommandTest.moc"
