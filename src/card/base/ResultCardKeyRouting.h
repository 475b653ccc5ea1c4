#pragma once

// Who handles a key pressed while the floating result card is open, and what the card's key
// handler does with it: a pure decision in the order the handler takes it. The controller
// carries the decision out. Key codes and modifiers are the program's virtual key vocabulary
// (PaperKeys.h); characters are the key's text ignoring modifiers.

#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nerevo::ResultCardKeyRouting {

enum class Owner { card, sourceApp };

// Any modifier gives the key to the source application; the card keeps Return, keypad Enter,
// Delete, Forward Delete, Esc, Home, End, Page Up and Down, the arrows and single ASCII digits.
Owner owner(std::uint16_t keyCode, bool command, bool control, bool option, bool shift,
            const std::optional<std::string>& characters);

struct KeyPress {
    std::uint16_t keyCode = 0;
    bool command = false;
    bool control = false;
    bool option = false;
    bool shift = false;
    std::optional<std::string> characters{};
    // The program's own synthetic key event.
    bool isSynthetic = false;
};

// What the handler knows of the card at the moment of the key.
struct CardState {
    // The settings let the card be driven from the keyboard.
    bool keyboardNav = false;
    bool hasCard = false;
    // The card asks where to open a hit.
    bool isAsking = false;
    bool isScrollMode = false;
};

enum class Action {
    pass,            // the key goes on as usual
    swallow,         // the key goes no further, nothing happens
    dismiss,         // supersede a running jump, then dismiss the card
    toggleAskFocus,  // the ask's focus moves to the other button
    askSend,         // the ask's send action, when one is set
    askFocused,      // the focused ask button's action
    sendToPeer,      // select the first row when none is, then send the hit (remote)
    forwardToSource, // re-post to the source application; passes when that fails
    pickSelected,    // select the first row when none is, then pick the hit
    markNotThis,     // mark the selected hit, when there is one
    selectFirst,     // Home
    selectLast,      // End
    previousPage,    // turn back a page
    nextPage,        // turn a page on
    scrollPageUp,    // scroll the list up by a view
    scrollPageDown,  // scroll the list down by a view
    moveUp,          // selection -1
    moveDown,        // selection +1
    pickRow,         // pick row `row` of the current page (nothing when there is none)
};

struct Decision {
    Action action = Action::pass;
    std::optional<RemoteAction> remote{}; // sendToPeer
    int row = 0;                          // pickRow: 1 to 10
    // A key the card owns restarts the auto-dismiss countdown before its action.
    bool restartsDismissTimer = false;
    bool operator==(const Decision&) const = default;
};

// The key map of the open card. Swallowing is implied by every action but pass and
// forwardToSource (which passes when the forward cannot be made).
Decision decide(const KeyPress& key, const CardState& card);

} // namespace nerevo::ResultCardKeyRouting
