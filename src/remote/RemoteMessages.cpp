/*
 * Converts the records two paired computers exchange to and from JSON. Reading goes through a
 * Reader: the fields are read one after another, and finish hands the record out only if every
 * read succeeded. Nested records are read by their own fromJson, so a fault deep inside makes the
 * outer message unreadable too. Writing puts the keys in a fixed order, with optional ones
 * inserted at their place. Only presence and JSON type are checked here, not what a value means.
 */
#include "remote/RemoteMessages.h"

#include <utility>

namespace nerevo {

using RemoteJson::Object;
using RemoteJson::Reader;
using RemoteJson::Value;

std::optional<RemoteDevice> RemoteDevice::fromJson(const Value& value) {
    Reader r(value);
    // Braced initialisers run left to right and fill the members in declaration order. All three
    // are strings, so a swapped pair would still compile and put one field's text into another.
    RemoteDevice device{r.string("id"), r.string("name"), r.string("platform")};
    return r.finish(std::move(device));
}

Object RemoteDevice::toJson() const {
    return {{"id", id}, {"name", name}, {"platform", platform}};
}

std::optional<RemoteDeviceRef> RemoteDeviceRef::fromJson(const Value& value) {
    Reader r(value);
    RemoteDeviceRef ref{r.string("id")};
    return r.finish(std::move(ref));
}

Object RemoteDeviceRef::toJson() const {
    // Both brace levels are needed: nlohmann makes an object from a list of pairs that start with
    // a string, while {"id", id} alone would become an array of two strings.
    return {{"id", id}};
}

std::optional<RemoteOpened> RemoteOpened::fromJson(const Value& value) {
    Reader r(value);
    RemoteOpened opened{r.string("app"), r.string("window_title")};
    return r.finish(std::move(opened));
}

Object RemoteOpened::toJson() const {
    return {{"app", app}, {"window_title", windowTitle}};
}

std::optional<RemoteQuoteState> RemoteQuoteState::fromJson(const Value& value) {
    Reader r(value);
    RemoteQuoteState state;
    // Any text passes: {"delivery":"x","running":false,"installed":false} gives a state with
    // delivery "x" and no app.
    state.delivery = r.string("delivery");
    state.running = r.boolean("running");
    state.installed = r.boolean("installed");
    state.app = r.optionalString("app");
    return r.finish(std::move(state));
}

Object RemoteQuoteState::toJson() const {
    Object o{{"delivery", delivery}, {"running", running}, {"installed", installed}};
    RemoteJson::putOptional(o, "app", app);
    return o;
}

std::optional<RemoteInfo> RemoteInfo::fromJson(const Value& value) {
    Reader r(value);
    RemoteInfo info;
    // Required although the member has a default: a peer that leaves v out gets no record, not one
    // carrying this build's version.
    info.v = r.integer<std::int64_t>("v");
    info.min = r.integer<std::int64_t>("min");
    info.id = r.string("id");
    info.name = r.string("name");
    info.platform = r.string("platform");
    info.pairing = r.boolean("pairing");
    return r.finish(std::move(info));
}

Object RemoteInfo::toJson() const {
    return {{"v", v},       {"min", min},           {"id", id},
            {"name", name}, {"platform", platform}, {"pairing", pairing}};
}

std::optional<RemoteOpenRequest> RemoteOpenRequest::fromJson(const Value& value) {
    Reader r(value);
    RemoteOpenRequest request;
    request.v = r.integer<std::int64_t>("v");
    request.minSupportedVersion = r.integer<std::int64_t>("minSupportedVersion");
    request.id = r.string("id");
    request.ts = r.integer<std::int64_t>("ts");
    // If from lacks its platform, this gives an empty device and fails the reader; the reads below
    // then yield defaults and finish drops the request.
    request.from = r.object<RemoteDevice>("from");
    request.to = r.object<RemoteDeviceRef>("to");
    request.origin = r.object<RemoteDeviceRef>("origin");
    request.code = r.string("code");
    request.market = r.string("market");
    // A null name counts as missing and keeps the request readable; a number there does not.
    request.name = r.optionalString("name");
    request.action = r.string("action");
    return r.finish(std::move(request));
}

Object RemoteOpenRequest::toJson() const {
    // The list stops at market because name may be left out and has to stand before action, and
    // keys are written in the order they are put.
    Object o{{"v", v},
             {"minSupportedVersion", minSupportedVersion},
             {"id", id},
             {"ts", ts},
             {"from", from.toJson()},
             {"to", to.toJson()},
             {"origin", origin.toJson()},
             {"code", code},
             {"market", market}};
    RemoteJson::putOptional(o, "name", name);
    o["action"] = action;
    return o;
}

std::optional<RemoteOpenResponse> RemoteOpenResponse::fromJson(const Value& value) {
    Reader r(value);
    RemoteOpenResponse response;
    response.v = r.integer<std::int64_t>("v");
    response.minSupportedVersion = r.integer<std::int64_t>("minSupportedVersion");
    response.id = r.string("id");
    response.ts = r.integer<std::int64_t>("ts");
    response.from = r.object<RemoteDevice>("from");
    response.to = r.object<RemoteDeviceRef>("to");
    response.ok = r.boolean("ok");
    response.effectiveAction = r.optionalString("effective_action");
    // opened and reason are not tied to ok: an answer with both, one or neither of them is read.
    response.opened = r.optionalObject<RemoteOpened>("opened");
    response.reason = r.optionalObject<RemoteReason>("reason");
    response.deduped = r.boolean("deduped");
    response.dedupeOf = r.optionalString("dedupe_of");
    return r.finish(std::move(response));
}

Object RemoteOpenResponse::toJson() const {
    Object o{{"v", v},
             {"minSupportedVersion", minSupportedVersion},
             {"id", id},
             {"ts", ts},
             {"from", from.toJson()},
             {"to", to.toJson()},
             {"ok", ok}};
    RemoteJson::putOptional(o, "effective_action", effectiveAction);
    RemoteJson::putOptional(o, "opened", opened);
    RemoteJson::putOptional(o, "reason", reason);
    // Written even when false, since fromJson requires it.
    o["deduped"] = deduped;
    RemoteJson::putOptional(o, "dedupe_of", dedupeOf);
    return o;
}

std::optional<RemoteStateRequest> RemoteStateRequest::fromJson(const Value& value) {
    Reader r(value);
    RemoteStateRequest request;
    request.v = r.integer<std::int64_t>("v");
    request.minSupportedVersion = r.integer<std::int64_t>("minSupportedVersion");
    request.id = r.string("id");
    request.ts = r.integer<std::int64_t>("ts");
    request.from = r.object<RemoteDevice>("from");
    request.to = r.object<RemoteDeviceRef>("to");
    return r.finish(std::move(request));
}

Object RemoteStateRequest::toJson() const {
    return {{"v", v},
            {"minSupportedVersion", minSupportedVersion},
            {"id", id},
            {"ts", ts},
            {"from", from.toJson()},
            {"to", to.toJson()}};
}

std::optional<RemoteStateResponse> RemoteStateResponse::fromJson(const Value& value) {
    Reader r(value);
    RemoteStateResponse response;
    response.v = r.integer<std::int64_t>("v");
    response.minSupportedVersion = r.integer<std::int64_t>("minSupportedVersion");
    response.id = r.string("id");
    response.ts = r.integer<std::int64_t>("ts");
    response.from = r.object<RemoteDevice>("from");
    response.to = r.object<RemoteDeviceRef>("to");
    response.ok = r.boolean("ok");
    // A state that is present but incomplete, say without installed, fails the whole response; a
    // missing one only leaves the member empty.
    response.state = r.optionalObject<RemoteQuoteState>("state");
    response.reason = r.optionalObject<RemoteReason>("reason");
    return r.finish(std::move(response));
}

Object RemoteStateResponse::toJson() const {
    Object o{{"v", v},
             {"minSupportedVersion", minSupportedVersion},
             {"id", id},
             {"ts", ts},
             {"from", from.toJson()},
             {"to", to.toJson()},
             {"ok", ok}};
    RemoteJson::putOptional(o, "state", state);
    RemoteJson::putOptional(o, "reason", reason);
    return o;
}

} // namespace nerevo
