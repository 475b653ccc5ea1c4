#pragma once

// The key that hands a hit to the paired computer: Option-Return (or keypad Enter) opens it
// there; with Shift as well the other side only shows a prompt.

#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <optional>

namespace nerevo::RemoteShortcut {

// None unless the key is Return or keypad Enter with Option and without Command and Control.
std::optional<RemoteAction> action(std::uint16_t keyCode, bool option, bool shift, bool command,
                                   bool control);

} // namespace nerevo::RemoteShortcut
