#pragma once

#include "platform/HotkeyModifier.h"

#include <cstdint>
#include <functional>

namespace nerevo::platform {

// A key press that a grab took before any window saw it: a global hot key of another program,
// or one of this program's own.
struct GrabbedKeyPress {
    std::uint32_t keyCode = 0;   // virtual key code
    std::uint32_t modifiers = 0; // the hot-key mask of the modifier keys held at the press
};

// Sees the key presses that went to a grab on the whole display instead of to the focused window,
// so that a combination taken by a global hot key can still be named. It only watches: the grab
// keeps the press.
class GrabbedKeyMonitor {
public:
    using Handler = std::function<void(const GrabbedKeyPress&)>;
    virtual ~GrabbedKeyMonitor() = default;
    // Delivers each press to the handler on the main queue until stop(); false when the
    // display offers no way to watch.
    virtual bool start(Handler handler) = 0;
    // Presses still queued for the main thread are dropped. May be called from the handler.
    virtual void stop() = 0;
};

} // namespace nerevo::platform
