/*
 * Builds the console's popover panel once and refills it from a model afterwards. The constructor
 * makes the widgets that change, buildContent() places them, and update() copies a model into them
 * and fits the panel to the result. Clicks do not change the shown state here: they leave through
 * callbacks the owner sets, and the new state comes back with the next update(). show() updates,
 * fits, places and then shows the panel; hide() notes the time, from which reopensTooSoon()
 * measures.
 */
#include "windows/ConsoleWindowController.h"

#include "card/CardScreens.h"
#include "core/KeyNames.h"
#include "ui/BrandLogo.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsTheme.h"
#include "ui/base/SettingsLayoutMetrics.h"
#include "windows/ConsolePinnedDeck.h"
#include "windows/ConsoleViews.h"
#include "windows/TrayPanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

// Runs a copy: the callback may replace itself, or drop the console, while it runs.
template <typename F, typename... Args>
void callIfSet(const F& callback, Args&&... args) {
    // An unset callback is skipped, so the owner may leave any of them empty.
    if (callback) {
        const F copy = callback;
        copy(std::forward<Args>(args)...);
    }
}

int px(double length) {
    // Rounds to the nearest whole pixel, halves away from zero: 10.5 becomes 11. Lengths are
    // scaled first and rounded last.
    return int(std::round(length));
}

QString copyKeys() {
    return QString::fromStdString(KeyNames::copyKeys());
}

// Installs the layout on the owner, which then owns it. The margins are zero so that nested rows
// add no space of their own; the foot row sets its margins again afterwards.
QHBoxLayout* row(QWidget* owner, double spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(spacing));
    return layout;
}

const DynamicColor& dotColor(ConsoleModel::StatusKind kind) {
    switch (kind) {
    case ConsoleModel::StatusKind::watching:
        return T::paperAccent();
    case ConsoleModel::StatusKind::paused:
        return T::textFaint();
    case ConsoleModel::StatusKind::blocked:
        // Leaves the switch for the caution colour below, which also covers a value outside the
        // listed kinds.
        break;
    }
    return T::caution();
}

} // namespace

ConsoleWindowController::ConsoleWindowController(double scale, const platform::Clock& clock)
    : clock_(clock)
    , scale_(scale)
    , width_(SettingsLayoutMetrics::Tray::consoleWidth(scale)) {
    const double s = scale_;
    // 420 is a provisional height; fitToContent() replaces it once there is content to measure.
    panel_ = std::make_unique<TrayPopoverPanel>(QSize(px(width_), 420), clock_);
    panel_->setWindowTitle(QString::fromUtf8(kTitle));
    // Cancelling and losing key status both end in hide(), so either way of closing is timed for
    // reopensTooSoon().
    const auto hideConsole = [this] { hide(); };
    panel_->onCancel = hideConsole;
    panel_->onResignKey = hideConsole;

    // These widgets start without a parent. buildContent() puts each into a layout under the
    // panel, which makes the panel their owner; the members are plain pointers and must not be
    // deleted separately.
    statusDot_ = new ConsoleDotView;
    statusLabel_ = new PaperLabel({}, T::font(11 * s), T::textMuted());
    statusTitle_ =
        new PaperWrappingLabel({}, T::serifFont(15 * s, QFont::DemiBold), T::textStrong());
    statusDetail_ = new PaperWrappingLabel({}, T::font(11 * s), T::textMuted());
    targetHint_ = new PaperLabel({}, T::font(10.5 * s), T::textMuted());
    weekRange_ = new PaperLabel({}, T::digitFont(10.5 * s), T::textMuted());
    jumpsValue_ =
        new PaperLabel(QStringLiteral("0"), T::digitFont(17 * s, QFont::Bold), T::textStrong());
    missesValue_ =
        new PaperLabel(QStringLiteral("0"), T::digitFont(17 * s, QFont::Bold), T::textStrong());
    failuresValue_ =
        new PaperLabel(QStringLiteral("0"), T::digitFont(17 * s, QFont::Bold), T::textStrong());
    pinnedCountLabel_ = new PaperLabel({}, T::font(11 * s), T::textFaint());
    commandChip_ = new ConsoleChip(QStringLiteral("%1 也查").arg(copyKeys()), s);
    regionOCRChip_ = new ConsoleChip(QStringLiteral("框选识别"), s);
    clipboardImageChip_ = new ConsoleChip(QStringLiteral("图片识别"), s);
    powerToggle_ = new PaperToggleButton(11 * s);
    pinnedDeck_ = new ConsolePinnedDeck;
    buildContent();
}

