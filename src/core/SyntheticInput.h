#pragma once

#include "platform/KeyInput.h"

#include <array>
#include <cstdint>
#include <optional>

namespace nerevo {

// Tells the key events this program posts from the user's keys: every posted event carries
// the marker, and the program's own key handlers pass marked events by.
namespace SyntheticInput {

// "NVJP", the first character in the most significant byte.
inline constexpr std::uint32_t marker = (std::uint32_t{'N'} << 24) | (std::uint32_t{'V'} << 16) |
                                        (std::uint32_t{'J'} << 8) | std::uint32_t{'P'};

// Stamps the marker into the event; an absent event is ignored. Mark before posting.
inline void mark(platform::KeyEvent* event) {
    if (event) {
        event->sourceUserData = marker;
    }
}

// True when the system event behind this one carries exactly the marker (all 64 bits).
inline bool isOwnEvent(const platform::ReceivedKeyEvent& event) {
    return event.sourceUserData && *event.sourceUserData == marker;
}

// The digits "0" to "9" and their virtual key codes (ANSI layout). Nothing else is typed by key
// code.
struct DigitKey {
    char character;
    std::uint32_t keyCode;
};
inline constexpr std::array<DigitKey, 10> digitKeyCodes{{{'0', 29},
                                                         {'1', 18},
                                                         {'2', 19},
                                                         {'3', 20},
                                                         {'4', 21},
                                                         {'5', 23},
                                                         {'6', 22},
                                                         {'7', 26},
                                                         {'8', 28},
                                                         {'9', 25}}};

inline std::optional<std::uint32_t> digitKeyCode(char character) {
    for (const DigitKey& digit : digitKeyCodes) {
        if (digit.character == character) {
            return digit.keyCode;
        }
    }
    return std::nullopt;
}

} // namespace SyntheticInput

} // namespace nerevo
