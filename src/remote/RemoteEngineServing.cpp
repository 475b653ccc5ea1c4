// Serving the sealed requests of the paired computer: the checks every sealed request passes,
// the open requests with their de-duplication and execution, the state requests, and sealing.

#include "platform/Hex.h"
#include "remote/RemoteEngine.h"
#include "remote/RemoteEnvelope.h"
#include "remote/RemoteText.h"
#include "remote/RemoteValidation.h"

namespace nerevo {

namespace {

RemoteHTTPHeaders errorHeaders() {
    return {{"Content-Type", "application/json"}};
}

// Must contain the same content type that openSealedRequest looks for in requests; refusals use
// plain JSON instead.
RemoteHTTPHeaders sealedHeaders() {
    return {{"Content-Type", std::string(RemoteEnvelope::contentType)}};
}

double secondsBetween(RemoteEngine::TimePoint later, RemoteEngine::TimePoint earlier) {
    return std::chrono::duration<double>(later - earlier).count();
}

// SHA-256 over the request's JSON with sorted keys: equal requests, equal hashes.
std::string requestHash(const RemoteOpenRequest& request) {
    std::string text;
    // dump() throws on strings that are not valid UTF-8; the exception is caught here so that it
    // does not escape into the request handling.
    try {
        text = RemoteJson::Value(request.toJson()).dump();
    } catch (const nlohmann::json::exception&) {
        text.clear();
    }
    return platform::encodeHex(RemoteCrypto::sha256(bytesOf(text)));
}

} // namespace

// Limits what a peer can write into the log to a fixed set of labels: hk stays hk, while jp or any
// longer text becomes other. For a known market the view points into the argument, so fields()
// copies it.
std::string_view RemoteRejectLog::marketLabel(std::string_view market) {
    if (market == "cn" || market == "hk" || market == "us") {
        return market;
    }
    return market.empty() ? "empty" : "other";
}

// Logs the length of the stock code instead of the code itself, and the rid only when the request
// got far enough to have one.
LogFields RemoteRejectLog::fields(std::string_view market, std::size_t codeLength,
                                  std::string_view requestId) {
    // "code" is the same text for every refusal; the answer's code is not logged here.
    LogFields fields{{"code", std::string(RemoteErrorCode::badRequest)},
                     {"market", std::string(marketLabel(market))},
                     {"len", std::to_string(codeLength)}};
    if (!requestId.empty()) {
        fields.emplace_back("rid", std::string(requestId));
    }
    return fields;
}

std::int64_t RemoteEngine::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch())
        .count();
}

bool RemoteEngine::withinClockSkew(std::int64_t ts, std::int64_t limitMs) const {
    // In unsigned arithmetic, so that no `ts` however absurd can overflow the difference.
    const std::int64_t now = nowMs();
    // Subtracts the smaller from the larger, so the result is the true distance. With now at 1000
    // and ts at the smallest 64-bit value it is 2^63 + 1000, which a signed result could not hold.
    const std::uint64_t distance =
        ts >= now ? static_cast<std::uint64_t>(ts) - static_cast<std::uint64_t>(now)
                  : static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(ts);
    // A distance of exactly the limit still passes. The limit must not be negative, since the cast
    // would turn it into a huge one.
    return distance <= static_cast<std::uint64_t>(limitMs);
}

