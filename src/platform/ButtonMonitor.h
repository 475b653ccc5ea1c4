#pragma once

#include "platform/HotkeyModifier.h"

#include <cstdint>
#include <functional>

namespace nerevo::platform {

// A press of a mouse button other than the left and the right one, anywhere on the display.
struct ButtonPress {
    // 2 the middle button, 3 and 4 the two side buttons (back and forward), 5 and up the
    // buttons after them.
    int button = 0;
    // The hot-key mask of the modifier keys held at the press.
    std::uint32_t modifiers = 0;
};

// Sees the presses of the extra mouse buttons whichever window is under the pointer, another
// program's too. It only watches: the press still reaches the window it was meant for.
class ButtonMonitor {
public:
    using Handler = std::function<void(const ButtonPress&)>;
    virtual ~ButtonMonitor() = default;
    // Delivers each press to the handler on the main queue until stop(); false when the
    // display offers no way to watch the buttons.
    virtual bool start(Handler handler) = 0;
    // Presses still queued for the main thread are dropped. May be called from the handler.
    virtual void stop() = 0;
};

} // namespace nerevo::platform
