#include "ui/base/SettingsLayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace nerevo::SettingsLayoutMetrics {

namespace {

double grid(double value, double scale) {
    return ceilToGrid(value, scale).value;
}

// The screen size counts only when it is positive and the caller has a screen.
bool known(double length, bool constrained) {
    return constrained && length > 0;
}

} // namespace

double scaleFactor(long index) {
    const long last = static_cast<long>(scaleSteps.size()) - 1;
    return scaleSteps[static_cast<std::size_t>(std::clamp(index, 0L, last))];
}

std::size_t nearestScaleStepIndex(double factor, std::span<const double> steps) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double distance = std::abs(steps[i] - factor);
        if (distance < bestDistance - 0.0001) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

double snap(double value, double scale) {
    return toHalfPoint(value * scale);
}

std::array<double, 6> scaleDotSizes(double scale) {
    std::array<double, 6> sizes = UISpec::scaleDotDiameters;
    for (double& size : sizes) {
        size *= scale;
    }
    return sizes;
}

double scaleDotPitch(double scale) {
    return 12 * scale;
}

GridValue ceilToGrid(double value, double scale) {
    const double step = 4 * scale;
    if (!(value > 0) || !(step > 0)) {
        return {0, step};
    }
    // A length that is a whole number of steps stays put, even when the division comes out a
    // hair above it (277.2 / 4.4 at scale 1.1).
    return {std::ceil(value / step - 1e-9) * step, step};
}

double rowHeight(double lineHeight, double s) {
    return grid(std::max(1.5 * lineHeight, 32 * s), s);
}

double noteRowHeight(double lineHeight, double s) {
    return grid(std::max(24 * s, lineHeight + 8 * s), s);
}

double gridHeight(double content, double padding, double s) {
    return grid(content + padding + 4 * s, s);
}

double controlHeight(double content, double s) {
    return grid(std::max(32 * s, content + 12 * s), s);
}

double primaryButtonHeight(double content, double s) {
    return grid(std::max(36 * s, content + 16 * s), s);
}

double detailListRowHeight(int lines, double lineHeight, double s) {
    return grid(std::max(32 * s, std::max(lines, 1) * lineHeight + 16 * s), s);
}

double sectionHeaderHeight(int lines, double titleLineHeight, double lineHeight, double s) {
    return grid(
        std::max(88 * s, std::max(lines, 1) * lineHeight + 48 * s + titleLineHeight + 4 * s), s);
}

double detailBarHeight(double content, double s, double minimum) {
    return grid(std::max(minimum * s, content + 8 * s), s);
}

double textControlHitHeight(double fontSize) {
    return std::max(24 * std::max(fontSize / 11.5, 1.0), fontSize + 8);
}

UISize settingsWindowMinSize(double s) {
    return {640 * s, 512 * s};
}

UISize settingsWindowContentSize(double visibleWidth, double visibleHeight, bool hasScreen,
                                 double s) {
    const UISize full{settingsWindowDefaultSize.width * s, settingsWindowDefaultSize.height * s};
    if (!hasScreen) {
        return full;
    }
    const double margins = 2 * settingsWindowScreenMargin;
    return {std::min(full.width, std::max(0.0, visibleWidth - margins)),
            std::min(full.height, std::max(0.0, visibleHeight - margins))};
}

double detailSheetWidth(double windowWidth, double s) {
    return std::min(std::max(windowWidth - 64 * s, 460 * s), 696 * s);
}

ClampedLength detailSheetHeight(double windowHeight, double s) {
    const double value = windowHeight - 48 * s;
    return {std::max(value, 0.0), value >= 0};
}

ClampedLength detailScrollHeight(double available, double header, double footer, double s,
                                 double inset) {
    const double value = available - header - footer - 2 * s * inset;
    return {std::max(value, 0.0), value >= 0};
}

double detailSheetHeader(double titleLine, double subtitleHeight, double s) {
    return grid(std::max(72 * s, titleLine + 24 * s + 4 * s + subtitleHeight + 12 * s), s);
}

double detailSheetScrollCap(double heightLimit, double header, double barHeight, double s) {
    return detailScrollHeight(heightLimit, header, barHeight, s, sectionInnerInset).value;
}

namespace Section {

double detailRoom(double headerWidth, double summaryWidth, double s) {
    const double summaryLeft = headerWidth - 6 * s - 16 * s - 4 * s - summaryWidth;
    return summaryLeft - 10 * s - 44 * s;
}

DetailSize nextDetailSize(DetailSize current, double room, double line, double textHeight) {
    constexpr double frozenRoom = 80;
    constexpr double hysteresis = 0.5;
    if (!(room > frozenRoom)) {
        return current;
    }
    if (std::abs(current.width - room) > hysteresis) {
        current.width = room;
    }
    const double target = std::max(line, std::min(2 * line, textHeight));
    if (std::abs(current.height - target) > hysteresis) {
        current.height = target;
    }
    return current;
}

double headerHeight(double minimum, double titleLine, double detailHeight, double s) {
    return std::max(minimum, titleLine + 4 * s + detailHeight + 2 * 6 * s);
}

} // namespace Section

ChoiceFlow::ChoiceFlow(std::span<const double> widths, std::size_t maxRows, double gap,
                       double availableWidth) {
    if (widths.empty()) {
        return;
    }
    const double available = std::max(availableWidth, 0.0);
    rowStarts.push_back(0);
    double rowWidth = 0;
    visibleCount = widths.size();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const bool firstOfRow = i == rowStarts.back();
        const double candidate = rowWidth + (firstOfRow ? widths[i] : gap + widths[i]);
        if (rowWidth > 0 && candidate > available) {
            if (rowStarts.size() >= maxRows) {
                visibleCount = i;
                break;
            }
            rowStarts.push_back(i);
            rowWidth = widths[i];
        } else {
            rowWidth = candidate;
        }
    }
    overflow = visibleCount < widths.size();
}

