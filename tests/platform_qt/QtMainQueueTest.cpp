#include "platform/qt/QtMainQueue.h"

#include "support/QtTestApp.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo::platform;
using namespace std::chrono_literals;
using nerevo::test::qtApp;
using nerevo::test::waitUntil;

namespace {

class QtMainQueueTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
};

TEST_F(QtMainQueueTest, TasksFromAnyThreadRunOnTheMainThreadInOrder) {
    qt::QtMainQueue queue;
    EXPECT_TRUE(queue.isCurrent());
    std::vector<int> seen;
    std::atomic<int> offMain{0};
    std::thread worker([&] {
        EXPECT_FALSE(queue.isCurrent());
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                if (!queue.isCurrent()) {
                    ++offMain;
                }
                seen.push_back(i);
            });
        }
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(QtMainQueueTest, AfterWaitsAndCancelStopsIt) {
    qt::QtMainQueue queue;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration ranAfter{};
    bool cancelledRan = false;
    queue.after(30ms, [&] { ranAfter = std::chrono::steady_clock::now() - start; });
    queue.after(10ms, [&] { cancelledRan = true; }).cancel();
    ASSERT_TRUE(waitUntil([&] { return ranAfter.count() > 0; }));
    EXPECT_GE(ranAfter, 30ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledRan);
}

TEST_F(QtMainQueueTest, TimersScheduledFromAWorkerRunOnTheMainThread) {
    qt::QtMainQueue queue;
    std::atomic<bool> ranOnMain{false};
    std::thread worker([&] { queue.after(1ms, [&] { ranOnMain = queue.isCurrent(); }); });
    worker.join();
    EXPECT_TRUE(waitUntil([&] { return ranOnMain.load(); }));
}

TEST_F(QtMainQueueTest, EveryRepeatsUntilCancelled) {
    qt::QtMainQueue queue;
    int ticks = 0;
    CancelToken token;
    token = queue.every(2ms, [&] {
        if (++ticks == 3) {
            token.cancel();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    // Give a cancelled timer the chance to fire again: it must not.
    std::this_thread::sleep_for(20ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 3);
}

TEST_F(QtMainQueueTest, NothingRunsAfterTheQueueIsGone) {
    bool ran = false;
    {
        qt::QtMainQueue queue;
        queue.async([&] { ran = true; });
        queue.after(0ms, [&] { ran = true; });
        queue.every(1ms, [&] { ran = true; });
    }
    std::this_thread::sleep_for(10ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
