#pragma once

// The X11 backends' tests: a display of the case's own, and a wait that steps the
// main queue the backends deliver to.

#include "platform/fake/FakePlatform.h"
#include "support/PrivateDisplay.h"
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

// Every case on an X server of its own: the keyboard's and the pointer's state, grabs and posted
// keys are the display's, and cases run side by side.
class X11Input : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_.installed()) {
            GTEST_SKIP() << "Xvfb not found: the X11 input tests need an X server";
        }
        ASSERT_TRUE(display_.ok()) << "Xvfb did not start";
    }
    PrivateDisplay display_;
    platform::fake::ManualMainQueue main;
};

} // namespace nerevo::test
