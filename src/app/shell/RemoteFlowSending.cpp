// Handing a jump to the paired computer: the explicit send, the automatic choice, one request
// and what becomes of its answer; the recent-jumps panel's send.

#include "app/shell/RemoteFlow.h"
#include "core/NerevoLog.h"
#include "jump/JumpTargetLabels.h"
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
    s_.card->onRemoteOpenFromPinned = [weak](const StockHit& hit, RemoteAction action,
                                             const std::string& pinnedCard) {
        if (auto self = weak.lock()) {
            self->handleRemoteOpen(hit, action, pinnedCard);
        }
    };
    s_.card->onAutoJump = [weak](const StockHit& hit) {
        if (auto self = weak.lock()) {
            self->handleAutoJump(hit);
        }
    };
    s_.card->onAutoJumpFromPinned = [weak](const StockHit& hit, const std::string& pinnedCard) {
        if (auto self = weak.lock()) {
            self->handleAutoJump(hit, pinnedCard);
        }
    };
}

RemoteFlow::Source RemoteFlow::sourceOf(const std::optional<std::string>& pinnedCard) const {
    if (pinnedCard) {
        return {std::nullopt, pinnedCard};
    }
    return {s_.card ? s_.card->shownGeneration() : std::nullopt, std::nullopt};
}

bool RemoteFlow::cardShows(const Source& source) const {
    if (!s_.card) {
        return false;
    }
    if (source.pinnedCard) {
        return s_.card->hasPinnedCard(*source.pinnedCard);
    }
    return source.generation && s_.card->shownGeneration() == source.generation;
}

void RemoteFlow::showStatus(const std::string& text, bool isError, const Source& source) {
    if (!cardShows(source)) {
        postCrossDeviceNotification(text);
    } else if (source.pinnedCard) {
        s_.card->setPinnedStatus(*source.pinnedCard, text, isError);
    } else {
        s_.card->setStatus(text, isError, *source.generation);
    }
}

void RemoteFlow::openLocally(const StockHit& hit, const Source& source) {
    if (!s_.card) {
        return;
    }
    if (source.pinnedCard) {
        s_.card->openFromPinnedCard(hit, *source.pinnedCard);
    } else {
        s_.card->openLocally(hit);
    }
}

void RemoteFlow::postCrossDeviceNotification(const std::string& body) {
    if (s_.notifications) {
        s_.notifications->post({requestIdentifier(), "跨设备", body, {}});
    }
}

void RemoteFlow::handleRemoteOpen(const StockHit& hit, RemoteAction action,
                                  const std::optional<std::string>& pinnedCard, bool freshProbe) {
    const Source source = sourceOf(pinnedCard);
    if (!engine_) {
        showStatus(kEngineMissing, true, source);
        return;
    }
    if (!s_.settings.snapshot()->remoteOpenEnabled) {
        showStatus(kSwitchedOff, true, source);
        return;
    }
    if (action == RemoteAction::hint) {
        sendToPeer(hit, RemoteAction::hint, JumpTargetModel::peerRequestTimeout, source);
        return;
    }
    engine_->probePeer(freshProbe, [toMain = toMain(), hit, source](RemotePeerProbe probe) {
        toMain([hit, source, probe = std::move(probe)](RemoteFlow& self) {
            self.finishOpenProbe(probe, hit, source);
        });
    });
}

void RemoteFlow::finishOpenProbe(const RemotePeerProbe& probe, const StockHit& hit,
                                 const Source& source) {
    if (probe.reachable) {
        sendToPeer(hit, RemoteAction::open, JumpTargetModel::peerOpenTimeout(probe.quote), source);
    } else {
        showPeerSendFailure(hit, source, probe.reason, RemoteAction::open);
    }
}

void RemoteFlow::handleAutoJump(const StockHit& hit, const std::optional<std::string>& pinnedCard) {
    const Source source = sourceOf(pinnedCard);
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    const bool localAvailable =
        s_.isRunning && JumpProbe::firstTarget(settings->customTargets(), s_.isRunning);
    if (!engine_ || peerTargetAvailability().kind != PeerTargetAvailability::Kind::enabled) {
        openLocally(hit, source);
        return;
    }
    engine_->probePeer(
        false, [toMain = toMain(), hit, source, localAvailable](RemotePeerProbe probe) {
            toMain([hit, source, localAvailable, probe = std::move(probe)](RemoteFlow& self) {
                self.decideAutoJump(localAvailable, probe, hit, source);
            });
        });
}

