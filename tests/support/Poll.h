#pragma once

// Waiting, without an event loop, for what another process or thread brings about.

#include <chrono>
#include <functional>
#include <thread>

namespace nerevo::test {

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace nerevo::test
