// Ending a pairing: the local unpairing, the sealed notice that tells the peer (kept and retried
// until the peer acknowledges it, refuses it or it is too old), and the notices the peer sends.

#include "remote/RemoteEngine.h"
#include "remote/RemoteEnvelope.h"
#include "remote/RemoteValidation.h"

#include <algorithm>

namespace nerevo {

namespace {

RemoteHTTPHeaders jsonHeaders() {
    return {{"Content-Type", "application/json"}};
}

// The literal is a fallback with the same meaning, so the peer gets a body even if encoding fails.
Bytes plainAcknowledgement() {
    const auto text = RemoteJson::encode(RemoteRevokeAck{true}).value_or("{\"ok\":true}");
    return Bytes(text.begin(), text.end());
}

} // namespace

// Notice times are kept as plain seconds since the clock's epoch, so that createdAt and
// lastAttemptAt can be compared with this value by subtraction.
double RemoteEngine::nowSeconds() const {
    return std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
}

// The order is fixed: the notice is sealed and stored while the record still exists, then the
// pairing is removed locally, and only then is the notice sent. The local unpairing never waits
// for the peer, and the completion tells only how the notice fared.
void RemoteEngine::unpair(UnpairCompletion completion) {
    const auto records = store_.all();
    // With no record there is nobody to tell, so this counts as delivered once any half-finished
    // pairing session has been cleared.
    if (records.empty()) {
        clearPairingSessions();
        setPairingState(PairingState::Idle{});
        if (completion) {
            completion(RemoteUnpairResult::delivered);
        }
        return;
    }
    const RemotePairRecord record = records.front();
    const std::string peerName = RemoteCrypto::deviceDisplayName(record.peerName);
    // The address discovery sees now is preferred; the one in the record is used only when the
    // peer isn't listed.
    std::optional<RemoteEndpoint> endpoint;
    {
        std::lock_guard lock(stateLock_);
        const auto seen = std::find_if(peers_.begin(), peers_.end(),
                                       [&](const Peer& peer) { return peer.id == record.peerId; });
        if (seen != peers_.end()) {
            endpoint = seen->endpoint;
        }
    }
    if (!endpoint && record.lastEndpoint) {
        endpoint = endpointFromText(*record.lastEndpoint);
    }

    RemoteRevokeRequest notice;
    const auto id = RemoteCrypto::randomUUID();
    notice.id = id.value_or("");
    notice.ts = nowMs();
    notice.from = identity().device();
    notice.to = RemoteDeviceRef{record.peerId};
    notice.reason = "user_unpair";
    // The receiver compares this id with its own record, so a notice delivered late can't end a
    // newer pairing between the same two computers.
    notice.pairId = record.pairId;
    const auto text = id ? RemoteJson::encode(notice) : std::nullopt;
    // Sealing needs the record, so it must come before removePairingLocally.
    auto sealed = text ? sealEnvelope(bytesOf(*text), record, "req")
                       : RemoteCryptoResult<Bytes>(RemoteCryptoError::cryptoFailure);

    RemoteRevokeTombstone tombstone;
    tombstone.peerId = record.peerId;
    tombstone.peerName = record.peerName;
    tombstone.endpoint = endpoint ? endpointText(*endpoint) : std::nullopt;
    // Without a usable address in text form, the record's own text is kept, even if it is empty;
    // later deliveries look at discovery first anyway.
    if (!tombstone.endpoint) {
        tombstone.endpoint = record.lastEndpoint;
    }
    tombstone.createdAt = nowSeconds();
    bool stored = false;
    if (!sealed) {
        log("nv.pair.revoke.fail", {{"code", "pair_revoke_seal"}},
            "revoke 报文封装失败，无法通知对端");
    } else {
        // The sealed bytes themselves are stored, as text, because the record they were sealed
        // with is about to be removed. Retries resend these same bytes and never seal again.
        tombstone.envelope = RemoteCrypto::base64URLEncode(*sealed);
        stored = revokeStore_.put(tombstone);
        if (stored) {
            log("nv.pair.revoke.pending", {{"peer", peerName}}, "已保留待送达通知");
        } else {
            log("nv.pair.revoke.fail", {{"code", "pair_tombstone_write"}},
                "待送达通知写入失败，仍继续本机解除");
        }
    }

    // Runs even when sealing or storing failed: the user's unpairing takes effect here regardless
    // of the peer.
    removePairingLocally(record.peerId);
    log("nv.pair.revoke.ok", {{"peer", peerName}}, "已解除配对（本机），开始通知对端");
    if (onPairedPeerChange) {
        onPairedPeerChange(std::nullopt);
    }

    if (!sealed) {
        if (completion) {
            completion(RemoteUnpairResult::unconfirmed);
        }
    } else if (stored) {
        deliverRevoke(record.peerId, std::move(sealed).value(), std::move(completion));
    } else {
        // Nothing on disk to retry from: one delivery from memory, and its outcome.
        deliver(PendingRevoke{std::move(tombstone), false, std::move(completion)},
                std::move(sealed).value());
    }
}

// Reads the stored notice again instead of trusting the caller, so a notice already settled
// elsewhere isn't sent once more. Both the first delivery of a stored notice and its retries pass
// through here.
void RemoteEngine::deliverRevoke(const std::string& peerId, Bytes envelope,
                                 UnpairCompletion completion) {
    auto tombstone = revokeStore_.tombstone(peerId);
    if (!tombstone) {
        // Gone meanwhile (delivered, refused or expired by another path): nothing is known.
        if (completion) {
            completion(RemoteUnpairResult::unconfirmed);
        }
        return;
    }
    deliver(PendingRevoke{std::move(*tombstone), true, std::move(completion)}, std::move(envelope));
}

// Discovery comes first because the peer may have moved since the notice was written. Text that
// can't be parsed counts as no address.
std::optional<RemoteEndpoint> RemoteEngine::revokeEndpoint(const RemoteRevokeTombstone& tombstone) {
    {
        std::lock_guard lock(stateLock_);
        for (const auto& peer : peers_) {
            if (peer.id == tombstone.peerId) {
                return peer.endpoint;
            }
        }
    }
    return tombstone.endpoint ? endpointFromText(*tombstone.endpoint) : std::nullopt;
}

// Makes one attempt. The stored flag decides what a failure leads to: a stored notice is scheduled
// again, one held only in memory is given up after its completion is told.
void RemoteEngine::deliver(PendingRevoke revoke, Bytes envelope) {
    const auto endpoint = revokeEndpoint(revoke.tombstone);
    if (!endpoint) {
        log("nv.pair.revoke.pending",
            {{"code", "pair_peer_endpoint_missing"},
             {"peer", RemoteCrypto::deviceDisplayName(revoke.tombstone.peerName)}},
            "暂时找不到对端地址");
        // No attempt is recorded, as nothing was sent, so revokeAttemptSpacing doesn't hold the
        // notice back when the timer next fires.
        if (revoke.stored) {
            scheduleRevokeRetry();
        }
        if (revoke.completion) {
            revoke.completion(RemoteUnpairResult::unreachable);
        }
        return;
    }
    sendRequest(
        *endpoint, "POST", "/v1/pair/revoke",
        {{"Content-Type", std::string(RemoteEnvelope::contentType)}}, std::move(envelope),
        Times::revokeTimeout,
        [weak = weak_from_this(), revoke = std::move(revoke)](RemoteHTTPClient::Result result) {
            if (const auto self = weak.lock()) {
                self->handleRevokeResponse(revoke, std::move(result));
            }
        });
}

// Sorts the outcome into three groups: done, try again later, or refused for good. The completion
// hears about this first attempt only; it isn't kept for later retries.
void RemoteEngine::handleRevokeResponse(const PendingRevoke& revoke,
                                        RemoteHTTPClient::Result result) {
    const std::string peerName = RemoteCrypto::deviceDisplayName(revoke.tombstone.peerName);
    const auto finish = [&](RemoteUnpairResult outcome) {
        if (revoke.completion) {
            revoke.completion(outcome);
        }
    };
    const auto* answer = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!answer) {
        log("nv.pair.revoke.fail", {{"code", "pair_network_failed"}},
            "解除配对通知失败：" + transportFailureText(result));
        retryRevokeLater(revoke);
        finish(RemoteUnpairResult::unreachable);
        return;
    }
    const RemoteReason reason = reasonFromErrorBody(answer->body);
    const int status = answer->status;
    // The peer took the notice, or holds no such pairing (any more): either way it is done.
    if (status == 200 || reason.code == RemoteErrorCode::unknownPeer) {
        // Removal comes before stopRevokeTimerIfIdle, which stops the timer only if the store is
        // empty.
        if (revoke.stored) {
            revokeStore_.remove(revoke.tombstone.peerId);
        }
        log("nv.pair.revoke.ok", {{"peer", peerName}}, "解除配对通知已送达");
        stopRevokeTimerIfIdle();
        finish(RemoteUnpairResult::delivered);
        return;
    }
    const auto fields = [&](std::string_view code) {
        return LogFields{{"code", std::string(code)},
                         {"status", std::to_string(status)},
                         {"remote_code", logSafe(reason.code)}};
    };
    // Trouble that may pass keeps the notice: 503 or 429 is retried. A 403 falls through, the
    // notice is dropped and the peer's acceptance stays unconfirmed. An unknownPeer code was
    // already taken as done above, whatever its status.
    if (status >= 500 || status == 429) {
        log("nv.pair.revoke.fail", fields("pair_revoke_retry"), "解除配对通知暂时失败");
        retryRevokeLater(revoke);
        finish(RemoteUnpairResult::unconfirmed);
        return;
    }
    if (revoke.stored) {
        revokeStore_.remove(revoke.tombstone.peerId);
    }
    log("nv.pair.revoke.fail", fields("pair_revoke_rejected"), "解除配对通知被拒，停止重试");
    stopRevokeTimerIfIdle();
    finish(RemoteUnpairResult::unconfirmed);
}

