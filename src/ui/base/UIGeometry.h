#pragma once

// Plain geometry of the UI kit, in points (logical pixels), y growing downwards.

#include "platform/Geometry.h"

#include <optional>

namespace nerevo {

struct UISize {
    double width = 0;
    double height = 0;
    bool operator==(const UISize&) const = default;
};

// The platform's rectangle; the kit reads it with y growing downwards.
using UIRect = platform::Rect;

// To the nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3).
double roundHalfAway(double value);
// To the nearest half point, halves away from zero: round(v x 2) / 2.
double toHalfPoint(double value);

// The square of whole device pixels centred on the rectangle whose side is its shorter side;
// for a backing scale of 0 or less, the rectangle grown to whole points.
UIRect pixelAlignedSquare(const UIRect& rect, double backingScale);

// Where the keyboard focus ring goes: the bounds inset by 1 on each side, with the radius kept
// within half the shorter side; none when nothing is left to draw.
struct FocusRingShape {
    UIRect rect;
    double cornerRadius = 0;
    bool operator==(const FocusRingShape&) const = default;
};
std::optional<FocusRingShape> focusRingShape(const UIRect& bounds, double cornerRadius);

} // namespace nerevo
