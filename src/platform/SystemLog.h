#pragma once

#include <string_view>

namespace nerevo::platform {

// The system's own log, for the few plain-text lines that must be found even when the
// program's log cannot be read (on Linux syslog, which the journal keeps).
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(std::string_view line) = 0;
};

// The log of this process, under the program's name.
SystemLog& systemLog();

} // namespace nerevo::platform
