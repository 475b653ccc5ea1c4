/*
 * Builds the frameless settings window and keeps it in step with the settings store. Edits go
 * through changeSettings(), which updates the store, shows the stored record and then reports it;
 * changes made elsewhere arrive through a store listener and the main queue, ending in
 * applySettings() too. A new scale cannot be applied to finished widgets, so applySettings()
 * rebuilds the content, lifting the kept controls out first and putting them into the new frame. A
 * picked scale is shown at once but stored after a short wait, and until then shown() lays it over
 * whatever the store returns. Widgets read the global scale while being built, so it must be set
 * before them.
 */
#include "settings/SettingsWindowController.h"

#include "appsettings/AppSettingsStore.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsHairline.h"
#include "settings/SettingsSectionView.h"
#include "ui/AppAppearance.h"
#include "ui/BrandLogo.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/PaperScaleDotsView.h"
#include "ui/PaperWindow.h"
#include "ui/PaperWindowShadow.h"
#include "ui/SettingsTheme.h"
#include "ui/UIIconStroke.h"
#include "ui/base/SettingsLayoutMetrics.h"
#include "ui/base/UIIcons.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace M = SettingsLayoutMetrics;

namespace {

// Each pick restarts this wait, so steps picked less than 300 ms apart end in one write to the
// store.
constexpr auto kScaleCommitDelay = std::chrono::milliseconds(300);

// Qt reports a size hint of -1 by -1 for a widget that has none. Raising it to zero keeps widths
// out of the negative and keeps the upper bound of the std::clamp calls in the header layout from
// falling below their lower bound of 0.
QSizeF natural(const QWidget* widget) {
    return QSizeF(widget->sizeHint().expandedTo(QSize(0, 0)));
}

// Takes a view out of the window at once and deletes it once the current event is over: a
// sheet's own link, or a control of the old content, may be what asked for the change.
void discard(QWidget* view) {
    // Null is accepted, so callers need not check for an open sheet. Detaching matters as much as
    // hiding: a later search through the content view's children no longer finds the view,
    // although the object lives until the event loop deletes it.
    if (view) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

// The close cross at the top right: a template image tinted with the secondary ink, no focus.
class SettingsCloseButton final : public QAbstractButton {
public:
    // The cross is drawn into an image for the scale in force now, and it does not follow a later
    // change. That suffices because a rebuild makes a new button.
    explicit SettingsCloseButton(QWidget* parent)
        : QAbstractButton(parent)
        , image_(UIIconStroke::iconTemplateImage(UIIcons::x, 16 * T::uiScale(),
                                                 UIIconStroke::iconTemplateImageDefaultLineWidth,
                                                 mainScreenBackingScale())) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("关闭"));
    }

