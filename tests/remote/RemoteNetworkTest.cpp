/*
 * Checks which local IPv4 addresses are offered to a peer and in what order. A table feeds fixed
 * interface lists to the selection, so those results do not depend on the machine, and a second
 * test then reads the machine's real interfaces and checks only what concerns loopback.
 */
#include "remote/RemoteNetwork.h"

#include "platform/fake/FakeNetworkInterfaces.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace nerevo;
using platform::InterfaceAddress;
using Family = InterfaceAddress::Family;

namespace {

// Shortens the table for the common family; the IPv6 and textless entries are spelled out in full.
InterfaceAddress v4(std::string interfaceName, std::string address) {
    return {std::move(interfaceName), Family::ipv4, std::move(address)};
}

} // namespace

TEST(RemoteNetwork, LocalIPv4AddressesBestFirst) {
    using List = std::vector<std::string>;
    struct Case {
        const char* label;
        std::vector<InterfaceAddress> interfaces;
        List addresses;
    } cases[] = {
        {"the mixed computer",
         {v4("lo0", "127.0.0.1"), v4("en0", "192.168.1.20"), v4("en1", "10.0.0.7"),
          v4("utun4", "10.8.0.2"), v4("bridge100", "172.16.5.1"), v4("awdl0", "169.254.1.1")},
         {"10.0.0.7", "192.168.1.20", "10.8.0.2", "172.16.5.1"}},
        {"a wired or wireless interface with a public address still comes first",
         {v4("utun2", "192.168.7.2"), v4("en0", "203.0.113.9")},
         {"203.0.113.9", "192.168.7.2"}},
        {"Linux names of wired and wireless interfaces",
         {v4("docker0", "172.17.0.1"), v4("tun0", "10.8.0.6"), v4("wlp2s0", "192.168.1.30"),
          v4("eth0", "10.1.0.5"), v4("enp3s0", "192.168.2.2"), v4("lo", "127.0.0.1")},
         {"10.1.0.5", "192.168.1.30", "192.168.2.2", "10.8.0.6", "172.17.0.1"}},
        {"text order, not numeric order",
         {v4("en0", "10.0.0.9"), v4("en0", "10.0.0.10")},
         {"10.0.0.10", "10.0.0.9"}},
        {"the first interface that carries an address keeps it",
         {v4("utun1", "10.0.0.2"), v4("en0", "10.0.0.2"), v4("en0", "10.0.0.3")},
         {"10.0.0.3", "10.0.0.2"}},
        {"only loopback and link-local", {v4("lo0", "127.0.0.1"), v4("en0", "169.254.3.3")}, {}},
        {"never IPv6, nor an address without text",
         {{"en0", Family::ipv6, "fe80::1"},
          {"en0", Family::ipv6, "2001:db8::2"},
          {"en0", Family::other, std::nullopt},
          {"en1", Family::ipv4, std::nullopt}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RemoteNetwork::localIPv4Addresses(c.interfaces), c.addresses);
    }
    // An interface list that could not be read gives an empty result, not an error.
    EXPECT_EQ(
        RemoteNetwork::localIPv4Addresses(platform::fake::FixedNetworkInterfaces(std::nullopt)),
        List{});
}

TEST(RemoteNetwork, ThisComputersInterfacesAreRead) {
    const auto addresses = platform::systemNetworkInterfaces().addresses();
    ASSERT_TRUE(addresses);
    // Loopback is always there, and never offered to a peer.
    EXPECT_TRUE(std::any_of(addresses->begin(), addresses->end(), [](const InterfaceAddress& a) {
        return a.family == Family::ipv4 && a.numericHost == "127.0.0.1";
    }));
    for (const auto& address : RemoteNetwork::localIPv4Addresses()) {
        // With start position 0, rfind looks at the beginning only, so this tests the prefix.
        EXPECT_NE(address.rfind("127.", 0), 0u);
    }
}
