#include "platform/Queues.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace nerevo::platform {

namespace {

// What the thread works from. It is shared so that a queue destroyed by one of its own tasks
// leaves the thread something to finish the remaining tasks with.
struct QueueState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    bool stopping = false;
};

void runQueue(const std::shared_ptr<QueueState>& state, const std::string& name) {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->ready.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) {
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string name)
        : thread_([state = state_, name = std::move(name)] { runQueue(state, name); }) {}

    ~ThreadSerialQueue() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->ready.notify_one();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach(); // destroyed by its own task: the thread finishes on its own
        } else {
            thread_.join();
        }
    }

    void async(Task task) override {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->stopping) {
                return;
            }
            state_->tasks.push_back(std::move(task));
        }
        state_->ready.notify_one();
    }

    bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    const std::shared_ptr<QueueState> state_ = std::make_shared<QueueState>();
    std::thread thread_;
};

// The same FIFO worked by several threads.
class ThreadTaskPool final : public TaskQueue {
public:
    ThreadTaskPool(const std::string& name, int threads) {
        for (int i = 0; i < std::max(threads, 1); ++i) {
            threads_.emplace_back([state = state_, name] { runQueue(state, name); });
        }
    }

    ~ThreadTaskPool() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->ready.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
    }

    void async(Task task) override {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->stopping) {
                return;
            }
            state_->tasks.push_back(std::move(task));
        }
        state_->ready.notify_one();
    }

private:
    const std::shared_ptr<QueueState> state_ = std::make_shared<QueueState>();
    std::vector<std::thread> threads_;
};

} // namespace

std::unique_ptr<SerialQueue> SerialQueue::create(std::string name) {
    return std::make_unique<ThreadSerialQueue>(std::move(name));
}

std::unique_ptr<TaskQueue> createTaskPool(std::string name, int threads) {
    return std::make_unique<ThreadTaskPool>(name, threads);
}

} // namespace nerevo::platform
