#pragma once

// An engine on deterministic doubles, the paired computer it talks to (sealing and opening as
// that computer would), a scripted HTTP client and recorders for replies and logs.

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "platform/fake/FakeNetworkInterfaces.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteEngine.h"
#include "remote/RemoteEnvelope.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace nerevo {

// The handshake state the pairing code sets up, for the rules that look at it.
struct RemoteEngineTestAccess {
    static void openCodeWindow(RemoteEngine& engine, std::optional<std::string> session = {},
                               bool approved = false) {
        RemoteEngine::ResponderWindow window;
        window.code = "123456";
        window.session = std::move(session);
        window.approved = approved;
        std::lock_guard lock(engine.stateLock_);
        engine.responderWindow_ = std::move(window);
    }
    static void awaitApproval(RemoteEngine& engine) {
        std::lock_guard lock(engine.stateLock_);
        engine.pendingApproval_ = RemoteEngine::PendingApproval{};
    }
    static void awaitFingerprint(RemoteEngine& engine) {
        std::lock_guard lock(engine.stateLock_);
        engine.initiatorPending_ = RemoteEngine::InitiatorPending{};
    }
};

} // namespace nerevo

namespace nerevo::testing {

inline constexpr std::string_view kLocalId = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
inline constexpr std::string_view kPeerId = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";

inline Bytes pairKey(std::uint8_t fill = 0x42) {
    Bytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(fill + i);
    }
    return key;
}

inline RemotePairRecord pairRecord(std::string peerId, std::string peerName, RemoteRole role,
                                   const Bytes& key, std::optional<std::string> endpoint = {},
                                   double createdAt = 1767225600.0) {
    RemotePairRecord record;
    record.peerId = std::move(peerId);
    record.peerName = std::move(peerName);
    record.peerPlatform = "win";
    record.pairId = "0123456789abcdef";
    record.key = RemoteCrypto::base64URLEncode(key);
    record.role = role;
    record.createdAt = createdAt;
    record.lastEndpoint = std::move(endpoint);
    return record;
}

