// Picks and jumps from the open card with their outcomes in its footer: the settings' jump, the
// fallback choices after a failure, the quote page, the hand-over to the paired computer and
// not-this marks.

#include "card/PinnedCards.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "jump/JumpTargetLabels.h"
#include "ui/SettingsTheme.h"

#include <QString>

namespace nerevo {

namespace T = SettingsTheme;

using namespace card_controller;

// --- Picks and jumps -------------------------------------------------------------------------

void ResultCardController::pick(const StockHit& hit) {
    // A pick settles a waiting ask. Left running, the ask's timeout could still act after the
    // pick.
    cancelAsk();
    if (!cardView_) {
        return;
    }
    // A prelisting entry is shown on the card and ends here, whatever the jump preference says.
    if (hit.entry->prelisting) {
        cardView_->showPrelisting(hit);
        return;
    }
    switch (settings_.jumpPreference) {
    case JumpPreference::auto_:
        // With a handler installed, the automatic choice is left entirely to it; otherwise the
        // jump runs on this computer.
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

// Skips the jumpPreference switch, so the jump runs here even when the preference names the peer.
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
    // Copied out so that the task on the jump queue holds its own callable and does not reach into
    // env_ from there.
    const auto perform = env_.jumps.perform;
    runInBackground(
        hit,
        [perform, code = hit.entry->code](const AppSettings& settings) {
            // An unset callable gives a default Outcome, which then goes through handleOutcome
            // like any other result.
            return perform ? perform(code, settings) : JumpProbe::Outcome{};
        },
        "跳转失败", true);
}

// Runs the jump on jumpQueue, then sends its outcome back to the main queue, where handleOutcome
// touches the card. The controller is held weakly, so an outcome that arrives after its end is
// dropped. defaultProblem travels as a bare pointer across both queues: the callers pass string
// literals, and a pointer into a temporary string would dangle.
void ResultCardController::runInBackground(
    const StockHit& hit, std::function<JumpProbe::Outcome(const AppSettings&)> jump,
    const char* defaultProblem, bool offerFallbacks) {
    // Taken at the start, not when the jump ends. If this is 4 and show() raises generation_ to 5
    // meanwhile, the outcome still carries 4 and can be told apart from the newer card's.
    const Generation generation = generation_;
    platform::MainQueue& main = env_.main;
    std::weak_ptr<ResultCardController*> self(self_);
    // The settings are copied into the task, so an applySettings call during the jump does not
    // change what the jump works with.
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
        // Reported whether or not the card is still up; only the footer and the timer depend on
        // that.
        if (onJumped) {
            onJumped(hit, outcome.target, outcome);
        }
        if (ours) {
            // Passing true for evenWhenHovering closes the card after 0.9 s even with the pointer
            // resting on it.
            restartDismissTimer(kJumpedSeconds, false, true);
        }
        return;
    }
    if (onJumpFailed) {
        onJumpFailed(hit, outcome.target, outcome);
    }
    // Asked again instead of reusing the earlier answer, because onJumpFailed has just run and may
    // have dismissed or replaced the card.
    if (!isShown(generation)) {
        return;
    }
    setFooter(failureText(outcome.problem, defaultProblem), T::danger());
    // With no dismiss timer running, the failure text and the choices stay up to be read and used.
    stopDismissTimer();
    if (offerFallbacks) {
        // The failed target's ID goes along so that fallbackTarget can take it into account. If
        // the next program fails too, its outcome returns through handleOutcome with its own ID
        // and the choices appear again.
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
    // The choices are left in place here, so the browser can still be picked after this message.
    if (!target) {
        setFooter(QStringLiteral("没有别的行情软件在运行，可以改用浏览器"), T::danger());
        return;
    }
    // Cleared before the new jump starts, so the old choices do not stay on offer while it runs.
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
    // The browser is the last resort: offerFallbacks is false, so a failure here shows its text
    // without bringing the choices back.
    runInBackground(
        hit,
        [open, code = hit.entry->code](const AppSettings& settings) {
            return open ? open(code, settings.quoteSite()) : JumpProbe::Outcome{};
        },
        "浏览器也没打开", false);
}

// Shows the sending footer and hands the hit over through onRemoteOpen; no result comes back to
// this method. The dismiss timer stays stopped until something else restarts it, such as setStatus
// with a text that is no error.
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
    // The pointer is kept for comparison and is not dereferenced. If another card is open when the
    // timer fires, that card's footer is left alone.
    ResultCardView* card = cardView_;
    footerReset_ =
        env_.main.after(seconds(kFooterResetSeconds), weak([card](ResultCardController& c) {
                            if (c.cardView_ && c.cardView_ == card) {
                                c.cardView_->showFooterHint();
                            }
                        }));
}

void ResultCardController::markNotThis(const StockHit& hit) {
    // Reported before the card is checked, so the mark is passed on even when no card is open.
    if (onNotThis) {
        onNotThis(hit);
    }
    if (!cardView_) {
        return;
    }
    // A result of 0 closes the card, since there is nothing left on it to show.
    if (cardView_->removeHit(hit) == 0) {
        dismiss();
        return;
    }
    setFooter(QStringLiteral("已记为识别错误，可在设置里撤销"), T::textSecondary());
    scheduleFooterReset();
    // The card was just used, so its time starts over with the length from the settings.
    restartDismissTimer(0, true, false);
}

// --- Status footers --------------------------------------------------------------------------

void ResultCardController::setStatus(const std::string& text, bool isError,
                                     std::optional<Generation> generation) {
    // Without a generation the text goes to whatever is open. With one it must match: a status for
    // 7 is dropped once show() or showNotice() has moved on to 8.
    if (generation && *generation != generation_) {
        return;
    }
    if (isError) {
        // An error text that is blank after trimming is replaced by the label, and the error then
        // stays up without a timer.
        setFooter(failureText(text, JumpTargetLabels::peerNotOpenedStatus), T::danger());
        stopDismissTimer();
    } else {
        setFooter(qt(text), T::textSecondary());
        restartDismissTimer(kStatusSeconds, false, true);
    }
}

// For work still under way: the footer stays without a dismiss timer, where setStatus would close
// the card 1.6 s after a normal text.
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
    // Checked before cancelAsk, so a late call meant for an older card cannot end an ask that
    // belongs to the newer one.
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

void ResultCardController::showActionChoices(const std::string& leftTitle,
                                             std::function<void()> leftAction,
                                             const std::string& rightTitle,
                                             std::function<void()> rightAction,
                                             PinnedResultCardWindowController& pinnedCard) {
    // Ends asks on the open card and on the pinned ones before the choices appear. The dismiss
    // timer is left alone, because it belongs to the open card.
    cancelAsk();
    pinnedCard.showActionChoices(qt(leftTitle), std::move(leftAction), qt(rightTitle),
                                 std::move(rightAction));
}

} // namespace nerevo