    const UIIconStroke::TemplateImage& image() const { return image_; }
    // Over scrolled content the cross stands on a disc of paper, not on the text under it.
    bool isBacked() const { return backed_; }
    // Runs on every move of the scroll bar, so it asks for a repaint only when the state flips.
    void setBacked(bool backed) {
        if (backed != backed_) {
            backed_ = backed;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (backed_) {
            painter.setPen(QPen(T::paperLine().resolved(), 1));
            painter.setBrush(T::paper().resolved());
            // Moving the outline in by half a pixel keeps the 1-pixel pen inside the widget; on
            // the bare rectangle its outer half would be clipped.
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // Scaled down proportionally when the button is smaller than the image.
        const double side = std::min({image_.side(), double(width()), double(height())});
        const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
        image_.draw(&painter, target, T::textSecondary().resolved());
    }

private:
    UIIconStroke::TemplateImage image_;
    bool backed_ = false;
};

// The page's top edge while it is scrolled: the paper fading into the content under it, so that
// a line passing under the edge fades out instead of being cut through.
class PageTopFade final : public QWidget {
public:
    explicit PageTopFade(QWidget* parent)
        : QWidget(parent) {
        // The strip lies above the scrolled page, so without this it would take the clicks and
        // wheel turns meant for the controls under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor solid = T::paper().resolved();
        // The same paper colour at zero alpha, so that down the strip only the opacity changes.
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, solid);
        fade.setColorAt(1, clear);
        painter.fillRect(rect(), fade);
    }
};

// The brand header at the top of the page: the logo, the name with its tagline and the line
// under them at the left, the version line at the right.
class SettingsHeaderView final : public QWidget {
public:
    // Borrows the two lines rather than owning them for good: they become children here, but the
    // controller takes them out again before it discards this header. The scale is copied at
    // construction, so a header keeps the proportions it was built with even after the global
    // scale has moved on.
    SettingsHeaderView(PaperLabel* today, PaperLabel* version, QWidget* parent)
        : QWidget(parent)
        , scale_(T::uiScale())
        , height_(T::settingsHeaderHeight())
        , logo_(new BrandLogoView(this))
        , name_(new PaperLabel(QStringLiteral("禾鸢"), T::serifFont(T::displaySize, QFont::Bold),
                               T::textStrong(), this))
        , tagline_(new PaperLabel(QStringLiteral("选中股票名，一眼看行情"),
                                  T::serifFont(T::bodySize), T::textSecondary(), this))
        , today_(today)
        , version_(version) {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(int(std::ceil(height_)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        today_->setParent(this);
        version_->setParent(this);
        // setParent() hides a widget, so a line that was visible in the previous header has to be
        // shown again.
        today_->show();
        version_->show();
    }

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        // There is no QLayout here. When a label's size hint changes, for example through a longer
        // version text, Qt posts this event to the parent, and that is what moves the neighbours.
        if (event->type() == QEvent::LayoutRequest) {
            layoutParts();
        }
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override {
        layoutParts();
        QWidget::resizeEvent(event);
    }

private:
    void layoutParts() {
        // The two lines are kept across rebuilds: an old header waiting for its deletion no
        // longer holds them, and they may be gone with the window.
        if (!today_ || !version_ || today_->parentWidget() != this ||
            version_->parentWidget() != this) {
            return;
        }
        const double s = scale_;
        const UIRect logo{36 * s, 27 * s, 38 * s, 38 * s};
        logo_->setGeometry(toWidgetRect(logo));

        const QSizeF version = natural(version_);
        // The version line ends left of the close button, which floats over the page. At scale 1
        // the button covers the strip from 64 to 36 pixels before the window's right edge, so on a
        // page of full width 85 leaves a gap of 21. The version is placed first because the name
        // and the tagline share what remains.
        const double versionRight = width() - 85 * s;
        const UIRect versionRect{versionRight - version.width(), 26 * s, version.width(),
                                 version.height()};
        version_->setGeometry(toWidgetRect(versionRect));

        const double left = logo.maxX() + 12 * s;
        const double right = versionRect.minX() - 12 * s;
        const QSizeF name = natural(name_);
        const QSizeF tagline = natural(tagline_);
        const QSizeF today = natural(today_);
        const double row = std::max(name.height(), tagline.height());
        const double stack = row + 8 * s + today.height();
        // Centres the two rows on a point 3.5 units above the middle of the logo. At scale 1 that
        // middle is 27 + 19 = 46; with rows of 30 and 14 the stack is 30 + 8 + 14 = 52 high and
        // starts at 46 - 3.5 - 26 = 16.5.
        const double top = logo.midY() - 3.5 * s - stack / 2;
        // When room is short the name takes its width first and the tagline is cut down to the
        // rest, to zero if need be.
        const double nameWidth = std::min(name.width(), std::max(right - left, 0.0));
        name_->setGeometry(
            toWidgetRect({left, top + (row - name.height()) / 2, nameWidth, name.height()}));
        const double taglineLeft = left + nameWidth + 8 * s;
        tagline_->setGeometry(toWidgetRect({taglineLeft, top + (row - tagline.height()) / 2,
                                            std::clamp(right - taglineLeft, 0.0, tagline.width()),
                                            tagline.height()}));
        today_->setGeometry(
            toWidgetRect({left, top + row + 8 * s, std::clamp(right - left, 0.0, today.width()),
                          today.height()}));
    }

    const double scale_;
    const double height_;
    BrandLogoView* logo_;
    PaperLabel* name_;
    PaperLabel* tagline_;
    QPointer<PaperLabel> today_;
    QPointer<PaperLabel> version_;
};

} // namespace

// The order counts: the scale is set before the first widget, the shadow exists before
// fitWindowToContent() asks for its margins, and the content is built before the record is applied
// to it. The store listener comes last, when the window is ready to be updated.
SettingsWindowController::SettingsWindowController(AppSettingsStore& store, Callbacks callbacks,
                                                   Services services, Content content)
    : store_(store)
    , settings_(store.current())
    , callbacks_(std::move(callbacks))
    , services_(std::move(services))
    , content_(std::move(content)) {
    if (!services_.mainQueue) {
        services_.mainQueue = PaperMainQueue::sharedPointer();
    }
    T::setUiScale(settings_.uiScaleFactor());
    // Matches the index to the content about to be built, so that applySettings() at the end of
    // the construction does not build it a second time.
    appliedScaleIndex_ = settings_.uiScale;

    // The three controls start without a parent; buildSettingsContent() puts them into the footer
    // and the header. They are registered as kept, so they survive rebuilds along with their text
    // and callbacks.
    scaleDots_ = new PaperScaleDotsView();
    headerTodayLabel_ = new PaperLabel(QString(), T::digitFont(T::monoSize), T::textMuted());
    headerVersionLabel_ = new PaperLabel(QString(), T::digitFont(T::monoSize), T::textMuted());
    keepAcrossRebuilds(scaleDots_);
    keepAcrossRebuilds(headerTodayLabel_);
    keepAcrossRebuilds(headerVersionLabel_);
    QPointer<SettingsWindowController> self(this);
    scaleDots_->onSelect = [self](int index) {
        if (self) {
            self->chooseScale(index);
        }
    };
    scaleDots_->onCommit = [self] {
        if (self) {
            self->commitScale();
        }
    };

    const UISize size = T::settingsWindowContentSize();
    window_ =
        new PaperWindow(QRect(0, 0, int(std::round(size.width)), int(std::round(size.height))),
                        Qt::Window | Qt::FramelessWindowHint);
    window_->setWindowTitle(QStringLiteral("禾鸢 · 设置"));
    shadow_ = new PaperWindowShadow(*window_, T::cornerRadiusSmall);
    contentView_ = new QWidget(window_);
    contentView_->setAttribute(Qt::WA_TranslucentBackground);
    // The filter on the window serves dragging it by its background; the one on the content view
    // repeats the layout when its size changes.
    window_->installEventFilter(this);
    contentView_->installEventFilter(this);
    fitWindowToContent();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - window_->rect().center());
    }

