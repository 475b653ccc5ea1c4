#include "platform/Queues.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace nerevo::platform {

namespace {

class ThreadSerialQueue final : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string name)
        : name_(std::move(name)) {
        thread_ = std::thread([this] { run(); });
    }

    ~ThreadSerialQueue() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    void async(Task task) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

    bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run() {
        // Linux limits thread names to 15 bytes.
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::string name_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<SerialQueue> SerialQueue::create(std::string name) {
    return std::make_unique<ThreadSerialQueue>(std::move(name));
}

} // namespace nerevo::platform