void RemoteEngine::retryRevokeLater(const PendingRevoke& revoke) {
    if (!revoke.stored) {
        return;
    }
    // The time recorded here is what resumePendingRevokes measures revokeAttemptSpacing against.
    revokeStore_.recordAttempt(revoke.tombstone.peerId, nowSeconds());
    scheduleRevokeRetry();
}

// Keeps at most one timer armed: a new one replaces and cancels the one before, so repeated calls
// push the retry back rather than adding more.
void RemoteEngine::scheduleRevokeRetry() {
    if (revokeStore_.all().empty()) {
        stopRevokeTimerIfIdle();
        return;
    }
    const auto delay = std::chrono::duration_cast<platform::Duration>(
        std::chrono::duration<double>(revokeRetryInterval));
    // The callback must recognise its own timer, but the token exists only after main_.after
    // returns. The shared slot is created first and filled in afterwards.
    auto fired = std::make_shared<platform::CancelToken>();
    const platform::CancelToken timer = main_.after(delay, [weak = weak_from_this(), fired] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        {
            // A timer armed since then stays in place.
            std::lock_guard lock(self->stateLock_);
            if (self->revokeTimer_ == *fired) {
                self->revokeTimer_ = {};
            }
        }
        if (self->revokeStore_.all().empty()) {
            return;
        }
        self->resumePendingRevokes();
        // Armed again while any notice is left, including after a pass that did nothing because a
        // pairing was in progress.
        if (!self->revokeStore_.all().empty()) {
            self->scheduleRevokeRetry();
        }
    });
    // The old token is taken out under the lock but cancelled after it is released, so no timer
    // call is made while holding stateLock_.
    platform::CancelToken previous;
    {
        std::lock_guard lock(stateLock_);
        *fired = timer;
        previous = std::exchange(revokeTimer_, timer);
    }
    previous.cancel();
}

