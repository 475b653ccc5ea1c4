/*
 * Runs the popover that lists recent jumps and lets one be repeated or sent on. show() throws away
 * the previous content, has build() measure and fill the panel for the given entries, then places
 * it, arms it and gives it the keyboard. Esc, focus loss, the timer, a picked row and the send
 * link all end in close(), which stamps the closing time and drops the timer. The row and link
 * handlers close first and call the owner afterwards, so the owner may show the panel again from
 * inside its callback. Fonts and block heights are worked out once from the scale.
 */
#include "windows/HistoryPanelController.h"

#include "ui/PaperMainQueue.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsTheme.h"
#include "windows/ConsoleModel.h"
#include "windows/TrayPanel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace nerevo {

namespace T = SettingsTheme;
namespace Tray = SettingsLayoutMetrics::Tray;

namespace {

// Rounds a scaled length to whole widget units, halves away from zero: 10.4 gives 10, 10.5 gives
// 11.
int px(double points) {
    return int(std::lround(points));
}

// The title as large as the rows' names, which it heads: at the small size the serif face draws
// it smaller than every line under it.
QFont nameFont(double s) {
    return T::serifFont(T::bodySize * s, QFont::DemiBold);
}
QFont titleFont(double s) {
    return nameFont(s);
}
QFont detailFont(double s) {
    return T::digitFont(T::captionSize * s);
}
// The name's line, 1 × s, the code's line.
double rowLinesHeight(double s) {
    return T::lineHeight(nameFont(s)) + 1 * s + T::lineHeight(detailFont(s));
}

// The visible height of the panel's screen, else the primary's, else unbounded.
double screenHeight(const QWidget& panel) {
    const QScreen* screen = panel.screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // availableGeometry leaves out the space reserved for taskbars and docks. With no screen at
    // all the huge value means the layout sees no height limit.
    return screen ? screen->availableGeometry().height() : std::numeric_limits<double>::max();
}

} // namespace

HistoryRowView::HistoryRowView(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
}

void HistoryRowView::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void HistoryRowView::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// Qt sends the release to the widget that took the press: only a press in this row released in
// it picks, so a press on one row released over another picks nothing.
void HistoryRowView::mousePressEvent(QMouseEvent* event) {
    // Assigned on each press, so pressing another button while the left one is held cancels the
    // pick.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HistoryRowView::mouseReleaseEvent(QMouseEvent* event) {
    const bool picked = pressed_ && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint());
    // Cleared before onPick runs, since the callback hides the panel and may replace this row's
    // content. Nothing in the row is touched after the callback.
    pressed_ = false;
    event->accept();
    if (picked && onPick) {
        onPick();
    }
}

void HistoryRowView::paintEvent(QPaintEvent*) {
    // The token of hovered rows: the soft fill is all but the panel's own paper.
    if (hovering_) {
        QPainter(this).fillRect(rect(), T::hoverFill().resolved());
    }
}

HistoryPanelController::HistoryPanelController(double scale, const platform::Clock& clock)
    : HistoryPanelController(scale, PaperMainQueue::shared(), clock) {}

