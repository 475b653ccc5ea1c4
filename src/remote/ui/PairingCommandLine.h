#pragma once

// "--remote-pair-manual ADDR SOURCE": a manual pairing the window starts by itself, for tests
// and scripts. The code is a secret and never stands in the arguments: SOURCE is "-" (one line
// of standard input, read once) or a regular file of this user that no one else may open. The
// code read stays in memory.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nerevo::PairingCommandLine {

inline constexpr std::string_view option = "--remote-pair-manual";
inline constexpr std::string_view manualModeOption = "--remote-pairing-manual";
inline constexpr std::size_t maxSourceBytes = 64;

struct Request {
    std::string address{};
    std::string code{};
};
struct Refusal {
    // For the user, on standard error.
    std::string message{};
    // For the log: why the source was not taken.
    std::string reason{};
};
// Nothing: the option is absent or lacks its two arguments.
using Result = std::variant<std::monostate, Request, Refusal>;

// Reads the source the arguments name; "-" reads one line from the descriptor.
Result read(const std::vector<std::string>& arguments, int standardInput = 0);

} // namespace nerevo::PairingCommandLine