void RemoteFlow::decideAutoJump(bool localAvailable, const RemotePeerProbe& probe,
                                const StockHit& hit, const Source& source) {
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
        sendToPeer(hit, RemoteAction::open, JumpTargetModel::peerRequestTimeout, source);
        return;
    case AutoJumpDecision::peerHint:
        sendToPeer(hit, RemoteAction::hint, JumpTargetModel::peerRequestTimeout, source);
        return;
    case AutoJumpDecision::askIdle:
    case AutoJumpDecision::askMissing: {
        if (!cardShows(source)) {
            return;
        }
        std::weak_ptr<RemoteFlow> weak = weak_from_this();
        auto send = [weak, hit, source] {
            if (auto self = weak.lock()) {
                self->sendToPeer(hit, JumpTargetModel::askSendAction,
                                 JumpTargetModel::peerRequestTimeout, source);
            }
        };
        auto stay = [weak, hit, source] {
            if (auto self = weak.lock()) {
                self->openLocally(hit, source);
            }
        };
        auto timeout = [weak, hit, source] {
            auto self = weak.lock();
            if (!self || !self->s_.card) {
                return;
            }
            if (source.pinnedCard) {
                self->s_.card->setPinnedStatus(
                    *source.pinnedCard, std::string(JumpTargetLabels::askTimedOutStatus), false);
            } else {
                self->s_.card->showAskTimeoutStatus();
            }
            self->openLocally(hit, source);
        };
        const PeerAskKind kind = *nerevo::askKind(decision);
        if (source.pinnedCard) {
            s_.card->askPeerOnPinned(*source.pinnedCard, kind, peerName(), std::move(send),
                                     std::move(stay), std::move(timeout));
        } else {
            s_.card->askPeer(kind, peerName(), std::move(send), std::move(stay),
                             std::move(timeout));
        }
        return;
    }
    case AutoJumpDecision::local:
    case AutoJumpDecision::browser:
        openLocally(hit, source);
        return;
    }
}

void RemoteFlow::sendToPeer(const StockHit& hit, RemoteAction action, double timeout,
                            const Source& source) {
    const std::string requestId = requestIdentifier();
    const std::string marketRaw(toRaw(hit.entry->market));
    const bool enabled = s_.settings.snapshot()->remoteOpenEnabled;
    NerevoLog::event(LogLevel::info, "nv.remote.open.start",
                     {{"request", requestId},
                      {"code_hash", RemoteValidation::wireCodeHash(marketRaw, hit.entry->code)},
                      {"market", marketRaw},
                      {"action", std::string(toRaw(action))},
                      {"timeout_s", std::to_string(static_cast<long long>(timeout))},
                      {"enabled", flag(enabled)},
                      {"engine", flag(engine_ != nullptr)},
                      {"peer", peerName().value_or("-")}},
                     {}, s_.log);
    if (!engine_) {
        showStatus(kEngineMissing, true, source);
        return;
    }
    if (!enabled) {
        showStatus(kSwitchedOff, true, source);
        return;
    }
    const std::optional<std::string> wireMarket = RemoteValidation::normalizeMarket(marketRaw);
    if (!wireMarket) {
        logPeerSendBlocked(marketRaw, hit.entry->code);
        showStatus(kMarketBlocked, true, source);
        return;
    }
    if (cardShows(source)) {
        if (source.pinnedCard) {
            // One text for both actions on a pinned card.
            s_.card->setPinnedStatus(*source.pinnedCard,
                                     std::string(JumpTargetLabels::sendingOpenStatus), false);
        } else {
            s_.card->showSendingStatus(action, *source.generation);
        }
    }
    RemoteEngine::SendOpen request;
    request.code = hit.entry->code;
    request.market = *wireMarket;
    request.name = hit.entry->name;
    request.action = action;
    request.timeout = timeout;
    request.requestId = requestId;
    engine_->sendOpen(std::move(request), [toMain = toMain(), action, hit, requestId,
                                           source](RemoteEngine::SendOpenResult result) {
        toMain([action, hit, requestId, source, result = std::move(result)](RemoteFlow& self) {
            self.finishPeerSend(result, action, hit, requestId, source);
        });
    });
}

