#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace nerevo::platform {

using Task = std::function<void()>;
using Duration = std::chrono::nanoseconds;

// Cancels a scheduled task. Copies share one flag; an empty token cancels nothing.
class CancelToken {
public:
    CancelToken() = default;
    static CancelToken make() { return CancelToken(std::make_shared<std::atomic<bool>>(false)); }

    void cancel() const {
        if (flag_) {
            flag_->store(true);
        }
    }
    bool isCancelled() const { return flag_ && flag_->load(); }
    bool isEmpty() const { return !flag_; }
    // Copies of one token are equal; empty tokens are equal to each other.
    bool operator==(const CancelToken&) const = default;

private:
    explicit CancelToken(std::shared_ptr<std::atomic<bool>> flag)
        : flag_(std::move(flag)) {}
    std::shared_ptr<std::atomic<bool>> flag_;
};

// A queue that runs tasks one after another, in the order they were posted.
class TaskQueue {
public:
    virtual ~TaskQueue() = default;
    virtual void async(Task task) = 0;
};

// The main thread's queue: tasks and timers that touch the interface and the services' state.
class MainQueue : public TaskQueue {
public:
    // Runs the task once after the delay, unless the token is cancelled first.
    virtual CancelToken after(Duration delay, Task task) = 0;
    // Runs the task every interval until the token is cancelled.
    virtual CancelToken every(Duration interval, Task task) = 0;
    // True on the thread that runs this queue's tasks.
    virtual bool isCurrent() const = 0;
};

// A named thread of its own with a FIFO of tasks. Destroying the queue runs what was posted
// before, then joins the thread.
class SerialQueue : public TaskQueue {
public:
    static std::unique_ptr<SerialQueue> create(std::string name);
    virtual bool isCurrent() const = 0;
};

// Threads taking tasks from one FIFO, so that a long task (a jump of up to a minute) does not
// hold up the next one. Destroying the pool runs what was posted before, then joins its threads.
std::unique_ptr<TaskQueue> createTaskPool(std::string name, int threads);

} // namespace nerevo::platform
