/*
 * Measures the X11 idle time against real pointer moves by xdotool, and checks the answer of zero
 * when no display can be opened. The answer comes through a callback, so the helper steps the main
 * queue until it is there.
 */
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Input.h"
#include "support/PrivateDisplay.h"
#include "support/Tools.h"
#include "support/WaitOnQueue.h"

#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace nerevo;
using namespace nerevo::platform;
using namespace std::chrono_literals;

namespace {

double idleSeconds(IdleTime& idle, fake::ManualMainQueue& main) {
    std::optional<double> answer;
    idle.secondsSinceLastInput([&](double seconds) { answer = seconds; });
    EXPECT_TRUE(test::runUntil(main, [&] { return answer.has_value(); }));
    // Without an answer the check above has already failed; -1 only lets the caller go on.
    return answer.value_or(-1);
}

} // namespace

TEST(X11IdleTime, GrowsWhileIdleAndDropsAfterThePointerMoves) {
    NEED_PRIVATE_DISPLAY(display); // input on a shared one would end the idle time
    fake::ManualMainQueue main;
    const auto idle = x11::createIdleTime(main);
    ASSERT_EQ(test::runTool({"xdotool", "mousemove", "10", "10"}).status, 0);
    const double start = idleSeconds(*idle, main);
    std::this_thread::sleep_for(1500ms);
    const double later = idleSeconds(*idle, main);
    // The sleep is 1.5 s and only 1.0 s of growth is asked for, which leaves room for slow
    // answers.
    EXPECT_GE(later - start, 1.0) << start << " then " << later;
    ASSERT_EQ(test::runTool({"xdotool", "mousemove", "200", "150"}).status, 0);
    EXPECT_LT(idleSeconds(*idle, main), 0.5);
}

TEST(X11IdleTime, WithoutADisplayItIsZero) {
    const char* display = std::getenv("DISPLAY");
    // Copied before setenv, because the pointer from getenv may no longer hold the old value once
    // the variable changes.
    const std::string saved = display ? display : "";
    ::setenv("DISPLAY", ":99999", 1);
    fake::ManualMainQueue main;
    const auto idle = x11::createIdleTime(main);
    EXPECT_EQ(idleSeconds(*idle, main), 0.0);
    if (display) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}
