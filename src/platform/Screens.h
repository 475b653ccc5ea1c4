#pragma once

// The monitors of the desktop in global points: origin at the lower-left corner of the primary
// monitor, y up. ScreenLayout holds the one conversion between global points and the display's
// own coordinates (on X11 those of the root window: pixels, origin at its top left, y down).

#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform {

struct Screen {
    std::string name;
    Rect frame;        // global points
    Rect visibleFrame; // the frame without panels and docks
    double scale = 1;  // display pixels per point
    bool operator==(const Screen&) const = default;
};

// One monitor as the display describes it, in display coordinates.
struct DisplayMonitor {
    std::string name;
    Rect bounds;
    Rect workArea; // the part not covered by panels; empty: all of it
    bool primary = false;
};

class ScreenLayout {
public:
    // No screens: every conversion is the identity.
    ScreenLayout() = default;
    // The primary monitor comes first (the first one when none is marked); scale is display
    // pixels per point, the same for every monitor.
    ScreenLayout(const std::vector<DisplayMonitor>& monitors, double scale);

    // Primary first.
    const std::vector<Screen>& screens() const { return screens_; }
    const Screen* primary() const { return screens_.empty() ? nullptr : &screens_.front(); }
    bool empty() const { return screens_.empty(); }
    // The first screen whose frame contains the point.
    const Screen* screenContaining(Point global) const;

    Point toGlobal(Point display) const;
    Rect toGlobal(const Rect& display) const;
    Point toDisplay(Point global) const;
    Rect toDisplay(const Rect& global) const;

    bool operator==(const ScreenLayout&) const = default;

private:
    Rect convertToGlobal(const Rect& display) const;

    std::vector<Screen> screens_;
    Rect primaryDisplay_; // the primary monitor in display coordinates
    double scale_ = 1;
};

class Screens {
public:
    virtual ~Screens() = default;
    // What the backend last saw of the monitors; cheap and safe on any thread.
    virtual ScreenLayout layout() const = 0;
    // Where the pointer is, in global points; none without a display. Asks the display, so
    // it is called off the main thread.
    virtual std::optional<Point> pointerLocation() const = 0;
};

} // namespace nerevo::platform
