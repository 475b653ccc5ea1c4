/*
 * Browses, resolves and advertises DNS-SD services through Avahi's client library. Each browse or
 * advertisement owns one connection, whose event thread runs the static callbacks; these recover
 * their object from the userdata pointer. Calls from other threads take that connection's lock
 * before they touch state shared with the callbacks. Browse events are posted to the caller's task
 * queue under a cancel token, while advertisement failures call their handler directly. The Avahi
 * objects are set up before the event thread starts, and the connection is torn down before the
 * state its callbacks use.
 */
#include "platform/linux/avahi/AvahiServiceDiscovery.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace nerevo::platform {

namespace {

// Avahi names types without the trailing dot of the DNS form.
std::string avahiType(std::string type) {
    // Drops a single dot: "_ipp._tcp." becomes "_ipp._tcp". The empty check comes first because
    // back() on an empty string is undefined.
    if (!type.empty() && type.back() == '.') {
        type.pop_back();
    }
    return type;
}

std::string errorText(int error) {
    return avahi_strerror(error);
}

// Packs a TXT list into its DNS wire form, where one length byte precedes each string; no list
// gives an empty string.
std::string wireForm(AvahiStringList* list) {
    if (list == nullptr) {
        return {};
    }
    std::size_t size = 0;
    for (AvahiStringList* entry = list; entry != nullptr;
         entry = avahi_string_list_get_next(entry)) {
        // The extra 1 is the length byte: "a=1" and "bc=2" need (1 + 3) + (1 + 4) = 9 bytes.
        size += 1 + avahi_string_list_get_size(entry);
    }
    std::string bytes(size, '\0');
    // Trims the buffer to the number of bytes actually written.
    bytes.resize(avahi_string_list_serialize(list, bytes.data(), bytes.size()));
    return bytes;
}

// The reverse of wireForm. Null stands for no TXT strings, whether the input is empty or cannot be
// parsed. The caller owns the list and frees it with avahi_string_list_free.
AvahiStringList* listOf(const std::string& wire) {
    AvahiStringList* list = nullptr;
    if (!wire.empty() && avahi_string_list_parse(wire.data(), wire.size(), &list) != 0) {
        return nullptr;
    }
    return list;
}

// A null address or one of another protocol leaves the result as constructed; resolved() then
// skips it by its family.
ServiceAddress addressOf(const AvahiAddress* address) {
    ServiceAddress out;
    if (address == nullptr) {
        return out;
    }
    if (address->proto == AVAHI_PROTO_INET) {
        out.family = ServiceAddress::Family::ipv4;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->data.ipv4.address);
        out.bytes.assign(bytes, bytes + 4);
    } else if (address->proto == AVAHI_PROTO_INET6) {
        out.family = ServiceAddress::Family::ipv6;
        out.bytes.assign(address->data.ipv6.address, address->data.ipv6.address + 16);
    }
    return out;
}

// One client on its own event thread. Objects are made and freed under the thread's lock (or
// from its callbacks, which hold it).
class AvahiConnection {
public:
    // Does not throw on failure: client() is then null and error() has the reason. Owners check
    // client() first, because start(), lock() and unlock() need a poll object, which may be null
    // too.
    AvahiConnection(AvahiClientCallback callback, void* userdata) {
        poll_ = avahi_threaded_poll_new();
        if (poll_ == nullptr) {
            error_ = AVAHI_ERR_NO_MEMORY;
            return;
        }
        int error = 0;
        // With no flags set, creation fails when the daemon is not running instead of waiting for
        // it. The callback can already run inside this call, on the constructing thread, before
        // the owner has stored its connection.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), callback,
                                   userdata, &error);
        if (client_ == nullptr) {
            error_ = error;
        }
    }

    // The order matters: the thread stops first so that no callback runs during the teardown, and
    // the client goes before the poll object it is attached to. Must not run on the event thread,
    // which cannot stop itself.
    ~AvahiConnection() {
        if (poll_ != nullptr) {
            if (started_) {
                avahi_threaded_poll_stop(poll_);
            }
            if (client_ != nullptr) {
                avahi_client_free(client_); // with every browser, resolver and group of it
            }
            avahi_threaded_poll_free(poll_);
        }
    }

    AvahiConnection(const AvahiConnection&) = delete;
    AvahiConnection& operator=(const AvahiConnection&) = delete;

    bool start() {
        // Remembered so that the destructor stops only a thread that really started.
        started_ = avahi_threaded_poll_start(poll_) == 0;
        return started_;
    }
    AvahiClient* client() const { return client_; }
    int error() const { return error_; }
    void lock() { avahi_threaded_poll_lock(poll_); }
    void unlock() { avahi_threaded_poll_unlock(poll_); }

private:
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    int error_ = 0;
    bool started_ = false;
};