// The initialisers follow the declaration order in the class: width_ reads columnWidth_, so it has
// to stay declared after it. width_ starts at one column and build() widens it when the layout
// asks for more.
HistoryPanelController::HistoryPanelController(double scale, platform::MainQueue& main,
                                               const platform::Clock& clock)
    : main_(main)
    , clock_(clock)
    , scale_(scale)
    , columnWidth_(Tray::historyColumnWidth(scale))
    , width_(columnWidth_)
    , self_(std::make_shared<HistoryPanelController*>(this)) {
    const double small = T::lineHeight(T::font(T::smallSize * scale));
    headerHeight_ = Tray::historyHeaderHeight(T::lineHeight(titleFont(scale)), scale);
    // A row holds two lines, the name over the code: their room with the list's padding.
    rowHeight_ = Tray::historyListHeight(1, rowLinesHeight(scale), scale);
    footerHeight_ = Tray::historyRowHeight(small, scale);

    // The height of 320 is only a starting value; build() fixes the real size before the panel is
    // first shown.
    panel_ = std::make_unique<TrayPopoverPanel>(QSize(px(width_), 320), clock_);
    panel_->setWindowTitle(QString::fromUtf8(kTitle));
    panel_->onCancel = [this] { close(); };
    panel_->onResignKey = [this] { close(); };
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

HistoryPanelController::~HistoryPanelController() {
    *self_ = nullptr;
    // The shared pointer is nulled before the cancel, so a timer callback that still gets to run
    // finds either null or an expired weak pointer and leaves the controller alone.
    autoClose_.cancel();
}

bool HistoryPanelController::isVisible() const {
    return panel_ && panel_->isVisible();
}

// Several triggers can arrive for one closing, such as a picked row followed by a focus loss. The
// visibility check lets only the first through, so lastClosedAt_ keeps the time the panel really
// went away.
void HistoryPanelController::close() {
    if (!isVisible()) {
        return;
    }
    lastClosedAt_ = clock_.monotonicNow();
    autoClose_.cancel();
    autoClose_ = {};
    panel_->hide();
}

void HistoryPanelController::show(const std::vector<JumpHistoryEntry>& entries, std::int64_t limit,
                                  const std::optional<platform::Rect>& anchor) {
    if (!panel_) {
        return;
    }
    // The limit is raised to at least 1 before the cast, otherwise a negative one would turn into
    // a huge unsigned number. With 5 entries, a limit of 3 shows 3, a limit of 20 shows 5, and 0
    // or -4 shows 1.
    const std::size_t count =
        std::min<std::size_t>(entries.size(), std::size_t(std::max<std::int64_t>(limit, 1)));
    // The order matters: build() sets the size that position() reads, and arming comes before
    // showing so that focus changes caused by the showing itself fall within the grace period.
    build(std::vector<JumpHistoryEntry>(entries.begin(), entries.begin() + count), limit);
    TrayPopoverPlacement::position(*panel_, anchor);
    panel_->arm();
    panel_->showAsKey();

    // A show while the panel is already open gets the full time again; without the cancel the
    // earlier timer would close it early.
    autoClose_.cancel();
    autoClose_ = main_.after(kAutoClose, [weak = std::weak_ptr<HistoryPanelController*>(self_)] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->close();
        }
    });
}

