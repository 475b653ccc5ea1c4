#pragma once

#include "platform/HotkeyModifier.h"

#include <compare>
#include <cstdint>
#include <functional>

namespace nerevo::platform {

// Four characters as one number, the first in the most significant byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// Names one registered hot key: the program's signature and a number of the owner's choice.
struct HotkeyId {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    auto operator<=>(const HotkeyId&) const = default;
};

// Every hot key of this program carries this signature.
inline constexpr std::uint32_t kHotkeySignature = fourCharCode("Nrvo");
// The id of a registration made only to see whether a combination is free.
inline constexpr std::uint32_t kTrialHotkeyId = 0xFFFF;

// Why a registration failed. The numbers are the status the owners show and log.
enum class HotkeyStatus : int {
    ok = 0,
    noDisplay = 1,   // no display connection
    unmappedKey = 2, // the key or a modifier is not on the current keyboard map
    idInUse = 3,     // this id is registered already
    duplicate = 4,   // this program holds the same combination under another id
    refused = 5,     // the display refused for another reason
    grabDenied = 10, // another program holds the combination
};
inline int statusCode(HotkeyStatus status) {
    return static_cast<int>(status);
}

// Key combinations that work whichever window has the focus. Key codes are virtual key codes
// and modifiers a HotkeyModifier mask; the backend maps them to the display's keys. Called on
// the main thread.
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Registers the combination under the id; each press then runs onPress on the main queue.
    virtual HotkeyStatus registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyId id,
                                        std::function<void()> onPress) = 0;
    // Releases the combination registered under the id; false when none was.
    virtual bool unregisterHotkey(HotkeyId id) = 0;
};

} // namespace nerevo::platform
