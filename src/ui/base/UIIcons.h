#pragma once

// The application's own line icons: paths in a square view box of 24 units, origin at the top
// left, y down. They are always stroked, never filled, in a colour and width the caller picks.

#include "ui/base/UIGeometry.h"

#include <span>
#include <string_view>
#include <variant>

namespace nerevo::UIIcons {

struct Move {
    double x, y;
};
struct Line {
    double x, y;
};
struct Cubic {
    double x1, y1, x2, y2, x, y;
};
struct Close {};
using Command = std::variant<Move, Line, Cubic, Close>;

struct Icon {
    std::string_view name;
    double viewBox = 24;
    std::span<const Command> commands;
};

extern const Icon pin;
extern const Icon x;
extern const Icon ban;
extern const Icon circleHelp;
extern const Icon chevronDown;
extern const Icon chevronUp;
extern const Icon history;
extern const Icon settings;
extern const Icon pause;
extern const Icon play;
extern const Icon power;
extern const Icon windowPanes;
extern const Icon laptop;

// Every icon, in the order above.
std::span<const Icon* const> all();

// How a view box of the side is fitted into a rectangle: scaled by the unit
// min(width, height) / side and moved so that the scaled box is centred. A side that is not
// positive leaves the path as it is.
struct FitTransform {
    double unit = 1;
    double dx = 0;
    double dy = 0;
};
FitTransform iconFit(double viewBoxSide, const UIRect& rect);

// The rectangle an icon is fitted into when stroked with the line width: inset by half of it,
// so that the whole stroke stays inside the rectangle.
UIRect strokeInsetRect(const UIRect& rect, double lineWidth);

} // namespace nerevo::UIIcons
