#include "app/shell/RemoteFlow.h"

#include "core/LogEventFormatter.h"
#include "core/NerevoLog.h"
#include "remote/RemoteProtocol.h"

#include <chrono>
#include <stdexcept>

namespace nerevo {

namespace {

std::string yesNo(bool value) {
    return value ? "true" : "false";
}

} // namespace

RemoteFlow::Hooks::Hooks(ApplySettings applySettings,
                         std::function<void(const std::string&)> showPairingStatus,
                         std::function<void()> refreshPairingWindow,
                         std::function<void()> pairedPeerDidChange,
                         std::function<void()> settingsPeerDidChange)
    : applySettings(std::move(applySettings))
    , showPairingStatus(std::move(showPairingStatus))
    , refreshPairingWindow(std::move(refreshPairingWindow))
    , pairedPeerDidChange(std::move(pairedPeerDidChange))
    , settingsPeerDidChange(std::move(settingsPeerDidChange)) {
    if (!this->applySettings || !this->showPairingStatus || !this->refreshPairingWindow ||
        !this->pairedPeerDidChange || !this->settingsPeerDidChange) {
        throw std::invalid_argument("RemoteFlow: a hook of the shell is not wired");
    }
}

std::shared_ptr<RemoteFlow> RemoteFlow::create(Services services, Hooks hooks) {
    return std::shared_ptr<RemoteFlow>(new RemoteFlow(std::move(services), std::move(hooks)));
}

RemoteFlow::RemoteFlow(Services services, Hooks hooks)
    : s_(std::move(services))
    , hooks_(std::move(hooks)) {}

RemoteFlow::~RemoteFlow() {
    tearDown();
}

void RemoteFlow::setUpRemoteEngine() {
    if (engine_ || !s_.makeEngine) {
        return;
    }
    std::shared_ptr<RemoteEngine> engine =
        s_.makeEngine(s_.identity(s_.settings.snapshot()->remoteDeviceName), s_.instanceName);
    if (!engine) {
        return;
    }
    std::weak_ptr<RemoteFlow> weak = weak_from_this();
    engine->manualEndpointProvider = [weak] {
        auto self = weak.lock();
        return self ? self->remoteManualEndpoint() : std::string();
    };
    engine->bonjourRevision = std::uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(s_.clock.now().time_since_epoch())
            .count());
    engine->onLog = [weak](const LogRecord& record) {
        if (auto self = weak.lock()) {
            self->forwardRemoteLog(record);
        }
    };
    engine->onDiscoveryError = [weak](const std::string& text) {
        if (auto self = weak.lock()) {
            self->handleDiscoveryError(text);
        }
    };
    engine->onPairingState = [weak](const RemotePairingState& state) {
        if (auto self = weak.lock()) {
            self->handlePairingState(state);
        }
    };
    engine->onPeersChange = [weak](const std::vector<RemoteEngine::Peer>& peers) {
        if (auto self = weak.lock()) {
            self->handlePeersChange(peers);
        }
    };
    engine->onPairedPeerChange = [weak](const std::optional<RemotePairRecord>& record) {
        if (auto self = weak.lock()) {
            self->handlePairedPeerChange(record);
        }
    };
    // Held weakly on their own: a jump that runs for a minute on the execution queue must not
    // keep the flow, whose end belongs to the main thread.
    std::weak_ptr<RemoteServing> serving = s_.serving;
    engine->executeOpen = [serving, testLog = s_.testLog](const RemoteOpenRequest& request) {
        if (auto self = serving.lock()) {
            return self->executeRemoteOpen(request);
        }
        const RemoteOpenOutcome refused =
            RemoteOpenOutcome::failure(RemoteErrorCode::internal, false);
        testLog(RemoteServing::summaryLine(request, refused));
        return refused;
    };
    engine->stateProvider = [serving]() -> std::optional<RemoteQuoteState> {
        auto self = serving.lock();
        return self ? self->localQuoteState() : std::nullopt;
    };
    engine_ = std::move(engine);
    {
        std::lock_guard lock(peerNameMutex_);
        const std::optional<RemotePairRecord> paired = engine_->pairedPeer();
        peerName_ = paired ? std::optional(paired->peerName) : std::nullopt;
    }
    installCardHandlers();
    applyRemoteSettings(*s_.settings.snapshot());
}

void RemoteFlow::applyRemoteSettings(const AppSettings& record) {
    if (!engine_) {
        return;
    }
    engine_->updateIdentity(s_.identity(record.remoteDeviceName));
    if (!record.remoteOpenEnabled) {
        if (engine_->isRunning()) {
            engine_->stop();
        }
    } else if (!engine_->isRunning()) {
        engine_->start();
    }
    updateRemoteActions();
}

void RemoteFlow::stop() {
    if (engine_) {
        engine_->stop();
    }
}

void RemoteFlow::tearDown() {
    if (!engine_) {
        return;
    }
    // After this no thread of the engine runs its work or holds it.
    engine_->shutdown();
    tornDown_.cancel();
    engine_->onLog = {};
    engine_->onDiscoveryError = {};
    engine_->onPairingState = {};
    engine_->onPeersChange = {};
    engine_->onPairedPeerChange = {};
    engine_->manualEndpointProvider = {};
    engine_->executeOpen = {};
    engine_->stateProvider = {};
    engine_.reset();
}

