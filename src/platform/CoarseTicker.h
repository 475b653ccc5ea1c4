#pragma once

// One repeating wake-up on the main queue that the periodic checks share (the daily lexicon and
// update checks), so that however many there are, the program wakes once a period for all of
// them. Main thread only; it outlives the tasks given to it.

#include "platform/Queues.h"

#include <chrono>
#include <utility>
#include <vector>

namespace nerevo::platform {

class CoarseTicker {
public:
    static constexpr Duration defaultPeriod = std::chrono::seconds(30);

    explicit CoarseTicker(MainQueue& main, Duration period = defaultPeriod);
    ~CoarseTicker();
    CoarseTicker(const CoarseTicker&) = delete;
    CoarseTicker& operator=(const CoarseTicker&) = delete;

    // Runs the task at every tick from the next one on, until the token is cancelled. The timer
    // runs only while a task is there.
    CancelToken add(Task task);
    Duration period() const { return period_; }

private:
    void tick();

    MainQueue& main_;
    const Duration period_;
    std::vector<std::pair<CancelToken, Task>> tasks_;
    CancelToken timer_;
};

} // namespace nerevo::platform
