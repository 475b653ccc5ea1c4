/*
 * Sends literal JSON texts and hand-built records through the remote message layer and checks what
 * is accepted, what is refused and what is written back. Two complete samples, an open request and
 * an open response, serve as the base, and most refusal cases drop or replace one key of them, so
 * that a failure points at that key. Results are compared as key sets where order is irrelevant,
 * as exact text where order is fixed, or as records after a round trip. The later tests cover the
 * error texts and the mapping from a state exchange to a probe. The tests share nothing but
 * constants and can run in any order.
 */
#include "remote/RemoteMessages.h"

#include "remote/RemoteEnvelope.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteJson.h"
#include "remote/RemoteStateProbeMapping.h"

#include <set>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// Gives the top-level keys only, so the comparisons ignore key order and values. A text that is
// not an object makes value() throw, which fails the test.
std::set<std::string> keysOf(const std::string& json) {
    std::set<std::string> keys;
    // The object needs a name of its own: items() refers to it, and a temporary inside the loop
    // header would be destroyed before the first pass.
    const RemoteJson::Value object = RemoteJson::parseObject(json).value();
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

// For texts the test knows to be objects; any other text throws here instead of giving an empty
// value.
RemoteJson::Value parsed(const std::string& json) {
    return RemoteJson::parseObject(json).value();
}

// The JSON text with one key removed, or with its value replaced.
std::string without(const std::string& json, const std::string& key) {
    RemoteJson::Value value = parsed(json);
    // Erasing a key that is not there changes nothing, so a misspelt key leaves a valid text and
    // shows up as a failed refusal check.
    value.erase(key);
    return value.dump();
}

std::string with(const std::string& json, const std::string& key, const RemoteJson::Value& v) {
    RemoteJson::Value value = parsed(json);
    // Adds the key or replaces its value. Passing nullptr leaves the key in place with a JSON
    // null, which is a different case from without().
    value[key] = v;
    return value.dump();
}

// Holds every key the request tests touch, plus "extra", which no check reads: the sample must
// decode all the same, so unknown keys are tolerated.
const std::string kOpenRequest = R"({"v":1,"minSupportedVersion":1,
    "id":"5d0c7f1e-3b6a-4a49-9a36-5f1e2c3d4b5a","ts":1767225600123,
    "from":{"id":"00112233445566778899aabbccddeeff","name":"Ann","platform":"win"},
    "to":{"id":"ffeeddccbbaa99887766554433221100"},"origin":{"id":""},
    "code":"600519","market":"cn","name":"贵州茅台","action":"open","extra":[1,2]})";

// Some keys here use underscores (effective_action, window_title, dedupe_of) while others are in
// camel case. The record fields are all in camel case, so the response tests also guard that
// mapping.
const std::string kOpenResponse = R"({"v":1,"minSupportedVersion":1,"id":"r1","ts":5,
    "from":{"id":"a","name":"b","platform":"mac"},"to":{"id":"c"},"ok":false,
    "effective_action":"hint","opened":{"app":"同花顺","window_title":"600519"},
    "reason":{"code":"E_LOOP","message":"m","retryable":false},"deduped":true,"dedupe_of":"r0"})";

} // namespace