void RemoteFlow::finishPeerSend(const RemoteEngine::SendOpenResult& result, RemoteAction action,
                                const StockHit& hit, const std::string& requestId,
                                const Source& source) {
    std::optional<RemoteReason> failure;
    if (const auto* reason = std::get_if<RemoteReason>(&result)) {
        failure = *reason;
    } else if (const auto& answer = std::get<RemoteOpenResponse>(result); !answer.ok) {
        failure = answer.reason ? *answer.reason : RemoteReason::make("E_INTERNAL");
    }
    if (failure) {
        NerevoLog::event(LogLevel::info, "nv.remote.open.fail",
                         {{"code", failure->code}, {"request", requestId}}, {}, s_.log);
        showPeerSendFailure(hit, source, failure, action);
        return;
    }
    NerevoLog::event(LogLevel::info, "nv.remote.open.ok",
                     {{"request", requestId}, {"action", std::string(toRaw(action))}}, {}, s_.log);
    showStatus(action == RemoteAction::hint
                   ? "已让另一台提示 " + hit.entry->name + "，请在那台打开行情软件"
                   : "已发到另一台打开 " + hit.entry->name,
               false, source);
}

std::string RemoteFlow::peerSendFailureText(const std::optional<RemoteReason>& reason) {
    if (!reason) {
        return std::string(JumpTargetLabels::peerNotOpenedStatus);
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

void RemoteFlow::showPeerSendFailure(const StockHit& hit, const Source& source,
                                     const std::optional<RemoteReason>& reason,
                                     RemoteAction action) {
    const std::string text = peerSendFailureText(reason);
    if (!cardShows(source)) {
        postCrossDeviceNotification(text);
        return;
    }
    showStatus(text, true, source);
    std::weak_ptr<RemoteFlow> weak = weak_from_this();
    auto retry = [weak, hit, action, pinnedCard = source.pinnedCard] {
        if (auto self = weak.lock()) {
            // The failure just shown is remembered for a while: ask anew.
            self->handleRemoteOpen(hit, action, pinnedCard, true);
        }
    };
    auto local = [weak, hit, source] {
        if (auto self = weak.lock()) {
            self->openLocally(hit, source);
        }
    };
    if (source.pinnedCard) {
        s_.card->showPinnedActionChoices(*source.pinnedCard, "重试", std::move(retry), "在本机打开",
                                         std::move(local));
    } else {
        s_.card->showActionChoices("重试", std::move(retry), "在本机打开", std::move(local),
                                   *source.generation);
    }
}

void RemoteFlow::sendHistoryEntryToPeer(const JumpHistoryEntry& entry) {
    if (!engine_) {
        return;
    }
    if (!s_.settings.snapshot()->remoteOpenEnabled) {
        postCrossDeviceNotification("跨设备还没启用，先到设置里打开。");
        return;
    }
    const std::optional<std::string> wireMarket = RemoteValidation::normalizeMarket(entry.market);
    if (!wireMarket) {
        logPeerSendBlocked(entry.market, entry.code);
        postCrossDeviceNotification(kMarketBlocked);
        return;
    }
    RemoteEngine::SendOpen request;
    request.code = entry.code;
    request.market = *wireMarket;
    request.name = entry.name;
    request.action = RemoteAction::open;
    request.requestId = requestIdentifier();
    engine_->sendOpen(std::move(request),
                      [toMain = toMain(), name = entry.name](RemoteEngine::SendOpenResult result) {
                          // Only moved to the main queue, where the notification is posted.
                          toMain([name, result = std::move(result)](RemoteFlow& self) {
                              self.postCrossDeviceNotification(historySendText(result, name));
                          });
                      });
}

std::string RemoteFlow::historySendText(const RemoteEngine::SendOpenResult& result,
                                        const std::string& name) {
    if (const auto* reason = std::get_if<RemoteReason>(&result)) {
        return std::string(RemoteCopy::message(reason->code));
    }
    const auto& answer = std::get<RemoteOpenResponse>(result);
    if (!answer.ok) {
        return std::string(RemoteCopy::message(answer.reason ? answer.reason->code : "E_INTERNAL"));
    }
    return (answer.effectiveAction == std::string("hint") ? "已在另一台提示 "
                                                          : "已发到另一台打开 ") +
           name;
}

void RemoteFlow::logPeerSendBlocked(std::string_view marketRaw, std::string_view code) {
    NerevoLog::event(LogLevel::info, "nv.remote.open.block",
                     {{"code_hash", RemoteValidation::codeHash(marketRaw, code)},
                      {"market", std::string(marketRaw)}},
                     "市场不在跨设备支持范围，未发送", s_.log);
}

} // namespace nerevo
