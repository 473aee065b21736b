// SPDX-License-Identifier: MIT
#include "ui/PlanUndo.h"

#include "plan/CFoliotagDoc.h"
#include "plan/PlanState.h"

#include <QUndoCommand>

#include <exception>
#include <utility>

namespace {

// Keeps a plan's undo history as pairs of whole plan states instead of single changes. Record
// takes the state before and after an edit and pushes the two as one step; undoing or redoing puts
// one of them back. m_knownChanges is the document's change count as the history last saw it.
// Recording, saving and restoring bring it up to date, so a different count later means that the
// plan was changed elsewhere.
class PlanStep : public QUndoCommand {
public:
    PlanStep(const QString& text, CFoliotagDoc& document, PlanState before, PlanState after,
             std::function<void()> restored)
        : QUndoCommand(text), m_document(document), m_before(std::move(before)), m_after(std::move(after)),
          m_restored(std::move(restored))
    {
    }

    void undo() override
    {
        RestorePlanState(m_document, m_before);
        m_restored();
    }

    // QUndoStack::push calls redo itself, so the first call only sets m_done.
    void redo() override
    {
        // The edit itself made the first change; the step is pushed after it.
        if (m_done) {
            RestorePlanState(m_document, m_after);
            m_restored();
        }
        m_done = true;
    }

private:
    CFoliotagDoc& m_document;
    PlanState m_before;
    PlanState m_after;
    std::function<void()> m_restored;
    bool m_done = false;
};

} // namespace

PlanUndo::PlanUndo(CFoliotagDoc& document, QObject* parent)
    : QUndoStack(parent), m_document(document), m_knownChanges(document.ChangeCount())
{
    // A plan of a thousand pages holds about a megabyte a step.
    setUndoLimit(100);
    m_cleanToUnmodified = connect(this, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (clean)
            m_document.SetModifiedFlag(false);
    });
}

PlanUndo::~PlanUndo()
{
    // The stack clears itself on its way out, which says nothing about the plan.
    disconnect(m_cleanToUnmodified);
}

void PlanUndo::NoteChangesOutside()
{
    // Stepping back to the saved step would not bring back the saved plan once an outside change
    // is mixed in, so no step counts as clean any more.
    if (m_document.ChangeCount() != m_knownChanges)
        resetClean();
    m_knownChanges = m_document.ChangeCount();
}

void PlanUndo::Record(const QString& text, const std::function<void()>& edit)
{
    NoteChangesOutside();
    PlanState before = TakePlanState(m_document);
    // Held until the step is pushed, so that an edit that throws halfway can still be undone.
    std::exception_ptr failure;
    try {
        edit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_document.ChangeCount() != m_knownChanges) {
        push(new PlanStep(text, m_document, std::move(before), TakePlanState(m_document),
                          [this] { m_knownChanges = m_document.ChangeCount(); }));
        m_knownChanges = m_document.ChangeCount();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PlanUndo::MarkSaved()
{
    // Comes before setClean; otherwise the next Undo could take changes already saved for outside
    // ones and drop the mark.
    m_knownChanges = m_document.ChangeCount();
    setClean();
}

void PlanUndo::Undo()
{
    NoteChangesOutside();
    undo();
}

void PlanUndo::Redo()
{
    NoteChangesOutside();
    redo();
}

void RecordEdit(PlanUndo* undo, const QString& text, const std::function<void()>& edit)
{
    if (undo)
        undo->Record(text, edit);
    else
        edit();
}
