// SPDX-License-Identifier: MIT
#include "app/CMainFrame.h"

#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CommandTable.h"
#include "app/LockKeys.h"
#include "app/OpenPlan.h"
#include "app/Pictures.h"
#include "app/Remembered.h"
#include "app/Resources.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/DroppedFiles.h"
#include "ui/Guarded.h"
#include "ui/PlanUndo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

// Runs the main window: an MDI area for plan windows, two sets of menus, a tool bar, shortcuts and
// a status bar, with user actions sent on as command ids. MakeAction registers an action under its
// id in m_actions; triggering it, or pressing a shortcut, calls Execute, which asks Route whether
// the command may run, runs it and then refreshes menu, title and enabled states. The same refresh
// follows when a plan window is activated or destroyed. LoadFrame has to be called after
// construction, since it creates the tool bar, message pane and indicators that other methods
// reach through their pointers.
CMainFrame::CMainFrame(CFoliotagApp& app) : m_app(app), m_mdiArea(new QMdiArea(this))
{
    setObjectName(QStringLiteral("mainFrame"));
    setCentralWidget(m_mdiArea);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWindowIcon(ProgramIcon());
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateMenu();
        UpdateTitle();
        UpdateCommandUI();
    });
    resize(1000, 640);
}

// Left to the base class, the child windows would be deleted after m_actions and the other members
// are gone, and the destroyed handler set in AddChild would then run UpdateMenu and
// UpdateCommandUI on dead members. Hence the order: cut the connections first, delete the windows
// second.
CMainFrame::~CMainFrame()
{
    // The plans' windows go while this frame is whole; nothing here reacts to their going.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    // Closed windows waiting for deletion count too.
    const QList<CChildFrame*> windows = findChildren<CChildFrame*>();
    for (CChildFrame* window : windows)
        disconnect(window, nullptr, this, nullptr);
    qDeleteAll(windows);
}

bool CMainFrame::LoadFrame()
{
    m_noPlanMenus = BuildMenu(NoPlanMenu());
    m_planMenus = BuildMenu(PlanMenu());

    m_toolBar = new QToolBar(QStringLiteral("ﾂｰﾙ ﾊﾞｰ"), this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : ToolBarButtons()) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = MakeAction(CommandTip(id), id);
        action->setIcon(QIcon(ToolBarPicture(id)));
        action->setToolTip(CommandTip(id));
        m_toolBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The keys sit on one QShortcut apiece and not on the actions: one id can have several actions
    // here, and Qt treats a key shared by several enabled actions as ambiguous and triggers none
    // of them.
    for (const AcceleratorResource& accelerator : Accelerators()) {
        auto* shortcut = new QShortcut(accelerator.key, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { Execute(id); });
    }

    m_messagePane = new QLabel(LoadString(AFX_IDS_IDLEMESSAGE), this);
    m_messagePane->setObjectName(QStringLiteral("messagePane"));
    statusBar()->addWidget(m_messagePane, 1);
    // UpdateIndicators pairs these labels with lock keys by position, so this order (kana, caps,
    // num, scroll) must match its keys array.
    for (int id : {ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        auto* indicator = new QLabel(LoadString(id), this);
        indicator->setObjectName(QStringLiteral("indicator%1").arg(id));
        indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        indicator->setAlignment(Qt::AlignCenter);
        indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        statusBar()->addPermanentWidget(indicator);
        // Where the window system does not tell the lights, the indicators would only lie.
        indicator->setVisible(LockKeys::Known());
        m_indicators.push_back(indicator);
    }
    if (LockKeys::Known()) {
        UpdateIndicators();
        qApp->installEventFilter(this);
    }
    Remembered::RestoreMainWindow(*this);
    UpdateMenu();
    UpdateTitle();
    UpdateCommandUI();
    return true;
}

std::vector<QMenu*> CMainFrame::BuildMenu(const std::vector<MenuResource>& resource)
{
    std::vector<QMenu*> menus;
    for (const MenuResource& popup : resource) {
        auto* menu = new QMenu(popup.title, this);
        for (const MenuItemResource& item : popup.items) {
            if (item.text.isNull()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = MakeAction(item.text, item.id);
            menu->addAction(action);
            if (item.id == ID_FILE_MRU_FILE1)
                m_recentPlaceholders[menu] = action;
        }
        const bool windows = std::any_of(popup.items.begin(), popup.items.end(),
                                         [](const MenuItemResource& item) { return item.id == ID_WINDOW_NEW; });
        // The lists are rebuilt just before the menu shows, so they need no upkeep when files or
        // windows change. UpdateCommandUI comes last because FillRecentFiles creates fresh actions
        // whose enabled state is not set yet.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, windows] {
            if (m_recentPlaceholders.count(menu))
                FillRecentFiles(menu);
            if (windows)
                FillWindowList(menu);
            UpdateCommandUI();
        });
        menus.push_back(menu);
    }
    return menus;
}

