// The initiator's side of pairing up to the accepted challenge: asking a typed address who is
// there, the hello, the challenge's checks and the key agreement, and giving an attempt up.

#include "remote/RemoteEngine.h"
#include "remote/RemotePairingCode.h"

namespace nerevo {

namespace {

// The responder's handlePairHello answers 415 to a hello whose content type does not contain
// application/json, so this header has to go with the request.
RemoteHTTPHeaders helloHeaders() {
    return {{"Content-Type", "application/json"}};
}

} // namespace

// Turns typed text into a Peer by asking that address for /v1/info. Text that does not parse as an
// endpoint is answered at once, before this call returns; otherwise the completion runs from
// handleManualInfoResponse.
void RemoteEngine::probeManualEndpoint(std::string text, ManualProbeCompletion completion) {
    const auto endpoint = endpointFromText(text);
    if (!endpoint) {
        log("nv.pair.manual.fail", {{"code", "pair_manual_invalid"}},
            "手动地址无效：" + logSafe(text));
        completion(RemoteReason::make(RemoteErrorCode::discoveryFailed));
        return;
    }
    // The request keeps the engine until it is answered.
    sendRequest(*endpoint, "GET", "/v1/info", {}, {}, RemoteHTTPClient::defaultTimeout,
                [self = shared_from_this(), endpoint = *endpoint,
                 completion = std::move(completion)](RemoteHTTPClient::Result result) {
                    self->handleManualInfoResponse(endpoint, completion, std::move(result));
                });
}

// Sorts the probe's result three ways: no HTTP answer is peerOffline, an answer without usable
// info is a failure with a reason, and a decoded RemoteInfo becomes a Peer for the completion.
void RemoteEngine::handleManualInfoResponse(const RemoteEndpoint& endpoint,
                                            const ManualProbeCompletion& completion,
                                            RemoteHTTPClient::Result result) {
    const std::string where = endpointText(endpoint).value_or("-");
    const auto* answer = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!answer) {
        log("nv.pair.manual.fail", {{"code", "pair_network_failed"}, {"endpoint", where}},
            "手动探测失败：" + transportFailureText(result));
        completion(RemoteReason::make(RemoteErrorCode::peerOffline));
        return;
    }
    // The body is read as info only under status 200, so an error answer that happens to look like
    // info still fails.
    const auto info =
        answer->status == 200 ? RemoteJson::decode<RemoteInfo>(answer->body) : std::nullopt;
    if (!info) {
        log("nv.pair.manual.fail",
            {{"code", "pair_response_invalid"}, {"status", std::to_string(answer->status)}},
            "手动探测响应异常 body=" + logSafe(textOf(answer->body)));
        // A computer that was reached and refused says why; only what it cannot say is "not
        // found".
        const bool refused =
            answer->status != 200 && RemoteJson::decode<RemoteErrorBody>(answer->body);
        // A 403 with a decodable error body passes on the peer's own reason, while a 200 with an
        // unreadable body ends as discoveryFailed.
        completion(refused ? reasonFromErrorBody(answer->body)
                           : RemoteReason::make(RemoteErrorCode::discoveryFailed));
        return;
    }
    Peer peer;
    peer.id = info->id;
    // The name comes from the network, so it goes through deviceDisplayName before it is logged or
    // handed on.
    peer.name = RemoteCrypto::deviceDisplayName(info->name);
    peer.platform = info->platform;
    peer.version = info->v;
    peer.minVersion = info->min;
    peer.pairing = info->pairing;
    peer.revision = 0;
    peer.endpoint = endpoint;
    peer.stateSupported = false;
    log("nv.pair.manual.ok",
        {{"peer", peer.name}, {"endpoint", where}, {"pairing", peer.pairing ? "true" : "false"}},
        "手动探测到对端");
    // The peer is moved out here, so the log line that reads its name has to come first.
    completion(std::move(peer));
}

