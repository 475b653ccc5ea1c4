// The engine's skeleton: creation and teardown, start and stop, the TXT record, the router, the
// pairing-state setter, discovery changes and the endpoint texts.

#include "remote/RemoteEngine.h"

#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "remote/RemoteNetwork.h"
#include "remote/RemoteText.h"

#include <algorithm>

namespace nerevo {

namespace {

constexpr std::string_view kRouterContentType = "application/json; charset=utf-8";

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (const auto& piece : pieces) {
        if (!out.empty()) {
            out.append(separator);
        }
        out.append(piece);
    }
    return out;
}

// The path up to its query: the first non-empty piece between "?"s, else the path as it is.
std::string_view routeOf(std::string_view path) {
    const auto parts = RemoteText::pieces(path, '?');
    return parts.empty() ? path : parts.front();
}

// Digits only, after an optional "+"; anything else, or a value above 65535, is 0.
std::uint16_t portFrom(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) {
            return 0;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::filesystem::path storeDirectory(const RemoteEngineServices& services) {
    return services.storeDirectory ? *services.storeDirectory : RemoteRecordDirectory::url();
}

} // namespace

RemoteOpenOutcome RemoteOpenOutcome::success(std::string effectiveAction, std::string app,
                                             std::string windowTitle) {
    return {true, std::move(effectiveAction), RemoteOpened{std::move(app), std::move(windowTitle)},
            std::nullopt};
}

RemoteOpenOutcome RemoteOpenOutcome::failure(std::string_view code, bool retryable) {
    return {false, std::nullopt, std::nullopt, RemoteReason::make(code, retryable)};
}

std::shared_ptr<RemoteEngine> RemoteEngine::create(RemoteIdentity identity,
                                                   std::string instanceSuffix,
                                                   RemoteEngineServices services) {
    return std::shared_ptr<RemoteEngine>(
        new RemoteEngine(std::move(identity), std::move(instanceSuffix), std::move(services)),
        Deleter{});
}

void RemoteEngine::Deleter::operator()(RemoteEngine* engine) const {
    if (engine->main_.isCurrent()) {
        delete engine;
        return;
    }
    // The last reference went on one of the engine's own threads (a request handler, the
    // execution queue, a client's answer). The teardown belongs to the main thread: discovery
    // lives there, and the server cannot be torn down from its own thread. The task holds the
    // only reference: one kept here could be the last once the main thread has run the task.
    std::shared_ptr<RemoteEngine> teardown(engine, [](RemoteEngine* e) { delete e; });
    engine->main_.async([teardown = std::move(teardown)] {});
}

RemoteEngine::RemoteEngine(RemoteIdentity identity, std::string instanceSuffix,
                           RemoteEngineServices services)
    : main_(services.main)
    , clock_(services.clock)
    , client_(services.client ? services.client : std::make_shared<RemoteHTTPClient>())
    , interfaces_(services.interfaces)
    , sharedLog_(services.sharedLog ? std::move(services.sharedLog)
                                    : [](const LogRecord& record) { NerevoLog::write(record); })
    , random_(services.random ? std::move(services.random)
                              : RemoteCrypto::RandomSource(RemoteCrypto::randomBytes))
    , instanceSuffix_(std::move(instanceSuffix))
    , store_(instanceSuffix_, services.credentials, storeDirectory(services), services.storeLog)
    , revokeStore_(instanceSuffix_, services.credentials, storeDirectory(services),
                   services.storeLog)
    , work_(std::make_shared<WorkGate>())
    , executionQueue_(services.executionQueue
                          ? std::move(services.executionQueue)
                          : platform::SerialQueue::create(std::string(executionQueueLabel)))
    , discovery_(std::make_unique<RemoteDiscovery>(services.dnssd, services.main))
    , server_(std::make_unique<RemoteHTTPServer>(&services.dnssd, services.serverLimits))
    , identity_(std::move(identity)) {}

RemoteEngine::~RemoteEngine() {
    // Nothing the handlers use may go before the server.
    server_.reset();
}

void RemoteEngine::shutdown() {
    stop();
    std::map<std::uint64_t, RemoteHTTPClient::Completion> dropped;
    {
        std::unique_lock lock(work_->mutex);
        work_->closed = true;
        dropped.swap(work_->waiting);
        work_->idle.wait(lock, [this] { return work_->running == 0; });
    }
    // What the dropped completions hold (the engine, their callers' handlers) goes here, on the
    // main thread, when they go out of scope.
}

void RemoteEngine::sendRequest(const RemoteEndpoint& endpoint, std::string method, std::string path,
                               RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
                               RemoteHTTPClient::Completion completion) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(work_->mutex);
        if (work_->closed) {
            return;
        }
        id = ++work_->lastId;
        work_->waiting.emplace(id, std::move(completion));
    }
    client_->send(endpoint, std::move(method), std::move(path), std::move(headers), std::move(body),
                  timeoutSeconds, [gate = work_, id](RemoteHTTPClient::Result result) {
                      RemoteHTTPClient::Completion completion = gate->take(id);
                      if (!completion) {
                          return;
                      }
                      completion(std::move(result));
                      // What it held (the engine perhaps) goes before shutdown() may go on.
                      completion = {};
                      gate->leave();
                  });
}

