// Handing a jump to the paired computer: the explicit send, the automatic choice, one request
// and what becomes of its answer.

#include "app/shell/RemoteFlow.h"
#include "core/NerevoLog.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteValidation.h"

#include <cctype>

namespace nerevo {

namespace {

constexpr const char* kEngineMissing = "跨设备引擎还没启动，请稍后再试。";
constexpr const char* kSwitchedOff = "跨设备还没启用，先到设置 › 它把你送到哪 打开。";
constexpr const char* kMarketBlocked = "这只票还不支持跨设备打开，没有发出去";

std::string flag(bool value) {
    return value ? "true" : "false";
}

std::string requestIdentifier() {
    std::string id = RemoteCrypto::randomUUID().value_or("");
    for (char& c : id) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return id;
}

} // namespace

void RemoteFlow::installCardHandlers() {
    if (!s_.card) {
        return;
    }
    std::weak_ptr<RemoteFlow> weak = weak_from_this();
    s_.card->onRemoteOpen = [weak](const StockHit& hit, RemoteAction action) {
        if (auto self = weak.lock()) {
            self->handleRemoteOpen(hit, action);
        }
    };
    s_.card->onAutoJump = [weak](const StockHit& hit) {
        if (auto self = weak.lock()) {
            self->handleAutoJump(hit);
        }
    };
}

bool RemoteFlow::cardShows(std::optional<Generation> generation) const {
    return s_.card && generation && s_.card->shownGeneration() == generation;
}

void RemoteFlow::showStatus(const std::string& text, bool isError,
                            std::optional<Generation> generation) {
    if (cardShows(generation)) {
        s_.card->setStatus(text, isError, *generation);
    } else {
        postCrossDeviceNotification(text);
    }
}

void RemoteFlow::openLocally(const StockHit& hit) {
    if (s_.card) {
        s_.card->openLocally(hit);
    }
}

void RemoteFlow::postCrossDeviceNotification(const std::string& body) {
    if (s_.notifications) {
        s_.notifications->post({requestIdentifier(), "跨设备", body, {}});
    }
}

void RemoteFlow::handleRemoteOpen(const StockHit& hit, RemoteAction action, bool freshProbe) {
    const std::optional<Generation> generation =
        s_.card ? s_.card->shownGeneration() : std::nullopt;
    if (!engine_) {
        showStatus(kEngineMissing, true, generation);
        return;
    }
    if (!s_.settings.snapshot()->remoteOpenEnabled) {
        showStatus(kSwitchedOff, true, generation);
        return;
    }
    if (action == RemoteAction::hint) {
        sendToPeer(hit, RemoteAction::hint, JumpTargetModel::peerRequestTimeout, generation);
        return;
    }
    engine_->probePeer(freshProbe, [weak = weak_from_this(), &main = s_.main, hit,
                                    generation](RemotePeerProbe probe) {
        main.async([weak, hit, generation, probe = std::move(probe)] {
            if (auto self = weak.lock()) {
                self->finishOpenProbe(probe, hit, generation);
            }
        });
    });
}

void RemoteFlow::finishOpenProbe(const RemotePeerProbe& probe, const StockHit& hit,
                                 std::optional<Generation> generation) {
    if (probe.reachable) {
        sendToPeer(hit, RemoteAction::open, JumpTargetModel::peerOpenTimeout(probe.quote),
                   generation);
    } else {
        showPeerSendFailure(hit, generation, probe.reason, RemoteAction::open);
    }
}

void RemoteFlow::handleAutoJump(const StockHit& hit) {
    const std::optional<Generation> generation =
        s_.card ? s_.card->shownGeneration() : std::nullopt;
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    const bool localAvailable =
        s_.isRunning && JumpProbe::firstTarget(settings->customTargets(), s_.isRunning);
    if (!engine_ || peerTargetAvailability().kind != PeerTargetAvailability::Kind::enabled) {
        openLocally(hit);
        return;
    }
    engine_->probePeer(false, [weak = weak_from_this(), &main = s_.main, hit, generation,
                               localAvailable](RemotePeerProbe probe) {
        main.async([weak, hit, generation, localAvailable, probe = std::move(probe)] {
            if (auto self = weak.lock()) {
                self->decideAutoJump(localAvailable, probe, hit, generation);
            }
        });
    });
}

void RemoteFlow::decideAutoJump(bool localAvailable, const RemotePeerProbe& probe,
                                const StockHit& hit, std::optional<Generation> generation) {
    const AutoJumpDecision decision =
        JumpTargetModel::autoDecision(localAvailable, probe.reachable, probe.quote);
    NerevoLog::event(LogLevel::info, "nv.remote.decide.ok",
                     {{"local", flag(localAvailable)},
                      {"peer_reachable", flag(probe.reachable)},
                      {"quote", std::string(toRaw(probe.quote))},
                      {"decision", std::string(toRaw(decision))}},
                     {}, s_.log);
    switch (decision) {
    case AutoJumpDecision::peerOpen:
        sendToPeer(hit, RemoteAction::open, JumpTargetModel::peerRequestTimeout, generation);
        return;
    case AutoJumpDecision::peerHint:
        sendToPeer(hit, RemoteAction::hint, JumpTargetModel::peerRequestTimeout, generation);
        return;
    case AutoJumpDecision::askIdle:
    case AutoJumpDecision::askMissing: {
        if (!cardShows(generation)) {
            return;
        }
        std::weak_ptr<RemoteFlow> weak = weak_from_this();
        s_.card->askPeer(
            *nerevo::askKind(decision), peerName(),
            [weak, hit, generation] {
                if (auto self = weak.lock()) {
                    self->sendToPeer(hit, JumpTargetModel::askSendAction,
                                     JumpTargetModel::peerRequestTimeout, generation);
                }
            },
            [weak, hit] {
                if (auto self = weak.lock()) {
                    self->openLocally(hit);
                }
            },
            [weak, hit] {
                if (auto self = weak.lock()) {
                    if (self->s_.card) {
                        self->s_.card->showAskTimeoutStatus();
                    }
                    self->openLocally(hit);
                }
            });
        return;
    }
    case AutoJumpDecision::local:
    case AutoJumpDecision::browser:
        openLocally(hit);
        return;
    }
}

void RemoteFlow::sendToPeer(const StockHit& hit, RemoteAction action, double timeout,
                            std::optional<Generation> generation) {
    const std::string requestId = requestIdentifier();
    const std::string marketRaw(toRaw(hit.entry.market));
    const bool enabled = s_.settings.snapshot()->remoteOpenEnabled;
    NerevoLog::event(LogLevel::info, "nv.remote.open.start",
                     {{"request", requestId},
                      {"code_hash", RemoteValidation::codeHash(marketRaw, hit.entry.code)},
                      {"market", marketRaw},
                      {"action", std::string(toRaw(action))},
                      {"timeout_s", std::to_string(static_cast<long long>(timeout))},
                      {"enabled", flag(enabled)},
                      {"engine", flag(engine_ != nullptr)},
                      {"peer", peerName().value_or("-")}},
                     {}, s_.log);
    if (!engine_) {
        showStatus(kEngineMissing, true, generation);
        return;
    }
    if (!enabled) {
        showStatus(kSwitchedOff, true, generation);
        return;
    }
    const std::optional<std::string> wireMarket = RemoteValidation::normalizeMarket(marketRaw);
    if (!wireMarket) {
        logPeerSendBlocked(marketRaw, hit.entry.code);
        showStatus(kMarketBlocked, true, generation);
        return;
    }
    if (cardShows(generation)) {
        s_.card->showSendingStatus(action, *generation);
    }
    RemoteEngine::SendOpen request;
    request.code = hit.entry.code;
    request.market = *wireMarket;
    request.name = hit.entry.name;
    request.action = action;
    request.timeout = timeout;
    request.requestId = requestId;
    engine_->sendOpen(std::move(request), [weak = weak_from_this(), &main = s_.main, action, hit,
                                           requestId,
                                           generation](RemoteEngine::SendOpenResult result) {
        main.async([weak, action, hit, requestId, generation, result = std::move(result)] {
            if (auto self = weak.lock()) {
                self->finishPeerSend(result, action, hit, requestId, generation);
            }
        });
    });
}

void RemoteFlow::finishPeerSend(const RemoteEngine::SendOpenResult& result, RemoteAction action,
                                const StockHit& hit, const std::string& requestId,
                                std::optional<Generation> generation) {
    std::optional<RemoteReason> failure;
    if (const auto* reason = std::get_if<RemoteReason>(&result)) {
        failure = *reason;
    } else if (const auto& answer = std::get<RemoteOpenResponse>(result); !answer.ok) {
        failure = answer.reason ? *answer.reason : RemoteReason::make("E_INTERNAL");
    }
    if (failure) {
        NerevoLog::event(LogLevel::info, "nv.remote.open.fail",
                         {{"code", failure->code}, {"request", requestId}}, {}, s_.log);
        showPeerSendFailure(hit, generation, failure, action);
        return;
    }
    NerevoLog::event(LogLevel::info, "nv.remote.open.ok",
                     {{"request", requestId}, {"action", std::string(toRaw(action))}}, {}, s_.log);
    showStatus(action == RemoteAction::hint
                   ? "已让另一台提示 " + hit.entry.name + "，请在那台打开行情软件"
                   : "已发到另一台打开 " + hit.entry.name,
               false, generation);
}

std::string RemoteFlow::peerSendFailureText(const std::optional<RemoteReason>& reason) {
    if (!reason) {
        return "另一台没有打开";
    }
    if (reason->code == "E_PEER_OFFLINE") {
        return "另一台没连上，先确认两台在同一网络";
    }
    if (reason->code == "E_QUOTE_APP_NOT_INSTALLED" || reason->code == "E_NO_QUOTE_APP") {
        return "另一台没装行情软件，这次没打开";
    }
    if (reason->code == "E_QUOTE_APP_NOT_RUNNING") {
        return "另一台行情软件没开，这次没打开";
    }
    return std::string(RemoteCopy::message(reason->code));
}

void RemoteFlow::showPeerSendFailure(const StockHit& hit, std::optional<Generation> generation,
                                     const std::optional<RemoteReason>& reason,
                                     RemoteAction action) {
    const std::string text = peerSendFailureText(reason);
    if (!cardShows(generation)) {
        postCrossDeviceNotification(text);
        return;
    }
    s_.card->setStatus(text, true, *generation);
    std::weak_ptr<RemoteFlow> weak = weak_from_this();
    s_.card->showActionChoices(
        "重试",
        [weak, hit, action] {
            if (auto self = weak.lock()) {
                // The failure just shown is remembered for a while: ask anew.
                self->handleRemoteOpen(hit, action, true);
            }
        },
        "在本机打开",
        [weak, hit] {
            if (auto self = weak.lock()) {
                self->openLocally(hit);
            }
        },
        *generation);
}

void RemoteFlow::logPeerSendBlocked(std::string_view marketRaw, std::string_view code) {
    NerevoLog::event(LogLevel::info, "nv.remote.open.block",
                     {{"code_hash", RemoteValidation::codeHash(marketRaw, code)},
                      {"market", std::string(marketRaw)}},
                     "市场不在跨设备支持范围，未发送", s_.log);
}

} // namespace nerevo
