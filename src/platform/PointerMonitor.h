#pragma once

#include "platform/Geometry.h"

#include <functional>

namespace nerevo::platform {

// The left mouse button going down or up in another program's window.
struct PointerButtonEvent {
    enum class Phase { down, up };
    enum class Button { left, right };
    Phase phase = Phase::down;
    // Where the pointer was, in global points.
    Point location;
    // 1 for a single click, 2 for the second press of a double click, and so on; an up carries
    // the count of its press.
    int clickCount = 1;
    // The right button only where the monitor was asked for it; its releases are not reported.
    Button button = Button::left;
    bool operator==(const PointerButtonEvent&) const = default;
};

// Sees the left button in every other program's windows. It only watches: the presses still
// reach the window they were meant for. Presses over this program's own windows, and the
// releases that end them, are not reported.
class PointerMonitor {
public:
    using Handler = std::function<void(const PointerButtonEvent&)>;
    virtual ~PointerMonitor() = default;
    // Delivers each press and release to the handler on the main queue until stop(); false
    // when the display offers no way to watch the buttons.
    virtual bool start(Handler handler) = 0;
    // Events still queued for the main thread are dropped. May be called from the handler.
    virtual void stop() = 0;
};

} // namespace nerevo::platform
