#pragma once

// Deterministic doubles of the platform for tests: time, queues, preferences and folders.

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Queues.h"

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace nerevo::platform::fake {

// A clock that moves only when told to. Wall and monotonic time move together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(
        std::chrono::system_clock::time_point start =
            std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)))
        : wall_(start) {}

    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;

    void advance(Duration by);
    void setNow(std::chrono::system_clock::time_point wall);

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point mono_{std::chrono::hours(1)};
};

// A main queue stepped by hand. Time is virtual: advance() fires the timers that fall due, in
// order of due time, and runs the tasks they post. When a clock is given it moves along.
class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(ManualClock* clock = nullptr)
        : clock_(clock) {}

    void async(Task task) override;
    CancelToken after(Duration delay, Task task) override;
    CancelToken every(Duration interval, Task task) override;
    bool isCurrent() const override;

    // Runs posted tasks (and the tasks they post) until none is left; returns how many ran.
    int runPending();
    // Moves virtual time forward, firing due timers; returns how many tasks and timers ran.
    int advance(Duration by);
    // Tasks posted and timers scheduled that have not run or been cancelled.
    std::size_t pendingTasks() const;
    std::size_t activeTimers() const;
    Duration elapsed() const { return now_; }

private:
    struct Timer {
        Duration due;
        std::uint64_t sequence;
        Duration interval; // zero for one-shot timers
        Task task;
        CancelToken token;
    };
    bool runOneTask();

    ManualClock* clock_;
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    std::vector<Timer> timers_;
    Duration now_{0};
    std::uint64_t sequence_ = 0;
    std::thread::id runner_ = std::this_thread::get_id();
};

// A serial queue stepped by hand.
class ManualSerialQueue final : public SerialQueue {
public:
    void async(Task task) override;
    bool isCurrent() const override { return running_; }
    int runAll();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    bool running_ = false;
};

// Preferences held in memory. Can be told to fail its saves.
class MemoryPreferences final : public Preferences {
public:
    MemoryPreferences() = default;
    int saves() const { return saves_; }
    void setFailSaves(bool fail) { failSaves_ = fail; }

protected:
    bool persist(const Map&) override {
        ++saves_;
        return !failSaves_;
    }

private:
    int saves_ = 0;
    bool failSaves_ = false;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    AppPaths appPaths() const { return AppPaths::under(path_); }

private:
    std::filesystem::path path_;
};

} // namespace nerevo::platform::fake