    buildSettingsContent();
    applySettings(settings_);
    // The handler is in place before follow(), so that a change reported from then on finds it.
    shadow_->onChange = [this] { compositingChanged(); };
    shadow_->follow(services_.compositing);
    window_->setFocus(Qt::OtherFocusReason);

    // Another holder's change reaches the window on the main queue, once for a burst of them.
    storeWatch_ = std::make_shared<StoreWatch>();
    storeWatch_->window = this;
    storeListener_ =
        store_.addListener([watch = std::weak_ptr<StoreWatch>(storeWatch_),
                            queue = services_.mainQueue](const AppSettingsStore::Snapshot&) {
            const std::shared_ptr<StoreWatch> held = watch.lock();
            // exchange() returns the previous value. Of three changes in quick succession the
            // first sees false and queues the task; the other two see true and leave, since that
            // task will read the newest record anyway.
            if (!held || held->reapplyPending.exchange(true)) {
                return;
            }
            queue->async([watch] {
                if (const std::shared_ptr<StoreWatch> held = watch.lock()) {
                    // Cleared before the store is read: a change that lands during the reading
                    // queues another pass instead of being taken for one already covered.
                    held->reapplyPending = false;
                    if (held->window) {
                        held->window->reapplyStoredSettings();
                    }
                }
            });
        });
}

// First the sources of later calls are cut off: the listener, the watch's pointer and the delayed
// scale write. The recorders go before the window. Deleting the window takes the kept controls in
// its tree with it and nulls their QPointers, so the loop frees just those standing outside and
// none is deleted twice.
SettingsWindowController::~SettingsWindowController() {
    store_.removeListener(storeListener_);
    storeWatch_->window = nullptr;
    scaleCommitWork_.cancel();
    hotkeyRecorder.reset();
    regionHotkeyRecorder.reset();
    delete window_;
    for (const QPointer<QWidget>& control : keptControls_) {
        delete control.data(); // those out of the window's tree
    }
}

