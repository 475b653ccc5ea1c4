#pragma once

// Where the floating card (and a notice) goes on the screen, and how its panel follows a new
// content size. Global points: origin at the lower left of the primary screen, y up.

#include "platform/Geometry.h"
#include "platform/Screens.h"

#include <optional>

namespace nerevo::ResultCardPlacement {

struct Size {
    double width = 0;
    double height = 0;
};

// The working area when there is no screen at all.
inline constexpr platform::Rect fallbackVisibleFrame{0, 0, 1440, 900};

// The first screen whose frame contains the point, else the main (primary) screen; none only
// without screens.
const platform::Screen* screen(platform::Point containing, const platform::ScreenLayout& screens);
// Centred 10 pt below a selection that has width and height (above it when below is off the
// working area), else 14 pt right of and below the anchor (left of and above it where it would
// leave the working area); then kept 8 pt inside the working area, the right and top margins
// winning.
platform::Point origin(const std::optional<platform::Rect>& selection, Size size,
                       platform::Point anchor, const platform::ScreenLayout& screens);

struct Resize {
    platform::Rect frame;
    // The width changed by half a point or more: the change is animated.
    bool animated = false;
};
// The panel's new frame for a content size the card asks for: the height 60 × scale when it is
// not a finite number above 0, else clamped into 60 × scale … max(60 × scale, heightLimit); the
// width at least 1; the top and left edges kept, but not below the visible frame's bottom.
Resize resizeKeepingTop(const platform::Rect& current, Size requested, double scale,
                        double heightLimit, const std::optional<platform::Rect>& visibleFrame);

} // namespace nerevo::ResultCardPlacement