// Does nothing while a notice is still waiting, so it can be called after any removal without
// checking first.
void RemoteEngine::stopRevokeTimerIfIdle() {
    if (!revokeStore_.all().empty()) {
        return;
    }
    platform::CancelToken timer;
    {
        std::lock_guard lock(stateLock_);
        timer = std::exchange(revokeTimer_, {});
    }
    timer.cancel();
}

// One pass over the stored notices: expired and unreadable ones are dropped, recently tried ones
// are skipped, the rest are sent. While a pairing is in progress the whole pass is put off.
void RemoteEngine::resumePendingRevokes() {
    if (isPairingBusy()) {
        return;
    }
    const double now = nowSeconds();
    for (const auto& tombstone : revokeStore_.all()) {
        const std::string peerName = RemoteCrypto::deviceDisplayName(tombstone.peerName);
        // Checked before the spacing, so an expired notice is dropped even if it was tried a
        // moment ago. One exactly tombstoneMaxAge old still gets its chance.
        if (now - tombstone.createdAt > RemoteRevokeStore::tombstoneMaxAge) {
            revokeStore_.remove(tombstone.peerId);
            log("nv.pair.revoke.fail", {{"code", "pair_tombstone_expired"}, {"peer", peerName}},
                "解除配对通知已过期");
            continue;
        }
        if (now - tombstone.lastAttemptAt < Times::revokeAttemptSpacing) {
            continue;
        }
        auto envelope = RemoteCrypto::base64URLDecode(tombstone.envelope);
        if (!envelope) {
            revokeStore_.remove(tombstone.peerId);
            log("nv.pair.revoke.fail", {{"code", "pair_tombstone_corrupt"}, {"peer", peerName}},
                "解除配对通知损坏，已丢弃");
            continue;
        }
        // No completion is passed, because the unpair call that created the notice isn't waiting
        // on this retry.
        deliverRevoke(tombstone.peerId, std::move(*envelope), nullptr);
    }
    stopRevokeTimerIfIdle();
}

// An open responder window alone doesn't count as busy; it needs a session or an approval as well.
bool RemoteEngine::isPairingBusy() const {
    std::lock_guard lock(stateLock_);
    return pendingApproval_.has_value() || initiatorPending_.has_value() ||
           (responderWindow_ && (responderWindow_->session || responderWindow_->approved));
}

