#include "platform/CoarseTicker.h"

namespace nerevo::platform {

CoarseTicker::CoarseTicker(MainQueue& main, Duration period)
    : main_(main)
    , period_(period) {}

CoarseTicker::~CoarseTicker() {
    timer_.cancel();
}

CancelToken CoarseTicker::add(Task task) {
    auto token = CancelToken::make();
    tasks_.emplace_back(token, std::move(task));
    if (timer_.isEmpty()) {
        timer_ = main_.every(period_, [this] { tick(); });
    }
    return token;
}

void CoarseTicker::tick() {
    std::erase_if(tasks_, [](const auto& task) { return task.first.isCancelled(); });
    if (tasks_.empty()) {
        timer_.cancel();
        timer_ = {};
        return;
    }
    // A task may add another or cancel itself: the ones of this tick run from a copy.
    const auto due = tasks_;
    for (const auto& [token, task] : due) {
        if (!token.isCancelled()) {
            task();
        }
    }
}

} // namespace nerevo::platform
