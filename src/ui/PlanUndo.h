// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <functional>

class CFoliotagDoc;

// The undo history of one open plan, shared by its windows: each edit that changed the plan is
// one step, which goes back to the plan as it was before the edit and forward again to the plan
// as the edit left it. The plan is unmodified again at the step it was opened or saved with.
class PlanUndo : public QUndoStack {
    Q_OBJECT
public:
    explicit PlanUndo(CFoliotagDoc& document, QObject* parent = nullptr);
    ~PlanUndo() override;
    PlanUndo(const PlanUndo&) = delete;
    PlanUndo& operator=(const PlanUndo&) = delete;

    // Runs edit; when it changed the plan (its change signal came), the change becomes the step
    // text ("元に戻す: text"). What edit throws passes on, the change it made recorded first.
    void Record(const QString& text, const std::function<void()>& edit);

    // The plan was saved: this step is its unmodified state.
    void MarkSaved();
    // One step back or forward (元に戻す, やり直し).
    void Undo();
    void Redo();

private:
    // A change that came outside Record (a run's folder) leaves no step to go back to as saved.
    void NoteChangesOutside();

    CFoliotagDoc& m_document;
    std::uint64_t m_knownChanges = 0;
    QMetaObject::Connection m_cleanToUnmodified;
};

// Runs edit through undo when there is one, else as it is.
void RecordEdit(PlanUndo* undo, const QString& text, const std::function<void()>& edit);
