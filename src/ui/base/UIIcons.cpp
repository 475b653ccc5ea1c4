#include "ui/base/UIIcons.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nerevo::UIIcons {

namespace {

// clang-format off
constexpr Command pinCommands[] = {
    Move{12, 17},
    Line{12, 22},
    Move{9, 10.76},
    Cubic{8.9996, 11.5189, 8.5697, 12.2123, 7.89, 12.55},
    Line{6.11, 13.45},
    Cubic{5.4303, 13.7877, 5.0004, 14.4811, 5, 15.24},
    Line{5, 16},
    Cubic{5, 16.5523, 5.4477, 17, 6, 17},
    Line{18, 17},
    Cubic{18.5523, 17, 19, 16.5523, 19, 16},
    Line{19, 15.24},
    Cubic{18.9996, 14.4811, 18.5697, 13.7877, 17.89, 13.45},
    Line{16.11, 12.55},
    Cubic{15.4303, 12.2123, 15.0004, 11.5189, 15, 10.76},
    Line{15, 7},
    Cubic{15, 6.4477, 15.4477, 6, 16, 6},
    Cubic{17.1046, 6, 18, 5.1046, 18, 4},
    Cubic{18, 2.8954, 17.1046, 2, 16, 2},
    Line{8, 2},
    Cubic{6.8954, 2, 6, 2.8954, 6, 4},
    Cubic{6, 5.1046, 6.8954, 6, 8, 6},
    Cubic{8.5523, 6, 9, 6.4477, 9, 7},
    Close{},
};

constexpr Command xCommands[] = {
    Move{18, 6},
    Line{6, 18},
    Move{6, 6},
    Line{18, 18},
};

constexpr Command banCommands[] = {
    Move{22, 12},
    Cubic{22, 17.5228, 17.5228, 22, 12, 22},
    Cubic{6.4772, 22, 2, 17.5228, 2, 12},
    Cubic{2, 6.4772, 6.4772, 2, 12, 2},
    Cubic{17.5228, 2, 22, 6.4772, 22, 12},
    Close{},
    Move{4.9, 4.9},
    Line{19.1, 19.1},
};

constexpr Command circleHelpCommands[] = {
    Move{22, 12},
    Cubic{22, 17.5228, 17.5228, 22, 12, 22},
    Cubic{6.4772, 22, 2, 17.5228, 2, 12},
    Cubic{2, 6.4772, 6.4772, 2, 12, 2},
    Cubic{17.5228, 2, 22, 6.4772, 22, 12},
    Close{},
    Move{9.09, 9},
    Cubic{9.5754, 7.62, 10.9854, 6.7914, 12.4272, 7.0387},
    Cubic{13.869, 7.286, 14.9222, 8.5372, 14.92, 10},
    Cubic{14.92, 12, 11.92, 13, 11.92, 13},
    Move{12, 17},
    Line{12.01, 17},
};

constexpr Command chevronDownCommands[] = {
    Move{6, 9},
    Line{12, 15},
    Line{18, 9},
};

constexpr Command chevronUpCommands[] = {
    Move{18, 15},
    Line{12, 9},
    Line{6, 15},
};

constexpr Command historyCommands[] = {
    Move{3, 12},
    Cubic{3, 16.9706, 7.0294, 21, 12, 21},
    Cubic{16.9706, 21, 21, 16.9706, 21, 12},
    Cubic{21, 7.0294, 16.9706, 3, 12, 3},
    Cubic{9.484, 3.0095, 7.069, 3.9912, 5.26, 5.74},
    Line{3, 8},
    Move{3, 3},
    Line{3, 8},
    Line{8, 8},
    Move{12, 7},
    Line{12, 12},
    Line{16, 14},
};

constexpr Command settingsCommands[] = {
    Move{12.22, 2},
    Line{11.78, 2},
    Cubic{10.6754, 2, 9.78, 2.8954, 9.78, 4},
    Line{9.78, 4.18},
    Cubic{9.7793, 4.8938, 9.3982, 5.5531, 8.78, 5.91},
    Line{8.35, 6.16},
    Cubic{7.7312, 6.5173, 6.9688, 6.5173, 6.35, 6.16},
    Line{6.2, 6.08},
    Cubic{5.2444, 5.5288, 4.0229, 5.8554, 3.47, 6.81},
    Line{3.25, 7.19},
    Cubic{2.6988, 8.1456, 3.0254, 9.3671, 3.98, 9.92},
    Line{4.13, 10.02},
    Cubic{4.7451, 10.3751, 5.1257, 11.0298, 5.13, 11.74},
    Line{5.13, 12.25},
    Cubic{5.1328, 12.9674, 4.7513, 13.6313, 4.13, 13.99},
    Line{3.98, 14.08},
    Cubic{3.0254, 14.6329, 2.6988, 15.8544, 3.25, 16.81},
    Line{3.47, 17.19},
    Cubic{4.0229, 18.1446, 5.2444, 18.4712, 6.2, 17.92},
    Line{6.35, 17.84},
    Cubic{6.9688, 17.4827, 7.7312, 17.4827, 8.35, 17.84},
    Line{8.78, 18.09},
    Cubic{9.3982, 18.4469, 9.7793, 19.1062, 9.78, 19.82},
    Line{9.78, 20},
    Cubic{9.78, 21.1046, 10.6754, 22, 11.78, 22},
    Line{12.22, 22},
    Cubic{13.3246, 22, 14.22, 21.1046, 14.22, 20},
    Line{14.22, 19.82},
    Cubic{14.2207, 19.1062, 14.6018, 18.4469, 15.22, 18.09},
    Line{15.65, 17.84},
    Cubic{16.2688, 17.4827, 17.0312, 17.4827, 17.65, 17.84},
    Line{17.8, 17.92},
    Cubic{18.7556, 18.4712, 19.9771, 18.1446, 20.53, 17.19},
    Line{20.75, 16.8},
    Cubic{21.3012, 15.8444, 20.9746, 14.6229, 20.02, 14.07},
    Line{19.87, 13.99},
    Cubic{19.2487, 13.6313, 18.8672, 12.9674, 18.87, 12.25},
    Line{18.87, 11.75},
    Cubic{18.8672, 11.0326, 19.2487, 10.3687, 19.87, 10.01},
    Line{20.02, 9.92},
    Cubic{20.9746, 9.3671, 21.3012, 8.1456, 20.75, 7.19},
    Line{20.53, 6.81},
    Cubic{19.9771, 5.8554, 18.7556, 5.5288, 17.8, 6.08},
    Line{17.65, 6.16},
    Cubic{17.0312, 6.5173, 16.2688, 6.5173, 15.65, 6.16},
    Line{15.22, 5.91},
    Cubic{14.6018, 5.5531, 14.2207, 4.8938, 14.22, 4.18},
    Line{14.22, 4},
    Cubic{14.22, 2.8954, 13.3246, 2, 12.22, 2},
    Close{},
    Move{15, 12},
    Cubic{15, 13.6569, 13.6569, 15, 12, 15},
    Cubic{10.3431, 15, 9, 13.6569, 9, 12},
    Cubic{9, 10.3431, 10.3431, 9, 12, 9},
    Cubic{13.6569, 9, 15, 10.3431, 15, 12},
    Close{},
};

constexpr Command pauseCommands[] = {
    Move{9, 5},
    Line{9, 19},
    Move{15, 5},
    Line{15, 19},
};

constexpr Command playCommands[] = {
    Move{7.5, 4.5},
    Line{19.5, 12},
    Line{7.5, 19.5},
    Close{},
};

constexpr Command powerCommands[] = {
    Move{12, 3},
    Line{12, 12},
    Move{17.6569, 7.3431},
    Cubic{20.781, 10.4673, 20.781, 15.5327, 17.6569, 18.6569},
    Cubic{14.5327, 21.781, 9.4673, 21.781, 6.3431, 18.6569},
    Cubic{3.219, 15.5327, 3.219, 10.4673, 6.3431, 7.3431},
};
// Four panes and an open laptop: the platforms of a peer in the pairing window's list.
constexpr Command windowPanesCommands[] = {
    Move{4, 4},   Line{11, 4},  Line{11, 11}, Line{4, 11},  Close{},
    Move{13, 4},  Line{20, 4},  Line{20, 11}, Line{13, 11}, Close{},
    Move{4, 13},  Line{11, 13}, Line{11, 20}, Line{4, 20},  Close{},
    Move{13, 13}, Line{20, 13}, Line{20, 20}, Line{13, 20}, Close{},
};

constexpr Command laptopCommands[] = {
    Move{5, 6}, Line{19, 6}, Line{19, 16}, Line{5, 16}, Close{},
    Move{2, 19}, Line{22, 19},
};

// clang-format on

} // namespace

