// Showing and dismissing the card: the panel beside the selection, its size and place, the
// dismiss timer, hovering, the monitors of clicks elsewhere and of the program in front, and the
// notices the same panel shows.

#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/NoticeCardView.h"
#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardView.h"
#include "card/base/ResultCardLayout.h"
#include "ui/PaperPanelWindow.h"
#include "ui/base/PaperKeys.h"

#include <QImage>
#include <QKeyEvent>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

namespace nerevo {

namespace Placement = ResultCardPlacement;

using namespace card_controller;

// --- Panel -----------------------------------------------------------------------------------

EscapablePanel& ResultCardController::ensurePanel() {
    // One panel is built on first use and then kept for all later cards and notices; dismiss()
    // hides it without destroying it. The key callback locks self by hand because it must return a
    // bool, and the function made by weak() returns nothing.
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

void ResultCardController::setCompositing(bool compositing) {
    // Stored as well as applied, so a panel built later by ensurePanel starts with the same value.
    env_.compositing = compositing;
    if (panel_) {
        panel_->setCompositing(compositing);
    }
    pinned_->setCompositing(compositing);
}

// Returns a view without a parent, and the caller must take ownership: show() gives it to the
// panel, prepare() to a unique_ptr. It reads keyboardNav_ and heightLimit_, so show() has to set
// both before calling it.
ResultCardView* ResultCardController::makeCardView(const std::vector<StockHit>& hits,
                                                   const std::string& target, double width,
                                                   double scale) {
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
    return new ResultCardView(hits, qt(target), options);
}

// Lays out and paints a sample card into an image that is then thrown away. What remains is what
// Qt and the font code cache on first use. It is queued, so the caller does not wait for it.
void ResultCardController::prepare() {
    env_.main.async(weak([](ResultCardController& c) {
        if (c.cardView_ || c.noticeView_) {
            return; // a card came first
        }
        StockHit sample;
        sample.entry = StockEntry("600519", "贵州茅台", QuoteMarket::sh, SecurityKind::a);
        sample.matchKind = MatchKind::name;
        sample.matchedText = sample.entry->name;
        const std::vector<StockHit> hits{sample};
        const double scale = c.settings_.uiScaleFactor();
        const std::string target = c.targetLabel();
        const double width =
            ResultCardFonts::fittedCardWidth(hits, 1, false, scale, c.settings_, target);
        // A widget of its own, never shown: no window of the desktop's comes of it.
        std::unique_ptr<ResultCardView> card(c.makeCardView(hits, target, width, scale));
        // The width has to be set before the content height is measured. The 60 * scale height is
        // only a starting value, 75 at a scale of 1.25, and the next line replaces it.
        card->resize(int(std::round(width)), int(std::round(60 * scale)));
        card->resize(card->width(), int(std::ceil(card->measuredContentHeight())));
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        card->render(&image);
    }));
}

void ResultCardController::placePanel(double width, double height, platform::Point origin) {
    const auto layout = screens();
    // The origin and size are in the platform's screen coordinates, and the panel takes Qt's.
    // panel_ must already exist here.
    const QRect frame =
        CardScreens::toQt(platform::Rect{origin.x, origin.y, width, height}, layout);
    panel_->setContentFrame(frame);
}

void ResultCardController::focusPanel(bool takesKeyboard) {
    // The panel may still hold the keyboard from a card before this one.
    const bool hadKeyboard = panel_->isActiveWindow();
    // Set before the panel is shown, so it appears already knowing whether it may take the
    // keyboard.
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
        // The new card does not want the keyboard but the panel still has it, so it goes back to
        // the source program. Otherwise the user's typing would land on a card that does not take
        // it.
        env_.workspace.activate(*sourceAppPID_);
    }
}

// --- Show and dismiss ------------------------------------------------------------------------

void ResultCardController::show(const std::vector<StockHit>& hits,
                                const std::optional<platform::Rect>& selection,
                                bool keyboardNavAllowed, platform::Point anchor) {
    // An empty result closes whatever the panel shows, a notice included, and leaves generation_
    // as it was.
    if (hits.empty()) {
        dismiss();
        return;
    }
    // Marks everything started for an earlier card as old. A status sent with generation 4 is
    // ignored once this makes it 5.
    ++generation_;
    pendingDismissAfterUse_ = false;
    footerReset_.cancel();
    footerReset_ = {};

    // Read before the panel is shown, since focusPanel may bring this program to the front. If it
    // is in front already, there is no source to forward keys to or hand the keyboard back to.
    const auto front = env_.workspace.frontmostApplication();
    if (!front || front->processId == env_.workspace.currentApplication().processId) {
        sourceAppPID_.reset();
        sourceAppName_.reset();
    } else {
        sourceAppPID_ = front->processId;
        sourceAppName_ = front->localizedName;
    }
    // The forwarder is kept in step with sourceAppPID_, so it does not hold on to the program
    // behind an earlier card.
    if (env_.forwarder) {
        if (sourceAppPID_) {
            env_.forwarder->noteSource(*sourceAppPID_);
        } else {
            env_.forwarder->clearSource();
        }
    }

    const double scale = settings_.uiScaleFactor();
    // Kept for as long as the card is open. handleContentSize uses it because settings_ may take
    // on another scale meanwhile, which applies only from the next card.
    showScale_ = scale;
    // Both the caller and the setting must allow keyboard use.
    keyboardNav_ = keyboardNavAllowed && settings_.popupKeyboardNav;
    const std::string target = targetLabel();

    // Only the first page is measured, while the full count is passed beside it: for 25 hits the
    // width comes from 10 rows and the total is 25.
    const std::size_t firstPage = std::min(hits.size(), kPageSize);
    double width =
        ResultCardFonts::fittedCardWidth(std::span<const StockHit>(hits.data(), firstPage),
                                         int(hits.size()), keyboardNav_, scale, settings_, target);
    const auto layout = screens();
    const platform::Screen* screen = Placement::screen(anchor, layout);
    // If no screen is found for the anchor, there is no visible frame and the width is not capped
    // below.
    visibleFrame_ = screen ? std::optional(screen->visibleFrame) : std::nullopt;
    heightLimit_ = ResultCardLayout::cardHeightLimit(visibleFrame_, scale);
    if (screen) {
        // Leaves 32 scaled units of the screen free: 1280 wide at scale 1.5 allows 1280 - 48 =
        // 1232. The lower bound of 1 keeps the width positive on a very narrow frame.
        width = std::min(width, std::max(screen->visibleFrame.width - 32 * scale, 1.0));
    }

    auto* card = makeCardView(hits, target, width, scale);

    // Lets the card ask for a fitting width for another page. The scale, the total and the
    // keyboard flag stay as they were at show time, while the settings and target label are read
    // at each call. It cannot use weak(), because it has to return a width even when the
    // controller is gone.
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
        // Looked up when the button is pressed: the selected row, else the first one in view. With
        // neither, nothing is sent.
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
    // Lets the view report activity of its own, which starts the dismiss time over just as a key
    // does.
    card->dismissTimerReset =
        weak([](ResultCardController& c) { c.restartDismissTimer(0, true, false); });
    // A new view knows nothing of earlier calls, so the stored value is applied to it again.
    card->setRemoteActionsAvailable(remoteActionsAvailable_);
    card->showFooterHint();

    EscapablePanel& panel = ensurePanel();
    // A minimum size still set on the panel would keep it from shrinking to a smaller card.
    panel.setMinimumSize(0, 0);
    // The old content is dropped by the panel; a notice goes the same way.
    noticeView_ = nullptr;
    panel.setContentView(card);

    // Fixes the width before measuring, because the content height depends on it. The 60 * scale
    // height is only provisional.
    card->resize(int(std::round(width)), int(std::round(60 * scale)));
    const double measured = card->measuredContentHeight();
    const double height = ResultCardLayout::shownCardHeight(measured, heightLimit_, scale);
    // The origin depends on the final size, so it is worked out only after the height has been
    // limited.
    const platform::Point origin = Placement::origin(selection, {width, height}, anchor, layout);

    cardView_ = card;
    // Placed before focusPanel shows it, so the panel does not first appear where the last card
    // stood.
    placePanel(width, height, origin);
    focusPanel(keyboardNav_);
    // Once more after the panel's first layout, which may move it.
    env_.main.async(weak([width, height, origin, card](ResultCardController& c) {
        // By the time this runs the card may have been dismissed or replaced; the old origin must
        // not move a newer one.
        if (c.panel_ && c.cardView_ == card) {
            c.placePanel(width, height, origin);
        }
    }));
    // For 1.2 s handleActivation ignores a change of the front program. Showing the card can cause
    // such a change itself, for instance when focusPanel hands the keyboard back to the source.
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
    // A check for the log only: after 0.4 s it records a panel height that differs from the
    // computed one and corrects nothing. The computed height is cut to a whole number first, so
    // 312.6 is compared as 312.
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
    // Comes last, so the time counts from a card that is placed and shown. The 0 is ignored,
    // because the second argument takes the time from the settings.
    restartDismissTimer(0, true, false);
}

void ResultCardController::dismiss() {
    pendingDismissAfterUse_ = false;
    // The ask is reset field by field instead of through cancelAsk, which would also end an ask on
    // a pinned card. Pinned cards outlive the open one. The stored timeout is dropped without
    // being run.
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
    // A hover flag left on would keep the next card's dismiss timer from starting.
    isHovering_ = false;
    removeMonitors();
    // Both values are saved first: hiding the panel loses the keyboard, and the source is reset a
    // few lines below, yet both decide whether to hand focus back.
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
        // The source is activated only if the panel really had the keyboard. Otherwise the user
        // may already be in another program, and this would pull them out of it.
        if (hadKeyboard && source) {
            env_.workspace.activate(*source);
        }
    }
}