ConsoleWindowController::~ConsoleWindowController() = default;

// Runs once, from the constructor, after the widgets it places exist. The target rows and the
// model's texts are still missing at this point; update() brings them.
void ConsoleWindowController::buildContent() {
    const double s = scale_;
    auto* content = new TrayPaperContentView(T::paperRaised(), panel_.get());
    auto* panelLayout = new QVBoxLayout(panel_.get());
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(content);

    auto* scroll = new PaperScrollView;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll view must not size the document, because fitToContent() does it from the measured
    // content.
    scroll->setWidgetResizable(false);
    // The body shows the surface's paper through the scroll view.
    scroll->viewport()->setAutoFillBackground(false);
    auto* surfaceLayout = new QVBoxLayout(content->surface());
    // One pixel stays free at each edge of the surface, which is why the document is 2 narrower
    // than the panel and fitToContent() takes 2 off the height.
    surfaceLayout->setContentsMargins(1, 1, 1, 1);
    surfaceLayout->addWidget(scroll);
    scrollView_ = scroll;

    document_ = new QWidget;
    document_->setAutoFillBackground(false);
    document_->resize(px(width_ - 2), 300);
    contentStack_ = new QVBoxLayout(document_);
    contentStack_->setContentsMargins(0, 0, 0, 0);
    contentStack_->setSpacing(0);
    // Keeps the layout from forcing a minimum size on the document, so the size set in
    // fitToContent() stands.
    contentStack_->setSizeConstraint(QLayout::SetNoConstraint);
    scroll->setWidget(document_);
    // The scroll view paints its document's background unless told not to.
    document_->setAutoFillBackground(false);

    auto* accent = new ConsoleAccentLine;
    accent->setFixedHeight(2);
    contentStack_->addWidget(accent);

    // Status block.
    auto* statusSurface = new PaperSurfaceView;
    statusSurface->setFill(T::softFill());
    auto* statusStack = new QVBoxLayout(statusSurface);
    statusStack->setContentsMargins(px(16 * s), px(9 * s), px(16 * s), px(10 * s));
    statusStack->setSpacing(px(4 * s));
    auto* head = new QWidget;
    QHBoxLayout* headRow = row(head, 9 * s);
    auto* logo = new BrandLogoView;
    logo->setFixedSize(px(26 * s), px(26 * s));
    headRow->addWidget(logo);
    headRow->addWidget(new PaperLabel(QStringLiteral("禾鸢"), T::serifFont(15 * s, QFont::DemiBold),
                                      T::textStrong()));
    headRow->addStretch(1);
    auto* statusRow = new QWidget;
    QHBoxLayout* statusRowLayout = row(statusRow, 6 * s);
    statusDot_->setFixedSize(px(6 * s), px(6 * s));
    statusRowLayout->addWidget(statusDot_);
    statusRowLayout->addWidget(statusLabel_);
    headRow->addWidget(statusRow);
    powerToggle_->setToolTip(QStringLiteral("取词总开关。关掉就完全不再取词，悬浮小窗也会收起。"));
    // The lambda reads onToggleEnabled at the moment of the tap, so the owner can set or change it
    // after construction. The other callbacks here work the same way.
    powerToggle_->onTap = [this] { callIfSet(onToggleEnabled); };
    headRow->addWidget(powerToggle_);
    statusStack->addWidget(head);
    statusStack->addSpacing(px(2 * s));
    statusStack->addWidget(statusTitle_);
    statusStack->addWidget(statusDetail_);
    contentStack_->addWidget(statusSurface);
    contentStack_->addWidget(new TrayHairline(T::paperLine()));

    // Body block.
    auto* body = new QWidget;
    auto* bodyStack = new QVBoxLayout(body);
    bodyStack->setContentsMargins(px(16 * s), px(9 * s), px(16 * s), px(8 * s));
    bodyStack->setSpacing(px(5 * s));
    bodyStack->addWidget(sectionHeader(QStringLiteral("什么时候出现"), nullptr));
    auto* triggers = new QWidget;
    QHBoxLayout* triggerRow = row(triggers, 4 * s);
    // From the width go the body's side margins of 16 each and 10 for the two gaps of 4 and the
    // panel's edges. A width of 360 at scale 1 gives (360 - 32 - 10) / 3 = 106, and 3 * 106 + 8
    // fills the 326 left in the body. Rounding down keeps the three chips from overflowing the
    // row.
    const int chipWidth = int(std::floor((width_ - 32 * s - 10 * s) / 3));
    commandChip_->setToolTip(
        QStringLiteral("你自己按 %1 后直接识别。终端、远程桌面、自绘界面的客户端里常常只剩这条路。")
            .arg(copyKeys()));
    regionOCRChip_->setToolTip(QStringLiteral("框选一块区域，识别其中的股票；热键在设置里。"));
    clipboardImageChip_->setToolTip(QStringLiteral("复制的是图片时，先识别图片里的文字。"));
    commandChip_->onTap = [this] { callIfSet(onToggleCommandC); };
    regionOCRChip_->onTap = [this] { callIfSet(onToggleRegionOCR); };
    clipboardImageChip_->onTap = [this] { callIfSet(onToggleClipboardImage); };
    for (ConsoleChip* chip : {commandChip_, regionOCRChip_, clipboardImageChip_}) {
        chip->setFixedWidth(chipWidth);
        triggerRow->addWidget(chip);
    }
    triggerRow->addStretch(1);
    bodyStack->addWidget(triggers);
    bodyStack->addSpacing(px(6 * s));
    bodyStack->addWidget(sectionHeader(QStringLiteral("带你去哪"), targetHint_));
    auto* targets = new QWidget;
    // Stays empty here; rebuildTargets() fills it with rows of two chips.
    targetsStack_ = new QVBoxLayout(targets);
    targetsStack_->setContentsMargins(0, 0, 0, 0);
    targetsStack_->setSpacing(px(4 * s));
    bodyStack->addWidget(targets);
    bodyStack->addSpacing(px(6 * s));
    bodyStack->addWidget(sectionHeader(QStringLiteral("这一周"), weekRange_));
    auto* counts = new QWidget;
    QHBoxLayout* countRow = row(counts, 5 * s);
    // The three tiles have the same stretch, so they share the row's width, and they align at the
    // top.
    countRow->addWidget(countTile(jumpsValue_, QStringLiteral("跳转")), 1, Qt::AlignTop);
    countRow->addWidget(countTile(missesValue_, QStringLiteral("没认出来")), 1, Qt::AlignTop);
    countRow->addWidget(countTile(failuresValue_, QStringLiteral("暂时跳不了")), 1, Qt::AlignTop);
    bodyStack->addWidget(counts);

    pinnedSection_ = new QWidget;
    auto* pinnedStack = new QVBoxLayout(pinnedSection_);
    pinnedStack->setContentsMargins(0, 0, 0, 0);
    pinnedStack->setSpacing(px(6 * s));
    auto* pinnedHead = new QWidget;
    QHBoxLayout* pinnedRow = row(pinnedHead, 8 * s);
    pinnedRow->addWidget(
        new PaperLabel(QStringLiteral("钉住的卡"), T::font(11 * s), T::textMuted()));
    pinnedRow->addWidget(pinnedCountLabel_);
    pinnedRow->addStretch(1);
    pinnedActionLink_ = new PaperLinkButton(QStringLiteral("关掉所有钉住的卡"), 11 * s);
    pinnedActionLink_->onTap = [this] { callIfSet(onClosePinnedCards); };
    pinnedRow->addWidget(pinnedActionLink_);
    pinnedStack->addWidget(pinnedHead);
    pinnedStack->addWidget(pinnedDeck_);
    // Starts hidden; update() shows it while the model has pinned cards.
    pinnedSection_->hide();
    bodyStack->addWidget(pinnedSection_);
    contentStack_->addWidget(body);

    // Foot block.
    contentStack_->addWidget(new TrayHairline(T::paperLine()));
    footButtons_ = new QWidget;
    QHBoxLayout* foot = row(footButtons_, 0);
    foot->setContentsMargins(px(3 * s), px(T::consoleChipInset * s), px(3 * s),
                             px(T::consoleChipInset * s));
    struct Foot {
        const char* title;
        const UIIcons::Icon* icon;
        // A pointer to the member rather than a copy of the callback: the callbacks are still
        // unset while this table is read, and a copy would stay empty.
        std::function<void()> ConsoleWindowController::*callback;
        const char* name;
    };
    for (const Foot& item :
         {Foot{"历史", &UIIcons::history, &ConsoleWindowController::onHistory, ""},
          Foot{"设置", &UIIcons::settings, &ConsoleWindowController::onSettings, ""},
          Foot{"歇一会", &UIIcons::pause, &ConsoleWindowController::onPause, kPauseButtonName},
          Foot{"退出", &UIIcons::power, &ConsoleWindowController::onQuit, ""}}) {
        auto* button = new ConsoleFootButton(QString::fromUtf8(item.title), *item.icon, s);
        // Only the pause button gets a name, by which pauseButton() finds it later to change its
        // caption and icon.
        button->setObjectName(QString::fromUtf8(item.name));
        const auto callback = item.callback;
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, callback] { callIfSet(this->*callback); });
        foot->addWidget(button, 1);
    }
    contentStack_->addWidget(footButtons_);
    // Takes up the spare height when fitToContent() makes the document taller than its content, so
    // the blocks stay together at the top.
    contentStack_->addStretch(1);
}

