// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class CChildFrame;
class CFoliotagApp;
class CFoliotagDoc;
class PlanUndo;

// One open plan: its document, its name and its windows. Handles the document's own commands
// (close, save, save as) and asks to save a changed plan before its last window closes. It tells
// its owner by signals what the owner keeps (the main caption, the recent plans, the open plans).
class OpenPlan : public QObject {
    Q_OBJECT
signals:
    // The caption of a window, or its changed mark, is new.
    void titleChanged();
    // The plan was written to path.
    void saved(const QString& path);
    // The last window has gone; the plan may be deleted once the running command has returned.
    void closed(OpenPlan* plan);

public:
    OpenPlan(CFoliotagApp& app, std::unique_ptr<CFoliotagDoc> document, QString title);
    ~OpenPlan() override;

    CFoliotagDoc& Document() const { return *m_document; }
    const QString& Title() const { return m_title; }
    const std::vector<CChildFrame*>& Frames() const { return m_frames; }
    PlanUndo& Undo() const { return *m_undo; }

    // A further window on the plan, with its view brought up to date.
    CChildFrame* CreateFrame();

    // Whether the command id may run with this plan's window active; runs it when execute is set.
    bool OnCmdMsg(int id, bool execute);
    // 校正紙… and 検証… on this plan.
    void OnProofSheet();
    void OnVerify();

    // Asks to save a changed plan; false when the user cancelled or the save failed.
    bool SaveModified();
    // Saves under its path, or asks for one first; false when cancelled or failed.
    bool DoFileSave();
    bool DoSave(QString path);
    void OnFileClose();
    // Closes every window without asking again.
    void CloseAllFrames();

    bool CanCloseFrame(CChildFrame* frame);
    void FrameDestroyed(CChildFrame* frame);
    // Captions "name", or "name:1", "name:2" when there are several windows.
    void UpdateFrameTitles();

private:
    CFoliotagApp& m_app;
    std::unique_ptr<CFoliotagDoc> m_document;
    std::unique_ptr<PlanUndo> m_undo;
    QString m_title;
    std::vector<CChildFrame*> m_frames;
    bool m_closing = false;
};