void RemoteEngine::log(std::string_view event, LogFields fields,
                       std::optional<std::string> message) const {
    log(LogLevel::info, event, std::move(fields), std::move(message));
}

void RemoteEngine::log(LogLevel level, std::string_view event, LogFields fields,
                       std::optional<std::string> message) const {
    if (onLog) {
        onLog(LogRecord{level, std::string(event), std::move(fields), std::move(message)});
    }
}

void RemoteEngine::start(std::optional<std::uint16_t> port) {
    if (isRunning()) {
        return;
    }
    // Two processes sending under one pair key would reuse its nonces.
    if (!store_.acquireExclusiveUse()) {
        log("nv.remote.start.fail", {{"code", "remote_start_failed"}},
            std::string(exclusiveUseProblem));
        return;
    }
    const std::weak_ptr<RemoteEngine> weak = weak_from_this();
    server_->onRequest = [weak](RemoteHTTPRequest request, Reply reply) {
        if (const auto self = weak.lock()) {
            self->handleRequest(std::move(request), std::move(reply));
        }
    };
    server_->onReady = [weak](std::uint16_t bound) {
        if (const auto self = weak.lock()) {
            {
                std::lock_guard lock(self->stateLock_);
                self->listenPort_ = bound;
            }
            self->log("nv.remote.listen.ok", {{"port", std::to_string(bound)}},
                      "监听端口 " + std::to_string(bound));
        }
    };
    // The listener's own trouble (a taken port and the fallback, a failed listen).
    server_->onError = [weak](const std::string& text) {
        if (const auto self = weak.lock()) {
            self->log("nv.remote.listen.fail", {{"code", "listen_failed"}}, text);
        }
    };
    const RemoteIdentity self = identity();
    if (const auto ec = server_->start(serviceName(self), bonjourTXT(), port)) {
        log("nv.remote.start.fail", {{"code", "remote_start_failed"}}, "启动失败：" + ec.message());
        return;
    }
    {
        std::lock_guard lock(stateLock_);
        isRunning_ = true;
    }
    discovery_->onChange = [weak](const std::vector<Peer>& peers) {
        if (const auto engine = weak.lock()) {
            engine->peersDidChange(peers);
        }
    };
    discovery_->onError = [weak](const std::string& text) {
        if (const auto engine = weak.lock()) {
            {
                std::lock_guard lock(engine->stateLock_);
                engine->discoveryProblem_ = text;
            }
            if (engine->onDiscoveryError) {
                engine->onDiscoveryError(text);
            }
        }
    };
    startDiscovery();

    const auto records = store_.all();
    const std::optional<RemotePairRecord> paired =
        records.empty() ? std::nullopt : std::optional(records.front());
    {
        std::lock_guard lock(stateLock_);
        pairedPeer_ = paired;
    }
    if (onPairedPeerChange) {
        onPairedPeerChange(paired);
    }
    setPairingState(PairingState::Idle{});
    log("nv.remote.start.ok",
        {{"device", self.name}, {"peer", Utf8Text::prefixCharacters(self.id, 8)}}, "已启动");
    if (!revokeStore_.all().empty()) {
        resumePendingRevokes();
    }
}

void RemoteEngine::stop() {
    std::vector<platform::CancelToken> timers;
    {
        std::lock_guard lock(stateLock_);
        if (!isRunning_) {
            return;
        }
        // The pairing and finish timers stay in their fields, cancelled.
        timers = {pairingTimer_, finishTimer_, std::exchange(revokeTimer_, {}),
                  std::exchange(approvalTimer_, {})};
        responderWindow_.reset();
        initiatorPending_.reset();
        outgoingPairing_.reset();
        pendingApproval_.reset();
    }
    for (const auto& timer : timers) {
        timer.cancel();
    }
    discovery_->stop();
    server_->stop();
    {
        std::lock_guard lock(stateLock_);
        isRunning_ = false;
        listenPort_.reset();
    }
    setPairingState(PairingState::Idle{});
    log("nv.remote.stop.ok", {}, "已停止");
    // A rescan still waiting ends as its time-out would have ended it.
    finishPeerRediscovery(false);
}

