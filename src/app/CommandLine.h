#pragma once

// What the program's arguments ask for, read before anything starts: run, or print the usage or
// the version and leave, or refuse an argument it does not know.

#include <string>
#include <string_view>
#include <vector>

namespace nerevo::CommandLine {

struct Verdict {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    std::string problem{}; // one line for a refusal
};

// The arguments as the process got them, the program's name first.
Verdict read(const std::vector<std::string>& arguments);

// The short usage, in Chinese.
std::string usage();

// "禾鸢 1.2.0（构建 120）".
std::string version();

} // namespace nerevo::CommandLine
