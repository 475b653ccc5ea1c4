#include "platform/Compositing.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nerevo::platform {
namespace {

// The one monitor's answers reach every window that follows them, each change once, and a
// window that goes while the others are told is not told.
TEST(CompositingStateTest, FollowersHearEachChangeOnceUntilTheyLeave) {
    fake::ManualMainQueue main;
    CompositingState state;
    auto monitor = std::make_unique<fake::FakeCompositingMonitor>(main);
    fake::FakeCompositingMonitor* compositor = monitor.get();
    state.follow(std::move(monitor));
    ASSERT_TRUE(compositor->isStarted());
    EXPECT_FALSE(state.composited()) << "nothing known before the display answers";

    std::vector<std::string> told;
    CompositingState::ObserverId second = 0;
    const auto first = state.observe([&](bool on) {
        told.push_back(std::string("first ") + (on ? "on" : "off"));
        if (!on) {
            state.unobserve(second); // the second window closes as the first is told
        }
    });
    second = state.observe(
        [&](bool on) { told.push_back(std::string("second ") + (on ? "on" : "off")); });

    compositor->set(true);
    EXPECT_TRUE(told.empty()) << "answers come on the main queue";
    main.runPending();
    compositor->set(true);
    main.runPending();
    EXPECT_TRUE(state.composited());
    compositor->set(false);
    main.runPending();
    state.unobserve(first);
    compositor->set(true);
    main.runPending();
    EXPECT_EQ(told, (std::vector<std::string>{"first on", "second on", "first off"}));
}

// An answer still queued when the state goes never reaches it (the sanitizer build sees a
// use after free otherwise).
TEST(CompositingStateTest, AnAnswerQueuedWhenTheStateGoesIsDropped) {
    fake::ManualMainQueue main;
    {
        CompositingState state;
        auto monitor = std::make_unique<fake::FakeCompositingMonitor>(main);
        fake::FakeCompositingMonitor* compositor = monitor.get();
        state.follow(std::move(monitor));
        compositor->set(true);
    }
    EXPECT_EQ(main.runPending(), 1) << "the queued answer ran, and did nothing";
}

} // namespace
} // namespace nerevo::platform
