#include "card/ResultCardController.h"

#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/NoticeCardView.h"
#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardView.h"
#include "card/base/ResultCardKeyRouting.h"
#include "card/base/ResultCardLayout.h"
#include "core/NerevoLog.h"
#include "jump/JumpTargetLabels.h"
#include "ui/PaperPanelWindow.h"
#include "ui/PaperQtBridge.h"
#include "ui/SettingsTheme.h"
#include "ui/base/PaperKeys.h"

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include <unistd.h>

namespace nerevo {

namespace T = SettingsTheme;
namespace Routing = ResultCardKeyRouting;
namespace Placement = ResultCardPlacement;

using namespace card_controller;

ResultCardController::ResultCardController(ResultCardEnvironment environment)
    : env_(std::move(environment))
    , self_(std::make_shared<ResultCardController*>(this)) {
    PinnedResultCardWindowController::Options options{
        .compositing = env_.compositing, .log = env_.log, .clock = &env_.clock};
    options.screens = env_.screens;
    if (env_.isOwnKey) {
        options.isOwnKey = [own = env_.isOwnKey](std::uint32_t keycode) {
            return own(keycode, true);
        };
    }
    pinned_ = std::make_unique<PinnedCards>(std::move(options));
    pinned_->maxPinnedCards = maxPinnedCards;
    pinned_->onPinnedCardsChanged = weak([](ResultCardController& c) {
        if (c.onPinnedCardsChanged) {
            c.onPinnedCardsChanged();
        }
    });
    pinned_->onCardCreated =
        weak([](ResultCardController& c, PinnedResultCardWindowController& card) {
            c.wirePinnedCard(card);
        });
    pinned_->onCloseAllRequested = weak([](ResultCardController& c) { c.closeAllPinnedCards(); });
    // Esc on a pinned card stops the running jump, as on the open card.
    pinned_->onEscape = weak([](ResultCardController& c) {
        if (c.env_.jumps.supersede) {
            c.env_.jumps.supersede();
        }
    });
    onPin = weak([](ResultCardController& c, const std::vector<StockHit>& hits, int firstRow,
                    const platform::Rect& frame) {
        c.pinned_->maxPinnedCards = c.maxPinnedCards;
        c.pinned_->pin(hits, qt(c.targetLabel()), c.settings_.resultCardOverflowMode, firstRow,
                       c.settings_.uiScaleFactor(), frame);
    });
    pinnedCardCount = [self = std::weak_ptr<ResultCardController*>(self_)] {
        const auto alive = self.lock();
        return alive ? (*alive)->pinned_->count() : 0;
    };
    closePinnedCards = weak([](ResultCardController& c) { c.pinned_->closeAll(); });
    applyToPinnedCards = weak([](ResultCardController& c, ResultCardOverflowMode mode,
                                 double scale) { c.pinned_->applyModeAndScale(mode, scale); });
}

ResultCardController::~ResultCardController() {
    self_.reset();
    pinned_.reset();
    dismiss();
    if (panel_) {
        panel_->onKeyDown = nullptr;
    }
}

// --- Small helpers ---------------------------------------------------------------------------

platform::ScreenLayout ResultCardController::screens() const {
    return env_.screens ? env_.screens() : CardScreens::layout();
}

platform::Point ResultCardController::pointer() const {
    if (env_.pointerLocation) {
        if (const auto at = env_.pointerLocation()) {
            return *at;
        }
    }
    const auto layout = screens();
    const platform::Rect frame =
        layout.primary() ? layout.primary()->frame : Placement::fallbackVisibleFrame;
    return {frame.x + frame.width / 2, frame.y + frame.height / 2};
}

std::string ResultCardController::targetLabel() const {
    return ResultCardLayout::targetLabel(settings_, [this]() -> std::optional<std::string> {
        return env_.jumps.runningLocalTarget ? env_.jumps.runningLocalTarget(settings_)
                                             : std::nullopt;
    });
}

double ResultCardController::secondsSince(std::chrono::steady_clock::time_point at) const {
    return std::chrono::duration<double>(env_.clock.monotonicNow() - at).count();
}

void ResultCardController::logEvent(const char* event,
                                    const std::vector<std::pair<std::string, std::string>>& fields,
                                    const char* message) {
    LogFields list;
    for (const auto& [key, value] : fields) {
        list.push_back({key, value});
    }
    if (env_.log) {
        NerevoLog::event(LogLevel::info, event, list, message, *env_.log);
    } else {
        NerevoLog::event(LogLevel::info, event, list, message);
    }
}

bool ResultCardController::isVisible() const {
    return panel_ && panel_->isVisible();
}

bool ResultCardController::isShown(std::optional<Generation> generation) const {
    return cardView_ && (!generation || *generation == generation_);
}

void ResultCardController::setFooter(const QString& text, const DynamicColor& color) {
    if (cardView_) {
        cardView_->setFooter(text, color);
    }
}

void ResultCardController::stopDismissTimer() {
    dismissTimer_.cancel();
    dismissTimer_ = {};
}

// --- Panel -----------------------------------------------------------------------------------

EscapablePanel& ResultCardController::ensurePanel() {
    if (!panel_) {
        panel_ = std::make_unique<EscapablePanel>(env_.compositing);
        std::weak_ptr<ResultCardController*> self(self_);
        panel_->onKeyDown = [self](const QKeyEvent& event) {
            const auto alive = self.lock();
            return alive && (*alive)->handleKey(event);
        };
    }
    return *panel_;
}

void ResultCardController::placePanel(double width, double height, platform::Point origin) {
    const auto layout = screens();
    const QRect frame =
        CardScreens::toQt(platform::Rect{origin.x, origin.y, width, height}, layout);
    panel_->setContentFrame(frame);
}

void ResultCardController::focusPanel(bool takesKeyboard) {
    // The panel may still hold the keyboard from a card before this one.
    const bool hadKeyboard = panel_->isActiveWindow();
    panel_->setAcceptsKey(takesKeyboard);
    panel_->show();
    panel_->raise();
    if (takesKeyboard) {
        if (env_.takeFocus) {
            env_.takeFocus(*panel_);
        } else {
            takeKeyboardFocus(*panel_);
        }
    } else if (hadKeyboard && sourceAppPID_) {
        env_.workspace.activate(*sourceAppPID_);
    }
}

// --- Show and dismiss ------------------------------------------------------------------------

void ResultCardController::show(const std::vector<StockHit>& hits,
                                const std::optional<platform::Rect>& selection,
                                bool keyboardNavAllowed, platform::Point anchor) {
    if (hits.empty()) {
        dismiss();
        return;
    }
    ++generation_;
    pendingDismissAfterUse_ = false;
    footerReset_.cancel();
    footerReset_ = {};

    const auto front = env_.workspace.frontmostApplication();
    if (!front || front->processId == env_.workspace.currentApplication().processId) {
        sourceAppPID_.reset();
        sourceAppName_.reset();
    } else {
        sourceAppPID_ = front->processId;
        sourceAppName_ = front->localizedName;
    }
    if (env_.forwarder) {
        if (sourceAppPID_) {
            env_.forwarder->noteSource(*sourceAppPID_);
        } else {
            env_.forwarder->clearSource();
        }
    }

    const double scale = settings_.uiScaleFactor();
    showScale_ = scale;
    keyboardNav_ = keyboardNavAllowed && settings_.popupKeyboardNav;
    const std::string target = targetLabel();

    const std::size_t firstPage = std::min(hits.size(), kPageSize);
    double width =
        ResultCardFonts::fittedCardWidth(std::span<const StockHit>(hits.data(), firstPage),
                                         int(hits.size()), keyboardNav_, scale, settings_, target);
    const auto layout = screens();
    const platform::Screen* screen = Placement::screen(anchor, layout);
    visibleFrame_ = screen ? std::optional(screen->visibleFrame) : std::nullopt;
    heightLimit_ = ResultCardLayout::cardHeightLimit(visibleFrame_, scale);
    if (screen) {
        width = std::min(width, std::max(screen->visibleFrame.width - 32 * scale, 1.0));
    }

    ResultCardView::Options options;
    options.showNotThis = settings_.showNotThis;
    options.keyboardNav = keyboardNav_;
    options.overflowMode = settings_.resultCardOverflowMode;
    options.width = width;
    options.scale = scale;
    options.pinned = false;
    options.showsPin = true;
    options.heightCap = heightLimit_;
    options.log = env_.log;
    auto* card = new ResultCardView(hits, qt(target), options);

    card->preferredPageWidth = [self = std::weak_ptr<ResultCardController*>(self_),
                                nav = keyboardNav_, scale, total = int(hits.size()),
                                fallback = width](std::span<const StockHit> page) {
        const auto alive = self.lock();
        if (!alive) {
            return fallback;
        }
        ResultCardController& c = **alive;
        return ResultCardFonts::fittedCardWidth(page, total, nav, scale, c.settings_,
                                                c.targetLabel());
    };
    card->onPick = weak([](ResultCardController& c, const StockHit& hit) { c.pick(hit); });
    card->remoteSendAction = weak([](ResultCardController& c) {
        if (!c.cardView_) {
            return;
        }
        if (const auto hit = c.cardView_->selectedHit() ? c.cardView_->selectedHit()
                                                        : c.cardView_->firstShownHit()) {
            c.sendToPeer(*hit, RemoteAction::open);
        }
    });
    card->remoteHintAction = weak([](ResultCardController& c) {
        if (!c.cardView_) {
            return;
        }
        if (const auto hit = c.cardView_->selectedHit() ? c.cardView_->selectedHit()
                                                        : c.cardView_->firstShownHit()) {
            c.sendToPeer(*hit, RemoteAction::hint);
        }
    });
    card->onPin = weak([](ResultCardController& c) { c.pinCard(); });
    card->onNotThis =
        weak([](ResultCardController& c, const StockHit& hit) { c.markNotThis(hit); });
    card->onHoverChanged =
        weak([](ResultCardController& c, bool entered) { c.handleHover(entered); });
    card->onContentSizeChanged =
        weak([](ResultCardController& c, double w, double h) { c.handleContentSize(w, h); });
    card->dismissTimerReset =
        weak([](ResultCardController& c) { c.restartDismissTimer(0, true, false); });
    card->setRemoteActionsAvailable(remoteActionsAvailable_);
    card->showFooterHint();

    EscapablePanel& panel = ensurePanel();
    panel.setMinimumSize(0, 0);
    // The old content is dropped by the panel; a notice goes the same way.
    noticeView_ = nullptr;
    panel.setContentView(card);

    card->resize(int(std::round(width)), int(std::round(60 * scale)));
    const double measured = card->measuredContentHeight();
    const double height = ResultCardLayout::shownCardHeight(measured, heightLimit_, scale);
    const platform::Point origin = Placement::origin(selection, {width, height}, anchor, layout);

    cardView_ = card;
    placePanel(width, height, origin);
    focusPanel(keyboardNav_);
    // Once more after the panel's first layout, which may move it.
    env_.main.async(weak([width, height, origin, card](ResultCardController& c) {
        if (c.panel_ && c.cardView_ == card) {
            c.placePanel(width, height, origin);
        }
    }));
    activationGraceUntil_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(kActivationGrace));

    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%.2f", scale);
    logEvent("nv.card.show.ok", {{"hits", std::to_string(hits.size())},
                                 {"h", integer(height)},
                                 {"w", integer(width)},
                                 {"panel", std::to_string(panel.contentFrame().height())},
                                 {"scale", scaleText},
                                 {"x", integer(origin.x)},
                                 {"y", integer(origin.y)}});