// Follows one service type and merges Avahi's separate reports per interface and protocol into one
// service per name.
class AvahiBrowse final : public DnsServiceBrowse {
public:
    AvahiBrowse(const std::string& type, TaskQueue& queue,
                DnsServiceDiscovery::EventHandler handler)
        : type_(avahiType(type))
        , queue_(queue)
        , handler_(std::move(handler))
        , alive_(CancelToken::make()) {
        connection_ = std::make_unique<AvahiConnection>(&AvahiBrowse::clientChanged, this);
        if (connection_->client() == nullptr) {
            failed(connection_->error());
            return;
        }
        // Made before the thread starts, so no lock is needed yet. Interface and protocol are left
        // open, which is why one service can be reported several times.
        browser_ = avahi_service_browser_new(connection_->client(), AVAHI_IF_UNSPEC,
                                             AVAHI_PROTO_UNSPEC, type_.c_str(), nullptr,
                                             AvahiLookupFlags(0), &AvahiBrowse::browsed, this);
        if (browser_ == nullptr) {
            failed(avahi_client_errno(connection_->client()));
            return;
        }
        if (!connection_->start()) {
            failed("cannot start the Avahi event thread", false);
        }
    }

    ~AvahiBrowse() override {
        alive_.cancel();
        // Reset by hand because instances_ and resolving_ are declared after connection_ and would
        // otherwise be destroyed first, while the event thread could still be using them.
        connection_.reset();
    }

    // Starts one resolver for each known copy of the service. The outcome arrives as posted
    // events: resolved for each copy that answers, or a single notResolved when none does.
    void resolve(const std::string& name) override {
        if (connection_->client() == nullptr) {
            post({DnsServiceEvent::Kind::notResolved, name, {}, {}});
            return;
        }
        // Keeps the callbacks out while the two maps are read and changed.
        std::lock_guard guard(*this);
        // A repeated request starts afresh: the old resolvers and the addresses they gathered are
        // dropped.
        cancelLocked(name);
        const auto it = instances_.find(name);
        if (it == instances_.end()) {
            post({DnsServiceEvent::Kind::notResolved, name, {}, {}});
            return;
        }
        auto& resolving = resolving_[name];
        for (const auto& instance : it->second) {
            startResolver(name, instance, resolving);
        }
        // Not one resolver could be created, so no callback would ever finish this entry; it is
        // closed here.
        if (resolving.resolvers.empty()) {
            resolving_.erase(name);
            post({DnsServiceEvent::Kind::notResolved, name, {}, {}});
        }
    }

    void cancelResolve(const std::string& name) override {
        if (connection_->client() == nullptr) {
            return;
        }
        std::lock_guard guard(*this);
        cancelLocked(name);
    }

    // For the lock guard: the event thread's lock.
    void lock() { connection_->lock(); }
    void unlock() { connection_->unlock(); }

private:
    using Instance =
        std::tuple<AvahiIfIndex, AvahiProtocol, std::string>; // interface, protocol, domain

    // One running resolution: the resolvers still to answer and the service put together from the
    // answers so far.
    struct Resolving {
        std::vector<AvahiServiceResolver*> resolvers;
        bool succeeded = false;
        ResolvedService service;
    };

    void post(DnsServiceEvent event) {
        // The task captures copies of the token and the handler, not this, so it can still run
        // after the browse is gone; it then finds the token cancelled and does nothing.
        queue_.async([alive = alive_, handler = handler_, event = std::move(event)] {
            if (!alive.isCancelled()) {
                handler(event);
            }
        });
    }

    // Told once: browsing does not come back by itself.
    void failed(std::string description, bool serviceMissing) {
        // One fault can be seen twice, by the client callback and by the constructor. The atomic
        // exchange lets just the first through, from whichever thread.
        if (failed_.exchange(true)) {
            return;
        }
        post({DnsServiceEvent::Kind::browseFailed, {}, {}, std::move(description), serviceMissing});
    }
    // The daemon is not running, or went away.
    void failed(int error) {
        failed(errorText(error), error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DISCONNECTED);
    }

    // Needs the event thread's lock. A resolver that cannot be created is skipped, so a caller
    // that opens a new entry must check whether it stayed empty.
    void startResolver(const std::string& name, const Instance& instance, Resolving& resolving) {
        const auto& [interface, protocol, domain] = instance;
        AvahiServiceResolver* resolver = avahi_service_resolver_new(
            connection_->client(), interface, protocol, name.c_str(), type_.c_str(), domain.c_str(),
            AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &AvahiBrowse::resolved, this);
        if (resolver != nullptr) {
            resolving.resolvers.push_back(resolver);
        }
    }

