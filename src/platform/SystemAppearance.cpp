#include "platform/SystemAppearance.h"

#include <vector>

namespace nerevo::platform {

SystemAppearance::State SystemAppearance::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

SystemAppearance::ObserverId SystemAppearance::observe(Task onChange) {
    std::lock_guard lock(mutex_);
    const ObserverId id = next_++;
    observers_.emplace(id, std::move(onChange));
    return id;
}

void SystemAppearance::unobserve(ObserverId id) {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void SystemAppearance::publish(State state) {
    std::vector<Task> toCall;
    {
        std::lock_guard lock(mutex_);
        if (state == state_) {
            return;
        }
        state_ = state;
        for (const auto& [id, task] : observers_) {
            toCall.push_back(task);
        }
    }
    // Outside the lock, so that an observer may read the state or unsubscribe.
    for (const Task& task : toCall) {
        task();
    }
}

} // namespace nerevo::platform
