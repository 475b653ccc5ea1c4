#include "ui/base/NumberSliderModel.h"

#include "ui/base/PaperKeys.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nerevo {

namespace {

// Ends of the track: the knob's centre at the far left and the far right.
struct Track {
    double start;
    double end;
};

Track trackOf(double width, double scale) {
    const double r = SettingsLayoutMetrics::NumberSlider::knobDiameter(scale) * 0.5;
    return {r, std::max(width - r, r)};
}

} // namespace

NumberSliderModel::NumberSliderModel(double minimum, double maximum, double step, int decimals,
                                     double value)
    : minimum_(minimum)
    , maximum_(maximum >= minimum ? maximum : minimum)
    , step_(step >= 0 ? step : 0)
    , decimals_(decimals >= 1 ? decimals : 0)
    , value_(0) {
    value_ = snapped(value);
}

double NumberSliderModel::snapped(double proposed) const {
    return SettingsLayoutMetrics::NumberSlider::snap(proposed, minimum_, maximum_, step_,
                                                     decimals_);
}

bool NumberSliderModel::setValue(double proposed) {
    const double next = snapped(proposed);
    if (next == value_) {
        return false;
    }
    value_ = next;
    return true;
}

double NumberSliderModel::fraction() const {
    return maximum_ > minimum_ ? (value_ - minimum_) / (maximum_ - minimum_) : 0;
}

std::optional<double> NumberSliderModel::valueForKey(std::uint32_t keyCode) const {
    const double page = SettingsLayoutMetrics::NumberSlider::pageSteps * step_;
    switch (keyCode) {
    case PaperKey::home:
        return minimum_;
    case PaperKey::end:
        return maximum_;
    case PaperKey::pageUp:
        return value_ + page;
    case PaperKey::pageDown:
        return value_ - page;
    case PaperKey::leftArrow:
    case PaperKey::downArrow:
        return value_ - step_;
    case PaperKey::rightArrow:
    case PaperKey::upArrow:
        return value_ + step_;
    default:
        return std::nullopt;
    }
}

std::optional<double> NumberSliderModel::valueAt(double x, double width, double scale) const {
    const Track track = trackOf(width, scale);
    if (!(track.end > track.start)) {
        return std::nullopt;
    }
    const double f = std::clamp((x - track.start) / (track.end - track.start), 0.0, 1.0);
    return minimum_ + (maximum_ - minimum_) * f;
}

bool NumberSliderModel::endGesture() {
    const bool moved = gestureStartValue_ && *gestureStartValue_ != value_;
    gestureStartValue_.reset();
    return moved;
}

std::string NumberSliderModel::fixedText(double value, int decimals) {
    decimals = std::max(decimals, 0);
    // Room for the largest double's 309 integer digits, its sign and point, and the places.
    std::string text(std::size_t(decimals) + 320, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    text.resize(result.ec == std::errc() ? std::size_t(result.ptr - text.data()) : 0);
    return text;
}

std::vector<double> NumberSliderModel::readoutCandidates(std::span<const double> excluding) const {
    std::vector<double> candidates;
    for (double candidate : {value_, minimum_, maximum_}) {
        const bool excluded = std::any_of(excluding.begin(), excluding.end(), [&](double e) {
            return std::abs(candidate - e) <= 1e-9;
        });
        if (!excluded) {
            candidates.push_back(candidate);
        }
    }
    if (candidates.empty()) {
        candidates.push_back(minimum_ + (maximum_ - minimum_) * 0.5);
    }
    return candidates;
}

double NumberSliderModel::knobCentre(double width, double scale) const {
    const Track track = trackOf(width, scale);
    return track.start + (track.end - track.start) * fraction();
}

} // namespace nerevo
