#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nerevo::test {

// A moment given in UTC.
inline std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int mi,
                                                 int s, int ms = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

struct ToolRun {
    int status = -1; // the exit status; -1 when the tool could not be started
    std::string output;
};

// Runs a tool with an argument vector (no shell) in a UTF-8 locale, stdout and stderr together.
ToolRun runTool(const std::vector<std::string>& arguments);

} // namespace nerevo::test