void RemoteEngine::updateIdentity(RemoteIdentity identity) {
    bool running = false;
    {
        std::lock_guard lock(stateLock_);
        identity_ = std::move(identity);
        running = isRunning_;
    }
    if (running) {
        server_->updateTXT(bonjourTXT());
    }
}

void RemoteEngine::restartDiscovery() {
    if (isRunning()) {
        discovery_->stop();
        startDiscovery();
    }
}

void RemoteEngine::startDiscovery() {
    {
        std::lock_guard lock(stateLock_);
        discoveryProblem_.reset();
    }
    discovery_->start();
}

std::optional<std::string> RemoteEngine::discoveryProblem() const {
    std::lock_guard lock(stateLock_);
    return discoveryProblem_;
}

void RemoteEngine::handleRequest(RemoteHTTPRequest request, Reply reply) {
    const RemoteHTTPHeaders headers{{"Content-Type", std::string(kRouterContentType)}};
    if (request.method == "GET" && request.path == "/v1/info") {
        RemoteInfo info;
        {
            std::lock_guard lock(stateLock_);
            info.id = identity_.id;
            info.name = identity_.name;
            info.platform = identity_.platform;
            info.pairing = responderWindow_.has_value();
        }
        const auto text = RemoteJson::encode(info);
        reply(200, headers, text ? Bytes(text->begin(), text->end()) : Bytes{});
        return;
    }
    if (request.method != "POST") {
        reply(405, headers, RemoteHTTPServer::errorBody(RemoteErrorCode::methodNotAllowed));
        return;
    }
    struct Route {
        std::string_view path;
        void (RemoteEngine::*handler)(RemoteHTTPRequest, Reply);
    };
    static constexpr Route routes[] = {
        {"/v1/pair/hello", &RemoteEngine::handlePairHello},
        {"/v1/pair/finish", &RemoteEngine::handlePairFinish},
        {"/v1/pair/status", &RemoteEngine::handlePairStatus},
        {"/v1/open", &RemoteEngine::handleOpenRequest},
        {"/v1/state", &RemoteEngine::handleStateRequest},
        {"/v1/pair/revoke", &RemoteEngine::handleRevokeRequest},
    };
    const std::string_view route = routeOf(request.path);
    for (const auto& [path, handler] : routes) {
        if (route == path) {
            (this->*handler)(std::move(request), std::move(reply));
            return;
        }
    }
    reply(404, headers, RemoteHTTPServer::errorBody(RemoteErrorCode::notFound));
}

RemoteTXT RemoteEngine::bonjourTXT() const {
    RemoteIdentity self;
    bool pairing = false;
    {
        std::lock_guard lock(stateLock_);
        self = identity_;
        // Once a pairing is stored this computer is no longer open to pairing, whatever the
        // state says until it catches up.
        pairing = pairingState_.isPairing() && !pairedPeer_;
    }
    RemoteTXT txt{
        {"v", std::to_string(RemoteProtocol::version)},
        {"min", std::to_string(RemoteProtocol::minSupportedVersion)},
        {"id", self.id},
        {"name", self.name},
        {"platform", self.platform},
        {"caps", "open,hint"},
        {"state", "1"},
        {"pairing", pairing ? "1" : "0"},
        {"r", std::to_string(bonjourRevision)},
    };
    if (const auto addresses = RemoteNetwork::localIPv4Addresses(interfaces_); !addresses.empty()) {
        txt["ips"] = joined(addresses, ",");
    }
    return txt;
}

void RemoteEngine::setPairingState(PairingState state) {
    PairingState old;
    {
        std::lock_guard lock(stateLock_);
        old = std::exchange(pairingState_, state);
    }
    if (old.logName() != state.logName()) {
        LogRecord record;
        record.level = LogLevel::debug;
        record.event = "nv.pair.state";
        record.fields = {{"from", std::string(old.logName())},
                         {"to", std::string(state.logName())}};
        if (const auto peer = state.peerName() ? state.peerName() : old.peerName()) {
            record.fields.emplace_back("peer", *peer);
        }
        if (const auto message = state.failureMessage()) {
            record.level = LogLevel::error;
            record.fields.emplace_back("code", "pair_failed");
            record.message = *message;
        }
        sharedLog_(record);
    }
    if (onPairingState) {
        onPairingState(state);
    }
}

std::string RemoteEngine::localEndpointText() const {
    const auto port = listenPort();
    const std::string portText = port ? std::to_string(*port) : "—";
    std::vector<std::string> pieces;
    for (const auto& address : RemoteNetwork::localIPv4Addresses(interfaces_)) {
        // Only what this computer's own server lets a peer come in from.
        if (RemoteHTTPServer::isLocalPeer(address)) {
            pieces.push_back(address + ":" + portText);
        }
    }
    return pieces.empty() ? "—" : joined(pieces, "  ");
}