// Runs the checks from cheap to costly: media type, size, envelope and version before the record
// lookup and decryption, then the checks on the decrypted content. The order decides which refusal
// the peer sees and whether a sequence number is spent. Success yields the pairing record together
// with the decoded request.
template <class Inner>
std::variant<RemoteEngine::Refusal, RemoteEngine::Opened<Inner>>
RemoteEngine::openSealedRequest(const RemoteHTTPRequest& request) {
    using namespace RemoteErrorCode;
    // Used until the content is decrypted; such a refusal carries no request id, because none is
    // known yet.
    const auto plain = [](int status, std::string_view code, bool versions = false) {
        Refusal refusal;
        refusal.status = status;
        refusal.code = std::string(code);
        refusal.versions = versions;
        return refusal;
    };
    // A substring match, so a header with parameters after the type is accepted as well.
    const auto type = request.headers.find("content-type");
    if (type == request.headers.end() ||
        type->second.find(RemoteEnvelope::contentType) == std::string::npos) {
        return plain(415, unsupportedMedia);
    }
    // Tested before the JSON is parsed, so an oversized body costs no parsing.
    if (request.body.size() > static_cast<std::size_t>(RemoteProtocol::maxBodyBytes)) {
        return plain(413, tooLarge);
    }
    const auto envelope = RemoteJson::decode<RemoteEnvelope>(request.body);
    if (!envelope) {
        return plain(400, badRequest);
    }
    // Comes before the type check, so that a peer with another protocol version gets 426 with this
    // side's version numbers rather than a bare 400.
    if (const auto reason = RemoteValidation::checkVersion(envelope->v)) {
        return plain(426, reason->code, true);
    }
    if (envelope->type != "req") {
        return plain(400, badRequest);
    }
    // The sending side takes this refusal as the sign that the pairing was dropped here and
    // removes its own copy, so the code must not be used for other failures.
    const auto record = store_.recordForKeyId(envelope->kid);
    if (!record) {
        return plain(403, unknownPeer);
    }
    const auto key = record->keyData();
    if (record->keyId() != envelope->kid || !key) {
        return plain(401, decryptFailed);
    }
    // The record's role is this side's; the sender played the other one.
    const auto plaintext = envelope->open(*key, opposite(record->role), "req");
    if (!plaintext) {
        return plain(401, decryptFailed);
    }
    // Content that decrypts but does not decode gets the same answer as a failed decryption.
    auto inner = RemoteJson::decode<Inner>(*plaintext);
    if (!inner) {
        return plain(401, decryptFailed);
    }
    if constexpr (std::is_same_v<Inner, RemoteStateRequest>) {
        // Its keys are a subset of an open request's: an open request is no state request.
        if (RemoteJson::decode<RemoteOpenRequest>(*plaintext)) {
            return plain(401, decryptFailed);
        }
    }
    // Used once the content is decrypted: adds the request's id and, for request types that have a
    // market, the market and the code length for the reject log. A state request leaves those two
    // at their defaults.
    const auto named = [&](int status, std::string_view code, bool versions = false) {
        Refusal refusal = plain(status, code, versions);
        refusal.id = inner->id;
        if constexpr (requires { inner->market; }) {
            refusal.market = inner->market;
            refusal.codeLength = inner->code.size();
        }
        return refusal;
    };
    // Stands before acceptIncoming, so a request refused for its time or version does not use up
    // its sequence number.
    if (!withinClockSkew(inner->ts)) {
        return named(401, clockSkew);
    }
    // The envelope's version is not among the values handed to the decryption; this one comes out
    // of the sealed content and is checked on its own.
    if (const auto reason = RemoteValidation::checkVersion(inner->v)) {
        return named(426, reason->code, true);
    }
    // The peer's own lower bound: if it supports nothing below 3 and this side speaks 2, the two
    // cannot talk.
    if (inner->minSupportedVersion > RemoteProtocol::version) {
        return named(426, versionTooOld, true);
    }
    // The one check that leaves a trace: from here on the sequence number is used up.
    if (!store_.acceptIncoming(record->peerId, envelope->epoch, envelope->seq, clock_.now())) {
        return named(401, replay);
    }
    // Both ids come from the sealed content. The target must be this computer, and the sender must
    // be the peer whose record supplied the key.
    if (inner->to.id != identity().id) {
        return named(403, notLocalTarget);
    }
    if (inner->from.id != record->peerId) {
        return named(403, peerMismatch);
    }
    // The request is moved out here; named() reads it, so no check that uses named() may follow.
    return Opened<Inner>{*record, std::move(*inner)};
}

// Sends an unsealed JSON error. The two version numbers go together: both when the refusal is
// about versions, neither otherwise.
void RemoteEngine::replyError(const Reply& reply, int status, std::string_view code,
                              std::optional<std::string> id, bool versions) {
    const auto current =
        versions ? std::optional<std::int64_t>(RemoteProtocol::version) : std::nullopt;
    const auto minimum =
        versions ? std::optional<std::int64_t>(RemoteProtocol::minSupportedVersion) : std::nullopt;
    reply(status, errorHeaders(),
          RemoteHTTPServer::errorBody(code, std::move(id), current, minimum));
}