double SettingsWindowController::appliedFactor() const {
    return settings_.uiScaleFactor();
}

// Hands the control to the controller. A rebuild leaves it without a parent, so the code that
// builds the content has to place it again each time; null is ignored.
void SettingsWindowController::keepAcrossRebuilds(QWidget* control) {
    if (control) {
        keptControls_.push_back(control);
    }
}

HotkeyRecorderController::Services SettingsWindowController::recorderServices() const {
    return {services_.hotkeys, services_.desktopShortcuts, services_.makeButtonMonitor,
            services_.makeGrabbedKeyMonitor, services_.compositing};
}

// Shows a record without storing it. The record is saved first because the rebuild and
// appliedFactor() read it; the controls are filled after a rebuild, so that the new ones get their
// values; the fonts come last and so cover everything just built.
void SettingsWindowController::applySettings(const AppSettings& settings) {
    settings_ = settings;
    if (settings.uiScale != appliedScaleIndex_) {
        appliedScaleIndex_ = settings.uiScale;
        T::setUiScale(settings.uiScaleFactor());
        rebuildContentForScale();
    }
    if (content_.applyRecord) {
        content_.applyRecord(*this, settings_);
    }
    scaleDots_->setSelectedIndex(settings_.uiScaleStepIndex());
    fontScaler_.apply(contentView_, appliedFactor());
}

// The change runs on the store's own record inside update(), not on the copy shown here, so fields
// changed by another holder are kept. The window may show a scale step still waiting to be saved,
// while the callback and the caller receive exactly what was stored.
AppSettings SettingsWindowController::changeSettings(const AppSettingsStore::Change& change) {
    AppSettings stored;
    store_.update([&](AppSettings& record) {
        change(record);
        stored = record;
    });
    applySettings(shown(stored));
    callbacks_.onChange(stored);
    return stored;
}

// Puts the controls back to the stored record, for instance after an edit that was not taken over;
// a scale step still waiting to be saved stays.
void SettingsWindowController::applyStoredSettings() {
    applySettings(shown(store_.current()));
}

AppSettings SettingsWindowController::shown(AppSettings stored) const {
    // Without this, any edit made during the wait would snap the window back to the old size. With
    // step 2 stored and step 3 just picked, a switch flipped 100 ms later reads back a record with
    // step 2; it is shown with step 3, and no rebuild happens.
    if (scaleCommitPending_) {
        stored.uiScale = settings_.uiScale; // the step picked is saved in a moment
    }
    return stored;
}

void SettingsWindowController::reapplyStoredSettings() {
    if (!window_->isVisible()) {
        return; // every opening applies the current record
    }
    // The comparison turns the echo of a change already shown here into nothing, which spares the
    // controls a needless refill.
    if (const AppSettings current = shown(store_.current()); current != settings_) {
        applySettings(current);
    }
}

SettingsDetailSheet* SettingsWindowController::detailSheet() const {
    return detailSheet_;
}

void SettingsWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::closeWindow() {
    window_->close();
}