bool RemoteEngine::setManualEndpoint(std::string_view text) {
    const auto records = store_.all();
    if (records.empty()) {
        return false;
    }
    const std::string peerId = records.front().peerId;
    const std::string trimmed = Utf8Text::trimWhiteSpace(text);
    std::optional<std::string> stored;
    if (!trimmed.empty()) {
        if (!endpointFromText(trimmed)) {
            return false;
        }
        stored = trimmed;
    }
    if (!store_.updateLastEndpoint(peerId, std::move(stored))) {
        return false;
    }
    const auto fresh = store_.recordForPeer(peerId);
    std::lock_guard lock(stateLock_);
    pairedPeer_ = fresh;
    endpointCache_.erase(peerId);
    return true;
}

void RemoteEngine::peersDidChange(const std::vector<Peer>& peers) {
    std::optional<RemotePairRecord> paired;
    {
        std::lock_guard lock(stateLock_);
        peers_ = peers;
        for (const auto& peer : peers) {
            endpointCache_.insert_or_assign(peer.id, peer.endpoint);
        }
        paired = pairedPeer_;
    }
    if (paired) {
        const auto match = std::find_if(peers.begin(), peers.end(), [&](const Peer& peer) {
            return peer.id == paired->peerId;
        });
        if (match != peers.end()) {
            // Only the address changes: the record itself is never written back from a copy.
            const auto text = endpointText(match->endpoint);
            if (text && paired->lastEndpoint != text &&
                store_.updateLastEndpoint(paired->peerId, *text)) {
                const auto fresh = store_.recordForPeer(paired->peerId);
                std::lock_guard lock(stateLock_);
                pairedPeer_ = fresh;
            }
        }
    }
    if (rediscoveryPeerId_ && std::any_of(peers.begin(), peers.end(), [&](const Peer& peer) {
            return peer.id == *rediscoveryPeerId_;
        })) {
        finishPeerRediscovery(true);
    }
    if (onPeersChange) {
        onPeersChange(peers);
    }
    if (!revokeStore_.all().empty()) {
        resumePendingRevokes();
    }
}

std::optional<RemoteEndpoint> RemoteEngine::parseEndpoint(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::string host;
    std::string portText;
    const auto close = text.find(']');
    if (text.starts_with('[') && close != std::string_view::npos) {
        host = text.substr(1, close - 1);
        for (const char c : text.substr(close + 1)) {
            if (c != ':') {
                portText.push_back(c);
            }
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    } else {
        host = text;
    }
    const std::uint16_t port = portFrom(portText);
    if (host.empty() || port == 0) {
        return std::nullopt;
    }
    return RemoteEndpoint{std::move(host), port};
}

std::optional<RemoteEndpoint> RemoteEngine::endpointFromText(std::string_view text) {
    return parseEndpoint(Utf8Text::trimBlanks(text));
}

std::optional<std::string> RemoteEngine::endpointText(const RemoteEndpoint& endpoint) {
    if (endpoint.host.empty() || endpoint.port == 0) {
        return std::nullopt;
    }
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

RemoteEngine::PairingArbitration RemoteEngine::arbitration(std::string_view localId,
                                                           std::string_view peerId, bool enabled,
                                                           bool peerArbitrates,
                                                           bool localInitiating) {
    if (!enabled || !peerArbitrates || !localInitiating) {
        return PairingArbitration::none;
    }
    const std::string local = RemoteText::lowercased(localId);
    const std::string peer = RemoteText::lowercased(peerId);
    return local < peer ? PairingArbitration::keepInitiator : PairingArbitration::yieldToPeer;
}

std::string RemoteEngine::serviceName(const RemoteIdentity& identity) {
    return "禾鸢 · " + identity.name + " · " + Utf8Text::prefixCharacters(identity.id, 8);
}

bool RemoteEngine::isRunning() const {
    std::lock_guard lock(stateLock_);
    return isRunning_;
}

std::optional<std::uint16_t> RemoteEngine::listenPort() const {
    std::lock_guard lock(stateLock_);
    return listenPort_;
}

RemoteIdentity RemoteEngine::identity() const {
    std::lock_guard lock(stateLock_);
    return identity_;
}

std::vector<RemoteEngine::Peer> RemoteEngine::peers() const {
    std::lock_guard lock(stateLock_);
    return peers_;
}

std::optional<RemotePairRecord> RemoteEngine::pairedPeer() const {
    std::lock_guard lock(stateLock_);
    return pairedPeer_;
}

RemoteEngine::PairingState RemoteEngine::pairingState() const {
    std::lock_guard lock(stateLock_);
    return pairingState_;
}

} // namespace nerevo