QWidget* ConsoleWindowController::sectionHeader(const QString& title, QWidget* trailing) {
    auto* header = new QWidget;
    QHBoxLayout* layout = row(header, 10 * scale_);
    auto* label = new PaperLabel(title, T::font(11 * scale_), T::textFaint());
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(label);
    if (trailing) {
        // The trailing label's own width is ignored and it gets what the title leaves over, so a
        // long target name cannot push the header wider than the console.
        trailing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(trailing, 1);
    } else {
        layout->addStretch(1);
    }
    return header;
}

// Takes over the value label given to it: adding it to the tile's layout makes the tile its
// parent. update() still reaches the label through its member pointer.
QWidget* ConsoleWindowController::countTile(QLabel* value, const QString& caption) {
    const double s = scale_;
    auto* tile = new PaperSurfaceView;
    tile->setFill(T::softFill());
    tile->setStroke(T::paperLineSoft());
    tile->setBorderWidth(1);
    tile->setCorner(6 * s);
    auto* stack = new QVBoxLayout(tile);
    stack->setContentsMargins(px(7 * s), px(5 * s), px(7 * s), px(5 * s));
    stack->setSpacing(px(2 * s));
    stack->addWidget(value);
    stack->addWidget(new PaperLabel(caption, T::font(10.5 * s), T::textMuted()));
    return tile;
}

