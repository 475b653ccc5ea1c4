#pragma once

// What a key pressed on a pinned card means, before the card's key handler acts on it. Key
// codes and modifiers are the program's virtual key vocabulary (PaperKeys.h); characters are
// the key's text ignoring modifiers.

#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nerevo {

struct PinnedCardKeyDecision {
    enum class Kind { remote, digit, synthetic, confirm, unhandled };
    Kind kind = Kind::unhandled;
    // remote: what to ask of the paired computer.
    RemoteAction action = RemoteAction::open;
    // digit: 1 to 10 (10 is the key 0).
    int digit = 0;

    static PinnedCardKeyDecision remote(RemoteAction a) { return {Kind::remote, a, 0}; }
    static PinnedCardKeyDecision digitKey(int d) { return {Kind::digit, RemoteAction::open, d}; }
    static PinnedCardKeyDecision synthetic() { return {Kind::synthetic}; }
    static PinnedCardKeyDecision confirm() { return {Kind::confirm}; }
    static PinnedCardKeyDecision unhandled() { return {Kind::unhandled}; }

    // Equal when the kind and its own payload are.
    bool operator==(const PinnedCardKeyDecision& other) const;
};

namespace PinnedCardKeyRouter {

PinnedCardKeyDecision route(std::uint16_t keyCode, bool option, bool shift, bool command,
                            bool control, const std::optional<std::string>& characters,
                            bool isSynthetic);

} // namespace PinnedCardKeyRouter

} // namespace nerevo
