#pragma once

// The selection overlay as the region OCR controller sees it: one window per screen that
// reports a dragged rectangle or a cancel, and a monitor of the keys pressed while it is up.
// The Qt windows implement it (capture/overlay); tests use a double.

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace nerevo {

class RegionOverlayHost {
public:
    class Window {
    public:
        virtual ~Window() = default;
        // Brings it in front of every other window, whichever application is active.
        virtual void orderFront() = 0;
        // Makes it the window that gets the keys, activating this application.
        virtual void makeKey() = 0;
        virtual bool isVisible() const = 0;
        // Takes it off the screen and lets its view go.
        virtual void close() = 0;
    };

    struct Handlers {
        // The selected rectangle in global points (y up from the primary's lower left).
        std::function<void(const platform::Rect&)> onFinish;
        std::function<void()> onCancel;
    };
    // Sees a key press (a virtual key code) before anything else; true consumes it.
    using KeyMonitor = std::function<bool(std::uint32_t keyCode)>;

    virtual ~RegionOverlayHost() = default;
    // A window covering the frame (global points), shown at once in front of everything.
    virtual std::unique_ptr<Window> openWindow(const platform::Rect& frame, Handlers handlers) = 0;
    // While installed, every key press of the overlay goes to the monitor first; empty removes it.
    virtual void setKeyMonitor(KeyMonitor monitor) = 0;
};

} // namespace nerevo