// Joins the fields of an option with "|" and the options with a separator character, so a changed
// text, a different order or an added option gives a different string. Which option is selected is
// left out, since that needs no rebuild. No targets give an empty string.
std::string ConsoleWindowController::targetSignature(const std::vector<TrayTargetOption>& targets) {
    std::string signature;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) {
            signature += '\x1f';
        }
        signature += targets[i].id + "|" + targets[i].title + "|" + targets[i].hint;
    }
    return signature;
}

void ConsoleWindowController::rebuildTargets(const std::vector<TrayTargetOption>& targets) {
    // Taking an item out of the layout does not delete it or its widget, so both are dealt with
    // here. The chips are children of the row widgets and go with them.
    while (QLayoutItem* item = targetsStack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Later: the chip being clicked may be the one that caused this.
            widget->deleteLater();
        }
        delete item;
    }
    // The old chips are on their way to deletion, so their pointers must leave the map before
    // update() walks it.
    targetChips_.clear();
    const double s = scale_;
    QHBoxLayout* pending = nullptr;
    int inRow = 0;
    for (const TrayTargetOption& option : targets) {
        if (!pending) {
            auto* rowView = new QWidget;
            pending = row(rowView, 5 * s);
            targetsStack_->addWidget(rowView);
            inRow = 0;
        }
        auto* chip = new ConsoleTargetChip(QString::fromStdString(option.title),
                                           QString::fromStdString(option.hint), s);
        // Copied into the lambda because the option belongs to the model, which need not outlive
        // this call.
        const std::string id = option.id;
        chip->onTap = [this, id] { callIfSet(onPickTarget, id); };
        // Ids should be distinct: for a repeated id the map keeps just the last chip, and update()
        // marks chosen chips through this map.
        targetChips_[id] = chip;
        pending->addWidget(chip, 1);
        // The second chip closes the row and the next option opens a new one. Three options give a
        // row of two, then a row with one chip and the filler.
        if (++inRow == 2) {
            pending = nullptr;
        }
    }
    if (pending) {
        // A single chip takes half the row.
        auto* filler = new QWidget;
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pending->addWidget(filler, 1);
    }
    // Rows added to a panel on the screen would be shown only on the next turn of the event
    // loop, after the panel has been fitted to a content without them.
    for (int i = 0; i < targetsStack_->count(); ++i) {
        targetsStack_->itemAt(i)->widget()->show();
    }
}