    settleCheck_.cancel();
    settleCheck_ = env_.main.after(
        seconds(kSettleCheckSeconds), weak([height, card](ResultCardController& c) {
            if (!c.panel_ || c.cardView_ != card) {
                return;
            }
            const int settled = c.panel_->contentFrame().height();
            if (settled != int(height)) {
                c.logEvent("nv.card.resize.ok",
                           {{"settled", std::to_string(settled)}, {"computed", integer(height)}});
            }
        }));

    installLocalKeyMonitor();
    installGlobalMonitors();
    restartDismissTimer(0, true, false);
}

void ResultCardController::dismiss() {
    pendingDismissAfterUse_ = false;
    askTimer_.cancel();
    askTimer_ = {};
    askDeadline_.reset();
    askRemaining_ = 0;
    askTimeoutAction_ = nullptr;
    isAsking_ = false;
    stopDismissTimer();
    footerReset_.cancel();
    footerReset_ = {};
    settleCheck_.cancel();
    isHovering_ = false;
    removeMonitors();
    const bool hadKeyboard = panel_ && panel_->isVisible() && panel_->isActiveWindow();
    const std::optional<int> source = sourceAppPID_;
    cardView_ = nullptr;
    noticeView_ = nullptr;
    sourceAppPID_.reset();
    sourceAppName_.reset();
    if (env_.forwarder) {
        env_.forwarder->clearSource();
    }
    if (panel_) {
        panel_->setAcceptsKey(false);
        panel_->hide();
        if (hadKeyboard && source) {
            env_.workspace.activate(*source);
        }
    }
}