TEST(RemoteJson, IntegersAreExactAndTyped) {
    const auto value = parsed(R"({"max":18446744073709551615,"big":9007199254740993,
        "neg":-9223372036854775808,"frac":1.0,"exp":1e3,"flag":true,"text":"1"})");
    // One reader serves all three good keys, and a single ok() at the end covers them together.
    RemoteJson::Reader r(value);
    EXPECT_EQ(r.integer<std::uint64_t>("max"), 18446744073709551615ULL);
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a detour through
    // double would give 9007199254740992.
    EXPECT_EQ(r.integer<std::int64_t>("big"), 9007199254740993LL) << "not rounded to a double";
    EXPECT_EQ(r.integer<std::int64_t>("neg"), INT64_MIN);
    EXPECT_TRUE(r.ok());
    // The number 1.0 and 1e3 are whole in value but written as floating point, and that alone
    // disqualifies them. Booleans and digits in quotes are not converted either.
    for (const char* key : {"frac", "exp", "flag", "text", "missing"}) {
        // A fresh reader for each key, so that ok() speaks of this key and cannot carry over a
        // failure from the one before.
        RemoteJson::Reader one(value);
        one.integer<std::int64_t>(key);
        EXPECT_FALSE(one.ok()) << key;
    }
    // Shows that the range check depends on the requested type: 2^64 - 1 exceeds both types, 2^53
    // + 1 exceeds 32 bits only, and INT64_MIN fits the signed type but no unsigned one.
    struct Width {
        const char* key;
        bool fitsUInt32;
        bool fitsInt64;
    } widths[] = {{"max", false, false}, {"big", false, true}, {"neg", false, true}};
    for (const auto& w : widths) {
        EXPECT_EQ(RemoteJson::integerValue<std::uint32_t>(value[w.key]).has_value(), w.fitsUInt32);
        EXPECT_EQ(RemoteJson::integerValue<std::int64_t>(value[w.key]).has_value(), w.fitsInt64);
    }
    // 4294967295 is 2^32 - 1, the last value that fits; one more must be refused, not cut down to
    // 0.
    EXPECT_EQ(RemoteJson::integerValue<std::uint32_t>(4294967295ULL), 4294967295U);
    EXPECT_FALSE(RemoteJson::integerValue<std::uint32_t>(4294967296ULL));
    // A plain cast would turn -1 into 2^64 - 1, so the sign has to be checked before converting.
    EXPECT_FALSE(RemoteJson::integerValue<std::uint64_t>(-1));

    // 64-bit values survive a round trip through the text.
    RemoteEnvelope envelope{1, "req", 4294967295U, 18446744073709551615ULL, "k", "c"};
    EXPECT_EQ(RemoteJson::decode<RemoteEnvelope>(*RemoteJson::encode(envelope)), envelope);
    RemoteOpenRequest request = *RemoteJson::decode<RemoteOpenRequest>(kOpenRequest);
    // The lowest signed value is the hardest one for the writer, because its magnitude has no
    // positive counterpart in 64 bits.
    request.ts = INT64_MIN;
    EXPECT_EQ(RemoteJson::decode<RemoteOpenRequest>(*RemoteJson::encode(request))->ts, INT64_MIN);
}

TEST(RemoteJson, OnlyWholeObjectsParse) {
    // Covers empty text, arrays and scalars at the top level, text after the object, a trailing
    // comma, single quotes, a byte that is invalid in UTF-8, and a comment. The parser must be
    // strict about each of them.
    for (const char* text : {"", "[]", "1", "\"x\"", "{\"a\":1} x", "{\"a\":1,}", "{'a':1}",
                             "{\"a\":\"\xff\"}", "{\"a\":1 /* c */}"}) {
        EXPECT_FALSE(RemoteJson::parseObject(text)) << text;
    }
    // White space around the object is legal JSON, unlike the stray x in the list above.
    EXPECT_TRUE(RemoteJson::parseObject(" {\"a\":1}\n"));
    // A body at the size limit nested as deep as it can be is read without exhausting the stack.
    const std::string deep = "{\"a\":" + std::string(32000, '[') + std::string(32000, ']') + "}";
    // The refusal itself is no surprise, as the record's own keys are missing. What matters is
    // that the call returns after 32,000 nested arrays.
    EXPECT_FALSE(RemoteJson::decode<RemoteDevice>(deep));
    // A text that is not UTF-8 cannot be encoded: a failure, never an exception.
    RemoteDevice device{"id", std::string("\xff\xfe", 2), "mac"};
    EXPECT_FALSE(RemoteJson::encode(device));
}

