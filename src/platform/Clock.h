#pragma once

#include <chrono>

namespace nerevo::platform {

// Wall and monotonic time, injectable so that tests control both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
};

// The real clock of the machine.
Clock& systemClock();

} // namespace nerevo::platform