void ResultCardController::dismissAfterUse() {
    if (!cardView_) {
        return;
    }
    if (isHovering_) {
        pendingDismissAfterUse_ = true;
    } else {
        dismiss();
    }
}

void ResultCardController::restartDismissTimer(double secondsValue, bool useSettings,
                                               bool evenWhenHovering) {
    stopDismissTimer();
    if (!evenWhenHovering && isHovering_) {
        return;
    }
    if (useSettings) {
        secondsValue = settings_.autoDismissSeconds;
    }
    if (secondsValue > 0) {
        dismissTimer_ = env_.main.after(seconds(secondsValue),
                                        weak([](ResultCardController& c) { c.dismiss(); }));
    }
}

void ResultCardController::applySettings(const AppSettings& settings) {
    const bool modeChanged = settings.resultCardOverflowMode != settings_.resultCardOverflowMode;
    const double oldScale = settings_.uiScaleFactor();
    settings_ = settings;
    if (!modeChanged && oldScale == settings_.uiScaleFactor()) {
        return;
    }
    // A new scale waits for the next card; the open one keeps its size.
    if (modeChanged && cardView_) {
        cardView_->setOverflowMode(settings_.resultCardOverflowMode);
    }
    if (applyToPinnedCards) {
        applyToPinnedCards(settings_.resultCardOverflowMode, settings_.uiScaleFactor());
    }
}

void ResultCardController::handleHover(bool entered) {
    isHovering_ = entered;
    if (isAsking_) {
        if (entered) {
            pauseAskCountdown();
        } else {
            resumeAskCountdown();
        }
        return;
    }
    if (entered) {
        stopDismissTimer();
        return;
    }
    if (pendingDismissAfterUse_) {
        pendingDismissAfterUse_ = false;
        dismiss();
        return;
    }
    restartDismissTimer(0, true, false);
}

