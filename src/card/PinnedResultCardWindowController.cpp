#include "card/PinnedResultCardWindowController.h"

#include "card/CardScreens.h"
#include "card/PinnedCardPanel.h"
#include "card/base/PinnedCardGeometry.h"
#include "card/base/PinnedCardKeyRouter.h"
#include "card/base/ResultCardLabels.h"
#include "core/NerevoLog.h"
#include "jump/JumpTargetModel.h"
#include "ui/AppAppearance.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperQtBridge.h"
#include "ui/base/PaperKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace Geometry = PinnedCardGeometry;

namespace {

std::string titleFor(const std::vector<StockHit>& hits) {
    if (hits.empty()) {
        return "钉住的结果";
    }
    if (hits.size() == 1) {
        return hits.front().entry->name;
    }
    return hits.front().entry->name + " 等 " + std::to_string(hits.size()) + " 只";
}

QSize ceilSize(double width, double height) {
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// Qt's coordinates of a frame in global points, and back.
QRect qtFrame(const platform::Rect& frame, const platform::ScreenLayout& screens) {
    return CardScreens::toQt(frame, screens);
}

} // namespace

PinnedResultCardWindowController::PinnedResultCardWindowController(
    std::vector<StockHit> hits, QString targetName, ResultCardOverflowMode mode, int firstRow,
    double scale, const platform::Rect& frame, const Options& options)
    : cardID_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())
    , scale_(scale)
    , hits_(std::move(hits))
    , targetName_(std::move(targetName))
    , cardTitle_(titleFor(hits_))
    , cardDetail_(ResultCardLabels::header(int(hits_.size())) + " · " + targetName_.toStdString())
    , log_(options.log)
    , clock_(options.clock ? *options.clock : platform::systemClock())
    , screens_(options.screens)
    , isOwnKey_(options.isOwnKey)
    , panel_(std::make_unique<PinnedCardPanel>(options.compositing)) {
    const double s = scale_;
    cardView_ = makeCard(mode, std::max(frame.width, 120.0), s).release();
    panel_->setContentView(cardView_);
    wireCard();

    QPointer<PinnedResultCardWindowController> self(this);
    panel_->onCancel = [self] {
        if (self) {
            self->run(self->onEscape);
        }
        if (self && self->onClose) {
            const auto close = self->onClose;
            close(*self);
        }
    };
    panel_->onBecomeKey = [self] {
        if (self && self->cardView_) {
            self->cardView_->setActiveCard(true);
        }
    };
    panel_->onResignKey = [self] {
        if (self && self->cardView_) {
            self->cardView_->setActiveCard(false);
        }
    };
    panel_->onKeyDown = [self](const QKeyEvent& event) { return self && self->handleKey(event); };
    panel_->onContextMenu = [self](QPoint global) {
        if (self) {
            self->openContextMenu(global);
        }
    };
    panel_->onResized = [self] {
        if (self) {
            self->windowDidResize();
        }
    };

    // Placement: where the floating card was, inside its screen.
    const platform::ScreenLayout screens = this->screens();
    const platform::Rect visible = Geometry::visibleFrame(frame, screens);
    const double width = Geometry::sizeBounds(visible, s, std::nullopt).width(frame.width);
    cardView_->resize(ceilSize(width, frame.height));
    cardView_->layoutNow();
    const Geometry::SizeBounds bounds = Geometry::sizeBounds(
        visible, s,
        cardView_->isScrollMode() ? cardView_->chromeHeight() : std::optional<double>());
    const double height = bounds.height(cardView_->fittingHeight());
    const platform::Rect placed = Geometry::placedFrame(frame, width, height, visible);
    panel_->setFrameSizeLimits(ceilSize(bounds.minWidth, bounds.minHeight),
                               ceilSize(bounds.maxWidth, bounds.maxHeight));
    panel_->setFrame(qtFrame(placed, screens));
    applyPanelSize();
    cardView_->setTopmost(false);
    cardView_->scrollToRow(firstRow);
}

PinnedResultCardWindowController::~PinnedResultCardWindowController() {
    askTimer_.cancel();
    contextMenu_.reset();
    panel_.reset();
}

std::unique_ptr<ResultCardView>
PinnedResultCardWindowController::makeCard(ResultCardOverflowMode mode, double width,
                                           double scale) {
    ResultCardView::Options options;
    options.showNotThis = false;
    options.keyboardNav = true;
    options.overflowMode = mode;
    options.width = width;
    options.scale = scale;
    options.pinned = true;
    options.showsPin = true;
    options.log = log_;
    return std::make_unique<ResultCardView>(hits_, targetName_, options);
}