void ResultCardController::dismissAfterUse() {
    if (!cardView_) {
        return;
    }
    // With the pointer on the card the close is put off; handleHover carries it out when the
    // pointer leaves.
    if (isHovering_) {
        pendingDismissAfterUse_ = true;
    } else {
        dismiss();
    }
}

void ResultCardController::restartDismissTimer(double secondsValue, bool useSettings,
                                               bool evenWhenHovering) {
    // The old timer goes even when no new one is started below, so a call made while hovering
    // leaves the card without a timer until the pointer leaves.
    stopDismissTimer();
    // An ask holds the card until it is answered or its own countdown ends: a key or a page
    // turn meanwhile must not close the card and drop the jump with no answer.
    if (isAsking_ || (!evenWhenHovering && isHovering_)) {
        return;
    }
    // Replaces the value passed in, which is why callers that use the settings simply pass 0.
    if (useSettings) {
        secondsValue = settings_.autoDismissSeconds;
    }
    // A time of zero or less starts no timer, so the card stays until something else closes it.
    if (secondsValue > 0) {
        dismissTimer_ = env_.main.after(seconds(secondsValue),
                                        weak([](ResultCardController& c) { c.dismiss(); }));
    }
}

void ResultCardController::applySettings(const AppSettings& settings) {
    // The old mode and scale are compared before settings_ is overwritten; afterwards there would
    // be no difference to see.
    const bool modeChanged = settings.resultCardOverflowMode != settings_.resultCardOverflowMode;
    const double oldScale = settings_.uiScaleFactor();
    settings_ = settings;
    // The new settings are already stored at this point. Values such as the jump preference and
    // the dismiss time are read when needed and require no further step.
    if (!modeChanged && oldScale == settings_.uiScaleFactor()) {
        return;
    }
    // A new scale waits for the next card; the open one keeps its size.
    if (modeChanged && cardView_) {
        cardView_->setOverflowMode(settings_.resultCardOverflowMode);
    }
    // Pinned cards receive both the mode and the scale, unlike the open card, which takes only the
    // mode.
    if (applyToPinnedCards) {
        applyToPinnedCards(settings_.resultCardOverflowMode, settings_.uiScaleFactor());
    }
}

