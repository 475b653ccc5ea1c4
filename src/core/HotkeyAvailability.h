#pragma once

#include "core/HotkeyBinding.h"

#include <optional>
#include <string>
#include <vector>

namespace nerevo {

namespace platform {
class DesktopShortcuts;
class GlobalHotkeys;
} // namespace platform

// The checks of a combination that need the desktop. Mouse bindings pass both.
namespace HotkeyAvailability {

// True when an enabled shortcut of the desktop uses the same key and modifiers. A desktop
// whose shortcuts cannot be read has none.
bool isSystemSymbolicHotKey(const HotkeyBinding& binding, platform::DesktopShortcuts& desktop);

// True when registering the combination fails, typically because another program holds it.
// The trial registration is released at once; nothing stays registered.
bool isRegistrationBlocked(const HotkeyBinding& binding, platform::GlobalHotkeys& hotkeys);

} // namespace HotkeyAvailability

// The judgement of the hot-key recorder on one pressed combination.
namespace HotkeyRecorder {

struct Conflict {
    HotkeyBinding binding;
    std::string name; // the other hot key's name, as the sentence quotes it
};

struct Context {
    std::optional<HotkeyBinding> current; // the binding being edited
    std::vector<Conflict> conflicts;      // the program's other hot keys
    bool allowsMouse = true;              // false where only key combinations work
    platform::DesktopShortcuts* desktop = nullptr;
    platform::GlobalHotkeys* hotkeys = nullptr;
};

// What the recorder shows for it: the capture box reads `capture` (the combination when
// accepted, as a rule "再按一次" when refused) and the line under the title reads `hint` (what to
// do next, or why the combination was refused).
struct Verdict {
    enum class Outcome { accepted, refused, ignored };
    Outcome outcome = Outcome::ignored;
    std::optional<HotkeyBinding> binding; // the accepted combination
    std::string capture;
    std::string hint;
};

// A key pressed with modifiers (hot-key mask).
Verdict judgeKeyboard(std::uint32_t keyCode, std::uint32_t modifiers, const Context& context);
// A mouse button pressed with modifiers. A field that takes no mouse button refuses every
// button from 2 on; otherwise buttons other than 2, 3 and 4 are ignored.
Verdict judgeMouse(int button, std::uint32_t modifiers, const Context& context);

} // namespace HotkeyRecorder

} // namespace nerevo
