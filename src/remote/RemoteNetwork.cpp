/*
 * Filters interface addresses down to the IPv4 texts a peer could connect to, ranks them and sorts
 * them. The overload without arguments passes on the system's interfaces, the next one reads their
 * list, and the one taking a span makes the choice, so the rules work on any given list.
 */
#include "remote/RemoteNetwork.h"

#include <algorithm>
#include <string_view>

namespace nerevo::RemoteNetwork {

namespace {

// Ethernet and Wi-Fi: "en…" (en0, enp3s0, eno1), "eth…" and "wl…" (wlan0, wlp2s0).
bool isWiredOrWireless(std::string_view interfaceName) {
    return interfaceName.starts_with("en") || interfaceName.starts_with("eth") ||
           interfaceName.starts_with("wl");
}

int rank(std::string_view interfaceName, std::string_view address) {
    // The interface name counts before the address: on en0 any address ranks 0, while on tun0 one
    // starting with "10." ranks 1 and one starting with "172." ranks 2.
    if (isWiredOrWireless(interfaceName)) {
        return 0;
    }
    if (address.starts_with("192.168.") || address.starts_with("10.")) {
        return 1;
    }
    return 2;
}

} // namespace

std::vector<std::string> localIPv4Addresses(std::span<const platform::InterfaceAddress> addresses) {
    struct Candidate {
        int rank;
        std::string address;
    };
    std::vector<Candidate> candidates;
    for (const auto& entry : addresses) {
        if (entry.family != platform::InterfaceAddress::Family::ipv4 || !entry.numericHost) {
            continue;
        }
        if (entry.interfaceName == "lo0" || entry.interfaceName == "lo") {
            continue;
        }
        const std::string& text = *entry.numericHost;
        if (text.starts_with("169.254.") || text.starts_with("127.")) {
            continue;
        }
        // The first entry with an address fixes its rank, whatever interface repeats it later.
        if (std::any_of(candidates.begin(), candidates.end(),
                        [&](const Candidate& c) { return c.address == text; })) {
            continue;
        }
        candidates.push_back({rank(entry.interfaceName, text), text});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        // Equal ranks compare as text, not as numbers: a last part of 10 comes before 9.
        return a.rank != b.rank ? a.rank < b.rank : a.address < b.address;
    });
    std::vector<std::string> result;
    result.reserve(candidates.size());
    for (auto& candidate : candidates) {
        result.push_back(std::move(candidate.address));
    }
    return result;
}

std::vector<std::string> localIPv4Addresses(const platform::NetworkInterfaces& interfaces) {
    const auto addresses = interfaces.addresses();
    // To the caller a failed read looks like having no addresses.
    if (!addresses) {
        return {};
    }
    return localIPv4Addresses(*addresses);
}

std::vector<std::string> localIPv4Addresses() {
    return localIPv4Addresses(platform::systemNetworkInterfaces());
}

} // namespace nerevo::RemoteNetwork