QAction* CMainFrame::MakeAction(const QString& text, int id)
{
    auto* action = new QAction(text, this);
    action->setProperty("commandId", id);
    // UndoText starts from this stored text. Working from the action's current text would pile up
    // step names with each refresh.
    action->setProperty("menuText", text);
    // A command without a prompt blanks the pane while it is highlighted.
    const QString prompt = CommandPrompt(id);
    action->setStatusTip(prompt.isEmpty() ? QStringLiteral(" ") : prompt);
    if (const CommandRow* row = FindCommand(id); row && row->checked)
        action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    // m_actions holds plain pointers and the frame owns the actions as their parent, so code that
    // deletes an action early must erase its entry first, as FillRecentFiles does.
    m_actions.emplace(id, action);
    return action;
}

std::vector<QAction*> CMainFrame::Actions(int id) const
{
    std::vector<QAction*> actions;
    const auto [first, last] = m_actions.equal_range(id);
    for (auto it = first; it != last; ++it)
        actions.push_back(it->second);
    return actions;
}

const std::vector<QMenu*>& CMainFrame::Menus(int menuId) const
{
    return menuId == IDR_FOTAGTYPE ? m_planMenus : m_noPlanMenus;
}

CChildFrame* CMainFrame::ActiveChild() const
{
    // currentSubWindow still names the plan when a dialog or another program has the focus, where
    // activeSubWindow may give null. The cast gives null both for no window and for a subwindow of
    // another class.
    return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow());
}

std::vector<CChildFrame*> CMainFrame::Children() const
{
    std::vector<CChildFrame*> children;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
        if (auto* frame = qobject_cast<CChildFrame*>(window))
            children.push_back(frame);
    return children;
}

void CMainFrame::AddChild(CChildFrame* frame)
{
    m_mdiArea->addSubWindow(frame);
    m_mdiArea->setActiveSubWindow(frame);
    connect(frame, &QObject::destroyed, this, [this] {
        UpdateMenu();
        UpdateTitle();
        UpdateCommandUI();
    });
}

void CMainFrame::UpdateMenu()
{
    const int wanted = ActiveChild() ? IDR_FOTAGTYPE : IDR_MAINFRAME;
    // m_currentMenu starts at 0, which is neither menu id, so the first call fills the bar; later
    // calls rebuild it just when the wanted menu changes.
    if (wanted == m_currentMenu)
        return;
    m_currentMenu = wanted;
    menuBar()->clear();
    for (QMenu* menu : Menus(wanted))
        menuBar()->addMenu(menu);
}

void CMainFrame::UpdateTitle()
{
    QString title = LoadString(IDR_MAINFRAME);
    CChildFrame* child = ActiveChild();
    // The plan's caption keeps its place for the modified mark, also while its window is maximised.
    if (child)
        title += QStringLiteral(" - ") + child->windowTitle();
    // Both members are set before the window's own properties: setWindowTitle and
    // setWindowModified send their change events at once, and event() would compare against the
    // old values and put those back.
    m_title = title;
    m_modified = child && child->isWindowModified();
    setWindowTitle(title);
    setWindowModified(m_modified);
}

bool CMainFrame::Route(int id, bool execute)
{
    return RouteCommand(CommandTargets{m_app, *this, ActiveChild()}, id, execute);
}

void CMainFrame::Execute(int id)
{
    if (!Route(id, false))
        return;
    RunGuarded(m_app.Host(), [this, id] { Route(id, true); });
    // A plan tells its own windows when it changes; what a command can change here is which
    // plan is active and which commands apply.
    UpdateMenu();
    UpdateTitle();
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    for (const auto& [id, action] : m_actions) {
        // The placeholder shares its id with the first recent file, so Route would enable it as
        // soon as one exists. It is a mere label and stays greyed.
        if (id == ID_FILE_MRU_FILE1 &&
            m_recentPlaceholders.end() !=
                std::find_if(m_recentPlaceholders.begin(), m_recentPlaceholders.end(),
                             [action = action](const auto& entry) { return entry.second == action; })) {
            action->setEnabled(false);
            continue;
        }
        action->setEnabled(Route(id, false));
        if (id == ID_EDIT_UNDO || id == ID_EDIT_REDO)
            action->setText(UndoText(action->property("menuText").toString(), id));
        // m_toolBar is null until LoadFrame creates it, and the check test of the tool bar's row
        // dereferences it. setChecked does not emit triggered, so this does not lead back into
        // Execute.
        if (const CommandRow* row = FindCommand(id); row && row->checked && m_toolBar)
            action->setChecked(row->checked(CommandTargets{m_app, *this, ActiveChild()}));
    }
}

QString CMainFrame::UndoText(const QString& text, int id) const
{
    // "元に戻す(&U)\tCtrl+Z" names the step it takes back: "元に戻す(&U): コメント記入\tCtrl+Z".
    CChildFrame* child = ActiveChild();
    const QString step =
        !child ? QString() : (id == ID_EDIT_UNDO ? child->Plan().Undo().undoText() : child->Plan().Undo().redoText());
    if (step.isEmpty())
        return text;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text + QStringLiteral(": ") + step : text.left(tab) + QStringLiteral(": ") + step + text.mid(tab);
}