// Clears both sides' sessions in one locked step and returns whether a responder window was open,
// which tells the caller that the advertised TXT record has to change.
bool RemoteEngine::dropPairingSessions() {
    bool hadWindow = false;
    std::vector<platform::CancelToken> timers;
    {
        std::lock_guard lock(stateLock_);
        hadWindow = responderWindow_.has_value();
        responderWindow_.reset();
        pendingApproval_.reset();
        initiatorPending_.reset();
        outgoingPairing_.reset();
        pairingNotice_.reset();
        // Tokens are copied under the lock and cancelled after it, as with the revoke timer.
        timers = {pairingTimer_, approvalTimer_, finishTimer_};
    }
    for (const auto& timer : timers) {
        timer.cancel();
    }
    return hadWindow;
}

void RemoteEngine::clearPairingSessions() {
    if (dropPairingSessions()) {
        server_->updateTXT(bonjourTXT());
    }
}

// Shared by the local unpairing and the peer's notice. The record goes first, so the state and the
// TXT data published afterwards are built without it.
void RemoteEngine::removePairingLocally(const std::string& peerId) {
    store_.remove(peerId);
    {
        std::lock_guard lock(stateLock_);
        endpointCache_.erase(peerId);
        pairedPeer_.reset();
    }
    clearPairingSessions();
    setPairingState(PairingState::Idle{});
    // clearPairingSessions refreshes the TXT record only if a window was open; the removed pairing
    // calls for a refresh in either case.
    server_->updateTXT(bonjourTXT());
}

// Checks run from cheap to costly: envelope shape, version, known key id, decryption, then the ids
// inside. Nothing is removed until all of them pass, and each failure replies once and returns.
void RemoteEngine::handleRevokeRequest(RemoteHTTPRequest request, Reply reply) {
    using namespace RemoteErrorCode;
    const auto envelope = RemoteJson::decode<RemoteEnvelope>(request.body);
    if (!envelope) {
        replyError(reply, 400, badRequest, std::nullopt);
        return;
    }
    if (const auto reason = RemoteValidation::checkVersion(envelope->v)) {
        replyError(reply, 426, reason->code, std::nullopt, true);
        return;
    }
    const auto record = store_.recordForKeyId(envelope->kid);
    if (!record) {
        // The pairing is gone here already; peers take this plain answer as delivered.
        log("nv.pair.revoke.reply", {{"code", "pair_record_missing"}}, "记录已不存在，直接回执");
        reply(200, jsonHeaders(), plainAcknowledgement());
        return;
    }
    const auto key = record->keyData();
    // The sender sealed in its own role, which is the opposite of the one recorded here. The key
    // is used only if the id derived from the record matches the envelope's; otherwise the request
    // ends as a failed decryption.
    const auto plaintext = key && record->keyId() == envelope->kid
                               ? envelope->open(*key, opposite(record->role), "req")
                               : RemoteCryptoResult<Bytes>(RemoteCryptoError::unusableKey);
    if (!plaintext) {
        replyError(reply, 401, decryptFailed, std::nullopt);
        return;
    }
    const auto notice = RemoteJson::decode<RemoteRevokeRequest>(*plaintext);
    if (!notice) {
        log("nv.pair.revoke.reject", {{"code", "pair_payload_invalid"}},
            "报文缺少必填字段（可能是旧端）");
        replyError(reply, 403, peerMismatch, std::nullopt);
        return;
    }
    // An empty pairId is refused on its own, since two empty ids would otherwise compare as equal.
    if (notice->to.id != identity().id || notice->from.id != record->peerId ||
        notice->pairId.empty() || notice->pairId != record->pairId) {
        log("nv.pair.revoke.reject", {{"code", "pair_pair_mismatch"}}, "收发方或 pairId 不匹配");
        replyError(reply, 403, peerMismatch, std::nullopt);
        return;
    }
    log("nv.pair.revoke.recv", {{"peer", RemoteCrypto::deviceDisplayName(notice->from.name)}},
        "收到解除配对");
    // Sealed before the record goes: the answer takes the record's next send position.
    const auto ack = RemoteJson::encode(RemoteRevokeAck{true});
    auto sealed = ack ? sealEnvelope(bytesOf(*ack), *record, "resp")
                      : RemoteCryptoResult<Bytes>(RemoteCryptoError::cryptoFailure);
    // This side's own notice to the peer is no longer needed.
    revokeStore_.remove(record->peerId);
    removePairingLocally(record->peerId);
    if (onPairedPeerChange) {
        onPairedPeerChange(std::nullopt);
    }
    // The pairing is already gone at this point, so a failed sealing still gets a plain
    // acknowledgement; the sender settles on status 200 without opening the body.
    if (sealed) {
        reply(200, {{"Content-Type", std::string(RemoteEnvelope::contentType)}},
              std::move(sealed).value());
    } else {
        reply(200, jsonHeaders(), plainAcknowledgement());
    }
}

} // namespace nerevo