TEST(RemoteMessages, OpenRequestRequiredAndOptionalKeys) {
    const auto request = RemoteJson::decode<RemoteOpenRequest>(kOpenRequest);
    // Stops the test here if decoding failed, since the lines below dereference the result.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ts, 1767225600123);
    EXPECT_EQ(request->from.platform, "win");
    EXPECT_EQ(request->name, "贵州茅台");
    EXPECT_EQ(request->origin.id, "");

    const auto unnamed = RemoteJson::decode<RemoteOpenRequest>(without(kOpenRequest, "name"));
    ASSERT_TRUE(unnamed);
    EXPECT_FALSE(unnamed->name);
    // An absent optional value leaves no key behind when encoded, so absent stays absent after a
    // round trip.
    EXPECT_EQ(keysOf(*RemoteJson::encode(*unnamed)).count("name"), 0u);
    EXPECT_FALSE(RemoteJson::decode<RemoteOpenRequest>(with(kOpenRequest, "name", 5)))
        << "an optional key of another type";
    // For an optional key, null means the same as leaving the key out. A value of the wrong type
    // is still an error for the whole request and is not dropped quietly.
    EXPECT_TRUE(RemoteJson::decode<RemoteOpenRequest>(with(kOpenRequest, "name", nullptr)));

    // Required keys get both treatments, removed and set to null, because null must not pass for a
    // value here as it does for the optional name.
    for (const char* key : {"v", "minSupportedVersion", "id", "ts", "from", "to", "origin", "code",
                            "market", "action"}) {
        EXPECT_FALSE(RemoteJson::decode<RemoteOpenRequest>(without(kOpenRequest, key))) << key;
        EXPECT_FALSE(RemoteJson::decode<RemoteOpenRequest>(with(kOpenRequest, key, nullptr)))
            << key;
    }
    // Each pair is a present key with an unusable value: the version as text, a fractional time, a
    // numeric code, a plain string in place of a record, a record without its id, and a boolean
    // action.
    for (const auto& [key, bad] :
         std::vector<std::pair<std::string, RemoteJson::Value>>{{"v", "1"},
                                                                {"ts", 1.5},
                                                                {"code", 600519},
                                                                {"from", "a"},
                                                                {"to", RemoteJson::Value::object()},
                                                                {"action", true}}) {
        EXPECT_FALSE(RemoteJson::decode<RemoteOpenRequest>(with(kOpenRequest, key, bad))) << key;
    }
    // The sender lacks only "platform" and everything else is complete, so the refusal must travel
    // up from the nested record to the request.
    EXPECT_FALSE(RemoteJson::decode<RemoteOpenRequest>(
        R"({"v":1,"minSupportedVersion":1,"id":"x","ts":1,"from":{"id":"a","name":"b"},
            "to":{"id":"c"},"origin":{"id":""},"code":"1","market":"cn","action":"open"})"))
        << "a nested record without its platform";
}

TEST(RemoteMessages, OpenResponseKeysAndNulls) {
    const auto full = RemoteJson::decode<RemoteOpenResponse>(kOpenResponse);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->opened->windowTitle, "600519");
    EXPECT_EQ(full->reason->code, "E_LOOP");
    EXPECT_EQ(full->dedupeOf, "r0");
    // Compares records, not texts: the encoded form may order its keys differently from the sample
    // without failing the test.
    EXPECT_EQ(RemoteJson::decode<RemoteOpenResponse>(*RemoteJson::encode(*full)), full);

    const auto nullReason =
        RemoteJson::decode<RemoteOpenResponse>(with(kOpenResponse, "reason", nullptr));
    // Checked before nullReason->reason is read. The response exists while its reason is empty,
    // which are two separate optionals.
    ASSERT_TRUE(nullReason);
    EXPECT_FALSE(nullReason->reason);
    // Unlike reason, deduped is required, so a missing flag is an error and is not read as false.
    EXPECT_FALSE(RemoteJson::decode<RemoteOpenResponse>(without(kOpenResponse, "deduped")));
    EXPECT_FALSE(RemoteJson::decode<RemoteOpenResponse>(
        with(kOpenResponse, "reason", parsed(R"({"code":"E_LOOP","message":"m"})"))))
        << "a reason without retryable";

    // Neither version number is set here, yet both keys are expected in the text below, so they
    // come from the defaults of the record.
    RemoteOpenResponse plain{
        .id = "r", .ts = 7, .from = {"a", "b", "mac"}, .to = {"c"}, .ok = true, .deduped = false};
    const std::string text = *RemoteJson::encode(plain);
    // The whole key set is compared, so a key that appears for an unset optional fails the test
    // just as a missing one does.
    EXPECT_EQ(keysOf(text), (std::set<std::string>{"v", "id", "ts", "from", "to", "ok", "deduped",
                                                   "minSupportedVersion"}));
    // Searching the text also reaches nested records, which the key set does not. None of the
    // values used here contains the word itself.
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(keysOf(*RemoteJson::encode(RemoteOpened{"a", "t"})),
              (std::set<std::string>{"app", "window_title"}));
}

