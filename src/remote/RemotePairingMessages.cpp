/*
 * Converts the pairing, status and revoke messages between structs and JSON objects. Each fromJson
 * pulls its fields through one Reader and leaves it to the closing finish call whether the message
 * or nothing comes back, so the fields are read without a check after each. The key texts in a
 * fromJson and its toJson must stay the same. Session, timestamps, names, nonces and ephemeral
 * keys of the hello and the challenge also feed the pairing transcript, so they are carried as
 * received: a value tidied up on one computer would give it other secrets.
 */
#include "remote/RemotePairingMessages.h"

#include <utility>

namespace nerevo {

using RemoteJson::Object;
using RemoteJson::Reader;
using RemoteJson::Value;

namespace {

// "arb" reads an integer, or a truth value as 1 or 0; any other value is no value at all.
std::optional<std::int64_t> arbitrationValue(const Value& value) {
    // Tested before the integer read so that true and 1 give the same number.
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    return RemoteJson::integerValue<std::int64_t>(value);
}

} // namespace

std::optional<RemotePairHello> RemotePairHello::fromJson(const Value& value) {
    Reader r(value);
    RemotePairHello hello;
    // A hello that leaves out its versions counts as version 1, while the challenge has to state
    // both. toJson writes them in any case, so such a hello goes out again with "v" as 1.
    hello.v = r.optionalInteger<std::int64_t>("v").value_or(1);
    hello.minSupportedVersion = r.optionalInteger<std::int64_t>("minSupportedVersion").value_or(1);
    hello.session = r.string("session");
    hello.ts = r.integer<std::int64_t>("ts");
    hello.from = r.object<RemoteDevice>("from");
    hello.to = r.object<RemoteDeviceRef>("to");
    hello.nonceI = r.string("nonce_i");
    hello.ephI = r.string("eph_i");
    hello.autoMode = r.optionalBoolean("auto");
    hello.arb = arbitrationValue(r.raw("arb"));
    return r.finish(std::move(hello));
}

Object RemotePairHello::toJson() const {
    Object o{{"v", v},
             {"minSupportedVersion", minSupportedVersion},
             {"session", session},
             {"ts", ts},
             {"from", from.toJson()},
             {"to", to.toJson()},
             {"nonce_i", nonceI},
             {"eph_i", ephI}};
    // No value and false are different states of "auto", so the optional is passed on whole
    // instead of being flattened to false.
    RemoteJson::putOptional(o, "auto", autoMode);
    RemoteJson::putOptional(o, "arb", arb);
    return o;
}

std::optional<RemotePairChallenge> RemotePairChallenge::fromJson(const Value& value) {
    Reader r(value);
    RemotePairChallenge challenge;
    challenge.v = r.integer<std::int64_t>("v");
    challenge.minSupportedVersion = r.integer<std::int64_t>("minSupportedVersion");
    challenge.session = r.string("session");
    challenge.ts = r.integer<std::int64_t>("ts");
    challenge.from = r.object<RemoteDevice>("from");
    challenge.to = r.object<RemoteDeviceRef>("to");
    challenge.nonceR = r.string("nonce_r");
    challenge.ephR = r.string("eph_r");
    // Only text at this point: nothing here compares it with the confirmR that deriveSecrets
    // computes, so a decoded challenge is not yet a proven one.
    challenge.confirmR = r.string("confirm_r");
    challenge.autoMode = r.optionalBoolean("auto");
    return r.finish(std::move(challenge));
}

Object RemotePairChallenge::toJson() const {
    Object o{{"v", v},
             {"minSupportedVersion", minSupportedVersion},
             {"session", session},
             {"ts", ts},
             {"from", from.toJson()},
             {"to", to.toJson()},
             {"nonce_r", nonceR},
             {"eph_r", ephR},
             {"confirm_r", confirmR}};
    RemoteJson::putOptional(o, "auto", autoMode);
    return o;
}

std::optional<RemotePairStatusQuery> RemotePairStatusQuery::fromJson(const Value& value) {
    Reader r(value);
    RemotePairStatusQuery query{r.string("session")};
    return r.finish(std::move(query));
}

Object RemotePairStatusQuery::toJson() const {
    return {{"session", session}};
}

std::optional<RemotePairStatus> RemotePairStatus::fromJson(const Value& value) {
    Reader r(value);
    // The values fill the struct by position and are read from left to right. Approved and
    // rejected are both truth values, so swapping them would still compile. Both being true is not
    // refused here.
    RemotePairStatus status{r.string("session"), r.boolean("approved"), r.boolean("rejected")};
    return r.finish(std::move(status));
}

Object RemotePairStatus::toJson() const {
    return {{"session", session}, {"approved", approved}, {"rejected", rejected}};
}

std::optional<RemotePairFinish> RemotePairFinish::fromJson(const Value& value) {
    Reader r(value);
    RemotePairFinish finish;
    finish.v = r.integer<std::int64_t>("v");
    finish.session = r.string("session");
    finish.ts = r.integer<std::int64_t>("ts");
    // A RemoteDeviceRef, not the full RemoteDevice of the hello and the challenge: the names and
    // platforms in the transcript come from those two messages.
    finish.from = r.object<RemoteDeviceRef>("from");
    finish.to = r.object<RemoteDeviceRef>("to");
    finish.confirmI = r.string("confirm_i");
    return r.finish(std::move(finish));
}

Object RemotePairFinish::toJson() const {
    return {{"v", v},
            {"session", session},
            {"ts", ts},
            {"from", from.toJson()},
            {"to", to.toJson()},
            {"confirm_i", confirmI}};
}

std::optional<RemotePairAck> RemotePairAck::fromJson(const Value& value) {
    Reader r(value);
    // Positional again: ok and paired share a type, so their order must follow the struct's.
    RemotePairAck ack{r.boolean("ok"), r.boolean("paired"), r.string("pair_id")};
    return r.finish(std::move(ack));
}

Object RemotePairAck::toJson() const {
    return {{"ok", ok}, {"paired", paired}, {"pair_id", pairId}};
}

std::optional<RemoteRevokeRequest> RemoteRevokeRequest::fromJson(const Value& value) {
    Reader r(value);
    RemoteRevokeRequest request;
    request.v = r.integer<std::int64_t>("v");
    request.id = r.string("id");
    request.ts = r.integer<std::int64_t>("ts");
    request.from = r.object<RemoteDevice>("from");
    request.to = r.object<RemoteDeviceRef>("to");
    request.reason = r.string("reason");
    // Taken as any string; the form that RemotePairing::pairId gives, 16 hexadecimal digits, is
    // not checked here.
    request.pairId = r.string("pair_id");
    return r.finish(std::move(request));
}

Object RemoteRevokeRequest::toJson() const {
    return {{"v", v},
            {"id", id},
            {"ts", ts},
            {"from", from.toJson()},
            {"to", to.toJson()},
            {"reason", reason},
            {"pair_id", pairId}};
}

std::optional<RemoteRevokeAck> RemoteRevokeAck::fromJson(const Value& value) {
    Reader r(value);
    // An ack with ok false still decodes, so a caller has to look at the field and not only at
    // whether a value came back.
    RemoteRevokeAck ack{r.boolean("ok")};
    return r.finish(std::move(ack));
}

Object RemoteRevokeAck::toJson() const {
    return {{"ok", ok}};
}

} // namespace nerevo
