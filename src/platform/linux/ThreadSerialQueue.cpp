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

void post(QueueState& state, Task task) {
    {
        std::lock_guard lock(state.mutex);
        if (state.stopping) {
            return;
        }
        state.tasks.push_back(std::move(task));
    }
    state.ready.notify_one();
}

// The threads finish what was posted first; one destroyed by its own task finishes on its own.
void stopAndJoin(QueueState& state, std::vector<std::thread>& threads) {
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    state.ready.notify_all();
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string name) {
        threads_.emplace_back([state = state_, name = std::move(name)] { runQueue(state, name); });
        id_ = threads_.front().get_id();
    }
    ~ThreadSerialQueue() override { stopAndJoin(*state_, threads_); }

    void async(Task task) override { post(*state_, std::move(task)); }
    bool isCurrent() const override { return std::this_thread::get_id() == id_; }

private:
    const std::shared_ptr<QueueState> state_ = std::make_shared<QueueState>();
    std::vector<std::thread> threads_;
    std::thread::id id_;
};

// The same FIFO worked by several threads.
class ThreadTaskPool final : public TaskQueue {
public:
    ThreadTaskPool(const std::string& name, int threads) {
        for (int i = 0; i < std::max(threads, 1); ++i) {
            threads_.emplace_back([state = state_, name] { runQueue(state, name); });
        }
    }

    ~ThreadTaskPool() override { stopAndJoin(*state_, threads_); }

    void async(Task task) override { post(*state_, std::move(task)); }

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