TEST(RemoteMessages, InfoStateAndQuoteRecords) {
    RemoteInfo info{.id = "i", .name = "n", .platform = "mac", .pairing = true};
    // Exact text, so key order and spacing count. In this record the lowest supported version is
    // called "min", not "minSupportedVersion" as in the messages.
    EXPECT_EQ(*RemoteJson::encode(info),
              R"({"v":1,"min":1,"id":"i","name":"n","platform":"mac","pairing":true})");
    // Lacks only "min": the default used when encoding does not stand in for a missing key when
    // decoding.
    EXPECT_FALSE(RemoteJson::decode<RemoteInfo>(R"({"v":1,"id":"i","name":"n","platform":"mac",
        "pairing":true})"));

    const RemoteQuoteState browser{"browser", false, false, "浏览器 · 雪球"};
    RemoteStateResponse response{
        .id = "s", .ts = 1, .from = {"a", "b", "win"}, .to = {"c"}, .ok = true, .state = browser};
    const auto back = RemoteJson::decode<RemoteStateResponse>(*RemoteJson::encode(response));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, browser);
    // Without an app name the record encodes to three keys, since the empty optional is left out.
    const RemoteQuoteState noApp{"app", true, true, std::nullopt};
    EXPECT_EQ(keysOf(*RemoteJson::encode(noApp)),
              (std::set<std::string>{"delivery", "running", "installed"}));

    RemoteStateRequest request{.id = "q", .ts = 2, .from = {"a", "b", "mac"}, .to = {"c"}};
    EXPECT_EQ(RemoteJson::decode<RemoteStateRequest>(*RemoteJson::encode(request)), request);
    // Complete except for minSupportedVersion, which state requests require just as open requests
    // do.
    EXPECT_FALSE(RemoteJson::decode<RemoteStateRequest>(
        R"({"v":1,"id":"q","ts":2,"from":{"id":"a","name":"b","platform":"mac"},"to":{"id":"c"}})"));
}

TEST(RemoteMessages, EnumerationTexts) {
    EXPECT_EQ(remoteActionFromRaw("open"), RemoteAction::open);
    EXPECT_EQ(remoteActionFromRaw("hint"), RemoteAction::hint);
    // Matching is exact. Other letter cases, unknown words and empty text give no value instead of
    // a default action.
    for (const char* bad : {"Open", "HINT", "close", ""}) {
        EXPECT_FALSE(remoteActionFromRaw(bad)) << bad;
    }
    EXPECT_EQ(toRaw(RemoteAction::hint), "hint");
    EXPECT_EQ(remotePlatformFromRaw("win"), RemotePlatform::win);
    EXPECT_FALSE(remotePlatformFromRaw("linux"));
    EXPECT_EQ(remoteRoleFromRaw("responder"), RemoteRole::responder);
    EXPECT_EQ(toRaw(RemoteRole::initiator), "initiator");
    EXPECT_EQ(opposite(RemoteRole::initiator), RemoteRole::responder);
    EXPECT_EQ(opposite(RemoteRole::responder), RemoteRole::initiator);
    EXPECT_EQ(RemoteIdentity{}.platform, "mac");
}

