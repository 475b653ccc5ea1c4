#pragma once

// The bookkeeping behind AXObserver for the backends and the fake: which observer of which
// process wants which notification, and delivery on the main queue to the observers still
// alive.

#include "platform/Accessibility.h"
#include "platform/Queues.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace nerevo::platform {

class AXObserverRegistry : public std::enable_shared_from_this<AXObserverRegistry> {
public:
    // accepts: success for a notification the backend can deliver, else the error adding it
    // gives.
    using Accepts = std::function<AXError(std::string_view notification)>;
    static std::shared_ptr<AXObserverRegistry> create(MainQueue& mainQueue, Accepts accepts);

    std::unique_ptr<AXObserver> add(int processId, AXObserver::Callback callback);
    // Tells every observer of the process that has added the notification (on any element).
    void post(int processId, std::string_view notification, const AXElement& element);
    bool isObserved(int processId, std::string_view notification) const;

    // Used by the observers.
    AXError change(int id, const AXElement& element, std::string_view notification, bool add);
    void remove(int id);

private:
    AXObserverRegistry(MainQueue& mainQueue, Accepts accepts)
        : mainQueue_(mainQueue)
        , accepts_(std::move(accepts)) {}

    struct Entry {
        int processId = 0;
        std::set<std::pair<std::string, std::string>> registrations; // (element path, name)
        AXObserver::Callback callback;
    };
    bool wants(const Entry& entry, int processId, std::string_view notification) const;

    MainQueue& mainQueue_;
    Accepts accepts_;
    mutable std::mutex mutex_;
    std::map<int, Entry> entries_;
    int nextId_ = 1;
};

} // namespace nerevo::platform