namespace NumberSlider {
double snap(double value, double minimum, double maximum, double step, int decimals) {
    if (step > 0) {
        value = minimum + step * roundHalfAway((value - minimum) / step);
    }
    value = std::min(std::max(value, minimum), maximum);
    const double factor = decimals < 1 ? 1 : std::pow(10.0, decimals);
    return roundHalfAway(value * factor) / factor;
}
} // namespace NumberSlider

RowSwitchHeight rowSwitchHeight(double content, double s) {
    return {std::max(std::ceil(content), 24 * s), 24 * s};
}

namespace Tray {

double consoleWidth(double s) {
    return 388 * s;
}

UISize consoleSize(double contentHeight, double screenHeight, double s) {
    return {consoleWidth(s),
            std::min(std::max(contentHeight + 2, 300 * s), std::max(screenHeight - 60, 0.0))};
}

UISize pinnedThumbnailSize(double s) {
    return {132 * s, grid(99 * s, s)};
}

double historyColumnWidth(double s) {
    return 300 * s;
}

double historyPanelWidth(int columns, double s) {
    return std::max(columns, 1) * historyColumnWidth(s) + (columns == 2 ? 1 : 0);
}

double historyRowHeight(double content, double s) {
    return grid(std::max(28 * s, content + 8 * s), s);
}

double historyListHeight(int rows, double rowHeight, double s) {
    return grid(std::max(36 * s, std::max(rows, 1) * rowHeight + 16 * s), s);
}

HistoryPanelLayout::HistoryPanelLayout(int entries, double rowHeight, double headerHeight,
                                       double footerHeight, double hairlineWidth, double s,
                                       double screenHeight) {
    if (entries <= 0 || !(rowHeight > 0)) {
        return;
    }
    constexpr int rowsPerColumn = 10;
    rows = std::min(entries, rowsPerColumn);
    columns = std::min((entries + rowsPerColumn - 1) / rowsPerColumn, 2);
    contentHeight = roundHalfAway(rowHeight * rows);
    const double available =
        std::max(screenHeight - 60 * s - headerHeight - hairlineWidth - footerHeight, 0.0);
    listHeight = std::min(available, contentHeight);
    showsVerticalScroller = contentHeight > listHeight + 0.5;
}

} // namespace Tray

namespace HotkeyRecorder {
UISize panelSize(double s, double screenWidth) {
    return {std::min(std::max(screenWidth - 48, 1.0), 460 * s), 290 * s};
}

bool stacksButtonsVertically(double panelWidth, double s) {
    return wideLayoutWidth(s) > panelWidth - 2 * dialogInset(s);
}

double panelHeight(double columnHeight, double s) {
    return std::max(std::ceil(columnHeight + 2 * dialogInset(s)), 1.0);
}
} // namespace HotkeyRecorder

namespace Pairing {

double contentWidth(double screenWidth, bool constrained, double s) {
    double width = 900 * s;
    if (known(screenWidth, constrained) && screenWidth - 48 < width) {
        width = screenWidth - 48;
    }
    return std::min(width, 700 * s);
}

UISize defaultSize(double screenWidth, bool constrained, double s) {
    return {contentWidth(screenWidth, constrained, s), 472 * s};
}

UISize windowSize(double screenWidth, double screenHeight, double s) {
    const double width = std::min(contentWidth(screenWidth, true, s), 640 * s);
    const double height =
        known(screenHeight, true) && screenHeight < 380 * s ? screenHeight : 380 * s;
    return {width, height};
}

double fittedHeight(double screenHeight, bool constrained, double s, double header, double body) {
    double height = std::max(472 * s, grid(header + body + 52 * s, s));
    if (known(screenHeight, constrained)) {
        height = std::min(height, std::max(380 * s, screenHeight - 48));
    }
    return height;
}

double rowHeight(double content, double s) {
    return grid(std::max(content, 32 * s), s);
}

double fieldHeight(double content, double s) {
    return grid(std::max(24 * s, content + 4 * s), s);
}

} // namespace Pairing

namespace Welcome {

UISize windowSize(double screenWidth, double screenHeight, bool constrained, double s) {
    UISize size{560 * s, 640 * s};
    if (constrained) {
        size.width = std::min(size.width, std::max(0.0, screenWidth - 48));
        size.height = std::min(size.height, std::max(0.0, screenHeight - 48));
    }
    return size;
}

UISize minSize(double screenWidth, double screenHeight, bool constrained, double s) {
    UISize size = windowSize(screenWidth, screenHeight, constrained, s);
    size.height = std::min(size.height, 480 * s);
    return size;
}

double fittedHeight(double contentHeight, double screenWidth, double screenHeight, bool constrained,
                    double s) {
    const double least = minSize(screenWidth, screenHeight, constrained, s).height;
    const double most = constrained ? std::max(least, screenHeight - 48) : contentHeight;
    return std::clamp(std::ceil(contentHeight), least, std::max(least, most));
}

} // namespace Welcome

double centeredOffset(double container, double content) {
    if (content > container) {
        return 0;
    }
    return roundHalfAway((container - std::min(container, content)) / 2);
}

} // namespace nerevo::SettingsLayoutMetrics
