#pragma once

// The sizes and the place of a pinned card's panel. Global points: origin at the lower left of
// the primary screen, y up; s is the card's scale.

#include "platform/Screens.h"

#include <optional>

namespace nerevo::PinnedCardGeometry {

// The height of a scrolling list that shows up to maxRows rows: n × rowHeight + (n − 1) ×
// spacing with n = min(count, maxRows), or one row for fewer than two rows or maxRows < 2.
double listViewportHeight(int count, int maxRows, double rowHeight, double spacing);

// value kept between lower and upper; an upper bound below the lower one counts as the lower.
double clamp(double value, double lower, double upper);

// The visible frame of the first screen whose frame meets the card's, else of the main screen;
// the fallback working area without any screen.
platform::Rect visibleFrame(const platform::Rect& frame, const platform::ScreenLayout& screens);

struct SizeBounds {
    double minWidth = 0;
    double maxWidth = 0;
    double minHeight = 0;
    double maxHeight = 0;
    // The width between the bounds, and the height clamped between them.
    double width(double requested) const;
    double height(double fitting) const;
};

// 200 × s up to the visible width less 16 × s; 32 × s + the chrome of a scrolling card (none in
// page mode: 120 × s) up to the visible height less 16 × s.
SizeBounds sizeBounds(const platform::Rect& visible, double s, std::optional<double> scrollChrome);

// A new card of the given size where its source was: its top edge where the source's was, 8
// points inside the visible frame.
platform::Rect placedFrame(const platform::Rect& source, double width, double height,
                           const platform::Rect& visible);

} // namespace nerevo::PinnedCardGeometry
