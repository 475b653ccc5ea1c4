#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace nerevo::platform::fake {
namespace fs = std::filesystem;

std::chrono::system_clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return mono_;
}

void ManualClock::advance(Duration by) {
    std::lock_guard lock(mutex_);
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    mono_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

void ManualClock::setNow(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void ManualMainQueue::async(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

CancelToken ManualMainQueue::after(Duration delay, Task task) {
    auto token = CancelToken::make();
    std::lock_guard lock(mutex_);
    timers_.push_back(Timer{now_ + std::max(delay, Duration(0)), sequence_++, Duration(0),
                            std::move(task), token});
    return token;
}

CancelToken ManualMainQueue::every(Duration interval, Task task) {
    auto token = CancelToken::make();
    const Duration step = std::max(interval, Duration(1));
    std::lock_guard lock(mutex_);
    timers_.push_back(Timer{now_ + step, sequence_++, step, std::move(task), token});
    return token;
}

bool ManualMainQueue::isCurrent() const {
    return std::this_thread::get_id() == runner_;
}

bool ManualMainQueue::runOneTask() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

int ManualMainQueue::runPending() {
    int ran = 0;
    while (runOneTask()) {
        ++ran;
    }
    return ran;
}

int ManualMainQueue::advance(Duration by) {
    int ran = runPending();
    const Duration target = now_ + std::max(by, Duration(0));
    for (;;) {
        Timer timer;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(timers_, [](const Timer& t) { return t.token.isCancelled(); });
            auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == timers_.end() || next->due > target) {
                break;
            }
            timer = *next;
            if (next->interval > Duration(0)) {
                next->due += next->interval;
                next->sequence = sequence_++;
            } else {
                timers_.erase(next);
            }
            if (clock_ && timer.due > now_) {
                clock_->advance(timer.due - now_);
            }
            now_ = std::max(now_, timer.due);
        }
        timer.task();
        ++ran;
        ran += runPending();
    }
    {
        std::lock_guard lock(mutex_);
        if (clock_ && target > now_) {
            clock_->advance(target - now_);
        }
        now_ = target;
    }
    return ran;
}

std::size_t ManualMainQueue::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t ManualMainQueue::activeTimers() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        timers_.begin(), timers_.end(), [](const Timer& t) { return !t.token.isCancelled(); }));
}

void ManualSerialQueue::async(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

int ManualSerialQueue::runAll() {
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                break;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        running_ = true;
        task();
        running_ = false;
        ++ran;
    }
    return ran;
}

std::size_t ManualSerialQueue::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "nerevo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

} // namespace nerevo::platform::fake