// Can run while the panel is open as well as from show(). Texts, chips and visibility are set
// before the fit, because they decide the height that is measured.
void ConsoleWindowController::update(const Model& model) {
    statusLabel_->setText(QString::fromStdString(model.statusLabel));
    statusTitle_->setText(QString::fromStdString(model.statusTitle));
    statusDetail_->setText(QString::fromStdString(model.statusDetail));
    statusDot_->setColor(dotColor(model.statusKind));
    powerToggle_->setIsOn(model.enabled);
    // A blocked status locks the switch, but its on or off look still follows the model.
    powerToggle_->setEnabled(model.statusKind != StatusKind::blocked);
    commandChip_->setIsOn(model.commandCEnabled);
    regionOCRChip_->setIsOn(model.regionOCREnabled);
    clipboardImageChip_->setIsOn(model.clipboardImageEnabled);

    const std::string signature = targetSignature(model.targets);
    // Rebuilding only on a change keeps the existing chips, with their hover and focus, through
    // ordinary updates.
    if (signature != targetSignature_) {
        targetSignature_ = signature;
        rebuildTargets(model.targets);
    }
    // Runs after a possible rebuild because new chips start unchosen. Setting every chip also
    // clears the one chosen before.
    for (const auto& [id, chip] : targetChips_) {
        chip->setChosen(id == model.selectedTargetID);
    }
    // This text stays when the selected id matches none of the targets; otherwise the first match
    // gives its title.
    QString hint = QStringLiteral("自动");
    for (const TrayTargetOption& option : model.targets) {
        if (option.id == model.selectedTargetID) {
            hint = QString::fromStdString(option.title);
            break;
        }
    }
    targetHint_->setText(hint);

    weekRange_->setText(QString::fromStdString(model.week.range));
    jumpsValue_->setText(QString::number(model.week.jumps));
    missesValue_->setText(QString::number(model.week.misses));
    failuresValue_->setText(QString::number(model.week.failures));

    const std::size_t pinned = model.pinnedCards.size();
    pinnedCountLabel_->setText(pinned > 0 ? QString::number(pinned) + QStringLiteral(" 张")
                                          : QString());
    pinnedActionLink_->setEnabled(pinned > 0);
    pinnedSection_->setVisible(pinned > 0);
    // With no pinned cards the deck is left as it was, out of sight in the hidden section.
    if (pinned > 0) {
        pinnedDeck_->update(
            model.pinnedCards, scale_,
            [this](const std::string& id) { callIfSet(onBringPinnedCard, id); },
            [this](const std::string& id) { callIfSet(onClosePinnedCard, id); },
            [this](const std::string& id) { callIfSet(onTogglePinPinnedCard, id); });
    }

    fitToContent();

    // The label from the model decides the icon: the resume label gets the play icon, any other
    // label the pause icon.
    if (ConsoleFootButton* pause = pauseButton()) {
        const bool resume = model.pauseLabel == ConsoleModel::kResumeLabel;
        pause->update(QString::fromStdString(model.pauseLabel),
                      resume ? UIIcons::play : UIIcons::pause);
    }
}

