#pragma once

// The value side of the number slider: a range with a step and a number of decimal places, a
// value that is always snapped to them, the keys that move it, the point of the track under the
// pointer and the start of a drag. The slider widget draws it and calls its owner back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nerevo {

class NumberSliderModel {
public:
    // A maximum below the minimum becomes the minimum, a negative step 0 (no snapping) and a
    // count of decimals below 1 becomes 0; the value is snapped.
    NumberSliderModel(double minimum, double maximum, double step, int decimals, double value = 0);

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double step() const { return step_; }
    int decimals() const { return decimals_; }
    double value() const { return value_; }

    // To the step grid from the minimum, into the range, to the decimals.
    double snapped(double proposed) const;
    // Stores the snapped value; false (and nothing stored) when it is the value already there.
    bool setValue(double proposed);

    // Where the value sits in the range, 0...1; 0 for an empty range.
    double fraction() const;
    // The value the key asks for, before snapping: Home, End, Page Up and Down (5 steps), the
    // arrows (one step). None for every other key.
    std::optional<double> valueForKey(std::uint32_t keyCode) const;
    // The value under a horizontal position on a slider of the width at the scale: the track runs
    // between the knob's centres at both ends. None when the slider is not wider than its knob.
    std::optional<double> valueAt(double x, double width, double scale) const;

    // A mouse drag: remember the value at its start; at its end, true when the value moved.
    void beginGesture() { gestureStartValue_ = value_; }
    bool endGesture();
    std::optional<double> gestureStartValue() const { return gestureStartValue_; }

    // The value with exactly `decimals` places ("%.2f": a quarter reads 0.25), always with a full
    // stop whatever the process's locale.
    std::string fixedText(double value) const { return fixedText(value, decimals_); }
    static std::string fixedText(double value, int decimals);
    // The values whose read-outs can be the widest: value, minimum and maximum, less those within
    // 1e-9 of an excluded value; the midpoint of the range when all three are excluded.
    std::vector<double> readoutCandidates(std::span<const double> excluding) const;

    // The knob's centre on a slider of the width at the scale.
    double knobCentre(double width, double scale) const;

private:
    double minimum_;
    double maximum_;
    double step_;
    int decimals_;
    double value_;
    std::optional<double> gestureStartValue_;
};

} // namespace nerevo
