#pragma once

// Where the parts of the kit's composite controls go: the wrapping rows of choice buttons, the
// settings row from title to toggle column, the help tip beside its button, a centred action row
// and the scale dots. Points, y growing downwards; every function takes the scale it works at.

#include "ui/base/SettingsLayoutMetrics.h"
#include "ui/base/UIGeometry.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nerevo::PaperLayouts {

// Choice buttons: the gap between two of them.
double choiceGap(double scale);
// The width the wrapped rows need: the widest row, or the last row followed by the gap and "…"
// when buttons were left out; never more than the maximum width, 0 without buttons.
double choiceContentWidth(const SettingsLayoutMetrics::ChoiceFlow& flow,
                          std::span<const double> widths, double gap, double ellipsisWidth,
                          double maxWidth);
// The frames of the visible buttons, in order. Rows start at the leading edge, except that a
// single complete row is aligned to the trailing edge of the bounds.
std::vector<UIRect> choiceButtonFrames(const SettingsLayoutMetrics::ChoiceFlow& flow,
                                       std::span<const double> widths, double gap, double rowHeight,
                                       double boundsWidth);

// A settings row: the title on the left, an optional help button after it, a dashed leader to
// the controls, the controls that are not toggles, then the toggles in a column of fixed width at
// the trailing edge. The title gives way first, the leader takes what is left.
struct SettingsRowParts {
    double width = 0;
    double height = 0;
    double scale = 1;
    UISize title;
    std::optional<UISize> help;
    std::vector<UISize> others;
    // The text inset of the last other control when it is a text control: its text then ends
    // exactly at the row's edge rather than its hit area.
    double lastOtherInset = 0;
    std::vector<UISize> toggles;
};
struct SettingsRowFrames {
    UIRect title;
    std::optional<UIRect> help;
    UIRect leader;
    std::vector<UIRect> others;
    std::vector<UIRect> toggles;
};
inline constexpr double toggleColumnWidth = 34; // x scale, per toggle
SettingsRowFrames settingsRowFrames(const SettingsRowParts& parts);

// The help tip's frame for a button frame and a tip size inside a content area of the size: over
// the button, centred on it, below it when there is no room above, 8 pt inside the edges. In an
// area smaller than the tip and its margins the tip sits 8 pt from the left and bottom edges.
UIRect tooltipFrame(const UIRect& button, UISize tip, UISize content);

// A centred action row: its content at the fitting size (no wider than the row), centred.
UIRect centeredContentFrame(UISize row, UISize fitting);

namespace ScaleDots {
std::size_t count();
// "100%", "110%", "125%", "150%", "175%", "200%"; the index is clamped to the steps.
std::string stepLabel(long index);
// "125%（第 3 档，共 6 档）".
std::string stepAccessibilityValue(long index);
// The pitch times five, plus the largest dot and 8; 24 x s high.
UISize preferredSize(double scale);
// The centre of a dot: the row is centred in the bounds.
double dotCentreX(std::size_t index, double boundsWidth, double scale);
// The dot under a point: the nearest centre (the lower index on a tie) when the point is within
// half a pitch of it and within half the row height of the middle.
std::optional<std::size_t> dotIndex(double x, double y, UISize bounds, double scale);
} // namespace ScaleDots

} // namespace nerevo::PaperLayouts
