/*
 * Turns DNS service discovery events into a table of peers keyed by the "id" each one advertises.
 * A found name starts a resolve and a timer; the answer's TXT bytes and addresses become a Peer,
 * while a removal, failed resolve or timeout can take one away. Three maps share the state:
 * services being followed, the peer id each service name led to, and the peers themselves. Changes
 * to the peer table end in report, which hands a sorted copy to onChange. The callbacks must be
 * set before start, and everything runs on the main thread without locks.
 */
#include "remote/RemoteDiscovery.h"

#include "core/Utf8Text.h"
#include "remote/RemoteHTTPText.h"
#include "remote/RemoteText.h"

#include <algorithm>
#include <limits>

#include <arpa/inet.h>

namespace nerevo {

namespace {

// A missing key and a value that yields no signed number both read as 0, so callers can't tell
// them apart.
std::int64_t readSigned(const RemoteTXT& txt, const std::string& key) {
    const auto it = txt.find(key);
    if (it == txt.end()) {
        return 0;
    }
    return RemoteHTTPText::signedValue(RemoteHTTPText::readDecimal(it->second)).value_or(0);
}

std::uint32_t readRevision(const RemoteTXT& txt) {
    const auto it = txt.find("r");
    if (it == txt.end()) {
        return 0;
    }
    const auto decimal = RemoteHTTPText::readDecimal(it->second);
    // Out-of-range values become 0 instead of being cut to 32 bits: "4294967296" is one above the
    // maximum and gives 0. In resolved, 0 loses to any stored revision above it.
    if (!decimal.isInteger || decimal.negative || decimal.overflow ||
        decimal.magnitude > std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    return static_cast<std::uint32_t>(decimal.magnitude);
}

// Just the exact text "1" counts as set; "true", "01" and a missing key all read as false.
bool flag(const RemoteTXT& txt, const std::string& key) {
    const auto it = txt.find(key);
    return it != txt.end() && it->second == "1";
}

} // namespace

RemoteDiscovery::RemoteDiscovery(platform::DnsServiceDiscovery& dnssd, platform::MainQueue& main)
    : dnssd_(dnssd)
    , main_(main) {}

RemoteDiscovery::~RemoteDiscovery() {
    // The timer callbacks capture this, so they are cancelled before the object goes away. Unlike
    // stop, this sends no last report.
    for (auto& [name, service] : services_) {
        service.resolveTimer.cancel();
    }
}

RemoteTXT RemoteDiscovery::parseTXT(std::string_view bytes) {
    RemoteTXT txt;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The cast keeps a length byte of 128 or more from turning negative where char is signed.
        // For the bytes 3 "v=1" 4 "id=a", at moves 0, 1, 4, 5, 9 and the result holds v and id.
        const std::size_t length = static_cast<std::uint8_t>(bytes[at]);
        ++at;
        if (length == 0 || bytes.size() - at < length) {
            break;
        }
        const auto entry = bytes.substr(at, length);
        // Moving on before the entry is checked lets a damaged one be skipped without losing the
        // place of the next.
        at += length;
        if (!Utf8Text::isValid(entry)) {
            continue;
        }
        // The first equals sign splits the entry, so a value may itself contain more of them.
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        txt.insert_or_assign(std::string(entry.substr(0, equals)),
                             std::string(entry.substr(equals + 1)));
    }
    return txt;
}

std::optional<std::string> RemoteDiscovery::addressText(const platform::ServiceAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop reads 4 or 16 bytes according to the family and is given no input length, so the
    // byte count is checked first.
    if (address.family == platform::ServiceAddress::Family::ipv4 && address.bytes.size() == 4) {
        if (::inet_ntop(AF_INET, address.bytes.data(), text, sizeof text)) {
            return std::string(text);
        }
    } else if (address.family == platform::ServiceAddress::Family::ipv6 &&
               address.bytes.size() == 16) {
        if (::inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text)) {
            return std::string(text);
        }
    }
    return std::nullopt;
}

std::optional<RemoteEndpoint> RemoteDiscovery::endpoint(const platform::ResolvedService& service) {
    if (service.port == 0) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const auto& address : service.addresses) {
        if (auto text = addressText(address)) {
            texts.push_back(std::move(*text));
        }
    }
    std::string host;
    if (!texts.empty()) {
        const auto preferred = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find('.') != std::string::npos && !t.starts_with("169.254.");
        });
        host = preferred != texts.end() ? *preferred : texts.front();
    } else {
        host = service.hostName;
    }
    if (host.empty()) {
        return std::nullopt;
    }
    return RemoteEndpoint{host, service.port};
}

RemoteDiscovery::Peer RemoteDiscovery::peer(const RemoteTXT& txt, const std::string& serviceName,
                                            RemoteEndpoint endpoint) {
    const auto text = [&](const std::string& key) -> std::optional<std::string> {
        const auto it = txt.find(key);
        return it == txt.end() ? std::nullopt : std::optional(it->second);
    };
    Peer peer;
    // An empty id can come out of here; resolved rejects such a record before calling this.
    peer.id = text("id").value_or("");
    peer.name = text("name").value_or(serviceName);
    peer.platform = text("platform").value_or("win");
    peer.version = readSigned(txt, "v");
    peer.minVersion = readSigned(txt, "min");
    peer.pairing = flag(txt, "pairing");
    peer.revision = readRevision(txt);
    peer.endpoint = std::move(endpoint);
    peer.stateSupported = flag(txt, "state");
    return peer;
}

