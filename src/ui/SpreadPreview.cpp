// SPDX-License-Identifier: MIT
#include "ui/SpreadPreview.h"

#include "numbering/Forecast.h"
#include "plan/RowRule.h"
#include "ui/NumberText.h"

#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "ui/ModalRunner.h"
#include "ui/PagePreview.h"
#include "ui/PlanUndo.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A reduced page with the number's region outlined, drawn as large as the widget allows against
// the spine, where the other page meets it.
class SidePicture : public QWidget {
public:
    SidePicture(bool leftOfSpine, QWidget* parent) : QWidget(parent), m_leftOfSpine(leftOfSpine)
    {
        setMinimumSize(160, 200);
    }
    // Only the pointer is kept, and painting happens later from the event loop. The picture must
    // therefore stay alive until another one, or null, is set.
    void SetPicture(const PagePicture* picture)
    {
        m_picture = picture;
        update();
    }
    QSize sizeHint() const override { return QSize(360, 480); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Mid));
        if (!m_picture || m_picture->image.isNull())
            return;
        const QImage& image = m_picture->image;
        // Scales up as well as down, so the page fills the widget in one direction.
        const QSize size = image.size().scaled(this->size(), Qt::KeepAspectRatio);
        // A left page is pushed to the right edge: in a widget 360 wide, a page drawn 300 wide
        // starts at 60. A right page starts at 0.
        const int x = m_leftOfSpine ? width() - size.width() : 0;
        const QRect target(QPoint(x, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        // Without the page's full size the regions below cannot be converted to widget pixels.
        if (m_picture->fullSize.isEmpty())
            return;
        // The regions are in page pixels, not those of the reduced image. A page 5000 wide drawn
        // 300 wide gives 0.06, so a region starting at 2500 is marked 150 from the picture's left
        // edge.
        const double sx = static_cast<double>(target.width()) / m_picture->fullSize.width();
        const double sy = static_cast<double>(target.height()) / m_picture->fullSize.height();
        // The visible number marked in red, the hidden one at the spine in blue.
        for (const auto& [rect, colour] : {std::pair{m_picture->numberRect, QColor(220, 40, 40)},
                                           std::pair{m_picture->hiddenRect, QColor(40, 90, 220)}}) {
            if (rect.isEmpty())
                continue;
            const QRectF marked(target.left() + rect.left() * sx, target.top() + rect.top() * sy, rect.width() * sx,
                                rect.height() * sy);
            painter.setPen(QPen(colour, 2));
            // Drawn 3 pixels outside the region so that the frame does not cover the number.
            painter.drawRect(marked.adjusted(-3, -3, 3, 3));
        }
    }

private:
    bool m_leftOfSpine;
    const PagePicture* m_picture = nullptr;
};