void PinnedResultCardWindowController::wireCard() {
    QPointer<PinnedResultCardWindowController> self(this);
    ResultCardView* card = cardView_;
    card->onPin = [self] {
        if (self) {
            self->toggleTopmost();
        }
    };
    card->onClose = [self] {
        if (self && self->onClose) {
            const auto close = self->onClose;
            close(*self);
        }
    };
    card->onPick = [self](const StockHit& hit) {
        if (self) {
            self->pickHit(hit);
        }
    };
    // The pointer over the card holds the ask's countdown.
    card->onHoverChanged = [self](bool inside) {
        if (!self) {
            return;
        }
        if (inside) {
            self->pauseAskCountdown();
        } else {
            self->resumeAskCountdown();
        }
    };
    card->onRebuilt = [self] {
        if (self) {
            self->cachedThumbnail_.reset();
        }
    };
    card->onContentSizeChanged = [self](double, double height) {
        if (self) {
            self->resizeToContentHeight(height);
        }
    };
}

platform::ScreenLayout PinnedResultCardWindowController::screens() const {
    return screens_ ? screens_() : CardScreens::layout();
}

void PinnedResultCardWindowController::run(const std::function<void()>& callback) {
    if (callback) {
        const auto copy = callback;
        copy();
    }
}

void PinnedResultCardWindowController::bringToFront() {
    panel_->makeKeyAndOrderFront();
    cardView_->setActiveCard(true);
}

void PinnedResultCardWindowController::toggleTopmost() {
    isTopmost_ = !isTopmost_;
    panel_->setAbove(isTopmost_);
    cardView_->setTopmost(isTopmost_);
    panel_->orderFront();
    dropThumbnailCache();
    run(onStateChanged);
}

void PinnedResultCardWindowController::closeWindow() {
    endAskCountdown();
    if (contextMenu_) {
        contextMenu_->close();
    }
    panel_->hide();
}

void PinnedResultCardWindowController::dropThumbnailCache() {
    cachedThumbnail_.reset();
    cachedThumbnailSize_ = {};
    cachedThumbnailAppearance_.reset();
}

// --- Keys ---------------------------------------------------------------------------------

namespace {

// W on the keyboard, in the program's virtual key codes.
constexpr std::uint32_t kKeyW = 13;

} // namespace

bool PinnedResultCardWindowController::handleKey(const QKeyEvent& event) {
    const auto code = virtualKeyCode(event);
    if (!code) {
        return false;
    }
    // In the program's own windows Ctrl stands for Command and Super for Control.
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool command = mods & Qt::ControlModifier;
    const bool control = mods & Qt::MetaModifier;
    const bool option = mods & Qt::AltModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const std::optional<std::string> characters = unmodifiedCharacters(event);
    const bool synthetic = isOwnKey_ && isOwnKey_(event.nativeScanCode());
    const PinnedCardKeyDecision decision = PinnedCardKeyRouter::route(
        std::uint16_t(*code), option, shift, command, control, characters, synthetic);
    using Kind = PinnedCardKeyDecision::Kind;
    if (decision.kind == Kind::synthetic) {
        return true;
    }
    ResultCardView* card = cardView_;
    const bool confirms = *code == PaperKey::returnKey || *code == PaperKey::keypadEnter;
    if (card->isAsking()) {
        if (*code == PaperKey::tab) {
            card->toggleAskFocus();
            return true;
        }
        if (confirms) {
            if (option) {
                card->performAskSend();
            } else {
                card->performAskFocused();
            }
            return true;
        }
    }
    if (command) {
        if (*code != kKeyW) {
            return false;
        }
        if (option) {
            run(onCloseAll);
        } else if (onClose) {
            const auto close = onClose;
            close(*this);
        }
        return true;
    }
    switch (decision.kind) {
    case Kind::remote: {
        const std::optional<StockHit> hit = currentHit();
        if (!hit) {
            return true;
        }
        logEvent("nv.pin.shortcut.remote",
                 {{"action", decision.action == RemoteAction::hint ? "hint" : "open"},
                  {"stock", hit->entry->code}});
        if (onRemoteOpen) {
            const auto send = onRemoteOpen;
            send(*hit, decision.action);
        }
        return true;
    }
    case Kind::digit:
        if (const std::optional<StockHit> hit = card->selectRow(decision.digit - 1)) {
            pickHit(*hit);
        }
        return true;
    case Kind::confirm:
        if (const std::optional<StockHit> hit = currentHit()) {
            pickHit(*hit);
        }
        return true;
    case Kind::synthetic:
    case Kind::unhandled:
        break;
    }
    if (option || control) {
        return false;
    }
    switch (*code) {
    case PaperKey::escape:
        run(onEscape);
        if (onClose) {
            const auto close = onClose;
            close(*this);
        }
        return true;
    case PaperKey::home:
    case PaperKey::end:
        card->selectEdge(*code == PaperKey::home);
        return true;
    case PaperKey::pageUp:
    case PaperKey::pageDown:
        card->pageStep(*code == PaperKey::pageUp);
        return true;
    case PaperKey::leftArrow:
    case PaperKey::rightArrow:
        card->pageBy(*code == PaperKey::leftArrow ? -1 : 1);
        return true;
    case PaperKey::upArrow:
    case PaperKey::downArrow:
        card->moveSelection(*code == PaperKey::upArrow ? -1 : 1);
        return true;
    default:
        return false;
    }
}