void CMainFrame::ArrangeIcons()
{
    // Minimised windows in a row along the bottom of the area.
    int x = 0;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // With a viewport 500 high and two minimised windows of 160 by 30, they land at (0, 470)
        // and (160, 470).
        window->move(x, m_mdiArea->viewport()->height() - size.height());
        x += size.width();
    }
}

void CMainFrame::FillRecentFiles(QMenu* menu)
{
    QAction* placeholder = m_recentPlaceholders[menu];
    for (QAction* entry : m_recentEntries[menu]) {
        // An entry left in m_actions after its deletion would be a dangling pointer for the next
        // UpdateCommandUI, so the map is swept by value before the delete.
        for (auto it = m_actions.begin(); it != m_actions.end();)
            it = it->second == entry ? m_actions.erase(it) : std::next(it);
        delete entry;
    }
    m_recentEntries[menu].clear();
    const QStringList recent = m_app.RecentFiles();
    placeholder->setVisible(recent.isEmpty());
    for (int i = 0; i < recent.size(); ++i) {
        QString shown = QDir::toNativeSeparators(recent[i]);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first path becomes "&1 path" with id ID_FILE_MRU_FILE1, the second "&2 path" with
        // the next id, in step with the HasRecent and OnRecent rows of the command table. The path
        // is filled in last, so a "%1" in a file name is left alone.
        QAction* entry = MakeAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), ID_FILE_MRU_FILE1 + i);
        menu->insertAction(placeholder, entry);
        m_recentEntries[menu].push_back(entry);
    }
}

void CMainFrame::FillWindowList(QMenu* menu)
{
    for (QAction* item : m_windowItems[menu])
        delete item;
    m_windowItems[menu].clear();
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    if (windows.isEmpty())
        return;
    m_windowItems[menu].push_back(menu->addSeparator());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        // "[*]" marks where the modified asterisk goes in a window title; menus do not interpret
        // it and would show it as it is.
        QString shown = window->windowTitle().remove(QStringLiteral("[*]"));
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        item->setCheckable(true);
        item->setChecked(window == m_mdiArea->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, window] { m_mdiArea->setActiveSubWindow(window); });
        m_windowItems[menu].push_back(item);
    }
}

void CMainFrame::UpdateIndicators()
{
    const LockKeys::Key keys[] = {LockKeys::Kana, LockKeys::Caps, LockKeys::Num, LockKeys::Scroll};
    for (std::size_t i = 0; i < m_indicators.size() && i < std::size(keys); ++i)
        m_indicators[i]->setEnabled(LockKeys::On(keys[i]));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A lock key changes its light with a key; another program may change it while this one is
    // in the background.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ApplicationActivate:
        UpdateIndicators();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ShowPrompt(const QString& text)
{
    // A single space, which MakeAction sets for a command without a prompt, is not empty and so
    // blanks the pane; an empty tip, sent when the highlight leaves an item, brings the idle
    // message back.
    m_messagePane->setText(text.isEmpty() ? LoadString(AFX_IDS_IDLEMESSAGE) : text);
}

bool CMainFrame::event(QEvent* event)
{
    // QMainWindow would show the tip as a temporary status-bar message, which hides the pane;
    // handled here, the text goes into the pane.
    if (event->type() == QEvent::StatusTip) {
        ShowPrompt(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    // Setting the title sends this event again, but then the titles are equal and the call falls
    // through to QMainWindow, so the nesting ends after one round.
    if (event->type() == QEvent::WindowTitleChange && !m_title.isEmpty() && windowTitle() != m_title) {
        // A maximised plan window puts its own caption into the title; ours names the plan already.
        setWindowTitle(m_title);
        return true;
    }
    if (event->type() == QEvent::ModifiedChange && isWindowModified() != m_modified) {
        // A plan window leaving the maximised state takes the mark along; the plan keeps it.
        setWindowModified(m_modified);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Busy is asked first, so SaveAllModified is not even called while the host is at work; a
    // false from SaveAllModified also keeps the window open. No document has been closed by this
    // method at this point.
    if (m_app.Host().Busy() || !m_app.SaveAllModified()) {
        event->ignore();
        return;
    }
    Remembered::SaveMainWindow(*this);
    m_app.CloseAllDocuments();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) {
                // One local file among the URLs is enough; dropEvent does the finer sorting.
                event->acceptProposedAction();
                return;
            }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    activateWindow();
    // Pages go on a row of a plan's list; here there is none.
    const DroppedFiles files = SortDroppedFiles(event->mimeData()->urls());
    ReportDroppedFiles(m_app.Host(), files, true);
    for (const QString& plan : files.plans)
        m_app.OpenDocumentFile(plan);
}
