#pragma once

// How a desktop entry starts its program: the argument vector of its Exec value.

#include "platform/linux/DesktopEntries.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

// The Exec value as arguments. Quoting is undone first: arguments are separated by blanks, a
// double-quoted part may hold blanks and takes \" \` \$ \\ as escapes, a single-quoted part is
// taken as it stands, a backslash outside quotes keeps the next character. Then the field codes
// of each argument: %f and %u become the first address, %F and %U all of them (an argument
// that is nothing but the code is dropped without any); the addresses are appended when no
// code takes them; %i is "--icon" and the Icon value, %c the name, %k the entry's file, %% a
// percent sign; the deprecated %d %D %n %N %v %m are dropped. None for any other code, an open
// quote, or nothing left to run.
std::optional<std::vector<std::string>>
execArguments(const DesktopEntry& entry, const std::vector<std::string>& addresses = {});

// The program an Exec value names (its first argument, quoting undone); none when the quoting
// is broken or there is none.
std::optional<std::string> execProgram(std::string_view exec);

// The file a program name runs: an absolute path as it stands, a bare name looked up in PATH;
// none unless that is an executable regular file.
std::optional<std::filesystem::path> findExecutable(std::string_view program);

} // namespace nerevo::platform