std::optional<StockHit> PinnedResultCardWindowController::currentHit() {
    if (!cardView_->selectedHit()) {
        cardView_->selectFirst();
    }
    cardView_->showKeyboardSelection();
    if (auto hit = cardView_->selectedHit()) {
        return hit;
    }
    return cardView_->firstShownHit();
}

void PinnedResultCardWindowController::pickHit(const StockHit& hit) {
    if (onPick) {
        const auto pick = onPick;
        pick(hit);
    }
}

void PinnedResultCardWindowController::logEvent(const char* event, const LogFields& fields) {
    if (log_) {
        NerevoLog::event(LogLevel::info, event, fields, {}, *log_);
    } else {
        NerevoLog::event(LogLevel::info, event, fields);
    }
}

// --- Sizes ---------------------------------------------------------------------------------

void PinnedResultCardWindowController::resizeToContentHeight(double height) {
    if (cardView_->isScrollMode()) {
        // A scrolling card keeps the size the user gives it.
        return;
    }
    const double least = 120 * scale_;
    const double fitted = Geometry::clamp(
        height, least, std::max(least, double(panel_->frameMaximumSize().height())));
    panel_->setFrameSizeLimits(ceilSize(200 * scale_, least), panel_->frameMaximumSize());
    const QRect old = panel_->frame();
    panel_->setFrame(QRect(old.x(), old.y(), old.width(), int(std::ceil(fitted))));
    applyPanelSize();
}

void PinnedResultCardWindowController::refit() {
    cardView_->layoutNow();
    if (cardView_->isScrollMode()) {
        cardView_->setPinnedViewportHeight(panel_->frame().height() -
                                           cardView_->chromeHeight().value_or(0));
    } else {
        resizeToContentHeight(cardView_->measuredContentHeight());
    }
}

void PinnedResultCardWindowController::applyPanelSize() {
    const QRect frame = panel_->frame();
    cardView_->applySize(frame.width(), frame.height());
}

void PinnedResultCardWindowController::setCompositing(bool compositing) {
    panel_->setCompositing(compositing);
}

void PinnedResultCardWindowController::windowDidResize() {
    dropThumbnailCache();
    applyPanelSize();
}

// --- Re-scale ------------------------------------------------------------------------------

void PinnedResultCardWindowController::applyModeAndScale(ResultCardOverflowMode mode,
                                                         double newScale) {
    if (!panel_ || newScale <= 0) {
        return;
    }
    const platform::ScreenLayout screens = this->screens();
    const QRect old = panel_->frame();
    const double ratio = newScale / std::max(0.01, scale_);
    const bool wasKey = panel_->isActiveWindow();
    const int firstRow = cardView_->isScrollMode()
                             ? cardView_->firstVisibleRow()
                             : cardView_->pageIndex * cardView_->rowsPerPage();
    const platform::Rect visible =
        Geometry::visibleFrame(CardScreens::fromQt(old, screens), screens);
    const double width =
        Geometry::sizeBounds(visible, newScale, std::nullopt).width(old.width() * ratio);
    const double firstHeight = std::max(1.0, old.height() * ratio);
    scale_ = newScale;

    std::unique_ptr<ResultCardView> card = makeCard(mode, width, newScale);
    // The remote row stays as its owner set it: the new card is the same card.
    card->remoteSendAction = cardView_->remoteSendAction;
    card->remoteHintAction = cardView_->remoteHintAction;
    card->setRemoteActionsAvailable(cardView_->remoteActionsAvailable());
    card->resize(ceilSize(width, firstHeight));
    card->layoutNow();
    card->applySize(width, firstHeight);
    card->layoutNow();
    card->scrollToRow(firstRow);

    const Geometry::SizeBounds bounds = Geometry::sizeBounds(
        visible, newScale, card->isScrollMode() ? card->chromeHeight() : std::optional<double>());
    const double height = bounds.height(card->fittingHeight());
    panel_->setFrameSizeLimits(ceilSize(bounds.minWidth, bounds.minHeight),
                               ceilSize(bounds.maxWidth, bounds.maxHeight));
    cardView_ = card.release();
    panel_->setContentView(cardView_);
    panel_->setFrame(QRect(old.topLeft(), ceilSize(width, height)));
    panel_->update();
    wireCard();
    applyPanelSize();
    cardView_->setTopmost(isTopmost_);
    cardView_->setActiveCard(wasKey);
    dropThumbnailCache();
    run(onStateChanged);
}

