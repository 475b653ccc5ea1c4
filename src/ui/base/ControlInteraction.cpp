#include "ui/base/ControlInteraction.h"

namespace nerevo {

namespace {

bool assign(bool& flag, bool value) {
    const bool changed = flag != value;
    flag = value;
    return changed;
}

} // namespace

bool ControlInteraction::setEnabled(bool enabled) {
    bool changed = assign(enabled_, enabled);
    if (!enabled) {
        changed |= assign(hovering_, false);
        changed |= assign(pressed_, false);
        changed |= assign(focusRing_, false);
    }
    return changed;
}

bool ControlInteraction::setHovering(bool hovering) {
    return assign(hovering_, hovering && enabled_);
}

bool ControlInteraction::setPressed(bool pressed) {
    return assign(pressed_, pressed && enabled_);
}

bool ControlInteraction::setShowsKeyboardFocus(bool shows) {
    return assign(focusRing_, shows && enabled_);
}

bool ControlInteraction::focusIn(FocusCause cause) {
    if (cause == FocusCause::windowActivation) {
        return false;
    }
    return setShowsKeyboardFocus(cause == FocusCause::keyboard);
}

bool ControlInteraction::focusOut(FocusCause cause) {
    if (cause == FocusCause::windowActivation) {
        return false;
    }
    return assign(focusRing_, false);
}

ControlInteraction::Ink ControlInteraction::ink() const {
    if (!enabled_) {
        return Ink::disabled;
    }
    if (pressed_) {
        return Ink::pressed;
    }
    return hovering_ ? Ink::hovered : Ink::resting;
}

} // namespace nerevo
