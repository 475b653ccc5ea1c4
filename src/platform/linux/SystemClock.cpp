#include "platform/Clock.h"

namespace nerevo::platform {

namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
};

} // namespace

Clock& systemClock() {
    static auto* clock = new SystemClock; // never destroyed: usable until the process ends
    return *clock;
}

} // namespace nerevo::platform