// One side of the spread: caption, picture, the number's region at full size, a note.
class SidePanel : public QWidget {
public:
    SidePanel(const QString& name, bool leftOfSpine, QWidget* parent)
        : QWidget(parent), m_caption(new QLabel(this)), m_picture(new SidePicture(leftOfSpine, this)),
          m_zoom(new QLabel(this)), m_hiddenZoom(new QLabel(this)), m_note(new QLabel(this))
    {
        m_hiddenZoom->setObjectName(QStringLiteral("hiddenZoom"));
        m_hiddenZoom->setAlignment(Qt::AlignCenter);
        setObjectName(name);
        m_caption->setObjectName(QStringLiteral("caption"));
        m_zoom->setObjectName(QStringLiteral("numberZoom"));
        m_picture->setObjectName(QStringLiteral("sidePicture"));
        m_note->setObjectName(QStringLiteral("note"));
        m_caption->setAlignment(Qt::AlignCenter);
        // Every text keeps its height: a fallback face for some characters is taller.
        m_caption->setFixedHeight(m_caption->fontMetrics().lineSpacing() * 3 / 2);
        // Held to the height of the frame beside it, so that a tall hidden number cannot push the
        // picture above.
        m_hiddenZoom->setMaximumHeight(kZoomHeight);
        m_zoom->setAlignment(Qt::AlignCenter);
        // A large number scrolls in its frame instead of stretching the window.
        auto* zoomFrame = new QScrollArea(this);
        zoomFrame->setObjectName(QStringLiteral("numberZoomFrame"));
        // The scroll area takes over ownership of the label. Being resizable, it stretches a small
        // label to the frame, where its own centring takes effect, and scrolls once the pixmap is
        // larger.
        zoomFrame->setWidget(m_zoom);
        zoomFrame->setWidgetResizable(true);
        zoomFrame->setAlignment(Qt::AlignCenter);
        // Room for a number of any usual size without a scroll bar, the same on every page, so
        // the picture above keeps its height from spread to spread.
        zoomFrame->setFixedHeight(kZoomHeight);
        m_zoomFrame = zoomFrame;
        m_note->setWordWrap(true);
        // Plain text shows the reason literally, even where it holds characters that look like
        // markup.
        m_note->setTextFormat(Qt::PlainText);
        m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * kNoteLines + 4);
        auto* layout = new QVBoxLayout(this);
        // No margin on the spine's side: the two pages meet there.
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(leftOfSpine ? margins.left() : 0, margins.top(), leftOfSpine ? 0 : margins.right(),
                                   margins.bottom());
        layout->addWidget(m_caption);
        // The only stretching item of the column, so extra height goes to the picture.
        layout->addWidget(m_picture, 1);
        layout->addWidget(new QLabel(QStringLiteral("ノンブル部分 (等倍)"), this));
        auto* zooms = new QHBoxLayout;
        zooms->addWidget(m_zoomFrame, 1);
        zooms->addWidget(m_hiddenZoom);
        layout->addLayout(zooms);
        layout->addWidget(m_note);
    }
    // A null picture stands for a side without a page and empties every part. The zooms are copied
    // into pixmaps; only the side picture goes on pointing at the caller's object.
    void Show(const QString& caption, const PagePicture* picture)
    {
        m_caption->setText(caption);
        m_picture->SetPicture(picture);
        // An empty pixmap is set on purpose, or the zoom of the spread shown before would remain.
        m_zoom->setPixmap(picture && !picture->numberZoom.isNull() ? QPixmap::fromImage(picture->numberZoom)
                                                                   : QPixmap());
        m_hiddenZoom->setPixmap(picture && !picture->hiddenZoom.isNull() ? QPixmap::fromImage(picture->hiddenZoom)
                                                                         : QPixmap());
        m_hiddenZoom->setToolTip(QStringLiteral("隠しノンブル (等倍)"));
        m_note->setText(picture ? picture->reason : QString());
        // A note longer than its lines is whole in its tip.
        m_note->setToolTip(m_note->text());
    }

    static constexpr int kZoomHeight = 200;
    static constexpr int kNoteLines = 3;

private:
    QLabel* m_caption;
    SidePicture* m_picture;
    QLabel* m_zoom;
    QLabel* m_hiddenZoom;
    QLabel* m_note;
    QWidget* m_zoomFrame = nullptr;
};

} // namespace

// The first page stands alone and the rest go in pairs: 5 pages make 3 spreads (1, 2-3, 4-5), and
// 6 make 4, the last holding page 6 only.
int SpreadCount(int pageCount)
{
    return pageCount <= 0 ? 0 : pageCount / 2 + 1;
}

// The inverse of SpreadSides for zero-based rows: row 0 is in spread 0, rows 1 and 2 in spread 1,
// rows 3 and 4 in spread 2. A negative row counts as the first.
int SpreadOf(int row)
{
    return row <= 0 ? 0 : (row + 1) / 2;
}

// Returns the zero-based rows as (left, right), with -1 for a side that has no page. Spread 2 of 5
// pages holds rows 3 and 4: (3, 4) when bound on the left, (4, 3) on the right.
std::pair<int, int> SpreadSides(int spread, int pageCount, Binding binding)
{
    int even = -1, odd = -1; // page numbers 2k and 2k + 1 of spread k
    if (spread == 0) {
        odd = 0;
    } else {
        even = 2 * spread - 1;
        odd = 2 * spread;
    }
    // With 4 pages, spread 2 keeps row 3 and loses row 4. With no pages both sides come out as -1.
    if (even >= pageCount)
        even = -1;
    if (odd >= pageCount)
        odd = -1;
    // Bound on the left, odd page numbers are right-hand pages; bound on the right, left-hand.
    return binding == Binding::Left ? std::make_pair(even, odd) : std::make_pair(odd, even);
}