// --- Summary -------------------------------------------------------------------------------

PinnedCardSummary PinnedResultCardWindowController::summary(double width, double height) {
    PinnedCardSummary result{cardID_, cardTitle_, cardDetail_, isTopmost_, std::nullopt};
    if (!(width > 0 && height > 0)) {
        return result;
    }
    const Appearance appearance = AppAppearance::shared().effective();
    if (cachedThumbnail_ && cachedThumbnailSize_ == QSizeF(width, height) &&
        cachedThumbnailAppearance_ == appearance) {
        result.thumbnail = cachedThumbnail_;
        return result;
    }
    std::optional<QImage> drawn;
    cardView_->layoutNow();
    const QRect bounds = cardView_->rect();
    if (!bounds.isEmpty()) {
        QImage image(std::max(1, int(std::floor(2 * width))),
                     std::max(1, int(std::floor(2 * height))), QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            const double f = std::max(width / bounds.width(), height / bounds.height());
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.scale(f, f);
            cardView_->render(&painter, QPoint(), QRegion(bounds), QWidget::DrawChildren);
            painter.end();
            drawn = std::move(image);
        }
    }
    cachedThumbnail_ = drawn;
    cachedThumbnailSize_ = QSizeF(width, height);
    cachedThumbnailAppearance_ = appearance;
    result.thumbnail = std::move(drawn);
    return result;
}

// --- Forwarders ----------------------------------------------------------------------------

void PinnedResultCardWindowController::showStatus(const QString& text, const DynamicColor& color) {
    cardView_->setFooter(text, color);
    refit();
}

void PinnedResultCardWindowController::setRemoteActionsAvailable(bool available) {
    cardView_->setRemoteActionsAvailable(available);
    refit();
}

void PinnedResultCardWindowController::showPrelisting(const StockHit& hit) {
    cardView_->showPrelisting(hit);
    refit();
}

void PinnedResultCardWindowController::showActionChoices(const QString& leftTitle,
                                                         std::function<void()> left,
                                                         const QString& rightTitle,
                                                         std::function<void()> right) {
    cardView_->showActionChoices(leftTitle, std::move(left), rightTitle, std::move(right));
    refit();
}

void PinnedResultCardWindowController::setRemoteActions(std::function<void()> send,
                                                        std::function<void()> hint) {
    cardView_->remoteSendAction = std::move(send);
    cardView_->remoteHintAction = std::move(hint);
}

// --- The ask --------------------------------------------------------------------------------

