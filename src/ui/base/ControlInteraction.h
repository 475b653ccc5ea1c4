#pragma once

// The hover, press and focus-ring flags that every clickable control of the kit keeps, and the
// rules that move them. The widgets feed it their events and redraw when a call reports a change.

namespace nerevo {

// Where a keyboard focus came from, as far as the focus ring cares. A window that loses or
// regains activation keeps its focused control, so windowActivation leaves the ring as it is.
enum class FocusCause { keyboard, pointer, windowActivation, program };

class ControlInteraction {
public:
    enum class Ink { resting, hovered, pressed, disabled };

    bool isEnabled() const { return enabled_; }
    bool isHovering() const { return hovering_; }
    bool isPressed() const { return pressed_; }
    bool showsKeyboardFocus() const { return focusRing_; }

    // Each returns true when a flag changed.
    // Disabling clears hover, press and the focus ring.
    bool setEnabled(bool enabled);
    // Hover and press start only while enabled; they always end.
    bool setHovering(bool hovering);
    bool setPressed(bool pressed);
    bool setShowsKeyboardFocus(bool shows);
    // The ring shows for focus that came from the keyboard, and goes with any focus loss that is
    // not a change of the window's activation.
    bool focusIn(FocusCause cause);
    bool focusOut(FocusCause cause);

    // Disabled over pressed over hovered over resting.
    Ink ink() const;

private:
    bool enabled_ = true;
    bool hovering_ = false;
    bool pressed_ = false;
    bool focusRing_ = false;
};

} // namespace nerevo
