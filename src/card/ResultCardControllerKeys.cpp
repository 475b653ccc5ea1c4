// The keys the card takes, and the shortcuts it hands back to the program that was in front.

#include "card/EscapablePanel.h"
#include "card/ResultCardControllerInternal.h"
#include "card/ResultCardView.h"
#include "card/base/ResultCardKeyRouting.h"
#include "ui/PaperQtBridge.h"

#include <QKeyEvent>
#include <QString>
#include <algorithm>

#include <unistd.h>

namespace nerevo {

namespace Routing = ResultCardKeyRouting;

// --- Keys ------------------------------------------------------------------------------------

bool ResultCardController::passShortcutToSourceApp(const QKeyEvent& event) {
    // A key is passed on only while the panel has the keyboard and the source is another process.
    // Returning false tells handleKey's caller that the key was not taken.
    if (!panel_ || !panel_->isActiveWindow() || !sourceAppPID_ || !env_.forwarder ||
        *sourceAppPID_ == int(::getpid())) {
        return false;
    }
    // The process ID was recorded when the card was shown and that program may have ended since,
    // so it is looked up among the running ones first.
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
    // removeMonitors clears this flag, so key presses are ignored from dismissal until the next
    // card or notice.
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
    key.characters = unmodifiedCharacters(event);
    // Marks key events that isOwnKey recognises as this program's own; without that callback no
    // key counts as synthetic.
    key.isSynthetic = env_.isOwnKey && env_.isOwnKey(event.nativeScanCode(), true);

    // Routing::decide gets a plain snapshot of the card, so the choice of action rests on these
    // fields and the key alone. With a notice open there is no card, and the three card fields are
    // false.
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
        // Closing by key also calls supersede, which dismiss() does not do by itself.
        if (env_.jumps.supersede) {
            env_.jumps.supersede();
        }
        dismiss();
        return true;
    }
    if (decision.action == A::forwardToSource) {
        // Returns before the dismiss timer is touched, so a forwarded shortcut does not extend the
        // card's time.
        return passShortcutToSourceApp(event);
    }
    if (decision.restartsDismissTimer) {
        restartDismissTimer(0, true, false);
    }
    // From here on the key counts as taken even if no card is there to act on it.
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
        // With nothing selected, the first row is selected so the user sees which hit is acted on.
        // If that still gives no selection, the first shown hit is used.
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
        // Unlike a pick, this needs a real selection. Without one nothing is marked, though the
        // key is still taken.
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
        // Rows are numbered from 1 in the decision and from 0 in the card: row 3 selects index 2.
        // A row that yields no hit does nothing.
        if (const auto hit = card->selectRow(decision.row - 1)) {
            pick(*hit);
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace nerevo
