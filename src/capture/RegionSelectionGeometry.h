#pragma once

// What the region selection overlay draws and reports, as plain geometry in the view's points
// (origin at its lower left, y up). The toolkit only measures text and paints.

#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::RegionSelectionGeometry {

inline constexpr double kMinimumSide = 6;
inline constexpr double kDimAlpha = 0.44;
inline constexpr double kSelectionFillAlpha = 0.04;
inline constexpr double kBadgeAlpha = 0.72;
inline constexpr double kLabelFontSize = 11;
inline constexpr double kLabelCornerRadius = 4;
inline constexpr std::string_view kHintText = "拖拽选择要识别的区域 · Esc 取消";

struct Size {
    double width = 0;
    double height = 0;
};

// The rectangle between where the drag began and where the pointer is, either way round.
platform::Rect selectionRect(platform::Point start, platform::Point current);
// A release with this rectangle finishes the selection; anything smaller cancels.
bool finishes(const platform::Rect& selection);
// From 1 × 1 on the rectangle is cut out of the dimming, bordered and labelled.
bool isShown(const platform::Rect& selection);

// The dimmed bands above, below, left and right of the selection, in that order, each only
// when it has an area.
std::vector<platform::Rect> dimBands(const platform::Rect& bounds, const platform::Rect& selection);

// One device pixel: 1 / the backing scale, with 2 assumed when it is unknown.
double borderWidth(std::optional<double> backingScale);
// The path the border is stroked along: the selection inset by half the width, so the
// border lies inside it.
platform::Rect borderPath(const platform::Rect& selection, double width);

// Width and height in whole points, fractions dropped: "320 × 180".
std::string sizeLabel(const platform::Rect& selection);
struct Label {
    platform::Rect badge;
    platform::Point text; // where the text's box starts
};
// Inside the lower-right corner, moved inside the left or top edge where it would leave the
// view.
Label label(const platform::Rect& bounds, const platform::Rect& selection, Size text);

struct Hint {
    platform::Rect pill;
    platform::Rect text;
    double cornerRadius = 0;
};
// The pill near the top edge, at most as wide as the view, at interface scale k.
Hint hint(const platform::Rect& bounds, double textWidth, double lineHeight, double k);

} // namespace nerevo::RegionSelectionGeometry
