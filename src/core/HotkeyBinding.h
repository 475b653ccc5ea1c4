#pragma once

#include "platform/HotkeyModifier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo {

// Modifier bits of a binding, in the hot-key mask encoding the stored settings use.
namespace HotkeyModifier = platform::HotkeyModifier;

struct ResolvedHotkeys;

// A user-chosen key or mouse-button combination of one of the program's global hot keys.
struct HotkeyBinding {
    struct Key {
        struct Keyboard {
            std::uint32_t keyCode = 0; // virtual key code
            bool operator==(const Keyboard&) const = default;
        };
        struct Mouse {
            int button = 0; // 2 middle, 3 and 4 the side buttons
            bool operator==(const Mouse&) const = default;
        };
        std::variant<Keyboard, Mouse> value;

        static Key keyboard(std::uint32_t keyCode) { return Key{Keyboard{keyCode}}; }
        static Key mouse(int button) { return Key{Mouse{button}}; }
        bool operator==(const Key&) const = default;
    };

    Key key;
    std::uint32_t modifiers = 0;

    bool operator==(const HotkeyBinding&) const = default;

    static const HotkeyBinding defaultReturnJump;  // "Alt+Q"
    static const HotkeyBinding defaultRegionOCR;   // "Alt+S"
    static const HotkeyBinding alternateRegionOCR; // "Ctrl+Alt+Shift+S"

    // Reads the stored text form ("Alt+Q", " ctrl + shift + left "), also as it was shown
    // ("Alt+回车", "Super+Q") and in the mark form older preferences hold ("⌥S", "⌘ + 鼠标中键");
    // none for anything it cannot read, for a combination without Control, Option or Command, and
    // for reserved ones.
    static std::optional<HotkeyBinding> parse(std::string_view text);
    // A keyboard binding; none when the key has no name or the mask lacks Control, Option and
    // Command (Shift alone would swallow every capital letter the user types).
    static std::optional<HotkeyBinding> keyboard(std::uint32_t keyCode, std::uint32_t modifiers);
    // A mouse binding of button 2, 3 or 4; any mask, also 0 (the recorder asks for one itself).
    static std::optional<HotkeyBinding> mouse(int button, std::uint32_t modifiers);

    // "Ctrl", "Alt", "Shift", "Cmd" as present, then the key name, joined with "+".
    std::string storedText() const;
    // The modifiers' key names and the key's label, joined the way the desktop writes them:
    // "Alt+Q", "Ctrl+Alt+Shift+S", "Super+鼠标中键".
    std::string displayText() const;

    bool isMouse() const { return std::holds_alternative<Key::Mouse>(key.value); }
    std::optional<int> mouseButton() const;
    std::optional<std::uint32_t> keyCode() const;
    bool hasModifiers() const { return modifiers != 0; }
    // Control, Option or Command is held: what a global hot key needs beside Shift.
    bool hasHotkeyModifier() const;
    // Keyboard combinations of common shortcuts of the desktop's applications (Ctrl+C, Ctrl+Q,
    // Ctrl+Left, …); exact masks only.
    bool isReservedBySystem() const;

    // The two hot keys as the program sets them up from their stored texts: unreadable texts
    // take their defaults, the region hot key takes keyboard bindings only, and a region
    // binding equal to the return binding moves aside.
    static ResolvedHotkeys resolve(std::string_view returnText, std::string_view regionText);
};

struct ResolvedHotkeys {
    HotkeyBinding returnJump;
    HotkeyBinding regionOCR;
};

// The key-name table: the names of the keys a binding can use and their virtual key codes.
std::optional<std::uint32_t> hotkeyKeyCodeForName(std::string_view name); // any case
std::optional<std::string_view> hotkeyKeyName(std::uint32_t keyCode);

} // namespace nerevo