// Events from any thread.
class LogRecorder {
public:
    std::function<void(const LogRecord&)> sink() {
        return [this](const LogRecord& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        };
    }
    std::vector<LogRecord> all() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<LogRecord> named(std::string_view event) const {
        std::vector<LogRecord> out;
        for (auto& record : all()) {
            if (record.event == event) {
                out.push_back(record);
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

inline std::optional<std::string> field(const LogRecord& record, std::string_view name) {
    for (const auto& [key, value] : record.fields) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

struct Answer {
    int status = 0;
    RemoteHTTPHeaders headers{};
    Bytes body{};
};

// Replies handed to the engine's handlers, from any thread.
class Replies {
public:
    RemoteEngine::Reply reply() {
        return [this](int status, RemoteHTTPHeaders headers, Bytes body) {
            {
                std::lock_guard lock(mutex_);
                answers_.push_back({status, std::move(headers), std::move(body)});
            }
            changed_.notify_all();
        };
    }
    std::vector<Answer> all() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }
    std::size_t size() const { return all().size(); }
    Answer last() const { return all().back(); }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return answers_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Answer> answers_;
};

inline std::optional<RemoteErrorBody> errorOf(const Answer& answer) {
    return RemoteJson::decode<RemoteErrorBody>(answer.body);
}

// The paired computer as the engine sees it: seals what it sends, opens what it gets back.
struct TestPeer {
    Bytes key = pairKey();
    RemoteRole role = RemoteRole::initiator; // the peer's own role
    std::string id = std::string(kPeerId);
    std::string name = "书房的电脑";
    std::uint32_t epoch = 0;
    std::uint64_t nextSeq = 1;

    RemoteOpenRequest openRequest(std::string requestId, std::int64_t ts,
                                  std::string code = "600519", std::string market = "cn",
                                  std::string action = "open") const {
        RemoteOpenRequest request;
        request.id = std::move(requestId);
        request.ts = ts;
        request.from = RemoteDevice{id, name, "win"};
        request.to = RemoteDeviceRef{std::string(kLocalId)};
        request.origin = RemoteDeviceRef{id};
        request.code = std::move(code);
        request.market = std::move(market);
        request.name = "贵州茅台";
        request.action = std::move(action);
        return request;
    }
    RemoteStateRequest stateRequest(std::string requestId, std::int64_t ts) const {
        RemoteStateRequest request;
        request.id = std::move(requestId);
        request.ts = ts;
        request.from = RemoteDevice{id, name, "win"};
        request.to = RemoteDeviceRef{std::string(kLocalId)};
        return request;
    }

    RemoteEnvelope envelope(ByteView plaintext, std::string_view type = "req") {
        return RemoteEnvelope::seal(plaintext, key, role, epoch, nextSeq++, type).value();
    }
    template <class Message>
    RemoteEnvelope envelopeOf(const Message& message, std::string_view type = "req") {
        return envelope(bytesOf(RemoteJson::encode(message).value()), type);
    }

    static RemoteHTTPRequest
    post(std::string path, const RemoteEnvelope& envelope,
         std::string contentType = std::string(RemoteEnvelope::contentType)) {
        const auto text = RemoteJson::encode(envelope).value();
        RemoteHTTPRequest request;
        request.method = "POST";
        request.path = std::move(path);
        request.headers = {{"content-type", std::move(contentType)}};
        request.body.assign(text.begin(), text.end());
        request.remoteHost = "127.0.0.1";
        return request;
    }

    template <class Message>
    std::optional<Message> open(const Answer& answer) const {
        const auto envelope = RemoteJson::decode<RemoteEnvelope>(answer.body);
        if (answer.status != 200 || !envelope) {
            return std::nullopt;
        }
        const auto plain = envelope->open(key, opposite(role), "resp");
        if (!plain) {
            return std::nullopt;
        }
        return RemoteJson::decode<Message>(*plain);
    }

    // A sealed answer as this computer would send it.
    RemoteHTTPClient::Response sealedAnswer(const RemoteOpenResponse& response) {
        const auto text = RemoteJson::encode(envelopeOf(response, "resp")).value();
        return {200, Bytes(text.begin(), text.end())};
    }
};

// Records every request; the test answers it through the stored completion.
class ScriptedClient final : public RemoteHTTPClient {
public:
    struct Sent {
        RemoteEndpoint endpoint;
        std::string method;
        std::string path;
        RemoteHTTPHeaders headers;
        Bytes body;
        double timeout = 0;
        Completion completion;
    };
    void send(const RemoteEndpoint& endpoint, std::string method, std::string path,
              RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
              Completion completion) const override {
        std::lock_guard lock(mutex_);
        sent_.push_back({endpoint, std::move(method), std::move(path), std::move(headers),
                         std::move(body), timeoutSeconds, std::move(completion)});
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Drops the completions, as a real client does once it has answered: one may hold the
    // engine that holds this client.
    void forget() const {
        std::lock_guard lock(mutex_);
        for (auto& sent : sent_) {
            sent.completion = {};
        }
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<Sent> sent_;
};

struct EngineOptions {
    bool realTime = false;
    std::shared_ptr<const RemoteHTTPClient> client{};
    std::optional<std::filesystem::path> storeDirectory{};
    std::string instance{};
    std::vector<platform::InterfaceAddress> interfaces{
        {"eth0", platform::InterfaceAddress::Family::ipv4, "192.168.1.7"},
        {"lo", platform::InterfaceAddress::Family::ipv4, "127.0.0.1"}};
    std::string id = std::string(kLocalId);
    std::string name = "客厅的电脑";
    RemoteCrypto::RandomSource random{};
};

// Random bytes with the pairing codes' four-byte draws taken from a script while it lasts.
class ScriptedDraws {
public:
    void push(std::uint32_t draw) {
        std::lock_guard lock(mutex_);
        draws_.push_back(draw);
    }
    RemoteCrypto::RandomSource source() {
        return [this](std::size_t count) -> std::optional<Bytes> {
            std::lock_guard lock(mutex_);
            if (count != 4 || draws_.empty()) {
                return RemoteCrypto::randomBytes(count);
            }
            const std::uint32_t draw = draws_.front();
            draws_.erase(draws_.begin());
            return Bytes{static_cast<std::uint8_t>(draw >> 24),
                         static_cast<std::uint8_t>(draw >> 16),
                         static_cast<std::uint8_t>(draw >> 8), static_cast<std::uint8_t>(draw)};
        };
    }

private:
    std::mutex mutex_;
    std::vector<std::uint32_t> draws_;
};

// One engine with its doubles. Manual time and a manually run execution queue unless real
// ones are asked for.
struct EngineRig {
    using Options = EngineOptions;

    explicit EngineRig(Options options = {})
        : interfaces(options.interfaces) {
        auto execution = std::make_unique<platform::fake::ManualSerialQueue>();
        manualExecution = execution.get();
        RemoteEngineServices services{
            .main = main,
            .credentials = credentials,
            .dnssd = dnssd,
            .clock = options.realTime ? platform::systemClock()
                                      : static_cast<const platform::Clock&>(clock),
            .client = options.client ? options.client : std::make_shared<RemoteHTTPClient>(),
            .interfaces = interfaces,
            .storeDirectory = options.storeDirectory.value_or(temp.path() / "remote"),
            .storeLog = storeLogs.sink(),
            .executionQueue = options.realTime ? nullptr : std::move(execution),
            .sharedLog = [sink = sharedLogs.sink(), witness = std::make_shared<TornDown>(tornDown)](
                             const LogRecord& record) { sink(record); },
            .random = std::move(options.random),
        };
        if (options.realTime) {
            manualExecution = nullptr;
        }
        engine = RemoteEngine::create(RemoteIdentity{options.id, options.name}, options.instance,
                                      std::move(services));
        engine->onLog = logs.sink();
    }
    // A thread of the engine (a client's, delivering a late answer) may hold it a moment after
    // the test lets go; its teardown then comes to the main queue, a moment after the last
    // reference went. The doubles it uses must outlive it.
    ~EngineRig() {
        engine.reset();
        for (int i = 0; i < 2000 && !*tornDown; ++i) {
            main.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
            .count();
    }

    platform::fake::TemporaryDirectory temp;
    platform::fake::ManualClock clock;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    platform::fake::MemoryCredentialStore credentials;
    platform::fake::FixedNetworkInterfaces interfaces;
    LogRecorder logs;
    LogRecorder sharedLogs;
    LogRecorder storeLogs;
    // After what a task left on it may still hold (an engine torn down elsewhere hands its
    // discovery back here).
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::ManualSerialQueue* manualExecution = nullptr;
    std::shared_ptr<RemoteEngine> engine;

private:
    // Held by the engine alone; it goes among the engine's last members.
    struct TornDown {
        explicit TornDown(std::shared_ptr<std::atomic<bool>> flag)
            : flag(std::move(flag)) {}
        ~TornDown() { *flag = true; }
        std::shared_ptr<std::atomic<bool>> flag;
    };
    std::shared_ptr<std::atomic<bool>> tornDown = std::make_shared<std::atomic<bool>>(false);
};

// An engine on the doubles whose requests go to a scripted client, paired (as initiator) with a
// responder peer whose answers the test writes.
class ScriptedEngineTest : public ::testing::Test {
protected:
    ScriptedEngineTest()
        : client(std::make_shared<ScriptedClient>())
        , rig(EngineOptions{.client = client}) {
        peer.role = RemoteRole::responder;
    }

    RemotePairRecord record(std::optional<std::string> endpoint = "192.168.1.20:25181") const {
        return pairRecord(peer.id, peer.name, RemoteRole::initiator, peer.key, std::move(endpoint));
    }
    void pair(std::optional<std::string> endpoint = "192.168.1.20:25181") {
        ASSERT_TRUE(rig.engine->store().upsert(record(std::move(endpoint))));
    }

    std::size_t sentCount() const { return client->sent().size(); }
    ScriptedClient::Sent lastSent() const { return client->sent().back(); }
    // The last request as the peer opens it.
    template <class Message>
    Message sentMessage() const {
        const auto envelope = RemoteJson::decode<RemoteEnvelope>(lastSent().body).value();
        return RemoteJson::decode<Message>(
                   envelope.open(peer.key, RemoteRole::initiator, "req").value())
            .value();
    }
    void answer(RemoteHTTPClient::Result result) { lastSent().completion(std::move(result)); }
    static RemoteHTTPClient::Response plain(int status, std::string_view body) {
        return {status, Bytes(body.begin(), body.end())};
    }

    RemoteDiscovery::Peer discovered(RemoteEndpoint endpoint, bool stateSupported = true) const {
        RemoteDiscovery::Peer seen;
        seen.id = peer.id;
        seen.name = peer.name;
        seen.endpoint = std::move(endpoint);
        seen.stateSupported = stateSupported;
        return seen;
    }

    std::shared_ptr<ScriptedClient> client;
    EngineRig rig;
    TestPeer peer;
};

// A running engine as discovery on the other computer would list it: on 127.0.0.1, its
// pairing entrance open.
inline RemoteDiscovery::Peer peerOf(const EngineRig& rig) {
    RemoteDiscovery::Peer peer;
    peer.id = rig.engine->identity().id;
    peer.name = rig.engine->identity().name;
    peer.platform = "mac";
    peer.version = 1;
    peer.minVersion = 1;
    peer.pairing = true;
    peer.endpoint = {"127.0.0.1", *rig.engine->listenPort()};
    return peer;
}

// Waits (polling) for a condition set from another thread.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace nerevo::testing
