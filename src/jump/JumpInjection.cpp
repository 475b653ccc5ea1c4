/*
 * Turns a security code into marked key events and posts them through the caller's KeyInjection.
 * canInject tests a code against the limits, which typeCode does not check again; typeCode chooses
 * between two routes by typesByKeyCode and reports how far it came and why it stopped. Return is a
 * separate call, so the caller decides whether it follows a typing that ended early. No state is
 * kept between calls.
 */
#include "jump/JumpInjection.h"

#include "core/SyntheticInput.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <string>

namespace nerevo {

namespace {

// Joins surrogate pairs, so that one element is one character: the units D83D DE00 give 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is passed on as it stands.
std::u32string codePoints(std::string_view text) {
    const std::u16string units = utf16::fromUtf8(text);
    std::u32string points;
    for (std::size_t i = 0; i < units.size();) {
        char32_t c = units[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 &&
            units[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
        }
        points.push_back(c);
    }
    return points;
}

platform::KeyEvent marked(std::uint32_t keyCode, bool keyDown) {
    platform::KeyEvent event{keyCode, keyDown, 0}; // no modifiers: the key arrives plain
    SyntheticInput::mark(&event);
    return event;
}

} // namespace

namespace JumpInjectionPlan {

// all_of holds for an empty range, so the empty code has to be ruled out separately.
bool typesByKeyCode(std::string_view code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return SyntheticInput::digitKeyCode(c).has_value();
    });
}

// "600519" gives 2 * 6 + 2 = 14.
int keyEventCount(std::string_view code) {
    const int typed = typesByKeyCode(code) ? 2 * int(code.size()) : 2;
    return typed + 2;
}

bool canInject(std::string_view code) {
    return !code.empty() && codePoints(code).size() <= std::size_t(maxCharacters) &&
           keyEventCount(code) <= maxKeyEvents;
}

} // namespace JumpInjectionPlan

namespace JumpProbe {

Typing typeCode(const KeyInjection& injection, std::string_view code,
                JumpCoordinator::Generation generation) {
    using Stop = Typing::Stop;
    Typing typing;
    // Before every key: still the current run, and the target still in front.
    auto mayType = [&] {
        // The run is asked about first: a superseded run reports that, even when the focus is gone
        // as well.
        if (!injection.coordinator.isCurrent(generation)) {
            typing.stop = Stop::superseded;
        } else if (!injection.targetInFront()) {
            typing.stop = Stop::focusLost;
        }
        return typing.stop == Stop::finished;
    };
    if (JumpInjectionPlan::typesByKeyCode(code)) {
        for (std::size_t i = 0; i < code.size(); ++i) {
            // Comes before the release of the modifiers, so a run that is already over leaves them
            // untouched.
            if (!mayType()) {
                return typing;
            }
            // A modifier the user still holds would turn a digit into a shortcut.
            if (i == 0 && !injection.keys.releaseHeldModifiers(SyntheticInput::marker)) {
                typing.stop = Stop::keyRefused;
                return typing;
            }
            // Dereferenced without a test because typesByKeyCode found a key code for every
            // character.
            const std::uint32_t key = *SyntheticInput::digitKeyCode(code[i]);
            if (!injection.keys.post(marked(key, true))) {
                typing.stop = Stop::keyRefused;
                return typing;
            }
            injection.sleep(0.020);
            if (!injection.keys.post(marked(key, false))) {
                typing.stop = Stop::keyRefused;
                return typing;
            }
            // Counted after the release: a run stopped before the third digit reports 4 events.
            typing.events += 2;
            injection.sleep(0.040);
        }
        return typing;
    }
    for (const char32_t character : codePoints(code)) {
        if (!mayType()) {
            return typing;
        }
        if (!injection.keys.postCharacter(character, SyntheticInput::marker)) {
            typing.stop = Stop::keyRefused;
            return typing;
        }
        typing.events += 2;
        injection.sleep(0.040);
    }
    return typing;
}

// Checks neither the run nor the focus; that is left to the caller.
bool pressReturn(const KeyInjection& injection) {
    if (!injection.keys.post(marked(JumpInjectionPlan::returnKeyCode, true))) {
        return false;
    }
    injection.sleep(0.015);
    // The application acts on the press: Return was sent even if its release fails.
    injection.keys.post(marked(JumpInjectionPlan::returnKeyCode, false));
    return true;
}

} // namespace JumpProbe

} // namespace nerevo