// Open requests log their refusals; state requests pass false and leave no reject entry.
void RemoteEngine::refuse(const Refusal& refusal, const Reply& reply, bool logRejects) const {
    if (logRejects) {
        log("nv.remote.request.reject",
            RemoteRejectLog::fields(refusal.market, refusal.codeLength, refusal.id.value_or("")),
            "拒绝远端请求");
    }
    replyError(reply, refusal.status, refusal.code, refusal.id, refusal.versions);
}

// Passes a request on to execution only after the sealed checks, the loop check and the validation
// of action and stock. The earlier exits answer at once; after that executeDeduplicated owns the
// reply.
void RemoteEngine::handleOpenRequest(RemoteHTTPRequest request, Reply reply) {
    auto opened = openSealedRequest<RemoteOpenRequest>(request);
    if (const auto* refusal = std::get_if<Refusal>(&opened)) {
        refuse(*refusal, reply, true);
        return;
    }
    auto& [record, inner] = std::get<Opened<RemoteOpenRequest>>(opened);
    // The request itself was valid, so the refusal is a sealed answer with status 200 and ok
    // false. It is not recorded for de-duplication.
    if (RemoteValidation::isLoop(inner.origin.id, identity().id)) {
        replySealed(
            reply, record,
            makeOpenResponse(inner, RemoteOpenOutcome::failure(RemoteErrorCode::loop, false)));
        return;
    }
    // An unknown action gives no stock either, so a bad action and a bad code end in the same 400.
    const auto stock = remoteActionFromRaw(inner.action)
                           ? RemoteValidation::normalizeCode(inner.market, inner.code)
                           : std::nullopt;
    if (!stock) {
        Refusal refusal;
        refusal.status = 400;
        refusal.code = std::string(RemoteErrorCode::badRequest);
        refusal.id = inner.id;
        refusal.market = inner.market;
        refusal.codeLength = inner.code.size();
        refuse(refusal, reply, true);
        return;
    }
    RemoteOpenRequest accepted = std::move(inner);
    // The normalized form replaces the sent one before hashing and key building, so different
    // spellings of one stock count as the same stock.
    accepted.market = stock->market;
    accepted.code = stock->code;
    log("nv.remote.request.recv",
        {{"action", accepted.action},
         {"code_hash", RemoteValidation::codeHash(accepted.market, accepted.code)},
         {"peer", RemoteCrypto::deviceDisplayName(accepted.from.name)}},
        "收到远端请求");
    executeDeduplicated(std::move(accepted), std::move(record), std::move(reply));
}

// Builds the deferred answer for a request that joins one already running. It keeps its own record
// and reply, and performOpen calls it once the shared result exists.
RemoteEngine::Waiter RemoteEngine::makeWaiter(std::string dedupeOf, RemotePairRecord record,
                                              Reply reply) {
    Waiter waiter;
    waiter.dedupeOf = dedupeOf;
    waiter.respond = [weak = weak_from_this(), dedupeOf, record = std::move(record),
                      reply = std::move(reply)](const RemoteOpenResponse& response) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        // The result is shared by all waiters, so each marks its own copy with the id it was
        // merged into.
        RemoteOpenResponse copy = response;
        copy.deduped = true;
        copy.dedupeOf = dedupeOf;
        self->replySealed(reply, record, copy);
    };
    return waiter;
}