// Searches the direct children, where adding to the foot row's layout has put the buttons. That
// layout is a child too, but the cast gives null for it. Returns null if no button carries the
// name.
ConsoleFootButton* ConsoleWindowController::pauseButton() const {
    for (QObject* child : footButtons_->children()) {
        auto* button = qobject_cast<ConsoleFootButton*>(child);
        if (button && button->objectName() == QLatin1String(kPauseButtonName)) {
            return button;
        }
    }
    return nullptr;
}

// The height free for windows on the screen holding the panel's centre. A centre outside every
// screen falls back to the primary one, and with no screen at all the result is empty.
std::optional<double> ConsoleWindowController::visibleScreenHeight() const {
    const platform::ScreenLayout screens = CardScreens::layout();
    const platform::Rect frame = CardScreens::fromQt(panel_->geometry(), screens);
    const platform::Screen* screen = screens.screenContaining({frame.midX(), frame.midY()});
    if (!screen) {
        screen = screens.primary();
    }
    if (!screen) {
        return std::nullopt;
    }
    return screen->visibleFrame.height;
}

void ConsoleWindowController::fitToContent() {
    fitToContent(visibleScreenHeight());
}

void ConsoleWindowController::fitToContent(std::optional<double> screenHeight) {
    const int documentWidth = px(width_ - 2);
    // The measurements below depend on the layout being current, so pending changes to texts and
    // rows are settled first.
    relayoutNow(*document_);
    // Wrapped labels get taller as they get narrower, so where the layout supports it the height
    // is asked for at the real document width.
    const int fitting = contentStack_->hasHeightForWidth()
                            ? contentStack_->totalHeightForWidth(documentWidth)
                            : contentStack_->totalSizeHint().height();
    const double h = std::ceil(double(fitting));
    // Without a known screen the limit is so large that it does not restrict the height.
    const double v = screenHeight.value_or(std::numeric_limits<double>::max());
    const double panelHeight =
        std::round(SettingsLayoutMetrics::Tray::consoleSize(h, v, scale_).height);
    // The document fills at least the panel's inside. Content of 500 in a panel of 402 keeps its
    // 500 and scrolls; content of 300 is stretched to 400, and the stretch at the bottom takes the
    // difference.
    document_->resize(documentWidth, int(std::max(h, panelHeight - 2)));
    // A panel that already has the right size is not resized again, so repeated updates with the
    // same content leave it alone.
    if (std::abs(panel_->height() - panelHeight) > 0.5 || panel_->width() != px(width_)) {
        panel_->resize(px(width_), int(panelHeight));
    }
}

void ConsoleWindowController::show(const Model& model,
                                   const std::optional<platform::Rect>& anchor) {
    // Cleared before update(), so the deck does not compare the new cards with what it recorded in
    // an earlier showing.
    pinnedDeck_->clearSignature();
    update(model);
    // update() has fitted the panel already, but before changing the pause button, so this second
    // fit measures the new caption too. It has to come before the placement, which should work
    // with the final size.
    fitToContent();
    TrayPopoverPlacement::position(*panel_, anchor);
    panel_->arm();
    panel_->showAsKey();
}

void ConsoleWindowController::hide() {
    // Hiding a hidden panel does nothing, so a repeated call cannot move lastClosedAt_ forward and
    // lengthen the wait before reopening.
    if (!panel_->isVisible()) {
        return;
    }
    lastClosedAt_ = clock_.monotonicNow();
    panel_->hide();
}

// True for less than kReopenGuard after the last closing, and false if the console was never
// closed. Losing key status closes the panel, so a click elsewhere may have hidden it just before
// a request to open it arrives. show() does not check this itself; the caller has to ask first.
bool ConsoleWindowController::reopensTooSoon() const {
    return lastClosedAt_ && clock_.monotonicNow() - *lastClosedAt_ < kReopenGuard;
}

bool ConsoleWindowController::isVisible() const {
    return panel_->isVisible();
}

} // namespace nerevo
