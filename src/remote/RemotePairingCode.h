#pragma once

// The six-digit pairing code: drawn by the computer that shows it, typed by the user on the
// other one. The code is a secret of the handshake: it never goes into a log (only its length),
// a file or a process argument.

#include "remote/RemoteCrypto.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::RemotePairingCode {

inline constexpr std::size_t length = 6;
// 4,294 × 1,000,000: draws at or above it are drawn again, so that every code is equally likely.
inline constexpr std::uint32_t drawLimit = 4'294'000'000u;

// A uniform number below 1,000,000 from four random bytes (big-endian), written "%06u"; nothing
// when the source fails.
std::optional<std::string> draw(const RemoteCrypto::RandomSource& random);
// Exactly six ASCII digits.
bool isWellFormed(std::string_view code);
// What a user typed: white space trimmed at both ends, then NFKC (full-width "１２３４５６" is
// "123456"), then exactly six ASCII digits; nothing for anything else.
std::optional<std::string> fromTyped(std::string_view text);

} // namespace nerevo::RemotePairingCode