void HistoryPanelController::build(const std::vector<JumpHistoryEntry>& shown, std::int64_t limit) {
    const double s = scale_;
    const int n = int(shown.size());
    layout_ = Tray::HistoryPanelLayout(n, rowHeight_, headerHeight_, footerHeight_,
                                       T::hairlineWidth, s, screenHeight(*panel_));
    width_ = Tray::historyPanelWidth(layout_.columns, s);
    // These point into the content about to be deleted, and the list and link are created only in
    // some cases. Resetting them here keeps the accessors from returning stale views after, say,
    // an empty show.
    rows_.clear();
    divider_ = nullptr;
    scroll_ = nullptr;
    sendLink_ = nullptr;
    // Nothing of the previous show is kept; the old content may be running a callback now.
    if (content_) {
        // Hiding takes the old content out of the layout's reckoning at once, so the new one gets
        // the whole panel while the deletion waits for the event loop.
        content_->hide();
        content_->deleteLater();
    }

    auto* content = new TrayPaperContentView(T::paper());
    content_ = content;
    panel_->layout()->addWidget(content);
    auto* stack = new QVBoxLayout(content->surface());
    // Leaves the surface's one-pixel border uncovered at the left, top and right; documentWidth
    // below subtracts the two sides again.
    stack->setContentsMargins(1, 1, 1, 0);
    stack->setSpacing(0);

    auto* accent = new PaperSurfaceView;
    accent->setFill(T::primary());
    accent->setFixedHeight(2);
    stack->addWidget(accent);

    auto* header = new QWidget;
    header->setFixedHeight(px(headerHeight_));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    const QString title = n > 0 ? QStringLiteral("最近跳转　%1 / %2 条").arg(n).arg(limit)
                                : QStringLiteral("最近跳转");
    title_ = new PaperLabel(title, titleFont(s), T::textStrong());
    headerRow->addWidget(title_, 1, Qt::AlignVCenter);
    stack->addWidget(header);
    stack->addWidget(new TrayHairline(T::paperLine()));

    const double documentWidth = width_ - 2;
    if (n > 0) {
        auto* scroll = new PaperScrollView;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(layout_.showsVerticalScroller ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
        // The document keeps the size given to it below. A resizable one would be stretched to the
        // viewport, while the rows stay at their computed places.
        scroll->setWidgetResizable(false);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setFixedHeight(px(layout_.listHeight));
        scroll_ = scroll;

        auto* document = new QWidget;
        document->setAutoFillBackground(false);
        document->resize(px(documentWidth), px(layout_.contentHeight));
        const int columns = layout_.columns;
        const double gap = columns == 2 ? 1 : 0;
        // Splits the width evenly around a one-pixel gap: 401 in two columns gives 200 each, with
        // the divider at x 200 and the second column at 201. A single column has no gap and takes
        // the full width.
        const double column = (documentWidth - (columns - 1) * gap) / columns;
        // Fills the columns downwards, ten to each: entry 13 lands in the second column, fourth
        // row. The second condition stops the loop at the last column, so with one column entry 10
        // (the eleventh) gets no row.
        for (int i = 0; i < n && i / 10 < columns; ++i) {
            HistoryRowView* row = makeRow(shown[std::size_t(i)], column - 1);
            row->setParent(document);
            row->setGeometry(px((i / 10) * (column + gap)), px((i % 10) * rowHeight_),
                             px(column - 1), px(rowHeight_));
            rows_.push_back(row);
        }
        if (columns == 2) {
            divider_ = new PaperSurfaceView(document);
            divider_->setFill(T::paperLine());
            divider_->setGeometry(px(column), 0, 1, px(layout_.contentHeight));
        }
        scroll->setWidget(document);
        // The scroll area fills its document's background unless told not to, after setWidget.
        document->setAutoFillBackground(false);
        stack->addWidget(scroll);
        stack->addWidget(new TrayHairline(T::paperLine()));
    }

    auto* footer = new QWidget;
    footer->setFixedHeight(px(footerHeight_));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 0, 12, 0);
    footerRow->setSpacing(8);
    const QString footerText = n > 0 ? QStringLiteral("最多 %1 条 · 点一下再跳").arg(limit)
                                     : QStringLiteral("右键托盘图标可打开控制台。");
    footer_ = new PaperLabel(footerText, T::font(10 * s), T::textMuted());
    footerRow->addWidget(footer_, 1, Qt::AlignVCenter);
    if (n > 0 && remoteSendTitle) {
        // At the panel's scale, as every other text in it.
        sendLink_ = new PaperLinkButton(QString::fromStdString(*remoteSendTitle),
                                        PaperLinkButton::defaultSize * s);
        // Copied because the list passed in is a temporary of show() and is gone by the time the
        // link is clicked.
        const JumpHistoryEntry newest = shown.front();
        sendLink_->onTap = [this, newest] {
            close();
            if (onSendLatest) {
                onSendLatest(newest);
            }
        };
        footerRow->addWidget(sendLink_, 0, Qt::AlignVCenter);
    }
    stack->addWidget(footer);
    stack->addStretch(1);

    double height = headerHeight_ + footerHeight_ + 4 + T::hairlineWidth;
    if (n > 0) {
        height += layout_.listHeight + T::hairlineWidth;
    }
    // Rounded up so that a fraction is not cut from the bottom: 187.2 becomes 188. The stretch at
    // the end of the stack takes any slack.
    panel_->setFixedSize(px(width_), int(std::ceil(height)));
}

// Builds one row: name over code on the left, clock time on the right. The caller gives it its
// parent and place.
HistoryRowView* HistoryPanelController::makeRow(const JumpHistoryEntry& entry, double width) {
    const double s = scale_;
    auto* row = new HistoryRowView;
    row->resize(px(width), px(rowHeight_));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addStretch(1);
    texts->addWidget(
        new PaperLabel(QString::fromStdString(entry.name), nameFont(s), T::textStrong()));
    // A failed last jump shows in two places: the note after the code and the danger colour of the
    // time.
    const bool failed = entry.lastSucceeded == false;
    QString detail = QString::fromStdString(entry.code + "." + entry.market);
    if (failed) {
        detail += QString::fromUtf8(kFailureNote);
    }
    texts->addWidget(new PaperLabel(detail, detailFont(s), T::textMuted()));
    texts->addStretch(1);
    line->addLayout(texts, 1);
    auto* time = new PaperLabel(QString::fromStdString(clockText(entry.date)), T::digitFont(10 * s),
                                failed ? T::danger() : T::textFaint());
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Keeps the time at its natural width, so the texts get all the remaining room.
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(time, 0, Qt::AlignVCenter);

    auto* rule = new TrayHairline(T::paperLineSoft(), row);
    // Placed by hand outside the row's layout, on its last pixel line and inset by the 12 of each
    // margin: a row 199 wide gets a rule of 175. The lower bound of 0 covers rows narrower than
    // the margins.
    rule->setGeometry(12, px(rowHeight_) - 1, std::max(0, px(width) - 24), 1);

    // Holds its own copy of the entry, so it does not depend on the list that show() was given.
    row->onPick = [this, entry] {
        close();
        if (onRejump) {
            onRejump(entry);
        }
    };
    return row;
}

} // namespace nerevo
