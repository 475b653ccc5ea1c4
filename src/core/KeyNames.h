#pragma once

#include "platform/HotkeyModifier.h"

#include <cstdint>
#include <string>
#include <string_view>

// How keys are named to the user: the way this desktop writes them ("Ctrl+C", "Alt+S",
// "Ctrl+Alt+Shift+Super+F1"). Every text that names a key takes the names from here.
namespace nerevo::KeyNames {

// The modifier of the desktop's application shortcuts (copy, paste, quit, …).
inline constexpr std::uint32_t shortcutModifier = platform::HotkeyModifier::control;

// The copy keys the program posts to read a selection, and asks the user to press.
inline constexpr std::uint32_t copyModifiers = shortcutModifier;
inline constexpr std::uint32_t copyKeyCode = 8; // C

// The key of one modifier bit, as the X11 backend maps it: control "Ctrl", option "Alt", shift
// "Shift", command "Super"; empty for anything else.
std::string_view modifier(std::uint32_t bit);

// The modifiers of the mask in the order Ctrl, Alt, Shift, Super, then the key, joined with "+".
// An empty key leaves the modifiers alone ("Ctrl+Alt").
std::string combination(std::uint32_t modifiers, std::string_view key);

// The copy keys: "Ctrl+C".
std::string copyKeys();

// The modifiers a global hot key needs one of, as a sentence lists them: "Ctrl、Alt 或 Super".
std::string hotkeyModifierChoice();

// The keys the texts name besides the modifiers, as their caps read on a PC keyboard.
enum class Key { enter, backspace };
std::string_view key(Key key);

} // namespace nerevo::KeyNames