// Checks the request, makes the session id, ephemeral key and nonce, records the attempt and posts
// the hello. The rest happens in handleHelloResponse. A completion without a reason means that the
// challenge was accepted, not that the devices are paired: the peer's user still has to agree.
void RemoteEngine::startPairing(Peer peer, std::string code, StartPairingCompletion completion) {
    using namespace RemoteErrorCode;
    // Captures the completion by reference, so it can be used only until the completion is moved
    // into the PendingHello below.
    const auto fail = [&](std::string_view reason) { completion(RemoteReason::make(reason)); };
    if (!isRunning()) {
        fail(unavailable);
        return;
    }
    // One pairing at a time.
    const RemoteIdentity self = identity();
    // Any stored record stops a new attempt, even one for the same peer. The responder is more
    // lenient and lets its paired peer send a new hello.
    if (!store_.all().empty() || peer.id == self.id) {
        fail(peerMismatch);
        return;
    }
    // An empty code is valid and selects code-free pairing; only a code that was typed has to be
    // well formed.
    if (!code.empty() && !RemotePairingCode::isWellFormed(code)) {
        fail(pairingCodeInvalid);
        return;
    }
    peer.name = RemoteCrypto::deviceDisplayName(peer.name);
    {
        std::lock_guard lock(stateLock_);
        pairingNotice_.reset();
    }
    resumePendingRevokes();
    {
        std::lock_guard lock(stateLock_);
        endpointCache_.insert_or_assign(peer.id, peer.endpoint);
    }

    const auto session = RemoteCrypto::randomUUID(random_);
    const auto key = RemoteCrypto::EphemeralKey::generate();
    const auto nonce = random_(16);
    // Nothing has been recorded or sent yet, so a failure here needs no clean-up of the attempt.
    if (!session || !key || !nonce || nonce->size() != 16) {
        fail(internal);
        return;
    }
    RemotePairHello hello;
    hello.session = *session;
    hello.ts = nowMs();
    hello.from = self.device();
    hello.to = RemoteDeviceRef{peer.id};
    hello.nonceI = RemoteCrypto::base64URLEncode(*nonce);
    hello.ephI = RemoteCrypto::base64URLEncode(key->publicKeyX963());
    // The field is set only for code-free pairing. The responder then derives its secrets from an
    // empty code, as this side does with its own empty one.
    if (code.empty()) {
        hello.autoMode = true;
    }
    bool arbitrates = false;
    {
        std::lock_guard lock(stateLock_);
        arbitrates = arbitrationEnabled_;
    }
    if (arbitrates) {
        hello.arb = RemoteProtocol::arbitrationVersion;
    }
    // Encoding comes before the attempt is recorded, so a failure leaves no outgoing session
    // behind.
    const auto text = RemoteJson::encode(hello);
    if (!text) {
        fail(internal);
        return;
    }
    {
        std::lock_guard lock(stateLock_);
        // Must be in place before the request goes out: handleHelloResponse drops an answer whose
        // session it does not find, and handlePairHello looks here to see whether both sides are
        // starting at once.
        outgoingPairing_ = OutgoingPairing{hello.session, peer.id, peer.name};
    }
    log("nv.pair.hello.send",
        {{"peer", peer.name}, {"endpoint", endpointText(peer.endpoint).value_or("-")}},
        "配对 hello 已发出");
    // Copied first because the next statement moves the peer into the pending hello.
    const RemoteEndpoint endpoint = peer.endpoint;
    PendingHello pending{std::move(peer), std::move(code), std::move(hello), *key,
                         std::move(completion)};
    sendRequest(
        endpoint, "POST", "/v1/pair/hello", helloHeaders(), Bytes(text->begin(), text->end()),
        RemoteHTTPClient::defaultTimeout,
        [weak = weak_from_this(), pending = std::move(pending)](RemoteHTTPClient::Result result) {
            if (const auto self = weak.lock()) {
                self->handleHelloResponse(pending, std::move(result));
            }
        });
}

