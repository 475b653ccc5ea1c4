#pragma once

#include "platform/fake/FakePlatform.h"

#include <chrono>
#include <functional>
#include <thread>

namespace nerevo::test {

// Runs what other threads post to the hand-stepped main queue until the condition holds;
// false when it still does not after the limit (a hung transfer fails the test, not the run).
inline bool runUntil(platform::fake::ManualMainQueue& main, const std::function<bool()>& done,
                     std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (main.runPending() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

} // namespace nerevo::test
