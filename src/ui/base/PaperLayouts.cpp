#include "ui/base/PaperLayouts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nerevo::PaperLayouts {

namespace {

// The buttons of row r of the flow, as a half-open range of indices.
struct RowRange {
    std::size_t first;
    std::size_t last;
};

RowRange rowRange(const SettingsLayoutMetrics::ChoiceFlow& flow, std::size_t row) {
    const std::size_t first = std::min(flow.rowStarts[row], flow.visibleCount);
    const std::size_t next =
        row + 1 < flow.rowStarts.size() ? flow.rowStarts[row + 1] : flow.visibleCount;
    return {first, std::max(first, std::min(next, flow.visibleCount))};
}

double rowWidth(std::span<const double> widths, RowRange range, double gap) {
    if (range.first >= range.last || range.last > widths.size()) {
        return 0;
    }
    const double sum =
        std::accumulate(widths.begin() + long(range.first), widths.begin() + long(range.last), 0.0);
    return sum + gap * double(range.last - range.first - 1);
}

double centred(double container, double content) {
    return (container - content) / 2;
}

} // namespace

double choiceGap(double scale) {
    return 10 * scale;
}

double choiceContentWidth(const SettingsLayoutMetrics::ChoiceFlow& flow,
                          std::span<const double> widths, double gap, double ellipsisWidth,
                          double maxWidth) {
    if (widths.empty() || flow.rowStarts.empty()) {
        return 0;
    }
    double widest = 0;
    for (std::size_t row = 0; row < flow.rowStarts.size(); ++row) {
        widest = std::max(widest, rowWidth(widths, rowRange(flow, row), gap));
    }
    if (flow.overflow) {
        const double last = rowWidth(widths, rowRange(flow, flow.rowStarts.size() - 1), gap);
        widest = std::max(widest, last + gap + ellipsisWidth);
    }
    return std::min(widest, maxWidth);
}

std::vector<UIRect> choiceButtonFrames(const SettingsLayoutMetrics::ChoiceFlow& flow,
                                       std::span<const double> widths, double gap, double rowHeight,
                                       double boundsWidth) {
    std::vector<UIRect> frames;
    if (flow.rowStarts.empty()) {
        return frames;
    }
    double startX = 0;
    if (flow.rowStarts.size() == 1 && !flow.overflow) {
        const double all =
            std::accumulate(widths.begin(), widths.end(), 0.0) + double(widths.size() - 1) * gap;
        startX = std::max(boundsWidth - all, 0.0);
    }
    for (std::size_t row = 0; row < flow.rowStarts.size(); ++row) {
        const RowRange range = rowRange(flow, row);
        double x = startX;
        for (std::size_t i = range.first; i < range.last; ++i) {
            frames.push_back({x, double(row) * rowHeight, widths[i], rowHeight});
            x += widths[i] + gap;
        }
    }
    return frames;
}