// Expects a content view without old parts and kept controls without a parent. Siblings stack in
// the order they are made, so the background comes first and the fade and the close button come
// after the scroll area.
void SettingsWindowController::buildSettingsContent() {
    if (!window_ || !contentView_) {
        return;
    }
    const double s = T::uiScale();
    auto* background = new PaperSurfaceView(contentView_);
    background->setFill(T::paper());
    background->setStroke(T::paperLineStrong());
    background->setBorderWidth(1);
    background->setCorner(shadow_->contentCorner());
    background_ = background;

    auto* topBar = new PaperSurfaceView(contentView_);
    topBar->setFill(T::primary());
    topBar_ = topBar;

    scrollView_ = new PaperScrollView(contentView_);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView_->setWidgetResizable(true);
    scrollView_->viewport()->setAutoFillBackground(false);
    auto* document = new QWidget();
    auto* page = new QVBoxLayout(document);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    pageHeader_ = new SettingsHeaderView(headerTodayLabel_, headerVersionLabel_, document);
    page->addWidget(pageHeader_);
    page->addWidget(new SettingsHairline(T::paperLine(), document));
    auto* column = new QWidget(document);
    sectionsColumn_ = new QVBoxLayout(column);
    const int side = int(std::round(72 * s));
    sectionsColumn_->setContentsMargins(side, 0, side, int(std::round(16 * s)));
    sectionsColumn_->setSpacing(0);
    page->addWidget(column);
    // Takes the spare height, so that with the sections closed they stay at the top instead of
    // being spread over the page.
    page->addStretch(1);
    scrollView_->setWidget(document);
    document->setAutoFillBackground(false); // the scroll area turns it on; the paper shows

    topFade_ = new PageTopFade(contentView_);
    topFade_->hide();
    auto* close = new SettingsCloseButton(contentView_);
    QObject::connect(close, &QAbstractButton::clicked, this, [this] { closeWindow(); });
    closeButton_ = close;
    QObject::connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this](int value) { showScrolled(value > 0); });

    footer_ = new QWidget(contentView_);
    footer_->setAttribute(Qt::WA_TranslucentBackground);
    footerLine_ = new SettingsHairline(T::paperLine(), footer_);
    // Moves the kept dots into the new footer. The reparenting hides them, hence the show() after
    // it.
    scaleDots_->setParent(footer_);
    scaleDots_->show();
    footerNote_ = new PaperLabel(QStringLiteral("改动即时生效"), T::font(T::smallSize),
                                 T::textSecondary(), footer_);

    // Runs only now because makeSection() adds to sectionsColumn_, and it runs before the layout
    // and the showing of the parts.
    if (content_.buildSections) {
        content_.buildSections(*this);
    }
    layoutFrame();
    // Children added to a parent that is already visible stay hidden until they are shown, which
    // is the case when the scale changes in an open window. The loop shows the fade as well, so
    // showScrolled(false) has to follow and hide it.
    for (QWidget* part : contentView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        part->show();
    }
    showScrolled(false);
}

// The button is raised after the fade, so the cross stays above it. The cast relies on
// closeButton_ being set to a SettingsCloseButton, as buildSettingsContent() does.
void SettingsWindowController::showScrolled(bool scrolled) {
    if (topFade_) {
        topFade_->setVisible(scrolled);
        topFade_->raise();
    }
    if (auto* close = static_cast<SettingsCloseButton*>(closeButton_)) {
        close->setBacked(scrolled);
        close->raise();
    }
}

bool SettingsWindowController::closeButtonIsBacked() const {
    return closeButton_ && static_cast<SettingsCloseButton*>(closeButton_)->isBacked();
}

// Works in page coordinates and needs the page at its final height, so a caller that has just
// opened or closed a section must wait for the layout. It moves as little as possible: with 500
// pixels visible at position 0, a section from 400 to 700 gives position 200.
void SettingsWindowController::bringIntoView(SettingsSectionView* section) {
    if (!scrollView_ || !section || !scrollView_->widget()) {
        return;
    }
    QScrollBar* bar = scrollView_->verticalScrollBar();
    const double room = kPageTopFade * T::uiScale();
    const QRect area(section->mapTo(scrollView_->widget(), QPoint()), section->size());
    const int visible = scrollView_->viewport()->height();
    int value = bar->value();
    // Its end in view; its top, clear of the fading edge, wins where it does not fit.
    if (area.bottom() + 1 > value + visible) {
        value = area.bottom() + 1 - visible;
    }
    if (area.top() - room < value) {
        value = int(std::floor(area.top() - room));
    }
    value = std::clamp(value, 0, bar->maximum());
    // Nor is the brand header or another section's header left cut through at the page's top
    // edge: it is shown whole where the section still fits under it or the page can go no
    // further, else scrolled away.
    struct Band {
        // A section's block includes its open body, while headerEnd stops at its header. An edge
        // that cuts through a body is left alone; one that cuts through a header is corrected.
        QRect block;   // the header's whole block: scrolled past, it is gone
        int headerEnd; // where its header ends
    };
    std::vector<Band> bands;
    QWidget* page = scrollView_->widget();
    if (pageHeader_) {
        const QRect header(pageHeader_->mapTo(page, QPoint()), pageHeader_->size());
        bands.push_back({header, header.bottom() + 1});
    }
    for (SettingsSectionView* other : sections_) {
        if (other != section) {
            const QRect block(other->mapTo(page, QPoint()), other->size());
            bands.push_back({block, block.top() + other->headerView()->height()});
        }
    }
    for (const Band& band : bands) {
        // The line where the fade ends. A header is cut when this line falls strictly between its
        // top and its end; one wholly above or wholly below is fine.
        const int edge = value + int(std::ceil(room));
        if (edge <= band.block.top() || edge >= band.headerEnd) {
            continue;
        }
        const int whole = std::max(0, int(std::floor(band.block.top() - room)));
        const int past = band.block.bottom() + 1 - int(std::ceil(room));
        // Say the fade takes 20, 500 pixels are visible, the position is 100, and a block spans
        // 100 to 300 with its header ending at 140. The edge at 120 cuts the header. A section
        // from 300 to 560 still fits at position 80, so the header is shown whole. One ending at
        // 590 does not, so the page goes to 280, if it can scroll that far.
        value = area.bottom() + 1 <= whole + visible || past > bar->maximum() ? whole : past;
        // Blocks follow one another without overlapping, so the edge can cut one header at most.
        break;
    }
    bar->setValue(value);
}