void ResultCardController::handleContentSize(double width, double height) {
    if (!panel_ || !cardView_) {
        return;
    }
    const auto layout = screens();
    const platform::Rect current = CardScreens::fromQt(panel_->contentFrame(), layout);
    const auto resize = Placement::resizeKeepingTop(current, {width, height}, showScale_,
                                                    heightLimit_, visibleFrame_);
    panel_->setContentFrame(CardScreens::toQt(resize.frame, layout), resize.animated);
}

// --- Monitors --------------------------------------------------------------------------------

void ResultCardController::installLocalKeyMonitor() {
    // The panel's own key presses are the local monitor; they reach handleKey while it is on.
    keyMonitorInstalled_ = true;
}

void ResultCardController::installGlobalMonitors() {
    if (clickMonitorInstalled_) {
        return;
    }
    clickMonitorInstalled_ = true;
    if (env_.clicks) {
        env_.clicks->start(weak([](ResultCardController& c, const platform::PointerButtonEvent& e) {
            if (e.phase == platform::PointerButtonEvent::Phase::down) {
                c.dismiss();
            }
        }));
    }
    if (activationObserver_.isEmpty()) {
        activationObserver_ = env_.workspace.observeActivation(
            weak([](ResultCardController& c, const platform::RunningApplication& app) {
                c.handleActivation(app);
            }));
    }
}

void ResultCardController::installEscMonitor() {
    if (escMonitorInstalled_ || !env_.keys) {
        return;
    }
    escMonitorInstalled_ = true;
    env_.keys->start(weak([](ResultCardController& c, const platform::ReceivedKeyEvent& e) {
        if (e.keyDown && e.keyCode == PaperKey::escape) {
            c.dismiss();
        }
    }));
}

void ResultCardController::removeMonitors() {
    keyMonitorInstalled_ = false;
    if (clickMonitorInstalled_ && env_.clicks) {
        env_.clicks->stop();
    }
    clickMonitorInstalled_ = false;
    activationObserver_.cancel();
    activationObserver_ = {};
    if (escMonitorInstalled_ && env_.keys) {
        env_.keys->stop();
    }
    escMonitorInstalled_ = false;
}

void ResultCardController::handleActivation(const platform::RunningApplication& app) {
    if (!isVisible()) {
        return;
    }
    if (app.processId == env_.workspace.currentApplication().processId) {
        return;
    }
    if (env_.clock.monotonicNow() >= activationGraceUntil_) {
        dismiss();
    }
}

// --- Keys ------------------------------------------------------------------------------------

bool ResultCardController::passShortcutToSourceApp(const QKeyEvent& event) {
    if (!panel_ || !panel_->isActiveWindow() || !sourceAppPID_ || !env_.forwarder ||
        *sourceAppPID_ == int(::getpid())) {
        return false;
    }
    const auto running = env_.workspace.runningApplications();
    const bool alive = std::any_of(running.begin(), running.end(), [this](const auto& app) {
        return app.processId == *sourceAppPID_ && !app.isTerminated;
    });
    if (!alive || !env_.forwarder->forward(event.nativeScanCode(), event.nativeModifiers())) {
        return false;
    }
    if (event.modifiers() & Qt::ControlModifier) {
        logEvent("nv.card.shortcut.pass", {{"app", sourceAppName_.value_or("原_App")}},
                 "不拦系统快捷键");
    }
    return true;
}

bool ResultCardController::handleKey(const QKeyEvent& event) {
    if (!keyMonitorInstalled_) {
        return false;
    }
    const auto code = virtualKeyCode(event);
    if (!code) {
        return false;
    }
    Routing::KeyPress key;
    key.keyCode = std::uint16_t(*code);
    // In the program's own windows Ctrl stands for Command and Super for Control.
    key.command = event.modifiers() & Qt::ControlModifier;
    key.control = event.modifiers() & Qt::MetaModifier;
    key.option = event.modifiers() & Qt::AltModifier;
    key.shift = event.modifiers() & Qt::ShiftModifier;
    if (const QString text = event.text(); !text.isEmpty() && text.at(0).isPrint()) {
        key.characters = text.toStdString();
    }
    key.isSynthetic = env_.isOwnKey && env_.isOwnKey(event.nativeScanCode(), true);

    Routing::CardState state;
    state.keyboardNav = settings_.popupKeyboardNav;
    state.hasCard = cardView_ != nullptr;
    state.isAsking = cardView_ && cardView_->isAsking();
    state.isScrollMode = cardView_ && cardView_->isScrollMode();
    const Routing::Decision decision = Routing::decide(key, state);

    using A = Routing::Action;
    if (decision.action == A::pass) {
        return false;
    }
    if (decision.action == A::swallow) {
        return true;
    }
    if (decision.action == A::dismiss) {
        if (env_.jumps.supersede) {
            env_.jumps.supersede();
        }
        dismiss();
        return true;
    }
    if (decision.action == A::forwardToSource) {
        return passShortcutToSourceApp(event);
    }
    if (decision.restartsDismissTimer) {
        restartDismissTimer(0, true, false);
    }
    ResultCardView* card = cardView_;
    if (!card) {
        return true;
    }
    switch (decision.action) {
    case A::toggleAskFocus:
        card->toggleAskFocus();
        break;
    case A::askSend:
        card->performAskSend();
        break;
    case A::askFocused:
        card->performAskFocused();
        break;
    case A::sendToPeer:
    case A::pickSelected: {
        if (!card->selectedHit()) {
            card->selectFirst();
        }
        const auto hit = card->selectedHit() ? card->selectedHit() : card->firstShownHit();
        if (!hit) {
            break;
        }
        if (decision.action == A::sendToPeer) {
            const RemoteAction action = decision.remote.value_or(RemoteAction::open);
            logEvent("nv.pin.shortcut.remote",
                     {{"action", std::string(toRaw(action))}, {"stock", hit->entry->code}});
            sendToPeer(*hit, action);
        } else {
            pick(*hit);
        }
        break;
    }
    case A::markNotThis:
        if (const auto hit = card->selectedHit()) {
            markNotThis(*hit);
        }
        break;
    case A::selectFirst:
    case A::selectLast:
        card->selectEdge(decision.action == A::selectFirst);
        break;
    case A::previousPage:
    case A::nextPage:
        card->pageBy(decision.action == A::previousPage ? -1 : 1);
        break;
    case A::scrollPageUp:
    case A::scrollPageDown:
        card->pageStep(decision.action == A::scrollPageUp);
        break;
    case A::moveUp:
    case A::moveDown:
        card->moveSelection(decision.action == A::moveUp ? -1 : 1);
        break;
    case A::pickRow:
        if (const auto hit = card->selectRow(decision.row - 1)) {
            pick(*hit);
        }
        break;
    default:
        break;
    }
    return true;
}

