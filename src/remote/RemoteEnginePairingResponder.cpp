// The responder's side of pairing: a hello answered with a challenge, the initiator's status
// polls, the local user's answer, the finish that stores the pair record, and the two time-outs
// that bound the wait.

#include "remote/RemoteEngine.h"
#include "remote/RemoteText.h"
#include "remote/RemoteValidation.h"

namespace nerevo {

namespace {

RemoteHTTPHeaders pairingHeaders() {
    return {{"Content-Type", "application/json; charset=utf-8"}};
}

// A refused pairing request: its answer and its log line (none without an event).
struct PairRefusal {
    // A refusal can be built while stateLock_ is held and acted on later, which keeps logging and
    // replying outside the lock.
    int status = 0;
    // This is a view, so the text it points to must outlive the refusal.
    std::string_view code;
    // The empty defaults allow a refusal of just status and code, such as the 429 in
    // handlePairFinish, which is answered without a log line.
    std::string event{};
    LogFields fields{};
    std::string message{};
    bool versions = false; // the body carries current and minSupported
};

// Keeps two codes apart: code goes to the peer, logCode only into the log, where it can be more
// exact. A hello with this device's own id and one sent to a device already paired both answer
// peerMismatch, but log pair_same_device and pair_already_paired.
PairRefusal logged(std::string event, int status, std::string_view code, std::string logCode,
                   std::string message, LogFields more) {
    LogFields fields{{"code", std::move(logCode)}};
    fields.insert(fields.end(), more.begin(), more.end());
    return {status, code, std::move(event), std::move(fields), std::move(message)};
}

PairRefusal helloRefusal(int status, std::string_view code, std::string logCode,
                         std::string message, LogFields more = {}) {
    return logged("nv.pair.hello.reject", status, code, std::move(logCode), std::move(message),
                  std::move(more));
}

PairRefusal finishRefusal(int status, std::string_view code, std::string logCode,
                          std::string message, LogFields more = {}) {
    return logged("nv.pair.finish.reject", status, code, std::move(logCode), std::move(message),
                  std::move(more));
}

// The version numbers are added only on request, for the 426 answers, where the peer needs them to
// see which side is too old.
void answerError(const RemoteEngine::Reply& reply, int status, std::string_view code,
                 bool versions = false) {
    const auto current =
        versions ? std::optional<std::int64_t>(RemoteProtocol::version) : std::nullopt;
    const auto minimum =
        versions ? std::optional<std::int64_t>(RemoteProtocol::minSupportedVersion) : std::nullopt;
    reply(status, pairingHeaders(),
          RemoteHTTPServer::errorBody(code, std::nullopt, current, minimum));
}

// Encodes before choosing the status, so a message that cannot be encoded becomes a 500 with an
// error body rather than an empty 200.
template <class Message>
void answerJson(const RemoteEngine::Reply& reply, const Message& message) {
    const auto text = RemoteJson::encode(message);
    if (!text) {
        answerError(reply, 500, RemoteErrorCode::internal);
        return;
    }
    reply(200, pairingHeaders(), Bytes(text->begin(), text->end()));
}

// The signed difference in milliseconds, whatever the values.
std::string signedDifference(std::int64_t ts, std::int64_t now) {
    // The peer picks ts, so a signed subtraction could overflow. Unsigned arithmetic wraps
    // instead, and subtracting the smaller value from the larger gives the true distance: ts 1000
    // and now 4000 give "-3000", and the lowest 64-bit ts with now 1 gives "-9223372036854775809".
    const auto a = static_cast<std::uint64_t>(ts);
    const auto b = static_cast<std::uint64_t>(now);
    return ts >= now ? std::to_string(a - b) : "-" + std::to_string(b - a);
}

bool isAuto(const std::optional<bool>& autoMode) {
    return autoMode.value_or(false);
}

} // namespace

// Answers a hello in three stages: checks that need no lock, then the window's checks and the
// taking of the session under stateLock_, then the key work without the lock, whose results are
// stored under it again. Success leaves a PendingApproval for the local user and sends the
// challenge back.
void RemoteEngine::handlePairHello(RemoteHTTPRequest request, Reply reply) {
    using namespace RemoteErrorCode;
    const auto refuse = [&](const PairRefusal& refusal) {
        if (!refusal.event.empty()) {
            log(refusal.event, refusal.fields, refusal.message);
        }
        answerError(reply, refusal.status, refusal.code, refusal.versions);
    };
    const auto type = request.headers.find("content-type");
    // A substring search, so a type with parameters such as "application/json; charset=utf-8"
    // passes.
    if (type == request.headers.end() ||
        type->second.find("application/json") == std::string::npos) {
        answerError(reply, 415, unsupportedMedia);
        return;
    }
    const std::string from = request.remoteHost.value_or("?");
    const auto hello = RemoteJson::decode<RemotePairHello>(request.body);
    if (!hello) {
        refuse({400,
                badRequest,
                "nv.pair.hello.fail",
                {{"code", "pair_hello_decode"}, {"from", from}},
                "配对 hello 解析失败 body=" + logSafe(textOf(request.body))});
        return;
    }
    const std::string peerName = RemoteCrypto::deviceDisplayName(hello->from.name);
    log("nv.pair.hello.recv",
        {{"peer", peerName},
         {"auto", isAuto(hello->autoMode) ? "1" : "0"},
         {"from", from},
         {"session", logSafe(hello->session)}},
        "收到配对 hello");
    const RemoteIdentity self = identity();
    if (hello->from.id == self.id) {
        refuse(helloRefusal(403, peerMismatch, "pair_same_device", "对端 id 与本机相同"));
        return;
    }
    // checkVersion returns a reason only when the version is not accepted.
    if (const auto reason = RemoteValidation::checkVersion(hello->v)) {
        auto refusal = helloRefusal(426, reason->code, "pair_version_unsupported", "协议版本不支持",
                                    {{"version", std::to_string(hello->v)}});
        refusal.versions = true;
        refuse(refusal);
        return;
    }
    // The reverse check: the peer's version may be fine here while the peer asks for a newer one
    // of this side. If this side spoke version 1 and the hello required at least 2, the answer
    // would be 426.
    if (hello->minSupportedVersion > RemoteProtocol::version) {
        auto refusal = helloRefusal(426, versionTooOld, "pair_client_too_old", "对端要求最低版本",
                                    {{"min_version", std::to_string(hello->minSupportedVersion)}});
        refusal.versions = true;
        refuse(refusal);
        return;
    }
    // Only a different peer is turned away; the one already paired may pair again.
    if (const auto records = store_.all();
        !records.empty() && records.front().peerId != hello->from.id) {
        refuse(helloRefusal(403, peerMismatch, "pair_already_paired", "本机已配对",
                            {{"peer", RemoteCrypto::deviceDisplayName(records.front().peerName)}}));
        return;
    }

    // One locked stretch from the window's checks to taking the session.
    bool yielded = false;
    bool replacedStale = false;
    std::string code;
    std::optional<PairRefusal> refusal;
    platform::CancelToken staleFinish;
    {
        std::lock_guard lock(stateLock_);
        refusal = [&]() -> std::optional<PairRefusal> {
            const TimePoint now = clock_.now();
            if (!responderWindow_) {
                return helloRefusal(403, pairingDisabled, "pair_window_closed", "配对码窗口未打开");
            }
            // The checks work on a copy. A refusal further down, for clock skew or a wrong target,
            // therefore leaves the stored window as it was, even if the copy's handshake has been
            // cleared.
            ResponderWindow window = *responderWindow_;
            // Checked before the expiry, so a window that is both locked and expired answers 429.
            if (window.lockedUntil && *window.lockedUntil > now) {
                return helloRefusal(429, pairingLocked, "pair_locked_out", "连续失败锁定中");
            }
            if (now >= window.expiresAt) {
                return helloRefusal(410, pairingExpired, "pair_code_expired", "配对码已过期");
            }
            // Settles the case where both sides have started pairing. The inputs are the two ids,
            // whether each side takes part in arbitration, and whether this side has an attempt of
            // its own.
            auto outcome = arbitration(
                self.id, hello->from.id, arbitrationEnabled_,
                hello->arb == std::optional<std::int64_t>(RemoteProtocol::arbitrationVersion),
                outgoingPairing_.has_value() || initiatorPending_.has_value());
            // Ids equal in lower case cannot tell the two sides apart; the side whose own
            // handshake is already accepted keeps it, or both would yield.
            if (outcome == PairingArbitration::yieldToPeer && initiatorPending_ &&
                RemoteText::lowercased(self.id) == RemoteText::lowercased(hello->from.id)) {
                outcome = PairingArbitration::keepInitiator;
            }
            // The 409 tells the peer to drop its attempt: its failInitiator goes to Idle and
            // leaves the notice, while this side's own hello carries on.
            if (outcome == PairingArbitration::keepInitiator) {
                return PairRefusal{409,
                                   pairingPeerInitiating,
                                   "nv.pair.arbitrate.keep",
                                   {{"peer", peerName}},
                                   "本机 id 较小，保留发起权"};
            }
            // Clearing both fields ends this side's attempt. When the answer to its own hello
            // arrives later, handleHelloResponse finds no matching session and drops it.
            if (outcome == PairingArbitration::yieldToPeer) {
                outgoingPairing_.reset();
                initiatorPending_.reset();
                pairingNotice_ = std::string(yieldNotice);
                yielded = true;
            }
            if (window.session) {
                // A repeat of the same session gets past this point only if the first try ended
                // before its challenge was stored, for example because the key agreement failed.
                if (*window.session == hello->session) {
                    // A repeat must not replace the secrets the finish is checked against.
                    if (window.challenge || pendingApproval_) {
                        return helloRefusal(409, pairingBusy, "pair_pending_exists",
                                            "已有待同意的请求");
                    }
                } else if (!pendingApproval_ && !window.approved) {
                    // Refused, timed out or never answered: a new request replaces it.
                    window.clearHandshake();
                    replacedStale = true;
                } else {
                    // Another session is turned away while the user is deciding or, after
                    // approval, while the finish is awaited.
                    return helloRefusal(409, pairingBusy, "pair_session_busy", "会话正在进行中",
                                        {{"session", logSafe(*window.session)}});
                }
            }
            if (!withinClockSkew(hello->ts, Times::pairingClockSkewMs)) {
                return helloRefusal(401, clockSkew, "pair_clock_skew", "时间戳偏差过大",
                                    {{"skew_ms", signedDifference(hello->ts, nowMs())}});
            }
            if (hello->to.id != self.id) {
                return helloRefusal(403, notLocalTarget, "pair_target_mismatch",
                                    "目标 id 不是本机");
            }
            // The session is taken while the lock is still held from the checks, and the edited
            // copy replaces the stored window only now that nothing can refuse it.
            window.session = hello->session;
            window.hello = *hello;
            // Wrong confirmations are counted per handshake, so a new one starts from zero.
            window.failures = 0;
            code = window.code;
            responderWindow_ = std::move(window);
            if (replacedStale) {
                staleFinish = finishTimer_;
            }
            return std::nullopt;
        }();
    }
    // Logged even when the hello is then refused, because this side's own attempt has been
    // cancelled either way.
    if (yielded) {
        log("nv.pair.arbitrate.yield", {}, "本机 id 较大，取消本机发起，转为响应方");
    }
    if (refusal) {
        refuse(*refusal);
        return;
    }
    // Holds a timer only if a stale handshake was replaced. The cancel runs outside stateLock_,
    // which finishTimedOut takes itself.
    staleFinish.cancel();

    // The expensive part, outside the lock.
    const auto key = RemoteCrypto::EphemeralKey::generate();
    const auto nonce = random_(16);
    if (!key || !nonce || nonce->size() != 16) {
        answerError(reply, 500, internal);
        return;
    }
    RemotePairChallenge challenge;
    challenge.session = hello->session;
    challenge.ts = nowMs();
    challenge.from = self.device();
    challenge.to = RemoteDeviceRef{hello->from.id};
    challenge.nonceR = RemoteCrypto::base64URLEncode(*nonce);
    challenge.ephR = RemoteCrypto::base64URLEncode(key->publicKeyX963());
    const auto shared =
        key->sharedSecret(RemoteCrypto::base64URLDecode(hello->ephI).value_or(Bytes{}));
    if (!shared) {
        answerError(reply, 400, badRequest); // the window keeps the session
        return;
    }
    // In code-free mode the window's code is left out of the derivation, because the initiator has
    // none to enter.
    const bool autoMode = isAuto(hello->autoMode);
    // autoMode and confirmR are filled in only after this call, while the initiator derives from
    // the complete challenge. The derivation must therefore not depend on either field, or the two
    // sides' secrets would differ.
    const auto secrets =
        RemotePairing::deriveSecrets(*hello, challenge, *shared, autoMode ? "" : code);
    if (!secrets) {
        answerError(reply, 400, badRequest);
        return;
    }
    if (autoMode) {
        challenge.autoMode = true;
    }
    challenge.confirmR = RemoteCrypto::base64URLEncode(secrets->confirmR);
    // This copy, with the cleaned name, is what handlePairFinish later writes into the pair
    // record.
    RemoteDevice peer = hello->from;
    peer.name = peerName;

    platform::CancelToken pairingTimer;
    {
        std::lock_guard lock(stateLock_);
        // The lock was released for the key work, so the window may be gone or hold another
        // session; it is filled only if it still belongs to this hello. The finish needs all three
        // values and answers 410 without them.
        if (responderWindow_ && responderWindow_->session == hello->session) {
            responderWindow_->challenge = challenge;
            responderWindow_->secrets = secrets;
            responderWindow_->peer = peer;
        }
        pairingTimer = pairingTimer_;
    }
    // From here the approval and finish time-outs bound the handshake.
    pairingTimer.cancel();
    bool waiting = false;
    {
        std::lock_guard lock(stateLock_);
        // Another hello may have reached the user during the key work. The request already waiting
        // is kept, and this one gets a 409.
        if (pendingApproval_) {
            waiting = true;
        } else {
            pendingApproval_ = PendingApproval{*hello, challenge, *secrets};
            if (responderWindow_ && responderWindow_->session == hello->session) {
                // Both flags start as false, which a status poll reports as not yet decided.
                responderWindow_->approved = false;
                responderWindow_->rejected = false;
            }
        }
    }
    if (waiting) {
        log("nv.pair.hello.reject", {{"code", "pair_pending_exists"}}, "已有待同意的请求");
        answerError(reply, 409, pairingBusy);
        return;
    }
    log("nv.pair.challenge.send", {{"fingerprint", secrets->fingerprint}},
        "配对 challenge 已发送，等待本机用户同意");
    setPairingState(
        PairingState::ResponderPendingApproval{peerName, secrets->fingerprint, autoMode});
    armTimer(&RemoteEngine::approvalTimer_, Times::approvalTimeout,
             &RemoteEngine::approvalTimedOut);
    // Sent last: the initiator polls as soon as it accepts the challenge, and by then the request
    // and its time-out are in place.
    answerJson(reply, challenge);
}

// Tells the polling initiator whether the local user has approved or rejected. It decides nothing
// itself and changes only the remembered last answer.
void RemoteEngine::handlePairStatus(RemoteHTTPRequest request, Reply reply) {
    const auto query = RemoteJson::decode<RemotePairStatusQuery>(request.body);
    if (!query) {
        answerError(reply, 400, RemoteErrorCode::badRequest);
        return;
    }
    std::optional<ResponderWindow> window;
    bool changed = false;
    {
        std::lock_guard lock(stateLock_);
        if (responderWindow_ && responderWindow_->session == query->session) {
            const std::pair told{responderWindow_->approved, responderWindow_->rejected};
            // After an approval the pair goes from {false, false} to {true, false}, so that one
            // poll is logged at info; later polls find the same pair and drop to debug.
            changed = responderWindow_->toldStatus != told;
            responderWindow_->toldStatus = told;
        }
        // Copied so that logging and answering run without the lock. The copy is taken on a miss
        // too, which is why the session is compared again below.
        window = responderWindow_;
    }
    if (window && window->session == query->session) {
        // Asked every 0.5 s while the user decides: only a changed answer is news.
        log(changed ? LogLevel::info : LogLevel::debug, "nv.pair.status.ok",
            {{"approved", window->approved ? "true" : "false"},
             {"rejected", window->rejected ? "true" : "false"}},
            "配对状态查询");
        answerJson(reply, RemotePairStatus{query->session, window->approved, window->rejected});
        return;
    }
    // Reached when no window is open, the handshake has been cleared or another session holds the
    // window. The initiator hears the same "expired" for all of these.
    log("nv.pair.status.miss", {{"session", logSafe(query->session)}}, "配对状态查询未命中");
    answerError(reply, 410, RemoteErrorCode::pairingExpired);
}

// Records the local user's consent, which the next status poll reports and without which
// handlePairFinish refuses, and then starts the wait for the finish.
void RemoteEngine::approvePendingPairing() {
    std::optional<PendingApproval> request;
    platform::CancelToken approval;
    {
        std::lock_guard lock(stateLock_);
        // Approval, rejection and the time-out each take the pending request under the lock. The
        // first to do so decides, and the others return here without effect.
        if (!pendingApproval_) {
            return;
        }
        request = std::exchange(pendingApproval_, std::nullopt);
        approval = approvalTimer_;
        if (responderWindow_ && responderWindow_->session == request->hello.session) {
            responderWindow_->approved = true;
        }
        pairingNotice_.reset();
    }
    approval.cancel();
    const std::string peerName = RemoteCrypto::deviceDisplayName(request->hello.from.name);
    log("nv.pair.approve.ok", {{"peer", peerName}}, "本机已同意配对，等待 finish");
    setPairingState(PairingState::ResponderAwaitingFinish{peerName, request->secrets.fingerprint});
    armTimer(&RemoteEngine::finishTimer_, Times::finishTimeout, &RemoteEngine::finishTimedOut);
}

// Takes the pending request away and marks the window as rejected, leaving its code unchanged.
void RemoteEngine::rejectPendingPairing() {
    std::optional<PendingApproval> request;
    std::vector<platform::CancelToken> timers;
    {
        std::lock_guard lock(stateLock_);
        if (!pendingApproval_) {
            return;
        }
        request = std::exchange(pendingApproval_, std::nullopt);
        timers = {approvalTimer_, finishTimer_};
        // The session stays, so that the initiator's next poll learns of the refusal.
        if (responderWindow_) {
            responderWindow_->rejected = true;
        }
        pairingNotice_.reset();
    }
    for (const auto& timer : timers) {
        timer.cancel();
    }
    log("nv.pair.approve.reject",
        {{"code", "pair_user_rejected"},
         {"peer", RemoteCrypto::deviceDisplayName(request->hello.from.name)}},
        "本机已拒绝配对");
    showKeptCode();
}

void RemoteEngine::approvalTimedOut() {
    {
        std::lock_guard lock(stateLock_);
        // The user answered before the timer's callback got the lock, so there is nothing left to
        // expire.
        if (!pendingApproval_) {
            return;
        }
        pendingApproval_.reset();
        // Nobody answered: the session has expired, which is what the initiator's next poll
        // hears ("E_PAIRING_EXPIRED"), not that this side's user refused. The code stays.
        if (responderWindow_) {
            responderWindow_->clearHandshake();
        }
    }
    showKeptCode();
}

// Frees the window when the initiator was approved but its finish did not come in time.
void RemoteEngine::finishTimedOut() {
    bool expired = false;
    {
        std::lock_guard lock(stateLock_);
        // A finish that succeeded has already reset the window, and a replaced handshake is not
        // approved, so a late timer stops here.
        if (!responderWindow_ || !responderWindow_->approved) {
            return;
        }
        responderWindow_->clearHandshake();
        // Read after clearHandshake, so clearing the handshake must leave the window's own
        // deadline in place.
        expired = responderWindow_->expiresAt <= clock_.now();
    }
    if (expired) {
        openCodeWindow();
        return;
    }
    // The code is shown again until it runs out, and then renewed.
    showKeptCode();
    server_->updateTXT(bonjourTXT());
}

// Completes the pairing on this side. The finish must belong to the approved handshake and prove,
// through confirmI, that the initiator derived the same secrets. The record is then stored, and
// only after that are the new peer announced and the acknowledgement sent.
void RemoteEngine::handlePairFinish(RemoteHTTPRequest request, Reply reply) {
    using namespace RemoteErrorCode;
    const auto finish = RemoteJson::decode<RemotePairFinish>(request.body);
    if (!finish) {
        answerError(reply, 400, badRequest);
        return;
    }
    if (const auto reason = RemoteValidation::checkVersion(finish->v)) {
        answerError(reply, 426, reason->code, true);
        return;
    }
    std::optional<PairRefusal> refusal;
    std::optional<RemotePairRecord> record;
    std::vector<platform::CancelToken> timers;
    {
        std::lock_guard lock(stateLock_);
        refusal = [&]() -> std::optional<PairRefusal> {
            const TimePoint now = clock_.now();
            // A window whose hello was accepted but whose challenge is not yet stored does not
            // count: all the handshake's parts must be there, under the same session.
            if (!responderWindow_ || !responderWindow_->hello || !responderWindow_->challenge ||
                !responderWindow_->secrets || !responderWindow_->peer ||
                responderWindow_->session != finish->session) {
                return finishRefusal(410, pairingExpired, "pair_session_expired",
                                     "会话已失效或不存在", {{"session", logSafe(finish->session)}});
            }
            ResponderWindow& window = *responderWindow_;
            if (finish->to.id != identity_.id || finish->from.id != window.peer->id) {
                return finishRefusal(403, peerMismatch, "pair_peer_mismatch", "对端身份不匹配");
            }
            // Checked again because the store may have changed since the hello was accepted.
            if (const auto records = store_.all();
                !records.empty() && records.front().peerId != window.peer->id) {
                return finishRefusal(
                    403, peerMismatch, "pair_already_paired", "本机已配对",
                    {{"peer", RemoteCrypto::deviceDisplayName(records.front().peerName)}});
            }
            // A correct confirmI is not enough without the local user's consent, so this comes
            // before the confirmation is looked at.
            if (!window.approved) {
                return finishRefusal(403, pairingDisabled, "pair_not_approved", "本机用户尚未同意");
            }
            if (window.lockedUntil && *window.lockedUntil > now) {
                return PairRefusal{429, pairingLocked};
            }
            const Bytes confirm = RemoteCrypto::base64URLDecode(finish->confirmI).value_or(Bytes{});
            if (!RemoteCrypto::constantTimeEqual(confirm, window.secrets->confirmI)) {
                // window refers to the stored one, so the count carries over to the next finish.
                // If lockoutFailures were 3, the first two wrong confirmations would only count up
                // and the third would also lock.
                window.failures += 1;
                if (window.failures >= Times::lockoutFailures) {
                    // lockoutDuration is a number of seconds as a double, so it is converted to
                    // the clock's own tick type before it is added to now.
                    window.lockedUntil =
                        now + std::chrono::duration_cast<TimePoint::duration>(
                                  std::chrono::duration<double>(Times::lockoutDuration));
                    // Without a session, further finishes get 410, and a new hello gets 429 until
                    // the lockout ends.
                    window.session.reset(); // the handshake is over
                }
                return finishRefusal(401, pairingCodeInvalid, "pair_confirm_failed",
                                     "confirmI 校验失败",
                                     {{"failures", std::to_string(window.failures)}});
            }
            const Bytes& key = window.secrets->pairKey;
            RemotePairRecord made;
            made.peerId = window.peer->id;
            made.peerName = window.peer->name;
            made.peerPlatform = window.peer->platform;
            made.pairId = RemotePairing::pairId(key);
            made.key = RemoteCrypto::base64URLEncode(key);
            made.role = RemoteRole::responder;
            made.createdAt = nowSeconds();
            record = std::move(made);
            // Has to follow the last use of window and key, which both refer into the object
            // destroyed here. It also makes the handshake single-use: a repeated finish finds no
            // window and gets 410.
            responderWindow_.reset();
            timers = {finishTimer_, approvalTimer_};
            return std::nullopt;
        }();
    }
    if (refusal) {
        if (!refusal->event.empty()) {
            log(refusal->event, refusal->fields, refusal->message);
        }
        answerError(reply, refusal->status, refusal->code);
        return;
    }
    for (const auto& timer : timers) {
        timer.cancel();
    }
    // The store comes before anything is announced, so a failed write leaves neither a paired
    // state nor a positive acknowledgement.
    if (!store_.upsert(*record)) {
        // Nothing is kept; the window is gone, so this side can only start again.
        answerError(reply, 500, internal);
        failPairing(RemoteReason::make(internal), false);
        return;
    }
    // A revoke still queued for this peer belongs to an earlier pairing and must not be resumed
    // against the new one.
    revokeStore_.remove(record->peerId);
    // Goes on with the record as the store returns it, or with the one just made if the lookup
    // finds nothing.
    const RemotePairRecord stored = store_.recordForPeer(record->peerId).value_or(*record);
    platform::CancelToken approval;
    {
        // The request is dropped and the paired peer set under one lock, so other holders of the
        // lock do not see one without the other.
        std::lock_guard lock(stateLock_);
        pendingApproval_.reset();
        approval = approvalTimer_;
        pairedPeer_ = stored;
    }
    approval.cancel();
    server_->updateTXT(bonjourTXT());
    // Runs with stateLock_ released, after the record has been stored and pairedPeer_ set.
    if (onPairedPeerChange) {
        onPairedPeerChange(stored);
    }
    log("nv.pair.finish.ok", {{"peer", stored.peerName}, {"pair_id", stored.pairId}}, "配对完成");
    setPairingState(PairingState::Paired{stored.peerName});
    answerJson(reply, RemotePairAck{true, true, stored.pairId});
}

} // namespace nerevo
