#include "platform/Compositing.h"

#include <vector>

namespace nerevo::platform {

CompositingState::~CompositingState() {
    if (monitor_) {
        monitor_->stop();
    }
}

void CompositingState::follow(std::unique_ptr<CompositingMonitor> monitor) {
    if (monitor_) {
        monitor_->stop();
    }
    monitor_ = std::move(monitor);
    if (monitor_) {
        monitor_->start([this](bool composited) { set(composited); });
    }
}

void CompositingState::set(bool composited) {
    if (composited == composited_) {
        return;
    }
    composited_ = composited;
    std::vector<ObserverId> ids;
    for (const auto& [id, onChange] : observers_) {
        ids.push_back(id);
    }
    for (const ObserverId id : ids) {
        // Looked up each time: an earlier one may have unobserved it.
        if (const auto found = observers_.find(id); found != observers_.end()) {
            const auto onChange = found->second;
            onChange(composited);
        }
    }
}

CompositingState::ObserverId CompositingState::observe(std::function<void(bool)> onChange) {
    const ObserverId id = next_++;
    observers_.emplace(id, std::move(onChange));
    return id;
}

void CompositingState::unobserve(ObserverId id) {
    observers_.erase(id);
}

} // namespace nerevo::platform