void SettingsWindowController::layoutFrame() {
    // The content view is also resized while there are no parts: in the constructor, and in a
    // rebuild between discarding the old parts and making the new. The resize reaches this method
    // through the event filter, and this check keeps it away from parts that are gone.
    if (!background_) {
        return;
    }
    const double s = T::uiScale();
    const double w = contentView_->width();
    const double h = contentView_->height();
    background_->setGeometry(contentView_->rect());
    // Clear of the rounded corners when there are some.
    const double barInset = shadow_->contentCorner();
    const UIRect topBar{barInset, M::topBarOffset, w - 2 * barInset, M::topBarHeight};
    topBar_->setGeometry(toWidgetRect(topBar));
    // The scroll area gets what lies between the top bar and this strip, and zero rather than a
    // negative height when the window is too low.
    const double footerHeight = 48 * s;
    scrollView_->setGeometry(
        toWidgetRect({0, topBar.maxY(), w, std::max(h - footerHeight - topBar.maxY(), 0.0)}));
    closeButton_->setGeometry(toWidgetRect({w - 36 * s - 28 * s, 28 * s, 28 * s, 28 * s}));
    closeButton_->raise();
    // Clear of the scroller at the right edge.
    topFade_->setGeometry(toWidgetRect({0, topBar.maxY(), w - 12 * s, kPageTopFade * s}));

    const UIRect footer{0, h - footerHeight, w, footerHeight};
    footer_->setGeometry(toWidgetRect(footer));
    footerLine_->setGeometry(0, 0, footer_->width(), 1);
    const QSize dots = scaleDots_->preferredSize();
    scaleDots_->setGeometry(toWidgetRect(
        {(w - dots.width()) / 2, (footerHeight - 24 * s) / 2, double(dots.width()), 24 * s}));
    const QSizeF note = natural(footerNote_);
    footerNote_->setGeometry(
        toWidgetRect({w - 36 * s - note.width(), footerHeight / 2 - 1 * s - note.height() / 2,
                      note.width(), note.height()}));
}

// The order of the calls is the order on the page and also the index by which a rebuild finds the
// open sections again, so the sections must be made in the same order each time. The column's
// widget becomes the owner; sections_ merely points to them.
SettingsSectionView* SettingsWindowController::makeSection(int index, const QString& title,
                                                           const QString& detail) {
    auto* section = new SettingsSectionView(index, title, detail);
    QPointer<SettingsWindowController> self(this);
    QPointer<SettingsSectionView> weakSection(section);
    section->onToggle = [self, weakSection] {
        if (!self || !weakSection) {
            return;
        }
        // Read before the loop, which closes this section too. Read afterwards it would be false
        // every time, and a click on an open section would open it again instead of closing it.
        const bool wasExpanded = weakSection->isExpanded();
        for (SettingsSectionView* other : self->sections_) {
            other->setExpanded(false);
        }
        if (!wasExpanded) {
            weakSection->setExpanded(true);
            self->fontScaler_.apply(weakSection, self->appliedFactor());
        }
        // Once the page has its new height: a section opened low in the window would otherwise
        // open under the footer, and the page shrunk under a closed one may stop in a header.
        self->services_.mainQueue->async([self, weakSection] {
            if (self && weakSection) {
                self->bringIntoView(weakSection);
            }
        });
    };
    sections_.push_back(section);
    if (sectionsColumn_) {
        sectionsColumn_->addWidget(section);
    }
    return section;
}