    // The caller holds the lock. Freeing a resolver also ends its callbacks; an unknown name is
    // ignored.
    void cancelLocked(const std::string& name) {
        const auto it = resolving_.find(name);
        if (it == resolving_.end()) {
            return;
        }
        for (auto* resolver : it->second.resolvers) {
            avahi_service_resolver_free(resolver);
        }
        resolving_.erase(it);
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        if (state == AVAHI_CLIENT_FAILURE) {
            // Asks the client passed in, since connection_ is still null when this is called from
            // within the client's creation.
            static_cast<AvahiBrowse*>(userdata)->failed(avahi_client_errno(client));
        }
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                        AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<AvahiBrowse*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            // One copy per interface and protocol; the service is found with its first.
            auto& copies = self->instances_[name];
            const Instance instance{interface, protocol, domain ? domain : ""};
            // Taken before the insertion, after which the set is no longer empty.
            const bool first = copies.empty();
            if (!copies.insert(instance).second) {
                break;
            }
            // For a first copy no resolution can be running: resolve() turns unknown names away,
            // and removing the last copy cancels. A later copy joins a running resolution so that
            // its address is gathered too.
            if (first) {
                self->post({DnsServiceEvent::Kind::found, name, {}, {}});
            } else if (const auto it = self->resolving_.find(name); it != self->resolving_.end()) {
                self->startResolver(name, instance, it->second);
            }
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const auto it = self->instances_.find(name);
            if (it == self->instances_.end()) {
                break;
            }
            it->second.erase(Instance{interface, protocol, domain ? domain : ""});
            // With copies over IPv4 and IPv6, losing one changes nothing for the caller; losing
            // the second reports the service as removed.
            if (it->second.empty()) {
                self->instances_.erase(it);
                // Cancelled before the removal is posted, so that no resolved event for this name
                // follows it.
                self->cancelLocked(name);
                self->post({DnsServiceEvent::Kind::removed, name, {}, {}});
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            self->failed(avahi_client_errno(self->connection_->client()));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                         AvahiResolverEvent event, const char* name, const char*, const char*,
                         const char* hostName, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<AvahiBrowse*>(userdata);
        const auto it = self->resolving_.find(name);
        avahi_service_resolver_free(resolver);
        if (it == self->resolving_.end()) {
            return;
        }
        auto& resolving = it->second;
        std::erase(resolving.resolvers, resolver);
        if (event == AVAHI_RESOLVER_FOUND) {
            // Every copy adds its address; the TXT record and port are the same service's.
            auto& service = resolving.service;
            service.name = name;
            service.txt = wireForm(txt);
            service.port = port;
            service.hostName = hostName ? hostName : "";
            const ServiceAddress found = addressOf(address);
            // Two interfaces can yield the same address, which is kept once; other address
            // families are left out.
            if (found.family != ServiceAddress::Family::other &&
                std::find(service.addresses.begin(), service.addresses.end(), found) ==
                    service.addresses.end()) {
                service.addresses.push_back(found);
            }
            resolving.succeeded = true;
            // Posted for each answer with everything gathered so far: an IPv4 answer gives one
            // address, and an IPv6 answer after it gives both.
            self->post({DnsServiceEvent::Kind::resolved, name, service, {}});
        }
        if (resolving.resolvers.empty()) {
            const bool succeeded = resolving.succeeded;
            self->resolving_.erase(it);
            if (!succeeded) {
                self->post({DnsServiceEvent::Kind::notResolved, name, {}, {}});
            }
        }
    }

    const std::string type_;
    // Held by reference, so the queue must outlive the browse.
    TaskQueue& queue_;
    DnsServiceDiscovery::EventHandler handler_;
    CancelToken alive_;
    std::atomic<bool> failed_{false};
    std::unique_ptr<AvahiConnection> connection_;
    AvahiServiceBrowser* browser_ = nullptr;
    // Guarded by the event thread's lock.
    std::map<std::string, std::set<Instance>> instances_;
    // An entry exists only while at least one of its resolvers is outstanding; whoever empties it
    // erases it.
    std::map<std::string, Resolving> resolving_;
};

// Keeps one service published: it registers when the daemon is running, takes another name on a
// collision and registers again after a host name change.
class AvahiAdvertisement final : public DnsServiceAdvertisement {
public:
    AvahiAdvertisement(const DnsServiceDescription& service,
                       DnsServiceDiscovery::FailureHandler onFailure)
        : name_(service.name)
        , type_(avahiType(service.type))
        , port_(service.port)
        , txt_(service.txt)
        , onFailure_(std::move(onFailure)) {
        // The client's first state arrives inside its creation, on this thread.
        connection_ = std::make_unique<AvahiConnection>(&AvahiAdvertisement::clientChanged, this);
        if (connection_->client() == nullptr) {
            fail(errorText(connection_->error()));
            return;
        }
        if (!connection_->start()) {
            fail("cannot start the Avahi event thread");
        }
    }

    ~AvahiAdvertisement() override { connection_.reset(); }