// --- Picks and jumps -------------------------------------------------------------------------

void ResultCardController::pick(const StockHit& hit) {
    cancelAsk();
    if (!cardView_) {
        return;
    }
    if (hit.entry->prelisting) {
        cardView_->showPrelisting(hit);
        return;
    }
    switch (settings_.jumpPreference) {
    case JumpPreference::auto_:
        if (onAutoJump) {
            onAutoJump(hit);
        } else {
            runLocalJump(hit);
        }
        break;
    case JumpPreference::peer:
        sendToPeer(hit, RemoteAction::open);
        break;
    default:
        runLocalJump(hit);
        break;
    }
}

void ResultCardController::openLocally(const StockHit& hit) {
    cancelAsk();
    runLocalJump(hit);
}

void ResultCardController::runLocalJump(const StockHit& hit) {
    if (!cardView_) {
        return;
    }
    if (hit.entry->prelisting) {
        cardView_->showPrelisting(hit);
        return;
    }
    if (onWillJump) {
        onWillJump();
    }
    setFooter(qt(openingText(hit)), T::textSecondary());
    const auto perform = env_.jumps.perform;
    runInBackground(
        hit,
        [perform, code = hit.entry->code](const AppSettings& settings) {
            return perform ? perform(code, settings) : JumpProbe::Outcome{};
        },
        "跳转失败", true);
}

void ResultCardController::runInBackground(
    const StockHit& hit, std::function<JumpProbe::Outcome(const AppSettings&)> jump,
    const char* defaultProblem, bool offerFallbacks) {
    const Generation generation = generation_;
    platform::MainQueue& main = env_.main;
    std::weak_ptr<ResultCardController*> self(self_);
    env_.jumpQueue.async([&main, self, settings = settings_, jump = std::move(jump), hit,
                          generation, defaultProblem, offerFallbacks] {
        JumpProbe::Outcome outcome = jump(settings);
        main.async([self, hit, generation, defaultProblem, offerFallbacks,
                    outcome = std::move(outcome)] {
            if (const auto alive = self.lock()) {
                (*alive)->handleOutcome(hit, generation, outcome, defaultProblem, offerFallbacks);
            }
        });
    });
}

void ResultCardController::handleOutcome(const StockHit& hit, Generation generation,
                                         const JumpProbe::Outcome& outcome,
                                         const char* defaultProblem, bool offerFallbacks) {
    // A newer card or notice is not this jump's: it keeps its footer, timer and choices.
    const bool ours = isShown(generation);
    if (outcome.success) {
        if (ours) {
            setFooter(qt("已送到 " + outcome.target), T::textSecondary());
        }
        if (onJumped) {
            onJumped(hit, outcome.target, outcome);
        }
        if (ours) {
            restartDismissTimer(kJumpedSeconds, false, true);
        }
        return;
    }
    if (onJumpFailed) {
        onJumpFailed(hit, outcome.target, outcome);
    }
    if (!isShown(generation)) {
        return;
    }
    setFooter(qt(outcome.problem.value_or(defaultProblem)), T::danger());
    stopDismissTimer();
    if (offerFallbacks) {
        const std::string failedID = outcome.targetID;
        cardView_->showFallbackChoices(
            weak([hit, failedID](ResultCardController& c) { c.jumpWithOtherApp(hit, failedID); }),
            weak([hit](ResultCardController& c) { c.jumpInBrowser(hit); }));
    }
}

