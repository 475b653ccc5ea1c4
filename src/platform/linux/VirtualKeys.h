#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nerevo::platform {

// The virtual key codes the program's logic speaks, and the X keysyms of the same keys on a
// US layout. Letters map to their lower-case keysyms.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint32_t keyCode);
std::optional<std::uint32_t> virtualKeyForKeysym(std::uint32_t keysym);
// By keysym name ("a", "F4", "Return", "Left"), in any case.
std::optional<std::uint32_t> virtualKeyForKeysymName(std::string_view name);

} // namespace nerevo::platform