// Shows one sheet at a time. The opener must set onClose before this call, since it is wrapped
// here and a later assignment would drop the wrapper's clean-up; the two flags must be set after
// it, since it clears them.
void SettingsWindowController::presentDetailSheet(SettingsDetailSheet* sheet) {
    if (!sheet) {
        return;
    }
    if (detailSheet_ && detailSheet_ != sheet) {
        discard(detailSheet_); // replaced: its onClose is not called
    }
    appsDetailVisible = false;
    updateDetailOpen = false;
    QPointer<SettingsWindowController> self(this);
    sheet->contentScaleApplier = [self](QWidget* view) {
        if (self) {
            self->fontScaler_.apply(view, self->appliedFactor());
        }
    };
    // The opener's handler is taken out and called from the wrapper after the controller has let
    // go of the sheet, so it can present the next one straight away.
    auto opener = std::move(sheet->onClose);
    QPointer<SettingsDetailSheet> weakSheet(sheet);
    sheet->onClose = [self, weakSheet, opener] {
        // The close of a sheet that has already been replaced must not clear the pointer and the
        // flags of its successor.
        if (self && self->detailSheet_ == weakSheet) {
            self->detailSheet_ = nullptr;
            self->appsDetailVisible = false;
            self->updateDetailOpen = false;
        }
        if (opener) {
            opener();
        }
    };
    detailSheet_ = sheet;
    sheet->present(contentView_);
    fontScaler_.apply(sheet, appliedFactor());
}

// Expects the new scale to be set already and leaves filling the controls to applySettings(). Open
// sections, scroll position and the focus of the scale dots are noted first and restored on the
// new content; an open detail sheet is dropped without its onClose.
void SettingsWindowController::rebuildContentForScale() {
    if (!window_ || !contentView_) {
        return;
    }
    std::vector<std::size_t> expanded;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i]->isExpanded()) {
            expanded.push_back(i);
        }
    }
    const int offset = scrollView_ ? scrollView_->verticalScrollBar()->value() : 0;
    // Asked before the dots are detached, because a widget taken out of the window loses its
    // focus.
    const bool dotsFocused = window_->focusWidget() == scaleDots_;

    discard(detailSheet_);
    detailSheet_ = nullptr;
    appsDetailVisible = false;
    updateDetailOpen = false;
    // Must come before the parts are discarded: a control still inside one of them would be
    // deleted along with it.
    for (const QPointer<QWidget>& control : keptControls_) {
        if (control) {
            control->setParent(nullptr);
        }
    }
    for (QWidget* part : contentView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        discard(part);
    }
    // The old sections are about to be deleted, so the list and the frame pointers are emptied
    // before anything below can follow them.
    sections_.clear();
    scrollView_ = nullptr;
    background_ = nullptr;
    topFade_ = nullptr;
    pageHeader_ = nullptr;
    sectionsColumn_ = nullptr;

    // Done before the building, so that the layout at its end already works with the new size.
    fitWindowToContent();
    buildSettingsContent();
    if (dotsFocused) {
        scaleDots_->setFocus(Qt::OtherFocusReason);
    }
    for (std::size_t i : expanded) {
        if (i < sections_.size()) {
            sections_[i]->setExpanded(true);
        }
    }
    // Scrolls back once the new page has its height.
    QPointer<SettingsWindowController> self(this);
    QPointer<PaperScrollView> scroll(scrollView_);
    services_.mainQueue->async([self, scroll, offset] {
        if (self && scroll) {
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(std::min(offset, bar->maximum()));
        }
    });
}