void ResultCardController::jumpWithOtherApp(const StockHit& hit,
                                            const std::string& failedTargetID) {
    if (!cardView_) {
        return;
    }
    const auto target = env_.jumps.fallbackTarget
                            ? env_.jumps.fallbackTarget(settings_, failedTargetID)
                            : std::nullopt;
    if (!target) {
        setFooter(QStringLiteral("没有别的行情软件在运行，可以改用浏览器"), T::danger());
        return;
    }
    cardView_->clearActionChoices();
    setFooter(qt(openingText(hit)), T::textSecondary());
    stopDismissTimer();
    const auto runJump = env_.jumps.runJump;
    runInBackground(
        hit,
        [runJump, code = hit.entry->code, target = *target](const AppSettings&) {
            return runJump ? runJump(code, target) : JumpProbe::Outcome{};
        },
        "跳转失败", true);
}

void ResultCardController::jumpInBrowser(const StockHit& hit) {
    if (!cardView_) {
        return;
    }
    cardView_->clearActionChoices();
    setFooter(qt(openingText(hit)), T::textSecondary());
    stopDismissTimer();
    const auto open = env_.jumps.openInBrowser;
    runInBackground(
        hit,
        [open, code = hit.entry->code](const AppSettings& settings) {
            return open ? open(code, settings.quoteSite()) : JumpProbe::Outcome{};
        },
        "浏览器也没打开", false);
}

void ResultCardController::sendToPeer(const StockHit& hit, RemoteAction action) {
    if (!cardView_) {
        return;
    }
    setFooter(qt(std::string(action == RemoteAction::open ? JumpTargetLabels::sendingOpenStatus
                                                          : JumpTargetLabels::sendingHintStatus)),
              T::textSecondary());
    stopDismissTimer();
    if (onRemoteOpen) {
        onRemoteOpen(hit, action);
    }
}

// --- Not this one ----------------------------------------------------------------------------

void ResultCardController::scheduleFooterReset() {
    footerReset_.cancel();
    ResultCardView* card = cardView_;
    footerReset_ =
        env_.main.after(seconds(kFooterResetSeconds), weak([card](ResultCardController& c) {
                            if (c.cardView_ && c.cardView_ == card) {
                                c.cardView_->showFooterHint();
                            }
                        }));
}

void ResultCardController::markNotThis(const StockHit& hit) {
    if (onNotThis) {
        onNotThis(hit);
    }
    if (!cardView_) {
        return;
    }
    if (cardView_->removeHit(hit) == 0) {
        dismiss();
        return;
    }
    setFooter(QStringLiteral("已记为识别错误，可在设置里撤销"), T::textSecondary());
    scheduleFooterReset();
    restartDismissTimer(0, true, false);
}

// --- Status footers --------------------------------------------------------------------------

void ResultCardController::setStatus(const std::string& text, bool isError,
                                     std::optional<Generation> generation) {
    if (generation && *generation != generation_) {
        return;
    }
    setFooter(qt(text), isError ? T::danger() : T::textSecondary());
    if (isError) {
        stopDismissTimer();
    } else {
        restartDismissTimer(kStatusSeconds, false, true);
    }
}

void ResultCardController::showPendingStatus(const std::string& text,
                                             std::optional<Generation> generation) {
    if (generation && *generation != generation_) {
        return;
    }
    setFooter(qt(text), T::textSecondary());
    stopDismissTimer();
}

void ResultCardController::showSendingStatus(RemoteAction action,
                                             std::optional<Generation> generation) {
    showPendingStatus(action == RemoteAction::open ? "正在发到另一台…" : "正在让对方提示…",
                      generation);
}

void ResultCardController::showAskTimeoutStatus() {
    setFooter(qt(std::string(JumpTargetLabels::askTimedOutStatus)), T::textSecondary());
}

void ResultCardController::showActionChoices(const std::string& leftTitle,
                                             std::function<void()> leftAction,
                                             const std::string& rightTitle,
                                             std::function<void()> rightAction,
                                             std::optional<Generation> generation) {
    if (generation && *generation != generation_) {
        return;
    }
    cancelAsk();
    stopDismissTimer();
    if (cardView_) {
        cardView_->showActionChoices(qt(leftTitle), std::move(leftAction), qt(rightTitle),
                                     std::move(rightAction));
    }
}

// --- The paired computer ---------------------------------------------------------------------

void ResultCardController::setRemoteActionsAvailable(bool available) {
    remoteActionsAvailable_ = available;
    if (cardView_) {
        cardView_->setRemoteActionsAvailable(available);
    }
    pinned_->setRemoteActionsAvailable(available);
}

void ResultCardController::askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                                   std::function<void()> send, std::function<void()> stay,
                                   std::function<void()> timeout,
                                   PinnedResultCardWindowController& pinnedCard) {
    // One ask at a time; this one is the card's, so the open card's countdown and its dismiss
    // timer are not touched.
    cancelAsk();
    pinnedCard.showAsk(kind, peerName, std::move(send), std::move(stay), std::move(timeout));
}

std::vector<PinnedCardSummary> ResultCardController::pinnedCardSummaries(double width,
                                                                         double height) {
    return pinned_->summaries(width, height);
}

void ResultCardController::bringPinnedCardToFront(const std::string& id) {
    pinned_->bringToFront(id);
}

void ResultCardController::togglePinnedCardTopmost(const std::string& id) {
    pinned_->toggleTopmost(id);
}