void PinnedResultCardWindowController::showAsk(PeerAskKind kind,
                                               const std::optional<std::string>& peerName,
                                               std::function<void()> send,
                                               std::function<void()> stay,
                                               std::function<void()> timeout) {
    endAskCountdown();
    QPointer<PinnedResultCardWindowController> self(this);
    // A choice ends the ask on this card before it runs.
    const auto ending = [self](std::function<void()> action) {
        return [self, action = std::move(action)] {
            if (self) {
                self->clearAsk();
            }
            if (action) {
                action();
            }
        };
    };
    cardView_->showAsk(
        kind,
        QString::fromStdString(JumpTargetLabels::askPrompt(
            kind, peerName ? std::optional<std::string_view>(*peerName) : std::nullopt)),
        ending(std::move(send)), ending(std::move(stay)));
    refit();
    askTimeoutAction_ = std::move(timeout);
    askRemaining_ = JumpTargetModel::askDuration;
    askDeadline_ = clock_.monotonicNow() + std::chrono::duration_cast<platform::Duration>(
                                               std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

bool PinnedResultCardWindowController::isAsking() const {
    return cardView_->isAsking();
}

void PinnedResultCardWindowController::clearAsk() {
    endAskCountdown();
    if (!cardView_->isAsking()) {
        return;
    }
    cardView_->clearAsk();
    refit();
}

void PinnedResultCardWindowController::endAskCountdown() {
    askTimer_.cancel();
    askTimer_ = {};
    askDeadline_.reset();
    askRemaining_ = 0;
    askTimeoutAction_ = {};
}

void PinnedResultCardWindowController::startAskTimer() {
    askTimer_.cancel();
    if (!askDeadline_) {
        return;
    }
    const auto left = std::max(*askDeadline_ - clock_.monotonicNow(),
                               std::chrono::steady_clock::duration::zero());
    askTimer_ =
        PaperMainQueue::shared().after(std::chrono::duration_cast<platform::Duration>(left),
                                       [self = QPointer<PinnedResultCardWindowController>(this)] {
                                           if (self) {
                                               self->askTimerFired();
                                           }
                                       });
}

void PinnedResultCardWindowController::askTimerFired() {
    if (!isAsking() || !askDeadline_) {
        return;
    }
    const double left =
        std::chrono::duration<double>(*askDeadline_ - clock_.monotonicNow()).count();
    if (left > 0.05) {
        // Paused and resumed since the timer was set.
        startAskTimer();
        return;
    }
    const auto timeout = askTimeoutAction_;
    clearAsk();
    if (timeout) {
        timeout();
    }
}

void PinnedResultCardWindowController::pauseAskCountdown() {
    if (!isAsking() || !askDeadline_) {
        return;
    }
    askRemaining_ =
        std::max(std::chrono::duration<double>(*askDeadline_ - clock_.monotonicNow()).count(), 0.0);
    askDeadline_.reset();
    askTimer_.cancel();
    askTimer_ = {};
}

void PinnedResultCardWindowController::resumeAskCountdown() {
    if (!isAsking() || askRemaining_ <= 0 || askDeadline_) {
        return;
    }
    askDeadline_ = clock_.monotonicNow() + std::chrono::duration_cast<platform::Duration>(
                                               std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

std::optional<StockHit> PinnedResultCardWindowController::selectedHit() const {
    return cardView_->selectedHit();
}

std::optional<StockHit> PinnedResultCardWindowController::firstShownHit() const {
    return cardView_->firstShownHit();
}

// --- Context menu --------------------------------------------------------------------------

QMenu* PinnedResultCardWindowController::contextMenu() {
    if (!contextMenu_) {
        contextMenu_ = std::make_unique<QMenu>();
        contextMenu_->setObjectName(QStringLiteral("pinnedCardMenu"));
    }
    return contextMenu_.get();
}

void PinnedResultCardWindowController::menuNeedsUpdate() {
    QMenu* menu = contextMenu();
    menu->clear();
    const int n = siblingCount ? siblingCount() : 0;
    QPointer<PinnedResultCardWindowController> self(this);
    const auto add = [&](const QString& title, const QKeySequence& keys, bool enabled,
                         void (PinnedResultCardWindowController::*action)()) {
        QAction* item = menu->addAction(title);
        // The card's key handler takes these keys; the menu only shows them.
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [self, action] {
            if (self) {
                (self.data()->*action)();
            }
        });
        return item;
    };
    add(QStringLiteral("关闭这张"), QKeySequence(Qt::CTRL | Qt::Key_W), true,
        &PinnedResultCardWindowController::menuCloseThis);
    add(QStringLiteral("关闭其他（%1）").arg(n), {}, n > 0,
        &PinnedResultCardWindowController::menuCloseOthers);
    add(QStringLiteral("全部关闭（%1）").arg(n + 1), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W),
        n + 1 > 1, &PinnedResultCardWindowController::menuCloseAll);
    menu->addSeparator();
    QAction* topmost = add(isTopmost_ ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), {},
                           true, &PinnedResultCardWindowController::menuToggleTopmost);
    topmost->setCheckable(true);
    topmost->setChecked(isTopmost_);
}

void PinnedResultCardWindowController::openContextMenu(QPoint global) {
    menuNeedsUpdate();
    contextMenu()->popup(global);
}

void PinnedResultCardWindowController::menuCloseThis() {
    if (onClose) {
        const auto close = onClose;
        close(*this);
    }
}

void PinnedResultCardWindowController::menuCloseOthers() {
    if (onCloseOthers) {
        const auto close = onCloseOthers;
        close(*this);
    }
}

void PinnedResultCardWindowController::menuCloseAll() {
    run(onCloseAll);
}

void PinnedResultCardWindowController::menuToggleTopmost() {
    toggleTopmost();
}

} // namespace nerevo
