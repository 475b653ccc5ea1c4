#pragma once

#include "platform/GlobalHotkeys.h"

#include <cstdint>
#include <functional>

namespace nerevo::platform {

// Mouse-button combinations this program takes from the whole display, as a global hot key takes
// a key: a press of the button with exactly the modifiers (whatever Num Lock and Caps Lock say)
// and its release reach this program alone, never the window under the pointer. A press with
// other modifiers, or none, reaches that window as ever. Called on the main thread.
class GlobalMouseButtons {
public:
    virtual ~GlobalMouseButtons() = default;

    // Takes the button (2 the middle button, 3 and 4 the two side buttons) with the modifiers of
    // the hot-key mask under the id; each press then runs onPress on the main queue. A button
    // outside 2–4, or a modifier the keyboard map lacks, is HotkeyStatus::unmappedKey.
    virtual HotkeyStatus registerButton(int button, std::uint32_t modifiers, HotkeyId id,
                                        std::function<void()> onPress) = 0;
    // Lets the combination registered under the id go; false when none was.
    virtual bool unregisterButton(HotkeyId id) = 0;
};

} // namespace nerevo::platform