// Takes the answer through each check in turn and stores the accepted challenge in
// initiatorPending_. From there the status polls wait for the peer's user.
void RemoteEngine::handleHelloResponse(const PendingHello& pending,
                                       RemoteHTTPClient::Result result) {
    using namespace RemoteErrorCode;
    const std::string& session = pending.hello.session;
    bool current = false;
    {
        std::lock_guard lock(stateLock_);
        current = (outgoingPairing_ && outgoingPairing_->session == session) ||
                  (initiatorPending_ && initiatorPending_->hello.session == session);
    }
    // A late answer must stop here, because failInitiator clears whichever attempt is current and
    // would end a newer one. The session is also gone when this side has yielded to the peer's
    // hello.
    if (!current) {
        log("nv.pair.hello.fail", {{"code", "pair_session_expired"}, {"session", session}},
            "配对 hello 回包已过期");
        return;
    }
    // The attempt is cleared before the completion runs, so the caller hears of the failure with
    // the engine's state already settled.
    const auto giveUp = [&](const RemoteReason& reason) {
        failInitiator(reason);
        pending.completion(reason);
    };
    const auto* answer = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!answer) {
        log("nv.pair.hello.fail",
            {{"code", "pair_network_failed"},
             {"endpoint", endpointText(pending.peer.endpoint).value_or("-")}},
            "配对 hello 网络失败：" + transportFailureText(result));
        if (isRunning()) {
            // Discovery lives on the main thread.
            main_.async([weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->restartDiscovery();
                }
            });
        }
        giveUp(RemoteReason::make(peerOffline));
        return;
    }
    if (answer->status != 200) {
        // The peer's pairingPeerInitiating refusal, sent with 409, also comes this way;
        // failInitiator treats it as yielding rather than as an error.
        const RemoteReason reason = reasonFromErrorBody(answer->body);
        log("nv.pair.hello.fail",
            {{"code", "pair_rejected"},
             {"status", std::to_string(answer->status)},
             {"remote_code", logSafe(reason.code)}},
            "配对 hello 被拒 body=" + logSafe(textOf(answer->body)));
        if (reason.code == peerMismatch) {
            // The peer may still hold an old pairing this side has dropped.
            resumePendingRevokes();
        }
        giveUp(reason);
        return;
    }
    const auto challenge = RemoteJson::decode<RemotePairChallenge>(answer->body);
    if (!challenge) {
        log("nv.pair.challenge.fail", {{"code", "pair_challenge_decode"}},
            "配对 challenge 解析失败 body=" + logSafe(textOf(answer->body)));
        giveUp(RemoteReason::make(badRequest));
        return;
    }
    // Without a code, the peer has to confirm the code-free mode explicitly; a missing flag counts
    // as no. In the log, "false" means that the flag was present and "nil" that it was absent.
    if (pending.code.empty() && challenge->autoMode != true) {
        log("nv.pair.challenge.fail",
            {{"code", "pair_auto_unsupported"}, {"auto", challenge->autoMode ? "false" : "nil"}},
            "对端不支持免码配对");
        giveUp(RemoteReason::make(pairingCodeInvalid));
        return;
    }
    // A challenge that fails validation is given a badPublicKey result in place of a shared
    // secret, so it leaves through the same badRequest exit as a failed key agreement or
    // derivation.
    const auto shared = validateChallenge(*challenge, pending.hello)
                            ? pending.key.sharedSecret(
                                  RemoteCrypto::base64URLDecode(challenge->ephR).value_or(Bytes{}))
                            : RemoteCryptoResult<Bytes>(RemoteCryptoError::badPublicKey);
    const auto secrets =
        shared ? RemotePairing::deriveSecrets(pending.hello, *challenge, *shared, pending.code)
               : std::nullopt;
    if (!secrets) {
        giveUp(RemoteReason::make(badRequest));
        return;
    }
    // A confirmR that does not decode is compared as empty bytes, so it needs no error path of its
    // own.
    const Bytes confirm = RemoteCrypto::base64URLDecode(challenge->confirmR).value_or(Bytes{});
    if (!RemoteCrypto::constantTimeEqual(confirm, secrets->confirmR)) {
        // A wrong code, a tampered answer or another key.
        log("nv.pair.fingerprint.fail",
            {{"code", "pair_fingerprint_mismatch"}, {"local", secrets->fingerprint}},
            "配对核对码不匹配");
        giveUp(RemoteReason::make(pairingCodeInvalid));
        return;
    }
    log("nv.pair.challenge.ok", {{"fingerprint", secrets->fingerprint}},
        "配对 challenge 通过，等待对端同意");
    bool accepted = false;
    {
        std::lock_guard lock(stateLock_);
        // The lock was free during the key work, and a hello from the peer may have made this side
        // yield meanwhile. Checking the session again and storing the result under one lock keeps
        // a cancelled attempt from coming back.
        if (outgoingPairing_ && outgoingPairing_->session == session) {
            initiatorPending_ = InitiatorPending{pending.peer, pending.hello, *challenge, *secrets};
            accepted = true;
        }
    }
    if (!accepted) {
        log("nv.pair.challenge.fail", {{"code", "pair_session_expired"}, {"session", session}},
            "配对 challenge 回包已过期");
        return;
    }
    setPairingState(PairingState::InitiatorAwaitingFingerprint{
        pending.peer.name, secrets->fingerprint, pending.code.empty()});
    armPairingTimer(pairingTTL);
    pollPairStatus(session, pending.peer, 0);
    pending.completion(std::nullopt);
}

// The challenge must repeat the session, be addressed to this device, come from the device the
// hello named and carry a time within the allowed skew. Its ephemeral key must also decode and
// pass the curve check.
bool RemoteEngine::validateChallenge(const RemotePairChallenge& challenge,
                                     const RemotePairHello& hello) const {
    if (challenge.session != hello.session || challenge.to.id != identity().id ||
        challenge.from.id != hello.to.id ||
        !withinClockSkew(challenge.ts, Times::pairingClockSkewMs)) {
        return false;
    }
    const auto peerKey = RemoteCrypto::base64URLDecode(challenge.ephR);
    // validate returns something when the key is bad, hence the negation.
    return peerKey && !P256KeyValidation::validate(*peerKey);
}

// Ends this side's own attempt without disturbing a request from the peer that may be under way at
// the same time.
void RemoteEngine::failInitiator(const RemoteReason& reason) {
    bool responderWaits = false;
    {
        std::lock_guard lock(stateLock_);
        initiatorPending_.reset();
        outgoingPairing_.reset();
        // The first half covers the wait for the local user, the second the wait for the finish
        // after approval.
        responderWaits =
            pendingApproval_.has_value() || (responderWindow_ && responderWindow_->approved);
    }
    if (responderWaits) {
        // The peer's request to this side goes on; the state is the responder's.
        log("nv.pair.start.fail", {{"code", logSafe(reason.code)}},
            "本机发起配对失败，保留对端待同意的请求");
        return;
    }
    if (reason.code == RemoteErrorCode::pairingPeerInitiating) {
        {
            std::lock_guard lock(stateLock_);
            // Set before the change to Idle, so that whoever reacts to the new state can already
            // read the notice.
            pairingNotice_ = std::string(yieldNotice);
        }
        writeSharedLog(LogLevel::info, "nv.pair.yield", {{"code", std::string(reason.code)}});
        setPairingState(PairingState::Idle{});
        return;
    }
    failPairing(reason, true);
}

} // namespace nerevo