std::optional<std::string> RemoteFlow::peerName() const {
    std::lock_guard lock(peerNameMutex_);
    return peerName_;
}

bool RemoteFlow::isPeerPaired() const {
    return engine_ && engine_->pairedPeer().has_value();
}

PeerTargetAvailability RemoteFlow::peerTargetAvailability() const {
    return JumpTargetModel::peerAvailability(isPeerPaired(),
                                             s_.settings.snapshot()->remoteOpenEnabled);
}

PeerPresence RemoteFlow::peerPresence() const {
    if (!engine_) {
        return PeerPresence::disconnected;
    }
    const std::optional<RemotePeerProbe> probe = engine_->cachedPeerProbe();
    // A peer that answered but refused to take jumps cannot be delivered to.
    const bool blocked = probe && !probe->reachable && probe->reason && !probe->reason->retryable;
    return JumpTargetModel::peerPresence(!engine_->peers().empty(), probe && probe->reachable,
                                         blocked);
}

std::string RemoteFlow::peerPresenceText() const {
    return std::string(label(peerPresence()));
}

std::string RemoteFlow::remoteManualEndpoint() const {
    return s_.settings.snapshot()->remoteManualEndpoint;
}

void RemoteFlow::forwardRemoteLog(const LogRecord& record) {
    NerevoLog::write(record, s_.log);
    s_.testLog(LogEventFormatter::format(record.level, record.event, record.fields,
                                         record.message.value_or("")));
}

void RemoteFlow::handleDiscoveryError(const std::string& text) {
    NerevoLog::event(LogLevel::info, "nv.remote.discover.fail", {}, text, s_.log);
    s_.testLog("[发现] " + text);
    onMain([text](RemoteFlow& self) { self.hooks_.showPairingStatus(text); });
}

std::string RemoteFlow::describe(const RemotePairingState& state) {
    using S = RemotePairingState;
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, S::ResponderCode>) {
                return "responderCode";
            } else if constexpr (std::is_same_v<T, S::ResponderPendingApproval>) {
                return "responderPendingApproval(" + c.peerName + ", " + c.fingerprint +
                       ", auto: " + yesNo(c.autoMode) + ")";
            } else if constexpr (std::is_same_v<T, S::ResponderAwaitingFinish>) {
                return "responderAwaitingFinish(" + c.peerName + ", " + c.fingerprint + ")";
            } else if constexpr (std::is_same_v<T, S::InitiatorAwaitingFingerprint>) {
                return "initiatorAwaitingFingerprint(" + c.peerName + ", " + c.fingerprint +
                       ", auto: " + yesNo(c.autoMode) + ")";
            } else if constexpr (std::is_same_v<T, S::Paired>) {
                return "paired(" + c.peerName + ")";
            } else if constexpr (std::is_same_v<T, S::Failed>) {
                return "failed(" + c.message + ")";
            } else {
                return "idle";
            }
        },
        state.value);
}

void RemoteFlow::handlePairingState(const RemotePairingState& state) {
    s_.testLog("[配对状态] " + describe(state));
    onMain([](RemoteFlow& self) { self.hooks_.refreshPairingWindow(); });
}

void RemoteFlow::handlePeersChange(const std::vector<RemoteEngine::Peer>& peers) {
    std::string names;
    for (const RemoteEngine::Peer& peer : peers) {
        names += (names.empty() ? "" : ", ") + peer.name;
    }
    s_.testLog("[发现] " + std::to_string(peers.size()) + " 台：" + names);
    onMain([](RemoteFlow& self) { self.hooks_.refreshPairingWindow(); });
}

void RemoteFlow::handlePairedPeerChange(const std::optional<RemotePairRecord>& record) {
    onMain([record](RemoteFlow& self) {
        {
            std::lock_guard lock(self.peerNameMutex_);
            self.peerName_ = record ? std::optional(record->peerName) : std::nullopt;
        }
        if (!record) {
            self.hooks_.pairedPeerDidChange();
            if (self.s_.settings.snapshot()->jumpPreference == JumpPreference::peer) {
                self.hooks_.applySettings(
                    [](AppSettings& settings) {
                        if (settings.jumpPreference == JumpPreference::peer) {
                            settings.jumpPreference = JumpPreference::auto_;
                        }
                    },
                    true);
            }
        } else {
            self.s_.testLog("[已配对] " + record->peerName +
                            " role=" + std::string(toRaw(record->role)));
        }
        self.hooks_.refreshPairingWindow();
        self.hooks_.settingsPeerDidChange();
        self.updateRemoteActions();
    });
}

void RemoteFlow::ToMain::operator()(std::function<void(RemoteFlow&)> work) const {
    main->async([flow = flow, tornDown = tornDown, work = std::move(work)] {
        if (tornDown.isCancelled()) {
            return;
        }
        if (auto self = flow.lock()) {
            work(*self);
        }
    });
}

void RemoteFlow::onMain(std::function<void(RemoteFlow&)> work) {
    if (s_.main.isCurrent()) {
        work(*this);
        return;
    }
    toMain()(std::move(work));
}

void RemoteFlow::updateRemoteActions() {
    if (s_.card) {
        s_.card->setRemoteActionsAvailable(peerTargetAvailability().kind ==
                                           PeerTargetAvailability::Kind::enabled);
    }
}

} // namespace nerevo
