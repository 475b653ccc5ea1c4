#pragma once

// Finds the other instances' advertisements ("_nerevo._tcp"), resolves each to an address and
// a port, and keeps a table of peers by device id, reported whole, sorted by name, after every
// change. An endpoint found here is only a hint: nothing trusts it before the peer has answered
// with an authenticated, sealed message.

#include "platform/DnsServiceDiscovery.h"
#include "platform/Queues.h"
#include "remote/RemoteBytes.h"
#include "remote/RemoteEndpoint.h"
#include "remote/RemoteHTTPServer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

class RemoteDiscovery {
public:
    struct Peer {
        std::string id{};
        std::string name{};
        std::string platform{};
        std::int64_t version = 0;
        std::int64_t minVersion = 0;
        bool pairing = false;
        std::uint32_t revision = 0;
        RemoteEndpoint endpoint{};
        bool stateSupported = false;
        bool operator==(const Peer&) const = default;
    };

    // What onError tells: no discovery service runs here, or the one that runs failed (its
    // own description in between).
    static constexpr std::string_view serviceMissingMessage =
        "本机没有运行局域网发现服务（avahi-daemon），搜不到附近的电脑；"
        "请改用手动配对，输入对方的地址和配对码。";
    static constexpr std::string_view browseFailedPrefix = "局域网发现出错（";
    static constexpr std::string_view browseFailedSuffix = "），搜不到附近的电脑；可改用手动配对。";
    static std::string browseFailedMessage(const platform::DnsServiceEvent& event);
    static constexpr std::chrono::seconds resolveTimeout{3};

    // Runs on the main thread: the browse events arrive through the main queue, and the resolve
    // timers run on it.
    RemoteDiscovery(platform::DnsServiceDiscovery& dnssd, platform::MainQueue& main);
    ~RemoteDiscovery();
    RemoteDiscovery(const RemoteDiscovery&) = delete;
    RemoteDiscovery& operator=(const RemoteDiscovery&) = delete;

    // Set before start.
    std::function<void(const std::vector<Peer>&)> onChange;
    std::function<void(const std::string&)> onError;

    // Stops first (forgetting every service and peer), then browses.
    void start();
    // Stops browsing and empties the tables; tells onChange the empty list when there were peers.
    void stop();
    bool isStarted() const { return started_; }

    // The TXT record's entries; damaged entries are skipped, a zero or overlong length ends it.
    static RemoteTXT parseTXT(std::string_view bytes);
    // Dotted decimal for IPv4, the standard text for IPv6 (no scope); none for anything else.
    static std::optional<std::string> addressText(const platform::ServiceAddress& address);
    // The first IPv4-looking address that is not link-local, else the first address, else the
    // host name; none without a port or a host.
    static std::optional<RemoteEndpoint> endpoint(const platform::ResolvedService& service);
    static Peer peer(const RemoteTXT& txt, const std::string& serviceName, RemoteEndpoint endpoint);

private:
    struct Service {
        platform::CancelToken resolveTimer;
    };

    void handle(const platform::DnsServiceEvent& event);
    void found(const std::string& name);
    void resolved(const platform::ResolvedService& service);
    void removed(const std::string& name);
    void notResolved(const std::string& name);
    void forget(const std::string& name);
    void report();

    platform::DnsServiceDiscovery& dnssd_;
    platform::MainQueue& main_;
    std::unique_ptr<platform::DnsServiceBrowse> browse_;
    std::map<std::string, Service> services_;
    std::map<std::string, std::string> serviceToPeer_;
    std::map<std::string, Peer> peers_;
    bool started_ = false;
};

} // namespace nerevo