SettingsRowFrames settingsRowFrames(const SettingsRowParts& parts) {
    const double s = parts.scale;
    const double w = parts.width;
    const double h = parts.height;
    const auto middle = [h](UISize size, double x, double width) {
        return UIRect{x, centred(h, size.height), width, size.height};
    };
    SettingsRowFrames frames;

    const double toggleWidth = toggleColumnWidth * s;
    const double togglesWidth = toggleWidth * double(parts.toggles.size());
    const double togglesX = w - togglesWidth;
    for (std::size_t i = 0; i < parts.toggles.size(); ++i) {
        frames.toggles.push_back(
            middle(parts.toggles[i], togglesX + toggleWidth * double(i), toggleWidth));
    }

    const double spacing = 16 * s;
    double othersWidth = 0;
    for (const UISize& size : parts.others) {
        othersWidth += size.width;
    }
    if (!parts.others.empty()) {
        othersWidth += spacing * double(parts.others.size() - 1);
    }
    // The toggle column takes its room out of the inset's overshoot.
    const double trailing = parts.lastOtherInset - togglesWidth;
    double x = w + trailing - othersWidth;
    const double othersX = x;
    for (const UISize& size : parts.others) {
        frames.others.push_back(middle(size, x, size.width));
        x += size.width + spacing;
    }

    const double controlsX = !parts.others.empty()    ? othersX
                             : !parts.toggles.empty() ? togglesX
                                                      : w;
    const double leaderEnd = controlsX - 4 * s;
    const double helpPart = parts.help ? 4 * s + parts.help->width : 0;
    const double titleRoom = std::max(leaderEnd - 8 * s - helpPart, 0.0);
    const double titleWidth = std::min(parts.title.width, titleRoom);
    frames.title = middle(parts.title, 0, titleWidth);
    double leadRight = titleWidth;
    if (parts.help) {
        frames.help = middle(*parts.help, titleWidth + 4 * s, parts.help->width);
        leadRight = frames.help->maxX();
    }
    const double leaderStart = leadRight + 8 * s;
    frames.leader = {leaderStart, centred(h, 1), std::max(leaderEnd - leaderStart, 0.0), 1};
    return frames;
}

UIRect tooltipFrame(const UIRect& button, UISize tip, UISize content) {
    constexpr double margin = 8;
    constexpr double gap = 6;
    double x = button.midX() - tip.width / 2;
    x = std::min(x, content.width - tip.width - margin);
    x = std::max(x, margin);
    double y = button.minY() - gap - tip.height;
    if (y < margin) {
        y = button.maxY() + gap;
    }
    y = std::max(y, margin);
    y = std::min(y, content.height - tip.height - margin);
    return {x, y, tip.width, tip.height};
}

UIRect centeredContentFrame(UISize row, UISize fitting) {
    const double width = std::min(row.width, fitting.width);
    return {SettingsLayoutMetrics::centeredOffset(row.width, width),
            roundHalfAway((row.height - fitting.height) / 2), width, fitting.height};
}

namespace ScaleDots {

namespace {

double pitch(double s) {
    return SettingsLayoutMetrics::scaleDotPitch(s);
}

std::size_t clampedStep(long index) {
    const long last = long(SettingsLayoutMetrics::scaleSteps.size()) - 1;
    return std::size_t(std::clamp(index, 0L, last));
}

} // namespace

std::size_t count() {
    return SettingsLayoutMetrics::scaleDotSizes(1).size();
}

std::string stepLabel(long index) {
    const double factor = SettingsLayoutMetrics::scaleSteps[clampedStep(index)];
    return std::to_string(long(roundHalfAway(factor * 100))) + "%";
}

std::string stepAccessibilityValue(long index) {
    const std::size_t k = clampedStep(index);
    return stepLabel(long(k)) + "（第 " + std::to_string(k + 1) + " 档，共 " +
           std::to_string(SettingsLayoutMetrics::scaleSteps.size()) + " 档）";
}

UISize preferredSize(double s) {
    const auto sizes = SettingsLayoutMetrics::scaleDotSizes(s);
    const double largest = *std::max_element(sizes.begin(), sizes.end());
    return {pitch(s) * double(count() - 1) + largest + 8, 24 * s};
}

double dotCentreX(std::size_t index, double boundsWidth, double s) {
    const double x0 = (boundsWidth - pitch(s) * double(count() - 1)) / 2;
    return x0 + pitch(s) * double(index);
}

std::optional<std::size_t> dotIndex(double x, double y, UISize bounds, double s) {
    std::size_t nearest = 0;
    double nearestDistance = std::abs(x - dotCentreX(0, bounds.width, s));
    for (std::size_t i = 1; i < count(); ++i) {
        const double distance = std::abs(x - dotCentreX(i, bounds.width, s));
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    if (nearestDistance <= pitch(s) / 2 && std::abs(y - bounds.height / 2) <= 12 * s) {
        return nearest;
    }
    return std::nullopt;
}

} // namespace ScaleDots

} // namespace nerevo::PaperLayouts
