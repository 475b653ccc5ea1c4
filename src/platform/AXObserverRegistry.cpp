#include "platform/AXObserverRegistry.h"

#include <algorithm>
#include <vector>

namespace nerevo::platform {

namespace {

class RegisteredObserver final : public AXObserver {
public:
    RegisteredObserver(std::shared_ptr<AXObserverRegistry> registry, int id)
        : registry_(std::move(registry))
        , id_(id) {}
    ~RegisteredObserver() override { registry_->remove(id_); }

    AXError addNotification(const AXElement& element, std::string_view notification) override {
        return registry_->change(id_, element, notification, true);
    }
    AXError removeNotification(const AXElement& element, std::string_view notification) override {
        return registry_->change(id_, element, notification, false);
    }

private:
    std::shared_ptr<AXObserverRegistry> registry_;
    int id_;
};

} // namespace

std::shared_ptr<AXObserverRegistry> AXObserverRegistry::create(MainQueue& mainQueue,
                                                               Accepts accepts) {
    return std::shared_ptr<AXObserverRegistry>(
        new AXObserverRegistry(mainQueue, std::move(accepts)));
}

std::unique_ptr<AXObserver> AXObserverRegistry::add(int processId, AXObserver::Callback callback) {
    std::lock_guard lock(mutex_);
    const int id = nextId_++;
    entries_[id] = {processId, {}, std::move(callback)};
    return std::make_unique<RegisteredObserver>(shared_from_this(), id);
}

AXError AXObserverRegistry::change(int id, const AXElement& element, std::string_view notification,
                                   bool add) {
    if (add) {
        if (const AXError accepted = accepts_(notification); accepted != AXError::success) {
            return accepted;
        }
    }
    std::lock_guard lock(mutex_);
    auto& registrations = entries_.at(id).registrations;
    const std::pair<std::string, std::string> registration{element.path(),
                                                           std::string(notification)};
    if (!add) {
        return registrations.erase(registration) ? AXError::success
                                                 : AXError::notificationNotRegistered;
    }
    return registrations.insert(registration).second ? AXError::success
                                                     : AXError::notificationAlreadyRegistered;
}

void AXObserverRegistry::remove(int id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

bool AXObserverRegistry::wants(const Entry& entry, int processId,
                               std::string_view notification) const {
    return entry.processId == processId &&
           std::any_of(entry.registrations.begin(), entry.registrations.end(),
                       [&](const auto& r) { return r.second == notification; });
}

bool AXObserverRegistry::isObserved(int processId, std::string_view notification) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return wants(entry.second, processId, notification);
    });
}

void AXObserverRegistry::post(int processId, std::string_view notification,
                              const AXElement& element) {
    std::vector<int> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : entries_) {
            if (wants(entry, processId, notification)) {
                targets.push_back(id);
            }
        }
    }
    for (int id : targets) {
        // Delivered only if the observer is still there when the main queue gets to it.
        mainQueue_.async([weak = weak_from_this(), id, name = std::string(notification), element] {
            AXObserver::Callback callback;
            if (const auto registry = weak.lock()) {
                std::lock_guard lock(registry->mutex_);
                if (const auto it = registry->entries_.find(id); it != registry->entries_.end()) {
                    callback = it->second.callback;
                }
            }
            if (callback) {
                callback(name, element);
            }
        });
    }
}

} // namespace nerevo::platform