void ResultCardController::closePinnedCard(const std::string& id) {
    pinned_->close(id);
}

void ResultCardController::closePinnedCard(PinnedResultCardWindowController& card) {
    pinned_->close(card);
}

// --- Picks and jumps on pinned cards ---------------------------------------------------------

void ResultCardController::wirePinnedCard(PinnedResultCardWindowController& card) {
    const std::weak_ptr<ResultCardController*> self(self_);
    const QPointer<PinnedResultCardWindowController> which(&card);
    card.onPick = [self, which](const StockHit& hit) {
        const auto alive = self.lock();
        if (alive && which) {
            (*alive)->pickOnPinnedCard(hit, *which);
        }
    };
    const auto send = [self, which](const StockHit& hit, RemoteAction action) {
        const auto alive = self.lock();
        if (alive && which && (*alive)->onRemoteOpenFromPinned) {
            (*alive)->onRemoteOpenFromPinned(hit, action, *which);
        }
    };
    card.onRemoteOpen = send;
    // The remote row sends the selected row, else the first one in view.
    const auto sendShown = [which, send](RemoteAction action) {
        return [which, send, action] {
            if (!which) {
                return;
            }
            if (const auto hit =
                    which->selectedHit() ? which->selectedHit() : which->firstShownHit()) {
                send(*hit, action);
            }
        };
    };
    card.setRemoteActions(sendShown(RemoteAction::open), sendShown(RemoteAction::hint));
}

void ResultCardController::pickOnPinnedCard(const StockHit& hit,
                                            PinnedResultCardWindowController& card) {
    // A pick answers an ask on this card too: its timeout must not open the hit again.
    cancelAsk();
    if (hit.entry->prelisting) {
        card.showPrelisting(hit);
        return;
    }
    switch (settings_.jumpPreference) {
    case JumpPreference::auto_:
        if (onAutoJumpFromPinned) {
            onAutoJumpFromPinned(hit, card);
        } else {
            openFromPinnedCard(hit, card);
        }
        break;
    case JumpPreference::peer:
        if (onRemoteOpenFromPinned) {
            onRemoteOpenFromPinned(hit, RemoteAction::open, card);
        }
        break;
    default:
        openFromPinnedCard(hit, card);
        break;
    }
}

void ResultCardController::openFromPinnedCard(const StockHit& hit,
                                              PinnedResultCardWindowController& card) {
    if (onWillJump) {
        onWillJump();
    }
    card.showStatus(qt(openingText(hit)), T::textSecondary());
    logEvent("nv.pin.jump.ok", {{"stock", hit.entry->code}});
    platform::MainQueue& main = env_.main;
    std::weak_ptr<ResultCardController*> self(self_);
    QPointer<PinnedResultCardWindowController> which(&card);
    env_.jumpQueue.async(
        [&main, self, which, hit, settings = settings_, perform = env_.jumps.perform] {
            JumpProbe::Outcome outcome =
                perform ? perform(hit.entry->code, settings) : JumpProbe::Outcome{};
            main.async([self, which, hit, outcome = std::move(outcome)] {
                if (const auto alive = self.lock()) {
                    (*alive)->handlePinnedOutcome(hit, which.data(), outcome);
                }
            });
        });
}

void ResultCardController::handlePinnedOutcome(const StockHit& hit,
                                               PinnedResultCardWindowController* card,
                                               const JumpProbe::Outcome& outcome) {
    // A card closed while its jump ran is gone from the list, whether or not it is deleted yet.
    if (card && !pinned_->contains(*card)) {
        card = nullptr;
    }
    if (outcome.success) {
        if (card) {
            card->showStatus(qt("已送到 " + outcome.target), T::textSecondary());
        }
        if (onJumped) {
            onJumped(hit, outcome.target, outcome);
        }
        return;
    }
    if (card) {
        card->showStatus(qt(outcome.problem.value_or("跳转失败")), T::danger());
    }
    if (onJumpFailed) {
        onJumpFailed(hit, outcome.target, outcome);
    }
}

void ResultCardController::showActionChoices(const std::string& leftTitle,
                                             std::function<void()> leftAction,
                                             const std::string& rightTitle,
                                             std::function<void()> rightAction,
                                             PinnedResultCardWindowController& pinnedCard) {
    cancelAsk();
    pinnedCard.showActionChoices(qt(leftTitle), std::move(leftAction), qt(rightTitle),
                                 std::move(rightAction));
}