// Runs a request at most once while its result is remembered. A repeated id gets the cached answer
// or waits for the running one; a new id for a recently opened stock, market and action joins the
// earlier request; anything else is queued. Lookup and registration happen under one lock, so two
// equal requests arriving together cannot both be queued.
void RemoteEngine::executeDeduplicated(RemoteOpenRequest request, RemotePairRecord record,
                                       Reply reply) {
    const std::string requestKey = request.from.id + "|" + request.id;
    const std::string stockKey = request.market + "|" + request.code + "|" + request.action;
    const std::string hash = requestHash(request);
    const TimePoint now = clock_.now();
    std::optional<RemoteOpenResponse> answer;
    {
        std::unique_lock lock(stateLock_);
        // Expired entries are dropped on each call rather than by a timer, and before the lookups,
        // so an outdated result is not found.
        std::erase_if(completed_, [&](const auto& entry) {
            return secondsBetween(now, entry.second.at) >= Times::completedResponseTTL;
        });
        std::erase_if(stockRecent_, [&](const auto& entry) {
            return secondsBetween(now, entry.second.second) >= Times::sameStockWindow;
        });
        if (const auto done = completed_.find(requestKey); done != completed_.end()) {
            // The same id with different content is a conflict, not a repeat. The lock is released
            // first so that the reply does not run under it.
            if (done->second.hash != hash) {
                lock.unlock();
                replyError(reply, 409, RemoteErrorCode::idConflict, request.id);
                return;
            }
            answer = done->second.response;
            answer->deduped = true;
        } else if (const auto running = inFlight_.find(requestKey); running != inFlight_.end()) {
            if (running->second.hash != hash) {
                lock.unlock();
                replyError(reply, 409, RemoteErrorCode::idConflict, request.id);
                return;
            }
            // No answer yet: the reply is kept with the running request and sent by performOpen.
            running->second.waiters.push_back(makeWaiter(request.id, record, reply));
            return;
        } else if (const auto recent = stockRecent_.find(stockKey);
                   recent != stockRecent_.end() &&
                   secondsBetween(now, recent->second.second) < Times::sameStockWindow) {
            const std::string earlier = recent->second.first;
            // The cached answer keeps the earlier request's id and repeats it in dedupeOf, which
            // is the form the asking side accepts for a merged request. If the earlier request is
            // neither finished nor running, the new one is executed.
            if (const auto earlierDone = completed_.find(earlier);
                earlierDone != completed_.end()) {
                answer = earlierDone->second.response;
                answer->deduped = true;
                answer->dedupeOf = answer->id;
            } else if (const auto earlierRunning = inFlight_.find(earlier);
                       earlierRunning != inFlight_.end()) {
                // The earlier request's id: the last piece of its key.
                if (const auto parts = RemoteText::pieces(earlier, '|'); !parts.empty()) {
                    earlierRunning->second.waiters.push_back(
                        makeWaiter(std::string(parts.back()), record, reply));
                    return;
                }
            }
        }
        // The window starts when a request is accepted and merged requests do not extend it. With
        // a window of 5 s, A at 0 s absorbs B at 3 s, but C at 6 s runs anew.
        if (!answer) {
            inFlight_[requestKey] = InFlight{hash, {}};
            stockRecent_[stockKey] = {requestKey, now};
        }
    }
    // Sealing reserves a sequence number on disk, so it is done after the lock is released.
    if (answer) {
        replySealed(reply, record, *answer);
        return;
    }
    // The gate is captured by itself, apart from the weak engine pointer, so it can still be asked
    // after the engine is gone.
    executionQueue_->async([weak = weak_from_this(), gate = work_, request = std::move(request),
                            record = std::move(record), requestKey, hash,
                            reply = std::move(reply)] {
        // Dropped once the engine has shut down; shutdown() waits for one under way.
        if (!gate->enter()) {
            return;
        }
        if (const auto self = weak.lock()) {
            self->performOpen(request, record, requestKey, hash, reply);
        }
        gate->leave();
    });
}

void RemoteEngine::performOpen(const RemoteOpenRequest& request, const RemotePairRecord& record,
                               const std::string& requestKey, const std::string& hash,
                               const Reply& reply) {
    // Runs without the state lock, so other requests can be looked up or join as waiters in the
    // meantime. Without a handler the answer is an internal failure.
    const RemoteOpenOutcome outcome =
        executeOpen ? executeOpen(request)
                    : RemoteOpenOutcome::failure(RemoteErrorCode::internal, false);
    const RemoteOpenResponse response = makeOpenResponse(request, outcome);
    std::vector<Waiter> waiters;
    {
        // The result is cached and the running entry removed under one lock. Were there a gap
        // between them, a repeat could find neither and open the stock a second time.
        std::lock_guard lock(stateLock_);
        completed_[requestKey] = CachedResponse{hash, response, clock_.now()};
        if (const auto running = inFlight_.find(requestKey); running != inFlight_.end()) {
            // Taken out of the map so that the waiters can be answered after the lock is released.
            waiters = std::move(running->second.waiters);
            inFlight_.erase(running);
        }
    }
    replySealed(reply, record, response);
    for (const auto& waiter : waiters) {
        waiter.respond(response);
    }
}