    // The new record is stored in any case. While nothing is registered there is nothing to
    // update, and the next publish() picks it up.
    void updateTxt(const std::string& txt) override {
        if (connection_->client() == nullptr) {
            return;
        }
        connection_->lock();
        txt_ = txt;
        if (group_ != nullptr && !avahi_entry_group_is_empty(group_)) {
            AvahiStringList* list = listOf(txt_);
            const int error = avahi_entry_group_update_service_txt_strlst(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
                type_.c_str(), nullptr, list);
            avahi_string_list_free(list);
            if (error < 0) {
                fail(errorText(error));
            }
        }
        connection_->unlock();
    }

private:
    // Runs the handler at once on the thread that met the failure: the constructing one, the
    // caller of updateTxt() or the event thread, the latter two holding the lock. It may be called
    // more than once.
    void fail(const std::string& description) {
        if (onFailure_) {
            onFailure_(description);
        }
    }

    // Runs within client creation or on the event thread. It uses the client passed in because
    // connection_ may not be set yet.
    void publish(AvahiClient* client) {
        if (group_ == nullptr) {
            group_ = avahi_entry_group_new(client, &AvahiAdvertisement::groupChanged, this);
            if (group_ == nullptr) {
                fail(errorText(avahi_client_errno(client)));
                return;
            }
        }
        // A group with entries is already registered; adding the service again would collide with
        // itself.
        if (!avahi_entry_group_is_empty(group_)) {
            return;
        }
        // Handles collisions the daemon reports immediately, trying up to 12 names. Those found
        // later on the network arrive in groupChanged().
        for (int attempt = 0; attempt < 12; ++attempt) {
            AvahiStringList* list = listOf(txt_);
            int error = avahi_entry_group_add_service_strlst(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
                type_.c_str(), nullptr, nullptr, port_, list);
            avahi_string_list_free(list);
            if (error == AVAHI_ERR_COLLISION) {
                rename();
                continue;
            }
            if (error >= 0) {
                // Only the commit starts the registration; success here means it was accepted, not
                // that the name is established.
                error = avahi_entry_group_commit(group_);
            }
            if (error < 0) {
                fail(errorText(error));
            }
            return;
        }
        fail(errorText(AVAHI_ERR_COLLISION));
    }

    // Another computer already uses the name: the next free variant of it.
    void rename() {
        // "Desk" becomes "Desk #2", then "Desk #3". If no memory is left the name stays as it is.
        char* alternative = avahi_alternative_service_name(name_.c_str());
        if (alternative != nullptr) {
            name_ = alternative;
            avahi_free(alternative);
        }
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto* self = static_cast<AvahiAdvertisement*>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->publish(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name is being (re)registered; publish again once it runs.
            if (self->group_ != nullptr) {
                // Empties the group, without which publish() would return early on the next
                // running state. The group is null if the client has not been running before.
                avahi_entry_group_reset(self->group_);
            }
            break;
        case AVAHI_CLIENT_FAILURE:
            self->fail(errorText(avahi_client_errno(client)));
            break;
        case AVAHI_CLIENT_CONNECTING:
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
        auto* self = static_cast<AvahiAdvertisement*>(userdata);
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            self->rename();
            // Withdraws the entry under the old name first, since publish() does nothing for a
            // group that is not empty.
            avahi_entry_group_reset(group);
            self->publish(avahi_entry_group_get_client(group));
        } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            self->fail(errorText(avahi_client_errno(avahi_entry_group_get_client(group))));
        }
    }

    // Starts as the requested name and changes on collisions; updateTxt() must pass the current
    // one for the daemon to find the service.
    std::string name_;
    const std::string type_;
    const std::uint16_t port_;
    std::string txt_;
    DnsServiceDiscovery::FailureHandler onFailure_;
    std::unique_ptr<AvahiConnection> connection_;
    AvahiEntryGroup* group_ = nullptr; // freed with the client
};

class AvahiServiceDiscovery final : public DnsServiceDiscovery {
public:
    std::unique_ptr<DnsServiceBrowse> browse(const std::string& type, TaskQueue& deliverOn,
                                             EventHandler handler) override {
        return std::make_unique<AvahiBrowse>(type, deliverOn, std::move(handler));
    }

    // The failure handler can be called before this returns, for instance when the daemon is not
    // running; an object is returned even then.
    std::unique_ptr<DnsServiceAdvertisement> advertise(const DnsServiceDescription& service,
                                                       FailureHandler onFailure) override {
        return std::make_unique<AvahiAdvertisement>(service, std::move(onFailure));
    }
};

} // namespace

std::unique_ptr<DnsServiceDiscovery> makeAvahiServiceDiscovery() {
    return std::make_unique<AvahiServiceDiscovery>();
}

} // namespace nerevo::platform
