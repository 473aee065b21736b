// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>

#include <map>
#include <vector>

class CChildFrame;
class CFoliotagApp;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

// The main frame: the plans' windows in an MDI area, menu 128 while no plan's window is active and
// menu 129 while one is, the tool bar, the status bar with its prompt and four indicators. Routes
// each command to the active view, its plan, its frame, this frame and the application, in turn.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CFoliotagApp& app);
    ~CMainFrame() override;

    // Builds the menus, the tool bar, the accelerators and the status bar.
    bool LoadFrame();

    QMdiArea& MdiArea() const { return *m_mdiArea; }
    CChildFrame* ActiveChild() const;
    std::vector<CChildFrame*> Children() const;
    void AddChild(CChildFrame* frame);

    // Whether the command table's row of id may run now (CommandTable.h); runs it when execute is set.
    bool Route(int id, bool execute);
    // What a menu item, a tool-bar button or an accelerator does: the command if it is enabled.
    void Execute(int id);
    // Enables what has a handler, disables what has none, and sets the check marks.
    void UpdateCommandUI();
    // "FolioTagger", with the active plan's window caption added.
    void UpdateTitle();

    // 128 or 129: the menu in the menu bar.
    int CurrentMenu() const { return m_currentMenu; }
    QToolBar& ToolBar() const { return *m_toolBar; }
    QLabel& MessagePane() const { return *m_messagePane; }
    std::vector<QLabel*> Indicators() const { return m_indicators; }
    // The indicators lit as the lock keys' lights are: kana, caps, num, scroll.
    void UpdateIndicators();
    // The actions that send id: menu items of both menus and the tool-bar button.
    std::vector<QAction*> Actions(int id) const;
    const std::vector<QMenu*>& Menus(int menuId) const;
    // Minimised windows in a row along the bottom of the area.
    void ArrangeIcons();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::vector<QMenu*> BuildMenu(const std::vector<struct MenuResource>& resource);
    QAction* MakeAction(const QString& text, int id);
    void UpdateMenu();
    void FillRecentFiles(QMenu* menu);
    // The menu text of 元に戻す or やり直し with the name of the step it takes.
    QString UndoText(const QString& text, int id) const;
    // The open windows at the end of the window menu, the active one checked.
    void FillWindowList(QMenu* menu);
    void ShowPrompt(const QString& text);

    CFoliotagApp& m_app;
    QMdiArea* m_mdiArea;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_messagePane = nullptr;
    std::vector<QLabel*> m_indicators;
    std::vector<QMenu*> m_noPlanMenus;
    std::vector<QMenu*> m_planMenus;
    std::multimap<int, QAction*> m_actions;
    std::map<QMenu*, QAction*> m_recentPlaceholders;
    std::map<QMenu*, std::vector<QAction*>> m_windowItems;
    std::map<QMenu*, std::vector<QAction*>> m_recentEntries;
    int m_currentMenu = 0;
    QString m_title;
    bool m_modified = false;
};
