/*
 * Stands in for service discovery by recording what the code under test asks for and letting the
 * test play the network. Events the test raises go to the most recently started browse, which
 * passes them to its handler through the queue it was given. Nothing is answered automatically: a
 * resolve request is only noted until the test reports an outcome. Advertisements share their
 * record with the discovery object, so later text updates and withdrawal show up there. Browses
 * and advertisements refer back to the discovery object, which must outlive them.
 */
#include "platform/fake/FakeDnsServiceDiscovery.h"

namespace nerevo::platform::fake {

class ScriptedDnsServiceDiscovery::Browse final : public DnsServiceBrowse {
public:
    Browse(ScriptedDnsServiceDiscovery& owner, TaskQueue& queue, EventHandler handler)
        : owner_(owner)
        , queue_(queue)
        , handler_(std::move(handler)) {}
    // Cancelling silences events that are still queued. The owner's pointer is cleared only if it
    // still means this browse: when a second browse has started before the first is destroyed, the
    // second must go on receiving events.
    ~Browse() override {
        alive_.cancel();
        if (owner_.browse_ == this) {
            owner_.browse_ = nullptr;
        }
    }
    void resolve(const std::string& name) override { owner_.resolveRequests_.push_back(name); }
    void cancelResolve(const std::string& name) override {
        owner_.cancelledResolves_.push_back(name);
    }
    // The task captures copies of the token, handler and event and never touches this, so it can
    // run after the browse has been destroyed.
    void deliver(const DnsServiceEvent& event) {
        // Through the queue, as the real backend does; a direct queue runs it at once. Nothing
        // is delivered once the browse is gone.
        queue_.async([alive = alive_, handler = handler_, event] {
            if (!alive.isCancelled()) {
                handler(event);
            }
        });
    }

private:
    ScriptedDnsServiceDiscovery& owner_;
    TaskQueue& queue_;
    EventHandler handler_;
    CancelToken alive_ = CancelToken::make();
};

class ScriptedDnsServiceDiscovery::Advertisement final : public DnsServiceAdvertisement {
public:
    Advertisement(std::mutex& mutex, std::shared_ptr<Published> published)
        : mutex_(mutex)
        , published_(std::move(published)) {}
    // Withdrawal marks the shared record instead of removing it, so a test can still find the
    // advertisement and see that it ended.
    ~Advertisement() override {
        std::lock_guard lock(mutex_);
        published_->withdrawn = true;
    }
    void updateTxt(const std::string& txt) override {
        std::lock_guard lock(mutex_);
        published_->service.txt = txt;
    }

private:
    std::mutex& mutex_;
    std::shared_ptr<Published> published_;
};

std::unique_ptr<DnsServiceBrowse> ScriptedDnsServiceDiscovery::browse(const std::string& type,
                                                                      TaskQueue& deliverOn,
                                                                      EventHandler handler) {
    auto browse = std::make_unique<Browse>(*this, deliverOn, std::move(handler));
    // A non-owning pointer, since the caller owns the browse; the browse's destructor resets it.
    // Starting another browse redirects later events to the new one.
    browse_ = browse.get();
    ++browsesStarted_;
    browsedType_ = type;
    return browse;
}

std::unique_ptr<DnsServiceAdvertisement>
ScriptedDnsServiceDiscovery::advertise(const DnsServiceDescription& service,
                                       FailureHandler onFailure) {
    auto published = std::make_shared<Published>(Published{service, false, std::move(onFailure)});
    std::lock_guard lock(advertiseMutex_);
    advertisements_.push_back(published);
    // The list and the returned handle hold the same record, under the same mutex.
    return std::make_unique<Advertisement>(advertiseMutex_, std::move(published));
}

std::vector<ScriptedDnsServiceDiscovery::Published>
ScriptedDnsServiceDiscovery::advertisements() const {
    std::lock_guard lock(advertiseMutex_);
    std::vector<Published> copies;
    for (const auto& published : advertisements_) {
        // Copies the records themselves, not the pointers, so a later text update or withdrawal
        // does not alter a list already returned.
        copies.push_back(*published);
    }
    return copies;
}

void ScriptedDnsServiceDiscovery::deliver(const DnsServiceEvent& event) {
    // With no live browse the event is dropped, not saved for the next one.
    if (browse_) {
        browse_->deliver(event);
    }
}

void ScriptedDnsServiceDiscovery::found(const std::string& name) {
    deliver({DnsServiceEvent::Kind::found, name, {}, {}});
}

void ScriptedDnsServiceDiscovery::removed(const std::string& name) {
    deliver({DnsServiceEvent::Kind::removed, name, {}, {}});
}

void ScriptedDnsServiceDiscovery::resolved(const ResolvedService& service) {
    // The event's name is taken from the service, so the two cannot disagree.
    deliver({DnsServiceEvent::Kind::resolved, service.name, service, {}});
}

void ScriptedDnsServiceDiscovery::notResolved(const std::string& name) {
    deliver({DnsServiceEvent::Kind::notResolved, name, {}, {}});
}

void ScriptedDnsServiceDiscovery::browseFailed(const std::string& description,
                                               bool serviceMissing) {
    deliver({DnsServiceEvent::Kind::browseFailed, {}, {}, description, serviceMissing});
}

} // namespace nerevo::platform::fake