TEST(RemoteErrors, MessagesOfCodes) {
    EXPECT_EQ(RemoteCopy::message("E_LOOP"), "检测到回环，已忽略这次请求。");
    EXPECT_EQ(RemoteCopy::message("E_NOT_PAIRED"), "还没和另一台电脑配对。");
    // Kept for the loop below, because this is the text that codes without an entry fall back to.
    const std::string_view internal = RemoteCopy::message(RemoteErrorCode::internal);
    EXPECT_EQ(internal, "另一台电脑出错了，请重试。");
    // A wrong letter case, a code not yet known and a trailing space all get the fallback text;
    // codes are neither trimmed nor folded before the lookup.
    for (const char* unknown : {"", "e_not_paired", "E_SOMETHING_NEW", "E_NOT_PAIRED "}) {
        EXPECT_EQ(RemoteCopy::message(unknown), internal) << unknown;
    }
    EXPECT_EQ(RemoteCopy::message("E_SEQ_EXHAUSTED"), RemoteCopy::message("E_EPOCH_EXHAUSTED"));
    EXPECT_EQ(RemoteCopy::message("E_NO_QUOTE_APP"),
              RemoteCopy::message("E_QUOTE_APP_NOT_INSTALLED"));
    EXPECT_EQ(RemoteCopy::message(RemoteErrorCode::pairingLocked),
              "配对失败太多次，请等 5 分钟再试。");
    EXPECT_EQ(RemoteErrorCode::notPaired, "E_NOT_PAIRED");

    // make() looks up the message by code, and the retryable flag is false unless the caller
    // passes true.
    const RemoteReason loop = RemoteReason::make("E_LOOP");
    EXPECT_EQ(loop, (RemoteReason{"E_LOOP", "检测到回环，已忽略这次请求。", false}));
    EXPECT_TRUE(RemoteReason::make(RemoteErrorCode::internal, true).retryable);
}

TEST(RemoteErrors, ErrorBodies) {
    // The ok flag is never set in this test, yet it is written, and as false in the exact text
    // further down. The two version limits are filled in only for version errors.
    RemoteErrorBody version{.v = 1,
                            .error = RemoteReason::make(RemoteErrorCode::versionTooOld),
                            .current = 1,
                            .minSupported = 1};
    const std::string text = *RemoteJson::encode(version);
    EXPECT_EQ(keysOf(text), (std::set<std::string>{"ok", "v", "error", "current", "minSupported"}));
    EXPECT_EQ(RemoteJson::decode<RemoteErrorBody>(text), version);

    RemoteErrorBody notLocal{.v = 1, .error = RemoteReason::make(RemoteErrorCode::notLocalTarget)};
    // Pins the key order and shows that the unset version limits vanish. The neighbouring raw
    // literals are joined into one string.
    EXPECT_EQ(*RemoteJson::encode(notLocal),
              R"({"ok":false,"v":1,"error":{"code":"E_NOT_LOCAL_TARGET","message":)"
              R"("这条请求不是发给这台电脑的。","retryable":false}})");
    // The code has no entry in the text table, and the body still decodes: codes are carried as
    // plain text, so a peer may send one that is unknown here.
    EXPECT_TRUE(RemoteJson::decode<RemoteErrorBody>(
        R"({"ok":false,"v":1,"error":{"code":"E_X","message":"m","retryable":true}})"));
    EXPECT_FALSE(RemoteJson::decode<RemoteErrorBody>(
        R"({"ok":false,"v":1,"error":{"code":"E_X","message":"m"}})"));
    EXPECT_FALSE(RemoteJson::decode<RemoteErrorBody>(R"({"ok":false,"v":1})"));
}