// The page count is read once here, and all later clamping relies on it, so the plan must not gain
// or lose pages while the dialog is open. m_sides[0] is the left side throughout.
SpreadPreviewDialog::SpreadPreviewDialog(CFoliotagDoc& document, int row, QWidget* parent)
    : QDialog(parent), m_document(document), m_pageCount(static_cast<int>(document.m_pageCount)),
      m_rightBound(new QToolButton(this)), m_leftBound(new QToolButton(this)),
      m_position(new QLabel(this)), m_sides{new SidePanel(QStringLiteral("leftSide"), true, this),
                                            new SidePanel(QStringLiteral("rightSide"), false, this)}
{
    setObjectName(QStringLiteral("spreadPreview"));
    setWindowTitle(QStringLiteral("見開き"));
    m_rightBound->setObjectName(QStringLiteral("rightBound"));
    m_leftBound->setObjectName(QStringLiteral("leftBound"));
    m_rightBound->setText(QStringLiteral("右綴じ"));
    m_leftBound->setText(QStringLiteral("左綴じ"));
    auto* group = new QButtonGroup(this);
    for (QAbstractButton* button : {m_rightBound, m_leftBound}) {
        button->setCheckable(true);
        static_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setStyleSheet(QStringLiteral("QToolButton:checked { font-weight: bold; }"));
        // No button takes the focus, so the arrow keys reach keyPressEvent instead of moving
        // between buttons.
        button->setFocusPolicy(Qt::NoFocus);
        group->addButton(button);
    }
    group->setExclusive(true);
    // Connected to clicked, which setChecked does not emit, so checking a button from code does
    // not call SetBinding again.
    connect(m_rightBound, &QAbstractButton::clicked, this, [this] { SetBinding(Binding::Right); });
    connect(m_leftBound, &QAbstractButton::clicked, this, [this] { SetBinding(Binding::Left); });
    auto* previous = new QPushButton(QStringLiteral("前の見開き"), this);
    auto* next = new QPushButton(QStringLiteral("次の見開き"), this);
    for (QPushButton* button : {previous, next}) {
        button->setFocusPolicy(Qt::NoFocus);
        // Keeps Enter from pressing a turning button.
        button->setAutoDefault(false);
    }
    // The buttons stay enabled at both ends; ShowSpread clamps the target and does nothing there.
    connect(previous, &QPushButton::clicked, this, [this] { ShowSpread(m_spread - 1); });
    connect(next, &QPushButton::clicked, this, [this] { ShowSpread(m_spread + 1); });
    m_position->setObjectName(QStringLiteral("spreadPosition"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_rightBound);
    top->addWidget(m_leftBound);
    top->addStretch(1);
    top->addWidget(previous);
    top->addWidget(m_position);
    top->addWidget(next);
    auto* pages = new QHBoxLayout;
    pages->setSpacing(0);
    pages->addWidget(m_sides[0], 1);
    pages->addWidget(m_sides[1], 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
    close->setFocusPolicy(Qt::NoFocus);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(pages, 1);
    layout->addWidget(buttons);
    setFocusPolicy(Qt::StrongFocus);

    // Set directly rather than through SetBinding, as merely opening the preview must not record
    // an edit or mark the plan modified.
    m_binding = document.m_numbering.m_binding;
    (m_binding == Binding::Left ? m_leftBound : m_rightBound)->setChecked(true);
    // A row past the end opens the last spread: with 5 pages, row 9 gives spread 5, clamped to 2.
    // The inner maximum keeps the upper bound from being -1 for an empty plan.
    m_spread = std::clamp(SpreadOf(row), 0, std::max(SpreadCount(m_pageCount) - 1, 0));
    // Called directly because ShowSpread returns early when the spread is already the current one.
    Refresh();
    resize(PreviewRoom().expandedTo(QSize(640, 480)));
}

std::pair<int, int> SpreadPreviewDialog::Sides() const
{
    return SpreadSides(m_spread, m_pageCount, m_binding);
}

void SpreadPreviewDialog::ShowSpread(int spread)
{
    const int clamped = std::clamp(spread, 0, std::max(SpreadCount(m_pageCount) - 1, 0));
    if (clamped == m_spread)
        return;
    m_spread = clamped;
    Refresh();
}

// Changes the plan itself, not just the view. Choosing the binding already in force ends early, so
// it leaves no undo step and keeps the rendered pictures.
void SpreadPreviewDialog::SetBinding(Binding binding)
{
    (binding == Binding::Left ? m_leftBound : m_rightBound)->setChecked(true);
    if (binding == m_binding)
        return;
    m_binding = binding;
    // The binding is the plan's: the hidden numbers move to the other edge, and the plan is to
    // be saved.
    RecordEdit(m_undo, QStringLiteral("綴じ"), [&] {
        m_document.m_numbering.m_binding = binding;
        m_document.SetModifiedFlag(true);
    });
    // The cached pictures show the hidden number at the old edge. The panels still point into this
    // cache, so Refresh has to follow before anything is painted.
    m_pictures.clear();
    Refresh();
}

// Renders a row at its first showing and afterwards returns the same cached picture, so turning
// back is quick. The reference is good only until SetBinding clears the cache.
const PagePicture& SpreadPreviewDialog::Picture(int row)
{
    auto it = m_pictures.find(row);
    if (it == m_pictures.end()) {
        // Half of the preview's room for each page, the rest for the zoom below it.
        const QSize room(PreviewRoom().width() / 2, PreviewRoom().height() * 2 / 3);
        it = m_pictures.emplace(row, RenderPagePreview(m_document, row, room)).first;
    }
    return it->second;
}

QString SpreadPreviewDialog::SideCaption(bool left) const
{
    const auto [l, r] = Sides();
    const int row = left ? l : r;
    // Must come before the look-up below, since -1 would turn into a huge index.
    if (row < 0)
        return QStringLiteral("(ページなし)");
    const PageRecord& page = *m_document.m_pages[static_cast<std::size_t>(row)];
    // The header says what the run writes: a file copied without its number has none.
    const PageForecast forecast = ForecastPage(m_document, row);
    QString caption;
    if (const auto drawn = forecast.DrawnNumber())
        caption = QStringLiteral("ページ %1 ─ ノンブル「%2」").arg(row + 1).arg(*drawn);
    else if (forecast.numberCell.rfind("なし（", 0) == 0)
        caption = QStringLiteral("ページ %1 ─ ノンブル%2").arg(row + 1).arg(NumberText(forecast));
    else
        caption = QStringLiteral("ページ %1 ─ ノンブルなし").arg(row + 1);
    if (!page.m_comment.empty())
        caption += QStringLiteral(" (%1)").arg(QString::fromStdString(page.m_comment));
    return caption;
}

// Brings both panels and the position text in line with m_spread and m_binding, so it has to run
// after either changes. Pages not yet cached are rendered here, which makes the first visit to a
// spread the slow one.
void SpreadPreviewDialog::Refresh()
{
    const auto [left, right] = Sides();
    for (int side = 0; side < 2; ++side) {
        const int row = side == 0 ? left : right;
        // The cast holds because the constructor fills both places with SidePanel objects.
        auto* panel = static_cast<SidePanel*>(m_sides[side]);
        panel->Show(SideCaption(side == 0), row >= 0 ? &Picture(row) : nullptr);
    }
    m_position->setText(QStringLiteral("%1 / %2").arg(m_spread + 1).arg(SpreadCount(m_pageCount)));
}

void SpreadPreviewDialog::Turn(int step)
{
    ShowSpread(m_spread + step);
}

void SpreadPreviewDialog::keyPressEvent(QKeyEvent* event)
{
    // Pages are read toward the binding's far side: leftward in a book bound on the right.
    const int forward = m_binding == Binding::Right ? -1 : 1;
    switch (event->key()) {
    case Qt::Key_Left:
        Turn(-forward);
        return;
    case Qt::Key_Right:
        Turn(forward);
        return;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        Turn(1);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        Turn(-1);
        return;
    case Qt::Key_Home:
        ShowSpread(0);
        return;
    case Qt::Key_End:
        // An empty plan passes -1 here, which ShowSpread clamps to 0.
        ShowSpread(SpreadCount(m_pageCount) - 1);
        return;
    default:
        // Other keys keep their usual dialog meaning, such as Escape closing the window.
        QDialog::keyPressEvent(event);
    }
}

void ShowSpreadPreview(CFoliotagDoc& document, int row, QWidget* parent, PlanUndo* undo)
{
    SpreadPreviewDialog dialog(document, row, parent);
    // Set before the dialog runs, so that a change of binding made in it goes through the undo
    // history. With null the change is made without an undo step.
    dialog.SetUndo(undo);
    ExecModal(dialog);
}
