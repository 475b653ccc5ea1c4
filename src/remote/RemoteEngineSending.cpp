// Handing a jump to the paired computer: the sealed open request, the peer's endpoint, the
// answer and what a refusal says; and the local unpairing once the peer has dropped the pairing.

#include "remote/RemoteEngine.h"
#include "remote/RemoteEnvelope.h"
#include "remote/RemoteText.h"

#include <array>
#include <cstdio>

namespace nerevo {

namespace {

// Counts bytes of the finished, escaped text, not characters of the input.
constexpr std::size_t kLogTextLimit = 200;

std::string secondsText(std::chrono::steady_clock::duration elapsed) {
    return RemoteText::fixed(std::chrono::duration<double>(elapsed).count(), 2);
}

// The length of the well-formed UTF-8 sequence at the start of the text and its code point;
// 0 when it is not one.
std::size_t sequenceAt(std::string_view text, char32_t& codePoint) {
    // Reads the first byte unchecked, so the text must not be empty; logSafe calls this only while
    // some text is left.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII, and leads
    // above 0xF4 because they would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed too, and the test keeps the loop
    // below inside the view.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 0x03, and (0x03 << 6) |
        // 0x29 gives 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms that pass the byte tests: E0 80 AF decodes to 0x2F, below
    // 0x800, so it is refused. Surrogates are not valid code points in UTF-8 either.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::string RemoteEngine::logSafe(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = sequenceAt(text, codePoint);
        std::string piece;
        if (length == 0) {
            piece = "\\ufffd"; // a byte that is not part of well-formed UTF-8
        } else if (codePoint < 0x20 || codePoint == 0x7F ||
                   (codePoint >= 0x80 && codePoint < 0xA0)) {
            // Eight bytes are enough: the code points reaching this branch are below 0xA0, so the
            // text is a backslash, the u, four hex digits and the terminating zero, seven in all.
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x",
                          static_cast<unsigned>(codePoint));
            piece = escaped.data();
        } else if (codePoint == '\\') {
            // Doubled so that a backslash sequence the peer typed itself cannot be taken for an
            // escape written here.
            piece = "\\\\";
        } else {
            piece = text.substr(0, length);
        }
        // A piece goes in whole or not at all, so neither a UTF-8 sequence nor an escape is cut in
        // half. With 199 bytes written, a three-byte character ends the text at 199.
        if (out.size() + piece.size() > kLogTextLimit) {
            break;
        }
        out += piece;
        // After a malformed byte the scan moves on by one and tries again from the next, so a good
        // character behind a bad byte is kept. It also guarantees that the loop ends.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

// Describes a result that holds no response; for one that does, the text is empty.
std::string RemoteEngine::transportFailureText(const RemoteHTTPClient::Result& result) {
    if (const auto* error = std::get_if<RemoteClientError>(&result)) {
        return *error == RemoteClientError::timeout ? "连接超时" : "对端的回答无法读取";
    }
    if (const auto* error = std::get_if<std::error_code>(&result)) {
        return error->message();
    }
    return {};
}

// A body that does not decode becomes the internal error. Otherwise the code stays as the peer
// sent it, which is why it passes through logSafe before it is logged.
RemoteReason RemoteEngine::reasonFromErrorBody(ByteView body) {
    const auto decoded = RemoteJson::decode<RemoteErrorBody>(body);
    if (!decoded) {
        return RemoteReason::make(RemoteErrorCode::internal);
    }
    // What the user reads is this side's text for the code, never the peer's.
    RemoteReason reason = decoded->error;
    reason.message = std::string(RemoteCopy::message(reason.code));
    return reason;
}

// Empty both for a body that does not decode and for an empty message; handleOpenResponse then
// leaves the field out of the log entry.
std::string RemoteEngine::peerMessageForLog(ByteView body) {
    const auto decoded = RemoteJson::decode<RemoteErrorBody>(body);
    return decoded ? logSafe(decoded->error.message) : std::string();
}

// Tries the sources in a fixed order: the current peer list, the endpoint stored with the pairing,
// the cache, and last the manually entered address. A hit in the first two refreshes the cache.
// The lock is taken separately for each step, so the store and the manual provider are called
// without it.
std::optional<RemoteEndpoint> RemoteEngine::resolveEndpoint(const std::string& peerId) {
    {
        std::lock_guard lock(stateLock_);
        for (const auto& peer : peers_) {
            if (peer.id == peerId) {
                endpointCache_.insert_or_assign(peerId, peer.endpoint);
                return peer.endpoint;
            }
        }
    }
    // Stored text that does not parse as an endpoint is no error; the search goes on to the cache.
    if (const auto record = store_.recordForPeer(peerId); record && record->lastEndpoint) {
        if (auto endpoint = endpointFromText(*record->lastEndpoint)) {
            std::lock_guard lock(stateLock_);
            endpointCache_.insert_or_assign(peerId, *endpoint);
            return endpoint;
        }
    }
    {
        std::lock_guard lock(stateLock_);
        if (const auto cached = endpointCache_.find(peerId); cached != endpointCache_.end()) {
            return cached->second;
        }
    }
    if (manualEndpointProvider) {
        return parseEndpoint(manualEndpointProvider());
    }
    return std::nullopt;
}

// Checks the pairing and the endpoint, seals the request and posts it. Failures found before the
// post reach the completion synchronously, inside this call; after that the outcome comes through
// handleOpenResponse, so callers must cope with both timings.
void RemoteEngine::sendOpen(SendOpen arguments, SendOpenCompletion completion) {
    const auto startedAt = clock_.monotonicNow();
    // Making an id can fail. The empty rid then serves the log entries, and the missing requestId
    // stops the request at the sealing step below.
    const std::optional<std::string> requestId =
        arguments.requestId ? arguments.requestId : RemoteCrypto::randomUUID();
    const std::string rid = requestId.value_or("");
    const auto records = store_.all();
    if (records.empty()) {
        log("nv.remote.send.fail", {{"code", "not_paired"}, {"rid", rid}}, "发送中止：未配对");
        completion(RemoteReason::make(RemoteErrorCode::notPaired));
        return;
    }
    // The first stored record is the one used; further records are not looked at. It is copied, so
    // a later change of the pairing does not alter it during the send.
    const RemotePairRecord record = records.front();
    const auto endpoint = resolveEndpoint(record.peerId);
    if (!endpoint) {
        log("nv.remote.send.fail",
            {{"code", "endpoint_unresolved"}, {"rid", rid}, {"peer", record.peerId}},
            "发送中止：对端地址未解析");
        completion(RemoteReason::make(RemoteErrorCode::peerOffline));
        return;
    }
    const RemoteIdentity self = identity();
    RemoteOpenRequest request;
    request.id = rid;
    // The peer compares this time with its own clock and refuses the request when the two are too
    // far apart.
    request.ts = arguments.ts.value_or(nowMs());
    request.from = self.device();
    request.to = RemoteDeviceRef{record.peerId};
    request.origin = RemoteDeviceRef{self.id};
    request.code = arguments.code;
    request.market = arguments.market;
    request.name = arguments.name;
    request.action = std::string(toRaw(arguments.action));
    const auto text = RemoteJson::encode(request);
    // Sealing reserves a send sequence number, so it is not attempted without both an id and
    // encoded JSON; either gap takes the same path as a failed seal.
    auto sealed = text && requestId ? sealEnvelope(bytesOf(*text), record, "req")
                                    : RemoteCryptoResult<Bytes>(RemoteCryptoError::cryptoFailure);
    if (!sealed) {
        log("nv.remote.send.fail", {{"code", "seal_failed"}, {"rid", rid}, {"peer", record.peerId}},
            "发送中止：封装失败");
        completion(RemoteReason::make(RemoteErrorCode::internal));
        return;
    }
    // Logged before the request leaves, so it says that the request was sealed and addressed, not
    // that it arrived. What became of it follows under the same rid.
    log("nv.remote.send.ok", {{"rid", rid},
                              {"peer", record.peerId},
                              {"endpoint", endpointText(*endpoint).value_or("-")},
                              {"stock", arguments.code},
                              {"action", request.action}});
    // Keeps the record as it was at sending time: its key opens the answer, and its pairId later
    // tells whether the pairing is still the same one.
    PendingSend pending{rid, record, startedAt, std::move(completion)};
    sendRequest(
        *endpoint, "POST", "/v1/open", {{"Content-Type", std::string(RemoteEnvelope::contentType)}},
        std::move(sealed).value(), arguments.timeout,
        [weak = weak_from_this(), pending = std::move(pending)](RemoteHTTPClient::Result result) {
            if (const auto self = weak.lock()) {
                self->handleOpenResponse(pending, std::move(result));
            }
        });
}

// Sorts the outcome into three: no HTTP response, a 200 with a sealed answer, and another status
// with an unsealed error body. Each path calls the completion once, with the state lock released.
void RemoteEngine::handleOpenResponse(const PendingSend& send, RemoteHTTPClient::Result result) {
    const std::string elapsed = secondsText(clock_.monotonicNow() - send.startedAt);
    const std::string& peerId = send.record.peerId;
    const auto* response = std::get_if<RemoteHTTPClient::Response>(&result);
    if (!response) {
        log("nv.remote.send.fail", {{"code", "transport"},
                                    {"rid", send.requestId},
                                    {"peer", peerId},
                                    {"elapsed_s", elapsed}});
        {
            // Forgets the cached address so that it is not the fallback for the next send. The
            // lock ends with this block, before the calls that follow.
            std::lock_guard lock(stateLock_);
            endpointCache_.erase(peerId);
        }
        if (isRunning()) {
            // Discovery lives on the main thread.
            main_.async([weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->restartDiscovery();
                }
            });
        }
        // Every transport failure, a timeout as well as an unreadable answer, reaches the user as
        // the peer being offline.
        send.completion(RemoteReason::make(RemoteErrorCode::peerOffline));
        return;
    }
    log("nv.remote.recv", {{"rid", send.requestId},
                           {"peer", peerId},
                           {"status", std::to_string(response->status)},
                           {"elapsed_s", elapsed}});
    if (response->status == 200) {
        send.completion(openResponse(send, *response));
        return;
    }
    const RemoteReason reason = reasonFromErrorBody(response->body);
    // The peer answers so when it has no record for the key id. The pairing is cleared before the
    // completion runs, so the caller already finds the new state.
    if (reason.code == RemoteErrorCode::unknownPeer) {
        handlePeerDroppedPairing(send.record);
    }
    LogFields fields{{"code", logSafe(reason.code)}, {"rid", send.requestId}, {"ok", "0"}};
    if (const auto text = peerMessageForLog(response->body); !text.empty()) {
        fields.emplace_back("remote_message", text);
    }
    log("nv.remote.result", std::move(fields));
    send.completion(reason);
}

// The role is this side's own, as stored in the record; the answer must have been sealed by the
// opposite one. Empty for an unusable key, a malformed envelope, another key id or a failed
// decryption.
std::optional<Bytes> RemoteEngine::openSealedAnswer(ByteView body, std::string_view key,
                                                    RemoteRole role) {
    const auto keyBytes = RemoteCrypto::base64URLDecode(key);
    if (!keyBytes || !RemoteCrypto::isUsablePairKey(*keyBytes)) {
        return std::nullopt;
    }
    const auto envelope = RemoteJson::decode<RemoteEnvelope>(body);
    // The key id is checked first: an envelope under another key is not even tried.
    if (!envelope || envelope->kid != RemoteCrypto::keyId(*keyBytes)) {
        return std::nullopt;
    }
    auto plaintext = envelope->open(*keyBytes, opposite(role), "resp");
    if (!plaintext) {
        return std::nullopt;
    }
    return std::move(plaintext).value();
}

// Returns a reason when the answer cannot be opened, belongs to another request or is out of time.
// A valid answer in which the peer reports a failure is still returned as a response, with ok
// false.
RemoteEngine::SendOpenResult
RemoteEngine::openResponse(const PendingSend& send, const RemoteHTTPClient::Response& response) {
    const RemotePairRecord& record = send.record;
    std::optional<RemoteOpenResponse> decoded;
    if (const auto plaintext = openSealedAnswer(response.body, record.key, record.role)) {
        decoded = RemoteJson::decode<RemoteOpenResponse>(*plaintext);
    }
    if (!decoded) {
        log("nv.remote.result", {{"code", std::string(RemoteErrorCode::decryptFailed)},
                                 {"rid", send.requestId},
                                 {"ok", "0"},
                                 {"reason", "decode"}});
        return RemoteReason::make(RemoteErrorCode::decryptFailed);
    }
    // An answer counts only for the request it was made for: a repeat of the request, or the
    // earlier request it was merged into.
    const bool bound =
        decoded->from.id == record.peerId && decoded->to.id == identity().id &&
        (decoded->id == send.requestId || (decoded->deduped && decoded->dedupeOf == decoded->id));
    if (!bound || !withinClockSkew(decoded->ts)) {
        LogFields fields{{"code", std::string(RemoteErrorCode::staleResponse)},
                         {"rid", send.requestId},
                         {"ok", "0"}};
        // Without this field the entry means that the answer was bound correctly and failed on its
        // time alone.
        if (!bound) {
            fields.emplace_back("reason", "unbound");
        }
        log("nv.remote.result", std::move(fields));
        return RemoteReason::make(RemoteErrorCode::staleResponse);
    }
    log("nv.remote.result",
        {{"rid", send.requestId},
         {"ok", decoded->ok ? "1" : "0"},
         {"remote_code", decoded->reason ? logSafe(decoded->reason->code) : "-"}});
    return std::move(*decoded);
}

void RemoteEngine::handlePeerDroppedPairing(const RemotePairRecord& record) {
    // A late answer to a request of an earlier pairing leaves a newer one with the same peer.
    const auto current = store_.recordForPeer(record.peerId);
    // Example: a request goes out under pairing P1, the two computers pair anew as P2, and then
    // the refusal for P1 arrives. The ids differ, so P2 stays.
    if (!current || current->pairId != record.pairId) {
        return;
    }
    // No notice goes back: the peer has dropped the pairing already.
    revokeStore_.remove(record.peerId);
    removePairingLocally(record.peerId);
    log("nv.pair.revoke.recv", {{"peer", RemoteCrypto::deviceDisplayName(record.peerName)}},
        "对方已解除配对");
    // Told after the local removal, so a listener that reads the pairing state sees it gone.
    if (onPairedPeerChange) {
        onPairedPeerChange(std::nullopt);
    }
}

} // namespace nerevo