void ResultCardController::handleHover(bool entered) {
    // Stored before anything else, because restartDismissTimer at the end reads it and would
    // refuse to start on an old value.
    isHovering_ = entered;
    if (isAsking_) {
        // During an ask, hovering holds its countdown; the dismiss timer is not running then and
        // stays out of it.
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
    // The flag is cleared as the close that dismissAfterUse put off is carried out, in place of a
    // fresh dismiss time.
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
    // Starts from where the panel stands now, not from the origin show() worked out, so a panel
    // that has moved since is resized in its present place.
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
    // show() can run while a card is already open, and the listener must not be started a second
    // time.
    if (clickMonitorInstalled_) {
        return;
    }
    clickMonitorInstalled_ = true;
    if (env_.clicks) {
        env_.clicks->start(weak([](ResultCardController& c, const platform::PointerButtonEvent& e) {
            // Only the press counts. The release of a button that was already held down when the
            // card appeared does not close it.
            if (e.phase == platform::PointerButtonEvent::Phase::down) {
                c.dismiss();
            }
        }));
    }
    // Guarded by its own handle and not by the presence of env_.clicks, so changes of the front
    // program are watched even without a click listener.
    if (activationObserver_.isEmpty()) {
        activationObserver_ = env_.workspace.observeActivation(
            weak([](ResultCardController& c, const platform::RunningApplication& app) {
                c.handleActivation(app);
            }));
    }
}

void ResultCardController::installEscMonitor() {
    // The flag is set only when there is a key listener to start, and it keeps a second notice
    // from starting it again.
    if (escMonitorInstalled_ || !env_.keys) {
        return;
    }
    escMonitorInstalled_ = true;
    // This listener does not go through handleKey: it closes on Escape and lets every other key go
    // by without acting on it.
    env_.keys->start(weak([](ResultCardController& c, const platform::ReceivedKeyEvent& e) {
        if (e.keyDown && e.keyCode == PaperKey::escape) {
            c.dismiss();
        }
    }));
}

void ResultCardController::removeMonitors() {
    keyMonitorInstalled_ = false;
    // A listener is stopped only if it was started here. The flags are cleared in any case, so the
    // next card or notice installs its monitors afresh.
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
    // The panel taking the keyboard activates this program itself, and that must not close the
    // card.
    if (app.processId == env_.workspace.currentApplication().processId) {
        return;
    }
    // Example: for a card shown at 100.0 s, a switch at 101.0 is ignored and one at 101.5 closes
    // it.
    if (env_.clock.monotonicNow() >= activationGraceUntil_) {
        dismiss();
    }
}

// --- Notices ---------------------------------------------------------------------------------

void ResultCardController::showNotice(const Notice& notice) {
    // A notice takes the panel over from a card, so a status or outcome meant for that card must
    // no longer match.
    ++generation_;
    const double scale = settings_.uiScaleFactor();
    const double width = std::round(302 * scale);
    auto* view = new NoticeCardView(
        qt(notice.title), qt(notice.message), qt(notice.actionTitle), width, scale,
        notice.altTitle ? std::optional<QString>(qt(*notice.altTitle)) : std::nullopt,
        notice.isError);
    std::weak_ptr<ResultCardController*> self(self_);
    // Dismissing comes before the action, since the action may show a new card or notice that a
    // later dismiss would close. The action is held by the callback itself and runs even if the
    // controller is gone.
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
    // A notice belongs to no selection, so it is placed by the pointer and on the pointer's
    // screen.
    const platform::Point at = pointer();
    const auto layout = screens();
    const platform::Screen* screen = Placement::screen(at, layout);
    const double limit = ResultCardLayout::cardHeightLimit(
        screen ? std::optional(screen->visibleFrame) : std::nullopt, scale);
    // At least 120 scaled units high, but the screen's limit wins: at scale 1 a fitting height of
    // 90 becomes 120, and 700 under a limit of 500 becomes 500.
    const double height = std::min(std::max(view->fittingHeight(), 120 * scale), limit);
    const platform::Point origin = Placement::origin(std::nullopt, {width, height}, at, layout);

    EscapablePanel& panel = ensurePanel();
    panel.setContentView(view);
    // The panel now holds the notice, so the card pointer is cleared. Methods that test cardView_
    // then do nothing instead of acting on the replaced card.
    cardView_ = nullptr;
    noticeView_ = view;
    placePanel(width, height, origin);
    focusPanel(notice.acceptsKeys);
    activationGraceUntil_ =
        env_.clock.monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(kActivationGrace));

    installLocalKeyMonitor();
    if (notice.acceptsKeys) {
        // Escape is watched only for a notice that accepts keys; any other leaves the key to the
        // program in front.
        installEscMonitor();
    }
    installGlobalMonitors();
    // A notice stays for a fixed 8 s; the settings' dismiss time applies to cards.
    restartDismissTimer(kNoticeSeconds, false, false);
}

} // namespace nerevo