// The layout is repeated even when the content keeps its size, where no resize event would trigger
// it: the top bar's inset follows the corner, which may have changed.
void SettingsWindowController::compositingChanged() {
    contentView_->setGeometry(shadow_->contentRect());
    if (background_) {
        background_->setCorner(shadow_->contentCorner());
    }
    layoutFrame();
}

// The window is larger than its content by the margins of the shadow: content of 900 by 640 with
// 20 on each side makes a window of 940 by 680.
void SettingsWindowController::fitWindowToContent() {
    const UISize content = T::settingsWindowContentSize();
    const QMargins margins = shadow_->margins();
    const int w = int(std::round(content.width));
    const int h = int(std::round(content.height));
    const QSize size(w + margins.left() + margins.right(), h + margins.top() + margins.bottom());
    const UISize minimum = M::settingsWindowMinSize(T::uiScale());
    // The minimum never makes the window larger than its content size, which the screen caps.
    window_->setMinimumSize(
        std::min(int(std::round(minimum.width)), w) + margins.left() + margins.right(),
        std::min(int(std::round(minimum.height)), h) + margins.top() + margins.bottom());
    if (window_->size() != size) {
        // The top edge stays, the middle stays over the same point, inside the screen.
        QRect frame(
            QPoint(window_->geometry().center().x() - size.width() / 2, window_->geometry().top()),
            size);
        if (const QScreen* screen = window_->screen()) {
            const QRect area = screen->availableGeometry();
            // Pulled in from the right first and held at the left edge last, so the left edge wins
            // when the window is wider than the screen. For a window at 100 that grows from 800 to
            // 1000 the middle is 499, the new left is -1, and a screen starting at 0 moves it to
            // 0.
            frame.moveLeft(
                std::max(std::min(frame.left(), area.right() + 1 - size.width()), area.left()));
            frame.moveTop(std::min(frame.top(), area.bottom() + 1 - size.height()));
        }
        window_->setGeometry(frame);
    }
    // Set even when the window keeps its size, since the margins may place the content elsewhere.
    contentView_->setGeometry(QRect(QPoint(margins.left(), margins.top()), QSize(w, h)));
}

// Shows the step at once and leaves the store untouched for now. Picking the step already shown
// neither rebuilds nor starts a wait.
void SettingsWindowController::chooseScale(int index) {
    if (index == settings_.uiScale) {
        return;
    }
    AppSettings chosen = settings_;
    chosen.uiScale = index;
    applySettings(chosen);
    scheduleScaleCommit();
}

void SettingsWindowController::scheduleScaleCommit() {
    // Set along with the timer: from here until commitScale() it is this flag that makes shown()
    // keep the picked step.
    scaleCommitPending_ = true;
    scaleCommitWork_.cancel();
    QPointer<SettingsWindowController> self(this);
    scaleCommitWork_ = services_.mainQueue->after(kScaleCommitDelay, [self] {
        if (self) {
            self->commitScale();
        }
    });
}

// Reached from the timer and from the dots' onCommit, whichever comes first. The first call
// cancels the timer and clears the flag; a second one finds nothing pending and writes nothing.
void SettingsWindowController::commitScale() {
    scaleCommitWork_.cancel();
    scaleCommitWork_ = {};
    if (!scaleCommitPending_) {
        return;
    }
    // Cleared before the write, so that changeSettings() shows the scale the store really holds
    // rather than the picked one.
    scaleCommitPending_ = false;
    const std::int64_t index = settings_.uiScale;
    changeSettings([index](AppSettings& record) { record.uiScale = index; });
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contentView_ && event->type() == QEvent::Resize) {
        // The event is not consumed; it goes on to the content view as usual.
        layoutFrame();
    }
    if (watched != window_) {
        return QObject::eventFilter(watched, event);
    }
    // Only what no view of the window took reaches it: a press on the background.
    switch (event->type()) {
    // A press soon after a click at the same spot comes as a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons do not start a drag and are passed on.
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        drag_.begin(window_, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Consumed only while the left button is held and the drag accepts the move; any other
        // movement goes on to the window.
        if ((mouse->buttons() & Qt::LeftButton) && drag_.move(mouse->globalPosition().toPoint())) {
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        drag_.end();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace nerevo