// Sender and receiver swap places: the request's sender becomes the target. The time is taken when
// the answer is made, as the asker tests it against its own clock.
RemoteOpenResponse RemoteEngine::makeOpenResponse(const RemoteOpenRequest& request,
                                                  const RemoteOpenOutcome& outcome) const {
    RemoteOpenResponse response;
    response.id = request.id;
    response.ts = nowMs();
    response.from = identity().device();
    response.to = RemoteDeviceRef{request.from.id};
    response.ok = outcome.ok;
    response.effectiveAction = outcome.effectiveAction;
    response.opened = outcome.opened;
    response.reason = outcome.reason;
    return response;
}

// Answers are cached unsealed and sealed here for each reply, so a repeated answer still travels
// under a fresh sequence number. If encoding or sealing fails, the peer gets an unsealed 500.
void RemoteEngine::replySealed(const Reply& reply, const RemotePairRecord& record,
                               const RemoteOpenResponse& response) {
    if (const auto text = RemoteJson::encode(response)) {
        if (auto sealed = sealEnvelope(bytesOf(*text), record, "resp")) {
            reply(200, sealedHeaders(), std::move(sealed).value());
            return;
        }
    }
    replyError(reply, 500, RemoteErrorCode::internal, response.id);
}

// Passes the same sealed checks as an open request, but there is no de-duplication and no queue:
// the state is read and answered within this call.
void RemoteEngine::handleStateRequest(RemoteHTTPRequest request, Reply reply) {
    auto opened = openSealedRequest<RemoteStateRequest>(request);
    if (const auto* refusal = std::get_if<Refusal>(&opened)) {
        refuse(*refusal, reply, false);
        return;
    }
    const auto& [record, inner] = std::get<Opened<RemoteStateRequest>>(opened);
    // A missing provider counts as having no state; the answer is then still sealed with status
    // 200, with ok false and a reason.
    const std::optional<RemoteQuoteState> state =
        stateProvider ? stateProvider() : std::optional<RemoteQuoteState>();
    RemoteStateResponse response;
    response.id = inner.id;
    response.ts = nowMs();
    response.from = identity().device();
    response.to = RemoteDeviceRef{inner.from.id};
    response.ok = state.has_value();
    response.state = state;
    if (!state) {
        // No state is no failure of the exchange: the asker may ask again.
        response.reason = RemoteReason::make(RemoteErrorCode::internal, true);
    }
    log("nv.remote.state.recv",
        {{"peer", RemoteCrypto::deviceDisplayName(inner.from.name)},
         {"delivery", state ? state->delivery : "-"}},
        "收到状态查询");
    if (const auto text = RemoteJson::encode(response)) {
        if (auto sealed = sealEnvelope(bytesOf(*text), record, "resp")) {
            reply(200, sealedHeaders(), std::move(sealed).value());
            return;
        }
    }
    replyError(reply, 500, RemoteErrorCode::internal, std::nullopt);
}

RemoteCryptoResult<Bytes> RemoteEngine::sealEnvelope(ByteView plaintext,
                                                     const RemotePairRecord& record,
                                                     std::string_view type) {
    // Sealed with the store's current record at a position it reserved on disk, never with the
    // caller's copy, whose counters may be stale.
    const auto position = store_.nextSendSequence(record.peerId);
    // A reserved number is not given back when a later step fails. The gap is accepted, because
    // using one number for two messages would be worse.
    if (!position) {
        return RemoteCryptoError::badCiphertext;
    }
    const auto key = position->record.keyData();
    if (!key) {
        return RemoteCryptoError::unusableKey;
    }
    // Role, epoch and sequence number all come from the same reservation, so they belong together;
    // the receiver needs exactly these values to open the envelope.
    const auto envelope = RemoteEnvelope::seal(plaintext, *key, position->record.role,
                                               position->record.sendEpoch, position->seq, type);
    if (!envelope) {
        return envelope.error();
    }
    const auto text = RemoteJson::encode(*envelope);
    if (!text) {
        return RemoteCryptoError::cryptoFailure;
    }
    return Bytes(text->begin(), text->end());
}

} // namespace nerevo
