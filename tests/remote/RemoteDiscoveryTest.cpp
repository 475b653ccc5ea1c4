/*
 * Drives RemoteDiscovery with a scripted DNS service and a main queue that moves only when told
 * to. The first tests check the stateless parts: the TXT encoding, the fields of a peer and the
 * choice of endpoint. The fixture tests then play found, resolved, removed and failed events. An
 * event takes effect only once the queue has run, so runPending or advance has to come between an
 * event and the look at the collected reports and errors.
 */
#include "remote/RemoteDiscovery.h"

#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "platform/fake/FakePlatform.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::ResolvedService;
using platform::ServiceAddress;

namespace {

// Tries IPv4 first, then IPv6, and stores the bytes in network order. Text that is neither gives
// the address as it was default-constructed.
ServiceAddress address(const char* text) {
    ServiceAddress out;
    std::uint8_t bytes[16];
    if (::inet_pton(AF_INET, text, bytes) == 1) {
        out.family = ServiceAddress::Family::ipv4;
        out.bytes.assign(bytes, bytes + 4);
    } else if (::inet_pton(AF_INET6, text, bytes) == 1) {
        out.family = ServiceAddress::Family::ipv6;
        out.bytes.assign(bytes, bytes + 16);
    }
    return out;
}

// The TXT bytes come from the server's own encoder, so discovery reads here what the other side
// would publish. A test that cares about the host name or a missing TXT changes the result
// afterwards.
ResolvedService service(std::string name, const RemoteTXT& txt,
                        std::vector<const char*> addresses = {"192.168.1.20"},
                        std::uint16_t port = 25181) {
    ResolvedService resolved;
    resolved.name = std::move(name);
    resolved.txt = RemoteHTTPServer::txtRecord(txt);
    resolved.port = port;
    for (const char* text : addresses) {
        resolved.addresses.push_back(address(text));
    }
    resolved.hostName = "mac.local.";
    return resolved;
}

// A complete record whose values are all text, numbers too. The revision "r" is what decides
// between older and newer answers.
RemoteTXT txtOf(std::string id, std::string name, std::uint32_t revision = 1) {
    return {{"id", std::move(id)}, {"name", std::move(name)},
            {"platform", "mac"},   {"v", "1"},
            {"min", "1"},          {"state", "1"},
            {"pairing", "0"},      {"r", std::to_string(revision)}};
}

class RemoteDiscoveryTest : public ::testing::Test {
protected:
    RemoteDiscoveryTest() {
        // The callbacks are set before start, so that nothing reported from the start on is
        // missed.
        discovery.onChange = [this](const std::vector<RemoteDiscovery::Peer>& peers) {
            reports.push_back(peers);
        };
        discovery.onError = [this](const std::string& text) { errors.push_back(text); };
        discovery.start();
    }

    // A service found and resolved, and the queue run.
    void appear(const ResolvedService& resolved) {
        // The order matters: an answer for a service that was not found first is ignored.
        dnssd.found(resolved.name);
        dnssd.resolved(resolved);
        main.runPending();
    }

    // The names in one report, in the order they were reported. A report that does not exist
    // throws instead of giving an empty list.
    std::vector<std::string> reportedNames(std::size_t report) const {
        std::vector<std::string> names;
        for (const auto& peer : reports.at(report)) {
            names.push_back(peer.name);
        }
        return names;
    }

    // Declared before discovery, which is constructed from both and is destroyed before them.
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    platform::fake::ManualMainQueue main;
    RemoteDiscovery discovery{dnssd, main};
    // One entry for each call of onChange, repeats included, so the size tells how often something
    // was reported.
    std::vector<std::vector<RemoteDiscovery::Peer>> reports;
    std::vector<std::string> errors;
};

} // namespace

