#pragma once

#include <cstdint>

// The modifier mask every key interface of the platform speaks: the hot-key encoding that the
// stored settings use. Backends translate it to and from their display's modifier state.
namespace nerevo::platform::HotkeyModifier {

inline constexpr std::uint32_t command = 0x0100;
inline constexpr std::uint32_t shift = 0x0200;
inline constexpr std::uint32_t option = 0x0800;
inline constexpr std::uint32_t control = 0x1000;
inline constexpr std::uint32_t all = command | shift | option | control;

} // namespace nerevo::platform::HotkeyModifier
