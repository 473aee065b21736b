// SPDX-License-Identifier: MIT
// Each dialog opens with the keyboard in its first input field, its text selected, so what the
// operator types replaces it.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CFoliotagApp.h"
#include "app/OpenPlan.h"
#include "app/QtHost.h"
#include "framework/Dialog.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "settings/PlacementDialog.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Types text where the dialog's keyboard focus is, then Enter.
void Type(QDialog& dialog, const QString& text)
{
    // Focus may arrive only after the event loop has run, so this waits for it. If none comes, the
    // macro returns and nothing is typed.
    QTRY_VERIFY(dialog.focusWidget() != nullptr);
    QWidget* focus = dialog.focusWidget();
    // Nothing is cleared first: typing replaces a selection but would be added to unselected text,
    // and the callers' checks would then fail.
    QTest::keyClicks(focus, text);
    QTest::keyClick(focus, Qt::Key_Return);
}

} // namespace

// The first slot shows single dialogs through a QtHost without the program; the other two type
// into dialogs that the running program opens.
class FocusTest : public QObject {
    Q_OBJECT
private slots:
    void EveryDialogStartsInItsFirstFieldWithTheTextSelected()
    {
        QWidget window;
        window.show();
        QtHost host;
        host.SetMainWindow(&window);
        // One dialog to try: make builds it, field is the id of the control that must have the
        // focus, and text is its expected content. An empty text leaves the content open.
        struct Case {
            std::function<std::unique_ptr<CDialog>()> make;
            int field;
            QString text;
        };
        const std::vector<Case> cases{
            {[] {
                 auto d = std::make_unique<CPageCountDlg>();
                 d->m_pageTotal = 36;
                 return std::unique_ptr<CDialog>(std::move(d));
             },
             CPageCountDlg::kEditId, "36"},
            {[] {
                 auto d = std::make_unique<CCommentDlg>();
                 d->m_text = "表1";
                 return std::unique_ptr<CDialog>(std::move(d));
             },
             CCommentDlg::kEditId, "表1"},
            {[] { return std::unique_ptr<CDialog>(std::make_unique<CRowNumberDlg>()); }, CRowNumberDlg::kEditId, "0"},
            {[] {
                 auto d = std::make_unique<CRunDlg>();
                 d->m_folder = "/tmp";
                 return std::unique_ptr<CDialog>(std::move(d));
             },
             CRunDlg::kFolderId, "/tmp"},
            {[] { return std::unique_ptr<CDialog>(std::make_unique<CPlacementDlg>()); }, CPlacementDlg::kVertId, ""},
        };
        for (const Case& c : cases) {
            std::unique_ptr<CDialog> dialog = c.make();
            ModalScript script;
            QString selected, whole;
            // Runs while DoModal is waiting, so the locals it captures by reference are still
            // alive.
            script.Then([&](QDialog& shown) {
                QTRY_VERIFY(QApplication::focusWidget() != nullptr);
                QWidget* focus = QApplication::focusWidget();
                // If the focus is on something other than a line edit, both strings stay empty and
                // the check after DoModal fails.
                if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
                    selected = edit->selectedText();
                    whole = edit->text();
                }
                // Controls are found by object name, "control" followed by the id.
                QCOMPARE(focus, shown.findChild<QWidget*>(QStringLiteral("control%1").arg(c.field)));
                shown.reject();
            });
            host.DoModal(*dialog);
            QVERIFY(script.Unexpected().isEmpty());
            // Without this an empty field would pass, since its selection and its text are equal.
            QVERIFY(!whole.isEmpty());
            QCOMPARE(selected, whole);
            if (!c.text.isEmpty())
                QCOMPARE(selected, c.text);
        }
    }

    void TypingFourAndEnterMakesAFourPagePlan()
    {
        RunningApp running;
        // Queued before Start, because with no plan named the page count is asked for during
        // start-up.
        running.script.Then([](QDialog& dialog) { Type(dialog, QStringLiteral("4")); });
        QVERIFY(running.Start({}));
        QVERIFY(running.Active());
        QCOMPARE(running.Plan().Document().m_pageCount, 4u);
        QCOMPARE(running.View().GetItemCount(), 4);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void TheRowPromptAndTheCommentTakeWhatIsTyped()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        // No row has been selected, so the command asks for a row first and for the comment
        // second.
        running.script.Then([](QDialog& dialog) { Type(dialog, QStringLiteral("3")); });
        running.script.Then([](QDialog& dialog) { Type(dialog, QStringLiteral("memo")); });
        running.Command(ID_WRITE_COMMENT);
        // The row typed counts from 1, the vector from 0: "3" is m_pages[2].
        QCOMPARE(running.Plan().Document().m_pages[2]->m_comment, std::string("memo"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakeFocusTest()
{
    // Without a parent, the test object belongs to the caller.
    return new FocusTest;
}

#include "FocusTest.moc"