TEST(RemoteStateProbeMapping, ProbesFromStateExchanges) {
    const auto reason = [](std::string_view code) { return RemoteReason::make(code); };
    RemoteStateResponse answered{.ok = true,
                                 .state = RemoteQuoteState{"app", true, true, "同花顺"}};
    // An ok answer without a state, as opposed to refused below, which carries a reason. Both must
    // end as reachable with the quote state unknown.
    RemoteStateResponse stateless{.ok = true};
    RemoteStateResponse refused{.ok = false, .reason = reason(RemoteErrorCode::internal)};

    // A pairing counts as dropped only when status and code agree: 403 with E_NOT_PAIRED or 401
    // with E_UNKNOWN_PEER. The same E_UNKNOWN_PEER under 400 does not count, nor does 403 with
    // another code or none. The state is used only under status 200, so a 500 with a complete
    // answer still gives an unknown quote.
    struct Case {
        int status;
        std::optional<RemoteStateResponse> response;
        std::optional<RemoteReason> reason;
        RemotePeerProbe probe;
        bool dropped;
    } cases[] = {
        {403,
         {},
         reason("E_NOT_PAIRED"),
         RemotePeerProbe::unreachable(reason("E_NOT_PAIRED")),
         true},
        {401,
         {},
         reason("E_UNKNOWN_PEER"),
         RemotePeerProbe::unreachable(reason("E_UNKNOWN_PEER")),
         true},
        {403, {}, reason("E_PEER_MISMATCH"), RemotePeerProbe::reachableQuoteUnknown(), false},
        {400, {}, reason("E_UNKNOWN_PEER"), RemotePeerProbe::reachableQuoteUnknown(), false},
        {403, {}, {}, RemotePeerProbe::reachableQuoteUnknown(), false},
        {200, answered, {}, {true, PeerQuoteState::readyApp, {}}, false},
        {200, stateless, {}, RemotePeerProbe::reachableQuoteUnknown(), false},
        {200, refused, {}, RemotePeerProbe::reachableQuoteUnknown(), false},
        {200, {}, {}, RemotePeerProbe::reachableQuoteUnknown(), false},
        {500, answered, {}, RemotePeerProbe::reachableQuoteUnknown(), false},
    };
    // Both functions get the same input, because they must agree: the two cases that report a
    // dropped pairing are also the two that map to unreachable.
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteStateProbeMapping::probe(c.status, c.response, c.reason), c.probe)
            << c.status << " " << (c.reason ? c.reason->code : "-");
        EXPECT_EQ(RemoteStateProbeMapping::peerDroppedPairing(c.status, c.reason), c.dropped);
    }

    // With "app", a true first flag is enough for readyApp; otherwise the second flag separates
    // idle from missing. With "browser" both flags may be false. Any other delivery text, even
    // "App", gives unknown whatever the flags say.
    struct Quote {
        RemoteQuoteState state;
        PeerQuoteState quote;
    } quotes[] = {
        {{"app", true, false, {}}, PeerQuoteState::readyApp},
        {{"app", false, true, {}}, PeerQuoteState::idle},
        {{"app", false, false, {}}, PeerQuoteState::missing},
        {{"browser", false, false, {}}, PeerQuoteState::readyBrowser},
        {{"", true, true, {}}, PeerQuoteState::unknown},
        {{"App", true, true, {}}, PeerQuoteState::unknown},
    };
    for (const auto& q : quotes) {
        EXPECT_EQ(RemoteStateProbeMapping::quoteState(q.state), q.quote) << q.state.delivery;
    }
    // One missing part is enough for unknown, even when the parts that are present look good.
    EXPECT_EQ(peerQuoteStateFromRemote("app", true, std::nullopt), PeerQuoteState::unknown);
    EXPECT_EQ(peerQuoteStateFromRemote(std::nullopt, true, true), PeerQuoteState::unknown);
    EXPECT_EQ(toRaw(PeerQuoteState::readyBrowser), "readyBrowser");
    EXPECT_EQ(peerQuoteStateFromRaw("idle"), PeerQuoteState::idle);
}
