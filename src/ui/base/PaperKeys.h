#pragma once

// The key vocabulary of the own controls: the virtual key codes the program's logic is written
// in. Qt's keys are translated to these in one place (PaperQtBridge.h).

#include <cstdint>

namespace nerevo::PaperKey {

inline constexpr std::uint32_t returnKey = 36;
inline constexpr std::uint32_t tab = 48;
inline constexpr std::uint32_t space = 49;
// Backspace on a PC keyboard (⌫).
inline constexpr std::uint32_t deleteKey = 51;
inline constexpr std::uint32_t escape = 53;
inline constexpr std::uint32_t keypadEnter = 76;
inline constexpr std::uint32_t home = 115;
inline constexpr std::uint32_t pageUp = 116;
// Delete on a PC keyboard (⌦).
inline constexpr std::uint32_t forwardDelete = 117;
inline constexpr std::uint32_t end = 119;
inline constexpr std::uint32_t pageDown = 121;
inline constexpr std::uint32_t leftArrow = 123;
inline constexpr std::uint32_t rightArrow = 124;
inline constexpr std::uint32_t downArrow = 125;
inline constexpr std::uint32_t upArrow = 126;

// Return, Space and keypad Enter press a focused control.
constexpr bool activates(std::uint32_t keyCode) {
    return keyCode == returnKey || keyCode == space || keyCode == keypadEnter;
}

} // namespace nerevo::PaperKey
