#pragma once

// The X11 backends' tests: a display kept open for the whole case, and a wait that steps the
// main queue the backends deliver to.

#include "platform/fake/FakePlatform.h"
#include "support/X11Client.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace nerevo::test {

using namespace std::chrono_literals;

// Steps the queue until the condition holds; false when the time ran out first.
template <typename Done>
bool runUntil(platform::fake::ManualMainQueue& main, Done done,
              std::chrono::milliseconds timeout = 5s) {
    const auto limit = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < limit) {
        main.runPending();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

class X11Input : public ::testing::Test {
protected:
    // A display that resets when its last client leaves refuses connections for a moment:
    // the test keeps one connection open throughout and waits a little for the first.
    void SetUp() override {
        for (int attempt = 0; attempt < 20; ++attempt) {
            keeper_.emplace();
            if (keeper_->connected()) {
                break;
            }
            keeper_.reset();
            std::this_thread::sleep_for(50ms);
        }
        if (!keeper_) {
            GTEST_SKIP() << "no X display reachable (DISPLAY=" << (std::getenv("DISPLAY") ?: "")
                         << "); the X11 input tests need one";
        }
    }
    std::optional<OtherClient> keeper_;
    platform::fake::ManualMainQueue main;
};

} // namespace nerevo::test