const Icon pin{"pin", 24, pinCommands};
const Icon x{"x", 24, xCommands};
const Icon ban{"ban", 24, banCommands};
const Icon circleHelp{"circle-help", 24, circleHelpCommands};
const Icon chevronDown{"chevron-down", 24, chevronDownCommands};
const Icon chevronUp{"chevron-up", 24, chevronUpCommands};
const Icon history{"history", 24, historyCommands};
const Icon settings{"settings", 24, settingsCommands};
// The console's run and quit controls, drawn on the same grid and stroke as the rest: two bars,
// a closed triangle whose last corner is joined, and a stem in an open ring.
const Icon pause{"pause", 24, pauseCommands};
const Icon play{"play", 24, playCommands};
const Icon power{"power", 24, powerCommands};
const Icon windowPanes{"window-panes", 24, windowPanesCommands};
const Icon laptop{"laptop", 24, laptopCommands};

std::span<const Icon* const> all() {
    static const std::array<const Icon*, 13> icons{
        &pin,      &x,     &ban,  &circleHelp, &chevronDown, &chevronUp, &history,
        &settings, &pause, &play, &power,      &windowPanes, &laptop};
    return icons;
}

FitTransform iconFit(double viewBoxSide, const UIRect& rect) {
    // Without a usable view box the path stays as it is.
    if (!(viewBoxSide > 0) || !std::isfinite(viewBoxSide)) {
        return {};
    }
    const double unit = std::max(0.0, std::min(rect.width, rect.height) / viewBoxSide);
    return {unit, rect.minX() + (rect.width - viewBoxSide * unit) / 2,
            rect.minY() + (rect.height - viewBoxSide * unit) / 2};
}

UIRect strokeInsetRect(const UIRect& rect, double lineWidth) {
    return rect.insetBy(lineWidth / 2, lineWidth / 2);
}

} // namespace nerevo::UIIcons