void ResultCardController::askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                                   std::function<void()> send, std::function<void()> stay,
                                   std::function<void()> timeout) {
    cancelAsk();
    stopDismissTimer();
    isAsking_ = true;
    if (cardView_) {
        cardView_->showAsk(
            kind,
            qt(JumpTargetLabels::askPrompt(
                kind, peerName ? std::optional<std::string_view>(*peerName) : std::nullopt)),
            std::move(send), std::move(stay));
    }
    askTimeoutAction_ = std::move(timeout);
    askRemaining_ = kAskSeconds;
    askDeadline_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

void ResultCardController::startAskTimer() {
    askTimer_.cancel();
    askTimer_ = {};
    if (!askDeadline_) {
        return;
    }
    const double left = std::max(
        std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count(), 0.0);
    askTimer_ =
        env_.main.after(seconds(left), weak([](ResultCardController& c) { c.askTimerFired(); }));
}

void ResultCardController::askTimerFired() {
    if (!isAsking_ || !askDeadline_) {
        return;
    }
    if (std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count() >
        kAskSlack) {
        startAskTimer();
        return;
    }
    const auto action = std::move(askTimeoutAction_);
    isAsking_ = false;
    askTimer_.cancel();
    askTimer_ = {};
    askDeadline_.reset();
    askTimeoutAction_ = nullptr;
    if (cardView_) {
        cardView_->clearAsk();
    }
    if (action) {
        action();
    }
}

void ResultCardController::pauseAskCountdown() {
    if (!isAsking_ || !askDeadline_) {
        return;
    }
    askRemaining_ = std::max(
        std::chrono::duration<double>(*askDeadline_ - env_.clock.monotonicNow()).count(), 0.0);
    askTimer_.cancel();
    askTimer_ = {};
}

void ResultCardController::resumeAskCountdown() {
    if (!isAsking_) {
        return;
    }
    if (askRemaining_ <= 0) {
        // Nothing left of the countdown: it ends now rather than waiting for no timer.
        askDeadline_ = env_.clock.monotonicNow();
        askTimerFired();
        return;
    }
    askDeadline_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(askRemaining_));
    startAskTimer();
}

void ResultCardController::cancelAsk() {
    askTimer_.cancel();
    askTimer_ = {};
    askDeadline_.reset();
    askRemaining_ = 0;
    askTimeoutAction_ = nullptr;
    if (isAsking_) {
        isAsking_ = false;
        if (cardView_) {
            cardView_->clearAsk();
        }
    }
    // One ask at a time: a pinned card's ends too.
    for (PinnedResultCardWindowController* card : pinned_->cards()) {
        card->clearAsk();
    }
}

// --- Notices and pins ------------------------------------------------------------------------

void ResultCardController::showNotice(const Notice& notice) {
    ++generation_;
    const double scale = settings_.uiScaleFactor();
    const double width = std::round(302 * scale);
    auto* view = new NoticeCardView(
        qt(notice.title), qt(notice.message), qt(notice.actionTitle), width, scale,
        notice.altTitle ? std::optional<QString>(qt(*notice.altTitle)) : std::nullopt,
        notice.isError);
    std::weak_ptr<ResultCardController*> self(self_);
    view->onAction = [self, action = notice.action] {
        if (const auto alive = self.lock()) {
            (*alive)->dismiss();
        }
        if (action) {
            action();
        }
    };
    view->onAltAction = [self, action = notice.altAction] {
        if (const auto alive = self.lock()) {
            (*alive)->dismiss();
        }
        if (action) {
            action();
        }
    };
    view->resize(int(width), int(120 * scale));
    const platform::Point at = pointer();
    const auto layout = screens();
    const platform::Screen* screen = Placement::screen(at, layout);
    const double limit = ResultCardLayout::cardHeightLimit(
        screen ? std::optional(screen->visibleFrame) : std::nullopt, scale);
    const double height = std::min(std::max(view->fittingHeight(), 120 * scale), limit);
    const platform::Point origin = Placement::origin(std::nullopt, {width, height}, at, layout);

    EscapablePanel& panel = ensurePanel();
    panel.setContentView(view);
    cardView_ = nullptr;
    noticeView_ = view;
    placePanel(width, height, origin);
    focusPanel(notice.acceptsKeys);
    activationGraceUntil_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(kActivationGrace));

    installLocalKeyMonitor();
    if (notice.acceptsKeys) {
        installEscMonitor();
    }
    installGlobalMonitors();
    restartDismissTimer(kNoticeSeconds, false, false);
}

void ResultCardController::showPinLimitReached() {
    if (!cardView_) {
        return;
    }
    setFooter(qt("最多钉 " + std::to_string(maxPinnedCards) + " 张，先关掉一张"), T::danger());
    scheduleFooterReset();
    restartDismissTimer(0, true, false);
}

void ResultCardController::closeAllPinnedCards() {
    if (!pinnedCardCount || pinnedCardCount() == 0) {
        return;
    }
    if (closePinnedCards) {
        closePinnedCards();
    }
    if (onPinnedCardsChanged) {
        onPinnedCardsChanged();
    }
    logEvent("nv.pin.close.ok", {});
}

void ResultCardController::pinCard() {
    if (!cardView_) {
        return;
    }
    if (pinnedCardCount && pinnedCardCount() >= maxPinnedCards) {
        showPinLimitReached();
        return;
    }
    if (cardView_->hits.empty()) {
        return;
    }
    const auto layout = screens();
    const platform::Rect frame = CardScreens::fromQt(panel_->contentFrame(), layout);
    const std::vector<StockHit> hits = cardView_->hits;
    const int firstRow = cardView_->firstVisibleIndex();
    dismiss();
    if (onPin) {
        onPin(hits, firstRow, frame);
    }
}

} // namespace nerevo
