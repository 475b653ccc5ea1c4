#pragma once

#include "platform/DnsServiceDiscovery.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nerevo::platform::fake {

// DNS-SD driven by the test: it records what was published and asked for, and delivers the
// events the test makes up through the browse's queue. Browsing is used from one thread.
class ScriptedDnsServiceDiscovery final : public DnsServiceDiscovery {
public:
    struct Published {
        DnsServiceDescription service;
        bool withdrawn = false;
        FailureHandler onFailure;
    };

    std::unique_ptr<DnsServiceBrowse> browse(const std::string& type, TaskQueue& deliverOn,
                                             EventHandler handler) override;
    std::unique_ptr<DnsServiceAdvertisement> advertise(const DnsServiceDescription& service,
                                                       FailureHandler onFailure) override;

    // The browse events; they reach the current browse only (nothing without one).
    void found(const std::string& name);
    void removed(const std::string& name);
    void resolved(const ResolvedService& service);
    void notResolved(const std::string& name);
    void browseFailed(const std::string& description, bool serviceMissing = false);

    bool browsing() const { return browse_ != nullptr; }
    int browsesStarted() const { return browsesStarted_; }
    std::string browsedType() const { return browsedType_; }
    // Names asked to resolve, in order, and the names whose resolving was cancelled.
    const std::vector<std::string>& resolveRequests() const { return resolveRequests_; }
    const std::vector<std::string>& cancelledResolves() const { return cancelledResolves_; }
    // Every advertisement made, oldest first, with the TXT updates applied. Advertising may
    // happen on any thread.
    std::vector<Published> advertisements() const;

private:
    class Browse;
    class Advertisement;
    void deliver(const DnsServiceEvent& event);

    Browse* browse_ = nullptr;
    int browsesStarted_ = 0;
    std::string browsedType_;
    std::vector<std::string> resolveRequests_;
    std::vector<std::string> cancelledResolves_;
    mutable std::mutex advertiseMutex_;
    std::vector<std::shared_ptr<Published>> advertisements_;
};

} // namespace nerevo::platform::fake