void RemoteDiscovery::start() {
    stop();
    browse_ = dnssd_.browse(std::string(RemoteProtocol::serviceType), main_,
                            [this](const platform::DnsServiceEvent& event) { handle(event); });
    started_ = true;
}

void RemoteDiscovery::stop() {
    if (started_) {
        browse_.reset();
        started_ = false;
    }
    for (auto& [name, service] : services_) {
        service.resolveTimer.cancel();
    }
    services_.clear();
    serviceToPeer_.clear();
    // The table is emptied before the report, so onChange sees an empty list. When start calls
    // this, that list goes out before the new browse begins.
    if (!peers_.empty()) {
        peers_.clear();
        report();
    }
}

void RemoteDiscovery::handle(const platform::DnsServiceEvent& event) {
    using Kind = platform::DnsServiceEvent::Kind;
    switch (event.kind) {
    case Kind::found:
        found(event.name);
        break;
    case Kind::removed:
        removed(event.name);
        break;
    case Kind::resolved:
        resolved(event.service);
        break;
    case Kind::notResolved:
        notResolved(event.name);
        break;
    // A failed browse is just passed on: peers already found stay in the table.
    case Kind::browseFailed:
        if (onError) {
            onError(browseFailedMessage(event));
        }
        break;
    }
}

std::string RemoteDiscovery::browseFailedMessage(const platform::DnsServiceEvent& event) {
    if (event.serviceMissing) {
        return std::string(serviceMissingMessage);
    }
    return std::string(browseFailedPrefix) +
           RemoteText::prefixFittingBytes(event.description, 120) + std::string(browseFailedSuffix);
}

// Needs a live browse_. A name found again reuses its entry, and its old timer is cancelled so
// that it can't end the new resolve early.
void RemoteDiscovery::found(const std::string& name) {
    auto& service = services_[name];
    service.resolveTimer.cancel();
    browse_->resolve(name);
    // A resolve that has not answered in time counts as failed, whatever the backend does.
    service.resolveTimer = main_.after(resolveTimeout, [this, name] {
        if (browse_) {
            browse_->cancelResolve(name);
        }
        notResolved(name);
    });
}

void RemoteDiscovery::resolved(const platform::ResolvedService& service) {
    const auto known = services_.find(service.name);
    if (known == services_.end()) {
        return; // removed, or stopped, since it was asked for
    }
    // The answer arrived, so the timeout must not fire even if the record is rejected below. A
    // rejected record leaves any peer already stored for this name as it was.
    known->second.resolveTimer.cancel();
    if (!service.txt) {
        return;
    }
    const RemoteTXT txt = parseTXT(*service.txt);
    const auto id = txt.find("id");
    if (id == txt.end() || id->second.empty()) {
        return;
    }
    auto at = endpoint(service);
    if (!at) {
        return;
    }
    Peer peer = RemoteDiscovery::peer(txt, service.name, std::move(*at));
    if (const auto old = peers_.find(peer.id);
        old != peers_.end() && old->second.revision > peer.revision) {
        return;
    }
    // The id is read here before peer is moved into the table.
    serviceToPeer_[service.name] = peer.id;
    peers_.insert_or_assign(peer.id, std::move(peer));
    report();
}

// Drops the timer and the entry but leaves serviceToPeer_ to the caller. An unknown name does
// nothing.
void RemoteDiscovery::forget(const std::string& name) {
    if (const auto it = services_.find(name); it != services_.end()) {
        it->second.resolveTimer.cancel();
        services_.erase(it);
    }
}

void RemoteDiscovery::removed(const std::string& name) {
    if (services_.count(name) > 0 && browse_) {
        browse_->cancelResolve(name);
    }
    forget(name);
    const auto it = serviceToPeer_.find(name);
    if (it == serviceToPeer_.end()) {
        return;
    }
    // Copied because the erase below invalidates the iterator.
    const std::string id = it->second;
    serviceToPeer_.erase(it);
    for (const auto& [other, peerId] : serviceToPeer_) {
        if (peerId == id) {
            return; // another advertisement still names the peer
        }
    }
    peers_.erase(id);
    report();
}

void RemoteDiscovery::notResolved(const std::string& name) {
    forget(name);
    const auto it = serviceToPeer_.find(name);
    // A name that never led to a peer changes nothing visible, so no report is sent.
    if (it == serviceToPeer_.end()) {
        return;
    }
    const std::string id = it->second;
    serviceToPeer_.erase(it);
    peers_.erase(id);
    report();
}

void RemoteDiscovery::report() {
    if (!onChange) {
        return;
    }
    std::vector<Peer> list;
    list.reserve(peers_.size());
    for (const auto& [id, peer] : peers_) {
        list.push_back(peer);
    }
    // The list starts in id order, and the stable sort keeps that order among peers with the same
    // name.
    std::stable_sort(list.begin(), list.end(),
                     [](const Peer& a, const Peer& b) { return a.name < b.name; });
    onChange(list);
}

} // namespace nerevo