TEST(RemoteDiscoveryTXT, EncodingAndParsing) {
    const RemoteTXT dictionary{{"id", "a"}, {"name", ""}, {"zz", "x=y"}};
    const std::string bytes = RemoteHTTPServer::txtRecord(dictionary);
    // Each entry is a length byte and then key=value. The length counts the '=' too: 4 for id=a, 5
    // for name=, 6 for zz=x=y. The last one also shows that reading splits at the first '='.
    EXPECT_EQ(bytes, std::string("\x04id=a\x05name=\x06zz=x=y"));
    EXPECT_EQ(RemoteDiscovery::parseTXT(bytes), dictionary);
    EXPECT_EQ(RemoteHTTPServer::txtRecord({{"v", "1"}, {"id", "ab"}}),
              std::string("\x05id=ab\x03v=1"));
    EXPECT_EQ(RemoteHTTPServer::txtRecord({}), "");
    // An entry longer than a length byte can tell is left out whole, and the others stay.
    EXPECT_EQ(RemoteHTTPServer::txtRecord({{"big", std::string(300, 'x')}, {"id", "a"}}),
              std::string("\x04id=a"));
    // k= and 253 characters are 255 bytes, the longest entry there can be. With the length byte
    // that makes 256.
    EXPECT_EQ(RemoteHTTPServer::txtRecord({{"k", std::string(253, 'x')}}).size(), 256u);

    // The literals are split behind each escape because a hex escape would swallow a following a
    // or b as one more digit. The first one needs its size spelled out as it contains a zero byte:
    // 4 + 1 + 4 = 9.
    struct Case {
        const char* label;
        std::string bytes;
        RemoteTXT txt;
    } cases[] = {
        {"zero length ends it",
         std::string("\x03"
                     "a=1\x00\x03"
                     "b=2",
                     9),
         {{"a", "1"}}},
        {"length past the end",
         std::string("\x03"
                     "a=1\x09"
                     "b=2"),
         {{"a", "1"}}},
        {"no '=' is skipped; empty value",
         std::string("\x04"
                     "flag\x02"
                     "k="),
         {{"k", ""}}},
        {"keys keep their case",
         std::string("\x04"
                     "ID=x"),
         {{"ID", "x"}}},
        {"bad UTF-8 is skipped",
         std::string("\x03"
                     "a=\xff\x03"
                     "b=2"),
         {{"b", "2"}}},
        {"a later key replaces",
         std::string("\x03"
                     "a=1\x03"
                     "a=2"),
         {{"a", "2"}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RemoteDiscovery::parseTXT(c.bytes), c.txt);
    }
}

TEST(RemoteDiscoveryTXT, PeerFieldsAndTheirDefaults) {
    // With nothing but an id, the service name stands in for the name, the platform is "win", and
    // numbers and flags are zero or false.
    const auto bare = RemoteDiscovery::peer({{"id", "abc"}}, "禾鸢 · 书房 · abc", {"10.0.0.2", 9});
    EXPECT_EQ(bare,
              (RemoteDiscovery::Peer{
                  "abc", "禾鸢 · 书房 · abc", "win", 0, 0, false, 0, {"10.0.0.2", 9}, false}));
    const auto odd = RemoteDiscovery::peer({{"id", "abc"},
                                            {"pairing", "true"},
                                            {"r", "-1"},
                                            {"v", "+2"},
                                            {"min", "x"},
                                            {"state", "1"}},
                                           "s", {});
    // Only "1" means yes; "true" does not count. A number may have a plus sign, while a minus on
    // the unsigned revision or a letter gives 0.
    EXPECT_FALSE(odd.pairing);
    EXPECT_EQ(odd.revision, 0u);
    EXPECT_EQ(odd.version, 2);
    EXPECT_EQ(odd.minVersion, 0);
    EXPECT_TRUE(odd.stateSupported);
    // The highest 32-bit value is still read. One more does not fit and gives 0.
    EXPECT_EQ(RemoteDiscovery::peer({{"r", "+4294967295"}}, "s", {}).revision, 4294967295u);
    EXPECT_EQ(RemoteDiscovery::peer({{"r", "4294967296"}}, "s", {}).revision, 0u);
    EXPECT_TRUE(RemoteDiscovery::peer({{"pairing", "1"}}, "s", {}).pairing);
}

TEST(RemoteDiscoveryTXT, EndpointChoice) {
    // The earliest IPv4 address that is not link-local wins, even behind an IPv6 one. Without one,
    // the first address listed is used, and without addresses the host name. Port 0 gives no
    // endpoint at all.
    struct Case {
        std::vector<const char*> addresses;
        std::string hostName;
        std::uint16_t port;
        std::optional<RemoteEndpoint> endpoint;
    } cases[] = {
        {{"fe80::1", "169.254.9.9", "192.168.1.20"},
         "mac.local.",
         25181,
         RemoteEndpoint{"192.168.1.20", 25181}},
        {{"fe80::1", "169.254.9.9"}, "mac.local.", 25181, RemoteEndpoint{"fe80::1", 25181}},
        {{"2001:db8::5", "10.0.0.3", "10.0.0.4"}, "", 4000, RemoteEndpoint{"10.0.0.3", 4000}},
        {{}, "mac.local.", 25181, RemoteEndpoint{"mac.local.", 25181}},
        {{"192.168.1.20"}, "mac.local.", 0, std::nullopt},
        {{}, "", 25181, std::nullopt},
    };
    for (const auto& c : cases) {
        auto resolved = service("s", {}, c.addresses, c.port);
        resolved.hostName = c.hostName;
        // An address of an unknown family is added to every case and must be passed over. With no
        // other address the host name is still the one chosen.
        resolved.addresses.push_back(ServiceAddress{ServiceAddress::Family::other, {1, 2}});
        EXPECT_EQ(RemoteDiscovery::endpoint(resolved), c.endpoint);
    }
}

TEST_F(RemoteDiscoveryTest, FoundServicesAreResolvedIntoPeers) {
    EXPECT_EQ(dnssd.browsedType(), "_nerevo._tcp");
    dnssd.found("禾鸢 · 书房 · 0123abcd");
    main.runPending();
    EXPECT_EQ(dnssd.resolveRequests(), std::vector<std::string>{"禾鸢 · 书房 · 0123abcd"});
    // Being found only starts a resolve. There is no peer to report until TXT, address and port
    // are known.
    EXPECT_TRUE(reports.empty());

    dnssd.resolved(service("禾鸢 · 书房 · 0123abcd", txtOf("0123abcd", "书房")));
    main.runPending();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              (std::vector<RemoteDiscovery::Peer>{
                  {"0123abcd", "书房", "mac", 1, 1, false, 1, {"192.168.1.20", 25181}, true}}));

    // A later answer for the same service (more addresses) is taken as well, and reported even
    // when nothing changed.
    dnssd.resolved(
        service("禾鸢 · 书房 · 0123abcd", txtOf("0123abcd", "书房"), {"fe80::1", "192.168.1.21"}));
    dnssd.resolved(
        service("禾鸢 · 书房 · 0123abcd", txtOf("0123abcd", "书房"), {"fe80::1", "192.168.1.21"}));
    main.runPending();
    ASSERT_EQ(reports.size(), 3u);
    // The usable IPv4 address is taken though the link-local one was listed first.
    EXPECT_EQ(reports[2][0].endpoint.host, "192.168.1.21");

    // What cannot be used is ignored: no TXT, no id, no port, a service never found.
    auto noTxt = service("n1", txtOf("n1", "n1"));
    // No TXT at all, which is not the same as a TXT without entries.
    noTxt.txt.reset();
    for (const auto& ignored : {noTxt, service("n2", {{"name", "n2"}}), service("n3", {{"id", ""}}),
                                service("n4", txtOf("n4", "n4"), {"10.0.0.1"}, 0)}) {
        appear(ignored);
    }
    // Sent without appear, which would announce the service first.
    dnssd.resolved(service("never found", txtOf("x", "x")));
    main.runPending();
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(RemoteDiscoveryTest, OlderRevisionsAreIgnored) {
    appear(service("s", txtOf("p", "old name", 7)));
    // Revision 5 is below the known 7, so the answer is dropped and no report is made.
    appear(service("s", txtOf("p", "stale", 5)));
    ASSERT_EQ(reports.size(), 1u);
    // The revision belongs to the peer id, not to the service. An equal one from another service
    // is accepted and replaces the name, and the list still holds one peer.
    appear(service("s2", txtOf("p", "new name", 7)));
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(reports[1].size(), 1u);
    EXPECT_EQ(reports[1][0].name, "new name");
    // The highest unsigned value has to count as newer than 7. Compared as a signed number it
    // would be -1.
    appear(service("s", txtOf("p", "later", 4294967295u)));
    EXPECT_EQ(reports.back()[0].name, "later");
}

TEST_F(RemoteDiscoveryTest, OnePeerBehindTwoAdvertisements) {
    appear(service("s1", txtOf("p", "peer")));
    appear(service("s2", txtOf("p", "peer")));
    ASSERT_EQ(reports.size(), 2u);

    dnssd.removed("s1");
    main.runPending();
    EXPECT_EQ(reports.size(), 2u); // s2 still names the peer
    EXPECT_EQ(dnssd.cancelledResolves(), std::vector<std::string>{"s1"});

    appear(service("s1", txtOf("p", "peer")));
    // Unlike the removal above, this empties the list although s1 was answered just before.
    dnssd.notResolved("s2");
    main.runPending();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_TRUE(reports.back().empty()); // a failed resolve takes the peer with it

    dnssd.removed("unknown");
    main.runPending();
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(RemoteDiscoveryTest, ReportsAreSortedByName) {
    // The ids run against the names, with id-a belonging to c, so an order by id would show.
    appear(service("s-b", txtOf("id-b", "b")));
    appear(service("s-a", txtOf("id-c", "a")));
    appear(service("s-c", txtOf("id-a", "c")));
    EXPECT_EQ(reportedNames(2), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RemoteDiscoveryTest, ResolvingHasItsOwnDeadline) {
    appear(service("s", txtOf("p", "peer")));
    // Found again (as after a restart of the peer's advertisement) and never answered.
    dnssd.found("s");
    main.runPending();
    // The deadline lies between 2.9 and 3.1 seconds after the service was found again. When it
    // passes, the resolve is cancelled and the peer known from the earlier answer goes too.
    main.advance(2900ms);
    EXPECT_EQ(reports.size(), 1u);
    main.advance(200ms);
    EXPECT_EQ(dnssd.cancelledResolves(), std::vector<std::string>{"s"});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports.back().empty());

    // An answer in time stops the timer.
    appear(service("t", txtOf("q", "other")));
    // Far past the deadline. A timer still running would add a fourth report.
    main.advance(10s);
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(main.activeTimers(), 0u);
}

TEST_F(RemoteDiscoveryTest, StopAndRestart) {
    discovery.stop();
    EXPECT_TRUE(reports.empty()); // nothing known: nothing reported
    EXPECT_FALSE(dnssd.browsing());
    EXPECT_FALSE(discovery.isStarted());

    discovery.start();
    appear(service("s", txtOf("p", "peer")));
    // Leaves an unanswered resolve and its timer behind for the restart to clear.
    dnssd.found("pending");
    main.runPending();
    discovery.start(); // a restart forgets every service and peer
    // One report for the peer that appeared, one for the restart that emptied the list.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports.back().empty());
    // The fixture's start, the start after stop, and the restart.
    EXPECT_EQ(dnssd.browsesStarted(), 3);
    EXPECT_EQ(main.activeTimers(), 0u);
    // This service was found before the restart, so its late answer counts as one for a service
    // never found.
    dnssd.resolved(service("pending", txtOf("x", "x")));
    main.runPending();
    EXPECT_EQ(reports.size(), 2u);

    // Why, in the user's words: no discovery service at all, or its own failure.
    dnssd.browseFailed("Daemon not running", true);
    dnssd.browseFailed("Bad state");
    main.runPending();
    // The flag passed with the first failure picks the message about the missing service, and the
    // given text is left out. The second failure has no flag and its text is quoted.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "本机没有运行局域网发现服务（avahi-daemon），搜不到附近的电脑；请改用手动"
                          "配对，输入对方的地址和配对码。",
                          "局域网发现出错（Bad state），搜不到附近的电脑；可改用手动配对。"}));
    EXPECT_TRUE(discovery.isStarted());
}
