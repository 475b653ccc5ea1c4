#pragma once

#include "platform/Queues.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform {

// One socket address of a resolved service: the raw address bytes (4 for IPv4, 16 for IPv6).
struct ServiceAddress {
    enum class Family { ipv4, ipv6, other };
    Family family = Family::other;
    std::vector<std::uint8_t> bytes;
    bool operator==(const ServiceAddress&) const = default;
};

// What resolving one service instance gave.
struct ResolvedService {
    std::string name;               // the instance name
    std::optional<std::string> txt; // the TXT record in DNS wire form; none when it has none
    std::uint16_t port = 0;
    std::vector<ServiceAddress> addresses; // every address found so far, first found first
    std::string hostName;
};

// The events of one browse, in the order they happened. A name seen on several interfaces or
// protocols is one service: found when its first copy appears, removed when its last goes.
struct DnsServiceEvent {
    enum class Kind {
        found,        // name
        removed,      // name
        resolved,     // service (may come again for the same name as more addresses arrive)
        notResolved,  // name: every resolve of it failed
        browseFailed, // description: browsing is not possible (or stopped working)
    };
    Kind kind = Kind::found;
    std::string name{};
    ResolvedService service{};
    std::string description{};
    // browseFailed: no discovery service runs on this computer at all (the daemon is missing),
    // as against one that runs and fails.
    bool serviceMissing = false;
};

// A running browse. Destroying it stops browsing; no event is delivered afterwards.
class DnsServiceBrowse {
public:
    virtual ~DnsServiceBrowse() = default;
    // Resolves a found service (every copy of it); results arrive as resolved or notResolved.
    virtual void resolve(const std::string& name) = 0;
    virtual void cancelResolve(const std::string& name) = 0;
};

// A published service. Destroying it withdraws the service.
class DnsServiceAdvertisement {
public:
    virtual ~DnsServiceAdvertisement() = default;
    // Replaces the TXT record (DNS wire form) of the published service.
    virtual void updateTxt(const std::string& txt) = 0;
};

struct DnsServiceDescription {
    std::string name; // instance name, at most 63 bytes of UTF-8
    std::string type; // such as "_nerevo._tcp"
    std::uint16_t port = 0;
    std::string txt; // DNS wire form; empty for none
};

// DNS-SD (multicast DNS) in the default domain: browse, resolve, advertise.
class DnsServiceDiscovery {
public:
    using EventHandler = std::function<void(const DnsServiceEvent&)>;
    using FailureHandler = std::function<void(const std::string& description)>;

    virtual ~DnsServiceDiscovery() = default;
    // Browses for the service type; every event is posted to the queue and handed to the handler
    // there. Failing to browse arrives as a browseFailed event, never as an empty result.
    virtual std::unique_ptr<DnsServiceBrowse> browse(const std::string& type, TaskQueue& deliverOn,
                                                     EventHandler handler) = 0;
    // Publishes the service. A failure to publish (now or later) is told to the handler, on the
    // calling thread or one of the backend's own; the handler must not destroy the
    // advertisement.
    virtual std::unique_ptr<DnsServiceAdvertisement> advertise(const DnsServiceDescription& service,
                                                               FailureHandler onFailure) = 0;
};

} // namespace nerevo::platform
