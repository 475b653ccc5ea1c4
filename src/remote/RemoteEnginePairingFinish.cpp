// The initiator after the accepted challenge: the status poll while the peer's user decides,
// the finish and the pair record it stores.

#include "remote/RemoteEngine.h"

namespace nerevo {

namespace {

RemoteHTTPHeaders jsonHeaders() {
    return {{"Content-Type", "application/json"}};
}

template <class Message>
Bytes jsonBody(const Message& message) {
    // A message that cannot be encoded becomes an empty body, which sendFinish takes as an
    // internal error.
    const auto text = RemoteJson::encode(message);
    return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

} // namespace

// One round of the polling loop. It sends a query, and handlePairStatusResponse either ends the
// attempt, sends the finish or comes back here through pollAgain with attempt + 1.
void RemoteEngine::pollPairStatus(std::string session, Peer peer, int attempt) {
    {
        std::lock_guard lock(stateLock_);
        // A round left over from a cancelled or replaced attempt stops here silently, because its
        // session no longer matches the pending one.
        if (!initiatorPending_ || initiatorPending_->hello.session != session) {
            return;
        }
    }
    if (attempt == 0) {
        {
            std::lock_guard lock(stateLock_);
            // With nothing heard yet, the first answer of this poll counts as a change even if it
            // equals the last answer of an earlier attempt.
            heardStatus_.reset();
        }
        log("nv.pair.poll.start", {{"session", session}}, "开始轮询对方同意");
    }
    // Attempts count from 0, so a limit of 3 would allow four queries and fail at attempt 4.
    // Network failures, unreadable answers and failed finishes use up attempts too.
    if (attempt > Times::lastPollAttempt) {
        failInitiator(RemoteReason::make(RemoteErrorCode::peerOffline));
        return;
    }
    {
        std::lock_guard lock(stateLock_);
        endpointCache_.insert_or_assign(peer.id, peer.endpoint);
    }
    if (attempt == 0) {
        log("nv.pair.poll.send", {{"endpoint", endpointText(peer.endpoint).value_or("-")}},
            "状态轮询目标");
    }
    // The endpoint is copied and the body built before the call, because the lambda's captures
    // move session and peer, and the order in which arguments are evaluated is not fixed.
    const RemoteEndpoint endpoint = peer.endpoint;
    Bytes body = jsonBody(RemotePairStatusQuery{session});
    sendRequest(endpoint, "POST", "/v1/pair/status", jsonHeaders(), std::move(body),
                RemoteHTTPClient::defaultTimeout,
                [weak = weak_from_this(), session = std::move(session), peer = std::move(peer),
                 attempt](RemoteHTTPClient::Result result) {
                    if (const auto self = weak.lock()) {
                        self->handlePairStatusResponse(session, peer, attempt, std::move(result));
                    }
                });
}

// The timer's token is not stored, so a scheduled round is not cancelled directly; the session
// check at the top of pollPairStatus stops it.
void RemoteEngine::pollAgain(std::string session, Peer peer, int attempt) {
    main_.after(
        std::chrono::duration_cast<platform::Duration>(
            std::chrono::duration<double>(Times::pollInterval)),
        [weak = weak_from_this(), session = std::move(session), peer = std::move(peer), attempt] {
            if (const auto self = weak.lock()) {
                self->pollPairStatus(session, peer, attempt);
            }
        });
}

void RemoteEngine::handlePairStatusResponse(const std::string& session, const Peer& peer,
                                            int attempt, RemoteHTTPClient::Result result) {
    {
        // Checked again because the attempt may have ended or been replaced while the request was
        // under way; a late answer must not act on the new one.
        std::lock_guard lock(stateLock_);
        if (!initiatorPending_ || initiatorPending_->hello.session != session) {
            return;
        }
    }
    const auto* answer = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!answer) {
        log("nv.pair.poll.fail", {{"code", "pair_network_failed"}},
            "状态轮询网络失败：" + transportFailureText(result));
        // A lost query does not end the pairing; it only costs one attempt.
        pollAgain(session, peer, attempt + 1);
        return;
    }
    if (answer->status == 410) {
        // The peer's session has expired (nobody answered there in time, or its finish wait
        // ran out): said as such, in this side's words.
        const bool told = RemoteJson::decode<RemoteErrorBody>(answer->body).has_value();
        // The peer's own reason is used only if the body decodes as an error. Otherwise the 410
        // alone is reported as pairingExpired.
        failInitiator(told ? reasonFromErrorBody(answer->body)
                           : RemoteReason::make(RemoteErrorCode::pairingExpired));
        return;
    }
    // Apart from 410, the status code decides nothing here: an answer counts if its body decodes
    // as a pair status.
    const auto status = RemoteJson::decode<RemotePairStatus>(answer->body);
    if (!status) {
        log("nv.pair.poll.fail",
            {{"code", "pair_status_decode"}, {"status", std::to_string(answer->status)}},
            "状态响应无法解析 body=" + logSafe(textOf(answer->body)));
        pollAgain(session, peer, attempt + 1);
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(stateLock_);
        const std::pair heard{status->approved, status->rejected};
        // An empty heardStatus_ differs from every pair. Answers of undecided, undecided, approved
        // are therefore logged at info, debug, info.
        changed = heardStatus_ != heard;
        heardStatus_ = heard;
    }
    // Every 0.5 s while the peer's user decides: only a changed answer is news.
    log(changed ? LogLevel::info : LogLevel::debug, "nv.pair.poll.ok",
        {{"approved", status->approved ? "true" : "false"},
         {"rejected", status->rejected ? "true" : "false"}},
        "轮询状态");
    // Approval is tested first, so an answer with both flags set leads to the finish.
    if (status->approved) {
        // A failed finish is tried again through the next query, unless it ended the attempt.
        sendFinish([weak = weak_from_this(), session, peer, attempt](FinishResult finished) {
            const auto self = weak.lock();
            // Only a reason schedules another round; a stored record ends the loop. After a
            // failure that ended the attempt, the session check in pollPairStatus stops that
            // round.
            if (self && std::holds_alternative<RemoteReason>(finished)) {
                self->pollAgain(session, peer, attempt + 1);
            }
        });
    } else if (status->rejected) {
        failInitiator(RemoteReason::make(RemoteErrorCode::pairingDisabled));
    } else {
        pollAgain(session, peer, attempt + 1);
    }
}

// The completion receives either the stored pair record or a reason. It is called before this
// returns if nothing is pending or the body is empty, otherwise when the answer arrives, and not
// at all if the engine is gone by then.
void RemoteEngine::sendFinish(FinishCompletion completion) {
    std::optional<InitiatorPending> pending;
    {
        std::lock_guard lock(stateLock_);
        // The answer is later checked against this copy, so it is matched with the secrets that
        // were actually sent even if initiatorPending_ changes meanwhile.
        pending = initiatorPending_;
    }
    if (!pending) {
        completion(RemoteReason::make(RemoteErrorCode::pairingExpired));
        return;
    }
    const std::string endpoint = endpointText(pending->peer.endpoint).value_or("-");
    log("nv.pair.finish.send", {{"peer", pending->peer.name}, {"endpoint", endpoint}},
        "发送 finish");
    RemotePairFinish finish;
    finish.session = pending->hello.session;
    finish.ts = nowMs();
    finish.from = RemoteDeviceRef{identity().id};
    finish.to = RemoteDeviceRef{pending->peer.id};
    finish.confirmI = RemoteCrypto::base64URLEncode(pending->secrets.confirmI);
    Bytes body = jsonBody(finish);
    if (body.empty()) {
        completion(RemoteReason::make(RemoteErrorCode::internal));
        return;
    }
    // Copied out because the lambda below moves pending's contents away.
    const RemoteEndpoint target = pending->peer.endpoint;
    sendRequest(target, "POST", "/v1/pair/finish", jsonHeaders(), std::move(body),
                RemoteHTTPClient::defaultTimeout,
                [weak = weak_from_this(), pending = std::move(*pending),
                 completion = std::move(completion)](RemoteHTTPClient::Result result) {
                    if (const auto self = weak.lock()) {
                        self->handleFinishResponse(pending, completion, std::move(result));
                    }
                });
}

// The order matters: the receipt is checked, then the record is stored, and only then are the old
// sessions dropped and the new peer announced. A failure at any check leaves no record behind.
void RemoteEngine::handleFinishResponse(const InitiatorPending& pending,
                                        const FinishCompletion& completion,
                                        RemoteHTTPClient::Result result) {
    using namespace RemoteErrorCode;
    const auto* answer = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!answer) {
        log("nv.pair.finish.fail", {{"code", "pair_network_failed"}}, "配对 finish 网络失败");
        completion(RemoteReason::make(peerOffline));
        return;
    }
    // Only a 200 is decoded as a receipt. Any other status leaves ack empty and takes the refusal
    // path below, as does a 200 whose ok is false.
    const auto ack =
        answer->status == 200 ? RemoteJson::decode<RemotePairAck>(answer->body) : std::nullopt;
    // Where asking again cannot help (the peer has dropped the session, or this side cannot
    // keep what was agreed), the attempt ends here.
    const auto giveUp = [&](const RemoteReason& reason) {
        failInitiator(reason);
        completion(reason);
    };
    if (!ack || !ack->ok) {
        log("nv.pair.finish.fail",
            {{"code", "pair_rejected"}, {"status", std::to_string(answer->status)}},
            "配对 finish 被拒 body=" + logSafe(textOf(answer->body)));
        const RemoteReason reason = reasonFromErrorBody(answer->body);
        if (answer->status == 500) {
            giveUp(reason); // its window went before its save failed
        } else {
            // The attempt stays pending here, so the completion given by handlePairStatusResponse
            // can query again and repeat the finish.
            completion(reason);
        }
        return;
    }
    const Bytes& key = pending.secrets.pairKey;
    // The id is computed again from this side's key and compared with the peer's, which shows a
    // disagreement about the key without sending the key itself. It must precede the upsert, or an
    // unusable key would be stored.
    if (ack->pairId != RemotePairing::pairId(key)) {
        log("nv.pair.finish.fail", {{"code", "pair_id_mismatch"}},
            "配对 finish 回执的 pair_id 不符");
        giveUp(RemoteReason::make(peerMismatch));
        return;
    }
    RemotePairRecord record;
    record.peerId = pending.peer.id;
    record.peerName = pending.peer.name;
    record.peerPlatform = pending.peer.platform;
    record.pairId = ack->pairId;
    record.key = RemoteCrypto::base64URLEncode(key);
    record.role = RemoteRole::initiator;
    record.createdAt = nowSeconds();
    record.lastEndpoint = endpointText(pending.peer.endpoint);
    // Nothing has been dropped or announced yet, so a failed save ends the attempt without this
    // side ever claiming to be paired.
    if (!store_.upsert(record)) {
        giveUp(RemoteReason::make(internal));
        return;
    }
    // Notices that ended an earlier pairing with this peer are of no use to the new one.
    revokeStore_.remove(record.peerId);
    // This side's own code window goes too: a paired computer is no longer open to pairing.
    dropPairingSessions();
    // The record is read back so that what is announced matches what the store holds; the one
    // built here serves if the lookup finds nothing.
    const RemotePairRecord stored = store_.recordForPeer(record.peerId).value_or(record);
    {
        std::lock_guard lock(stateLock_);
        // Set before the TXT record, the callback and the Paired state, so whoever reacts to those
        // already finds the new peer. The lock ends with this block, so the callback runs without
        // it.
        pairedPeer_ = stored;
    }
    server_->updateTXT(bonjourTXT());
    if (onPairedPeerChange) {
        onPairedPeerChange(stored);
    }
    setPairingState(PairingState::Paired{stored.peerName});
    completion(stored);
}

} // namespace nerevo
