#pragma once

// Layout constants and size formulas for every window and panel. Lengths are written at scale 1
// and multiplied by the interface scale s; heights go up to a grid of 4 x s. Pure arithmetic:
// every operation takes the scale it works at.

#include "ui/base/UIGeometry.h"
#include "ui/base/UISpecTables.h"

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace nerevo::SettingsLayoutMetrics {

// The six interface scale steps; the settings record holds an index into them.
inline constexpr const std::array<double, 6>& scaleSteps = UISpec::scaleSteps;

// The step for a stored index, the index clamped to the steps.
double scaleFactor(long index);
// The index of the step nearest to a factor; a near tie (within 0.0001) keeps the earlier step.
// An empty list gives 0.
std::size_t nearestScaleStepIndex(double factor, std::span<const double> steps = scaleSteps);
// v x s to the nearest half point (halves away from zero).
double snap(double value, double scale);
// The diameters of the six scale dots at s, and the distance between their centres.
std::array<double, 6> scaleDotSizes(double scale);
double scaleDotPitch(double scale);

// A length brought up to the grid of 4 x s: ceil(v / step) x step for a positive length, else 0.
struct GridValue {
    double value = 0;
    double step = 0;
};
GridValue ceilToGrid(double value, double scale);

// Generic heights; L is a line height of the font in use.
double rowHeight(double lineHeight, double scale);
double noteRowHeight(double lineHeight, double scale);
double gridHeight(double content, double padding, double scale);
double controlHeight(double content, double scale);
double primaryButtonHeight(double content, double scale);
double detailListRowHeight(int lines, double lineHeight, double scale);
double sectionHeaderHeight(int lines, double titleLineHeight, double lineHeight, double scale);
double detailBarHeight(double content, double scale, double minimum = 40);
// The clickable band of a text control, whose design font size is 11.5 pt; not scaled.
double textControlHitHeight(double fontSize);

// Settings window.
inline constexpr UISize settingsWindowDefaultSize{760, 700};
inline constexpr double settingsWindowScreenMargin = 24;
UISize settingsWindowMinSize(double scale);
UISize settingsWindowContentSize(double visibleWidth, double visibleHeight, bool hasScreen,
                                 double scale);
double detailSheetWidth(double windowWidth, double scale);

// A length that was brought up to 0 carries nonNegative false.
struct ClampedLength {
    double value = 0;
    bool nonNegative = true;
};
ClampedLength detailSheetHeight(double windowHeight, double scale);
ClampedLength detailScrollHeight(double available, double header, double footer, double scale,
                                 double inset);

// The detail sheet's header, down to its hairline: the title line, 24 x s above it, 4 x s under it,
// the subtitle and 12 x s under that (the hairline on the subtitle's last line crowds it), at
// least 72 x s, on the grid.
double detailSheetHeader(double titleLine, double subtitleHeight, double scale);
// The most the sheet's scroll area may take: what the height limit leaves after the header, the
// footer bar and 16 x s above and below the scroll area; not below 0.
double detailSheetScrollCap(double heightLimit, double header, double barHeight, double scale);

// The header row of a settings section.
namespace Section {
// The explanation under the title: the width it is laid out at and the height it is given.
struct DetailSize {
    double width = 320;
    double height = 16;
    bool operator==(const DetailSize&) const = default;
};
// The room the explanation has in a header of the width: what is left of the summary (itself
// 4 x s before the 16 x s caret, which is 6 x s from the edge) after the 44 x s number column
// and a gap of 10 x s.
double detailRoom(double headerWidth, double summaryWidth, double scale);
// One layout pass: the explanation at the room, its text height there, between one and two lines
// (line is the font's line height, rounded up). Changes under half a point are not written, and
// a room of 80 pt or less leaves everything as it was.
DetailSize nextDetailSize(DetailSize current, double room, double line, double textHeight);
// The header: its minimum, or the title, 4 x s and the explanation with 6 x s above and below.
double headerHeight(double minimum, double titleLine, double detailHeight, double scale);
} // namespace Section

inline constexpr double topBarHeight = 2;
inline constexpr double topBarOffset = 1;
inline constexpr double detailRuleHeight = 1;
inline constexpr double sectionBodyWidth = 320;
inline constexpr double sectionInnerInset = 16;

// Scaled lengths, n x s.
// clang-format off
inline double space3(double s) { return 3 * s; }
inline double space4(double s) { return 4 * s; }
inline double space6(double s) { return 6 * s; }
inline double space8(double s) { return 8 * s; }
inline double space10(double s) { return 10 * s; }
inline double space12(double s) { return 12 * s; }
inline double space14(double s) { return 14 * s; }
inline double space16(double s) { return 16 * s; }
inline double space20(double s) { return 20 * s; }
inline double dialogInset(double s) { return 24 * s; }
inline double space28(double s) { return 28 * s; }
inline double space32(double s) { return 32 * s; }
inline double step36(double s) { return 36 * s; }
inline double space44(double s) { return 44 * s; }
inline double space48(double s) { return 48 * s; }
inline double space72(double s) { return 72 * s; }
inline double space76(double s) { return 76 * s; }
// clang-format on

// Where a wrapping row of choice buttons breaks.
struct ChoiceFlow {
    std::vector<std::size_t> rowStarts;
    std::size_t visibleCount = 0;
    bool overflow = false;

    ChoiceFlow() = default;
    ChoiceFlow(std::span<const double> widths, std::size_t maxRows, double gap,
               double availableWidth);
    bool operator==(const ChoiceFlow&) const = default;
};

namespace NumberSlider {
inline constexpr int pageSteps = 5;
// clang-format off
inline UISize naturalSize(double s) { return {120 * s, 24 * s}; }
inline double knobDiameter(double s) { return 11 * s; }
inline double trackThickness(double s) { return 3 * s; }
// clang-format on
// To the step grid from the minimum (halves away from zero) when the step is positive, then
// into the range, then to the number of decimal places.
double snap(double value, double minimum, double maximum, double step, int decimals);
} // namespace NumberSlider

// The row switch column: max(ceil(content), 24 x s), with its minimum 24 x s.
struct RowSwitchHeight {
    double value = 0;
    double minimum = 0;
};
RowSwitchHeight rowSwitchHeight(double content, double scale);

namespace Tray {
double consoleWidth(double scale);
// The console panel: its width, and its height for the content on a screen of that visible
// height.
UISize consoleSize(double contentHeight, double screenHeight, double scale);
UISize pinnedThumbnailSize(double scale);
double historyColumnWidth(double scale);
double historyPanelWidth(int columns, double scale);
double historyRowHeight(double content, double scale);
double historyListHeight(int rows, double rowHeight, double scale);
inline double historyHeaderHeight(double content, double scale) {
    return controlHeight(content, scale);
}

struct HistoryPanelLayout {
    int rows = 0;
    int columns = 0;
    double contentHeight = 0;
    double listHeight = 0;
    bool showsVerticalScroller = false;

    HistoryPanelLayout() = default;
    // screenHeight is the visible height of the panel's screen; with no screen known pass the
    // default (the largest length).
    HistoryPanelLayout(int entries, double rowHeight, double headerHeight, double footerHeight,
                       double hairlineWidth, double scale,
                       double screenHeight = std::numeric_limits<double>::max());
    bool operator==(const HistoryPanelLayout&) const = default;
};
} // namespace Tray

namespace HotkeyRecorder {
UISize panelSize(double scale, double screenWidth);
inline double wideLayoutWidth(double s) {
    return 320 * s;
}
// Cancel above OK, at the leading edge, when the two do not fit side by side: the panel's inner
// width (its width less the dialog inset on both sides) is under the wide layout's width.
bool stacksButtonsVertically(double panelWidth, double scale);
// The panel's height for its content column: the column and the inset above and below, rounded
// up to a whole point, at least 1.
double panelHeight(double columnHeight, double scale);
} // namespace HotkeyRecorder

// The screen size counts as known only when it is positive and the caller has a screen
// (constrained).
namespace Pairing {
double contentWidth(double screenWidth, bool constrained, double scale);
UISize defaultSize(double screenWidth, bool constrained, double scale);
UISize windowSize(double screenWidth, double screenHeight, double scale);
double fittedHeight(double screenHeight, bool constrained, double scale, double header,
                    double body);
double rowHeight(double content, double scale);
double fieldHeight(double content, double scale);
} // namespace Pairing

namespace Welcome {
UISize windowSize(double screenWidth, double screenHeight, bool constrained, double scale);
UISize minSize(double screenWidth, double screenHeight, bool constrained, double scale);
// The window's height for its content (the page and the room around it), in the fonts this
// desktop draws with: at least the minimum height, at most the screen's visible height less 48.
double fittedHeight(double contentHeight, double screenWidth, double screenHeight, bool constrained,
                    double scale);
inline double step60(double s) {
    return 60 * s;
}
} // namespace Welcome

// Where content of a width starts inside a container: half the free width, to a whole point.
double centeredOffset(double container, double content);

} // namespace nerevo::SettingsLayoutMetrics
