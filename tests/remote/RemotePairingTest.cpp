#include "remote/RemotePairing.h"

#include "remote/RemoteCrypto.h"
#include "remote/RemotePairingMessages.h"
#include "remote/RemoteTestSupport.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
namespace rc = nerevo::RemoteCrypto;

namespace {

const std::string kHello = R"({"session":"0b6f6a3e-6c2d-4f35-9d6b-2f1f8f0e7a11","ts":1767225600000,
    "from":{"id":"00112233445566778899aabbccddeeff","name":"Ann","platform":"mac"},
    "to":{"id":"ffeeddccbbaa99887766554433221100"},
    "nonce_i":"AAECAwQFBgcICQoLDA0ODw","eph_i":"BAE"})";

const std::string kChallenge = R"({"v":1,"minSupportedVersion":1,
    "session":"0b6f6a3e-6c2d-4f35-9d6b-2f1f8f0e7a11","ts":1767225600100,
    "from":{"id":"ffeeddccbbaa99887766554433221100","name":"Bob","platform":"win"},
    "to":{"id":"00112233445566778899aabbccddeeff"},
    "nonce_r":"EBESExQVFhcYGRobHB0eHw","eph_r":"BAI","confirm_r":"AA"})";

std::string with(const std::string& json, const std::string& key, const RemoteJson::Value& v) {
    RemoteJson::Value value = RemoteJson::parseObject(json).value();
    value[key] = v;
    return value.dump();
}

std::string without(const std::string& json, const std::string& key) {
    RemoteJson::Value value = RemoteJson::parseObject(json).value();
    value.erase(key);
    return value.dump();
}

// One handshake with real ephemeral keys, run the way both engines run it.
struct Handshake {
    rc::EphemeralKey initiatorKey = *rc::EphemeralKey::generate();
    rc::EphemeralKey responderKey = *rc::EphemeralKey::generate();
    RemotePairHello hello;
    RemotePairChallenge challenge;

    Handshake() {
        hello = *RemoteJson::decode<RemotePairHello>(kHello);
        hello.ephI = rc::base64URLEncode(initiatorKey.publicKeyX963());
        challenge = *RemoteJson::decode<RemotePairChallenge>(kChallenge);
        challenge.ephR = rc::base64URLEncode(responderKey.publicKeyX963());
    }

    Bytes initiatorSecret() const {
        return *initiatorKey.sharedSecret(*rc::base64URLDecode(challenge.ephR));
    }
    Bytes responderSecret() const {
        return *responderKey.sharedSecret(*rc::base64URLDecode(hello.ephI));
    }
};

} // namespace

TEST(RemotePairingMessages, HelloVersionsDefaultButChallengeRequiresThem) {
    const auto hello = RemoteJson::decode<RemotePairHello>(kHello);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->v, 1);
    EXPECT_EQ(hello->minSupportedVersion, 1);
    EXPECT_FALSE(hello->autoMode);
    EXPECT_FALSE(hello->arb);
    const auto written = RemoteJson::parseObject(*RemoteJson::encode(*hello)).value();
    EXPECT_FALSE(written.contains("auto")) << "an absent auto is not written back";
    EXPECT_FALSE(written.contains("arb"));
    EXPECT_EQ(written["v"], 1);

    EXPECT_EQ(RemoteJson::decode<RemotePairHello>(with(kHello, "v", 7))->v, 7);
    EXPECT_EQ(RemoteJson::decode<RemotePairHello>(with(kHello, "v", nullptr))->v, 1);
    EXPECT_FALSE(RemoteJson::decode<RemotePairHello>(with(kHello, "v", "1")));
    for (const char* key : {"session", "ts", "from", "to", "nonce_i", "eph_i"}) {
        EXPECT_FALSE(RemoteJson::decode<RemotePairHello>(without(kHello, key))) << key;
    }

    EXPECT_TRUE(RemoteJson::decode<RemotePairChallenge>(kChallenge));
    for (const char* key : {"v", "minSupportedVersion", "session", "ts", "from", "to", "nonce_r",
                            "eph_r", "confirm_r"}) {
        EXPECT_FALSE(RemoteJson::decode<RemotePairChallenge>(without(kChallenge, key))) << key;
    }
    EXPECT_EQ(RemoteJson::decode<RemotePairChallenge>(with(kChallenge, "auto", true))->autoMode,
              true);
    EXPECT_FALSE(RemoteJson::decode<RemotePairChallenge>(with(kChallenge, "auto", 1)));
}

TEST(RemotePairingMessages, ArbitrationReadsIntegersAndTruthValues) {
    struct Case {
        RemoteJson::Value value;
        std::optional<std::int64_t> arb;
    } cases[] = {
        {1, 1},
        {2, 2},
        {true, 1},
        {false, 0},
        {"1", std::nullopt},
        {1.5, std::nullopt},
        {nullptr, std::nullopt},
        {RemoteJson::Value::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hello = RemoteJson::decode<RemotePairHello>(with(kHello, "arb", c.value));
        ASSERT_TRUE(hello) << c.value.dump();
        EXPECT_EQ(hello->arb, c.arb) << c.value.dump();
    }
    RemotePairHello hello = *RemoteJson::decode<RemotePairHello>(kHello);
    hello.arb = RemoteProtocol::arbitrationVersion;
    hello.autoMode = true;
    EXPECT_EQ(RemoteJson::decode<RemotePairHello>(*RemoteJson::encode(hello)), hello);
}

TEST(RemotePairingMessages, SmallMessagesRequireEveryKey) {
    const RemotePairStatus status{"s", true, false};
    const RemotePairAck ack{true, true, "0011223344556677"};
    const RemoteRevokeAck revokeAck{true};
    const RemotePairFinish finish{1, "s", 9, {"a"}, {"b"}, "confirm"};
    const RemoteRevokeRequest revoke{1, "id", 9, {"a", "n", "mac"}, {"b"}, "user_unpair", "p"};
    const RemotePairStatusQuery query{"s"};
    EXPECT_EQ(RemoteJson::decode<RemotePairStatus>(*RemoteJson::encode(status)), status);
    EXPECT_EQ(RemoteJson::decode<RemotePairAck>(*RemoteJson::encode(ack)), ack);
    EXPECT_EQ(RemoteJson::decode<RemoteRevokeAck>(*RemoteJson::encode(revokeAck)), revokeAck);
    EXPECT_EQ(RemoteJson::decode<RemotePairFinish>(*RemoteJson::encode(finish)), finish);
    EXPECT_EQ(RemoteJson::decode<RemoteRevokeRequest>(*RemoteJson::encode(revoke)), revoke);
    EXPECT_EQ(RemoteJson::decode<RemotePairStatusQuery>(*RemoteJson::encode(query)), query);
    EXPECT_EQ(*RemoteJson::encode(ack),
              R"({"ok":true,"paired":true,"pair_id":"0011223344556677"})");

    const auto everyKeyRequired = []<class T>(const T& record) {
        const RemoteJson::Value value =
            RemoteJson::parseObject(*RemoteJson::encode(record)).value();
        for (const auto& [key, ignored] : value.items()) {
            RemoteJson::Value less = value;
            less.erase(key);
            EXPECT_FALSE(RemoteJson::decode<T>(less.dump())) << value.dump() << " without " << key;
        }
    };
    everyKeyRequired(status);
    everyKeyRequired(ack);
    everyKeyRequired(revokeAck);
    everyKeyRequired(finish);
    everyKeyRequired(revoke);
    everyKeyRequired(query);
    EXPECT_FALSE(RemoteJson::decode<RemotePairFinish>(
        R"({"v":1,"session":"s","ts":9,"from":{"id":"a"},"to":{"id":"b"},"confirm_i":7})"));
}

TEST(RemotePairing, TranscriptLayout) {
    RemotePairHello hello = *RemoteJson::decode<RemotePairHello>(kHello);
    RemotePairChallenge challenge = *RemoteJson::decode<RemotePairChallenge>(kChallenge);
    hello.session = challenge.session = "s";
    hello.from = {"a1", "安", "linux"};
    hello.to = {"b2"};
    hello.nonceI = "AAE"; // 00 01
    hello.ephI = "not base64!";
    hello.ts = -2;
    challenge.from = {"b2", "B", "win"};
    challenge.to = {"a1"};
    challenge.nonceR = "";
    challenge.ephR = "Ag"; // 02
    challenge.ts = 258;
    const std::string expected = "01"
                                 "000173"           // session "s"
                                 "00026131"         // from.id "a1"
                                 "00026232"         // to.id "b2"
                                 "0003e5ae89"       // from.name "安"
                                 "01"               // not "win"
                                 "00020001"         // nonce
                                 "0000"             // an ephemeral key that does not decode
                                 "fffffffffffffffe" // ts, two's complement
                                 "02"
                                 "000173"
                                 "00026232"
                                 "00026131"
                                 "000142" // "B"
                                 "02"     // "win"
                                 "0000"
                                 "000102"
                                 "0000000000000102";
    EXPECT_EQ(hexOf(*RemotePairing::transcript(hello, challenge)), expected);
    EXPECT_EQ(hexOf(RemotePairing::bigEndian64(-1)), "ffffffffffffffff");
    EXPECT_EQ(RemotePairing::platformByte("mac"), 1);
    EXPECT_EQ(RemotePairing::platformByte("Win"), 1);

    EXPECT_EQ(RemotePairing::lengthPrefixed(std::string(65535, 'x'))->size(), 65537u);
    EXPECT_FALSE(RemotePairing::lengthPrefixed(std::string(65536, 'x')));
    hello.from.name = std::string(65536, 'x');
    EXPECT_FALSE(RemotePairing::transcript(hello, challenge));
    EXPECT_FALSE(RemotePairing::deriveSecrets(hello, challenge, repeated(1, 32), ""));
}

TEST(RemotePairing, BothSidesDeriveTheSameSecrets) {
    const Handshake h;
    const Bytes secret = h.initiatorSecret();
    ASSERT_EQ(secret, h.responderSecret());
    // The responder derives before its challenge carries confirm_r.
    RemotePairChallenge sent = h.challenge;
    sent.confirmR.clear();
    const auto responder = RemotePairing::deriveSecrets(h.hello, sent, h.responderSecret(), "");
    sent.confirmR = rc::base64URLEncode(responder->confirmR);
    const auto received = RemoteJson::decode<RemotePairChallenge>(*RemoteJson::encode(sent));
    const auto initiator = RemotePairing::deriveSecrets(h.hello, *received, secret, "");
    ASSERT_TRUE(responder && initiator);
    EXPECT_EQ(*responder, *initiator);
    EXPECT_TRUE(
        rc::constantTimeEqual(*rc::base64URLDecode(received->confirmR), initiator->confirmR));
    EXPECT_EQ(responder->pairKey.size(), 32u);
    EXPECT_EQ(rc::base64URLEncode(responder->confirmR).size(), 43u);
    EXPECT_EQ(responder->fingerprint.size(), 7u);
    EXPECT_EQ(responder->fingerprint[0], '0');
    EXPECT_EQ(responder->fingerprint[3], ' ');
    EXPECT_EQ(RemotePairing::pairId(responder->pairKey).size(), 16u);
    EXPECT_NE(RemotePairing::pairId(responder->pairKey), rc::keyId(responder->pairKey));
}

TEST(RemotePairing, TheCodeChangesOnlyTheConfirmValues) {
    const Handshake h;
    const Bytes secret = h.initiatorSecret();
    const auto typed = RemotePairing::deriveSecrets(h.hello, h.challenge, secret, "123456");
    const auto automatic = RemotePairing::deriveSecrets(h.hello, h.challenge, secret, "");
    const auto wrong = RemotePairing::deriveSecrets(h.hello, h.challenge, secret, "123457");
    EXPECT_EQ(typed->pairKey, automatic->pairKey);
    EXPECT_EQ(typed->fingerprint, automatic->fingerprint);
    EXPECT_EQ(typed->transcriptHash, automatic->transcriptHash);
    EXPECT_NE(typed->confirmI, automatic->confirmI);
    EXPECT_NE(typed->confirmR, automatic->confirmR);
    // A challenge made with another code fails the initiator's comparison.
    EXPECT_FALSE(rc::constantTimeEqual(wrong->confirmR, typed->confirmR));
    EXPECT_FALSE(
        rc::constantTimeEqual(rc::base64URLDecode("%%").value_or(Bytes{}), typed->confirmR))
        << "a confirm value that does not decode compares as empty";
}

TEST(RemotePairing, WhatTheTranscriptCoversChangesEverything) {
    const Handshake h;
    const Bytes secret = h.initiatorSecret();
    const auto base = *RemotePairing::deriveSecrets(h.hello, h.challenge, secret, "123456");
    const auto derive = [&](RemotePairHello hello, RemotePairChallenge challenge) {
        return *RemotePairing::deriveSecrets(hello, challenge, secret, "123456");
    };

    std::vector<std::pair<std::string, RemotePairing::Secrets>> changed;
    {
        auto hello = h.hello;
        hello.ts += 1;
        changed.emplace_back("hello ts", derive(hello, h.challenge));
    }
    {
        auto hello = h.hello;
        hello.from.name = "Anne";
        changed.emplace_back("hello from.name", derive(hello, h.challenge));
    }
    {
        auto challenge = h.challenge;
        challenge.from.platform = "mac";
        changed.emplace_back("challenge platform", derive(h.hello, challenge));
    }
    for (const auto& [what, secrets] : changed) {
        EXPECT_NE(secrets.transcriptHash, base.transcriptHash) << what;
        EXPECT_NE(secrets.pairKey, base.pairKey) << what;
        EXPECT_NE(secrets.confirmI, base.confirmI) << what;
        EXPECT_NE(secrets.confirmR, base.confirmR) << what;
    }

    auto hello = h.hello;
    hello.autoMode = true;
    hello.arb = 1;
    hello.v = 9;
    hello.minSupportedVersion = 9;
    auto challenge = h.challenge;
    challenge.autoMode = true;
    challenge.v = 9;
    challenge.minSupportedVersion = 9;
    challenge.confirmR = "something else";
    EXPECT_EQ(derive(hello, challenge), base);

    EXPECT_NE(*RemotePairing::deriveSecrets(h.hello, h.challenge, repeated(9, 32), "123456"), base);
    EXPECT_FALSE(RemotePairing::deriveSecrets(h.hello, h.challenge, Bytes{}, "123456"))
        << "never a key from an empty shared secret";
}

TEST(RemotePairing, CheckCodeFromTheDigest) {
    struct Case {
        Bytes digest;
        std::string code;
    } cases[] = {
        {Bytes{0x01, 0x02, 0xff}, "000 258"},
        {Bytes{0xff, 0xff, 0x00}, "065 535"},
        {Bytes{0x00, 0x00}, "000 000"},
        {Bytes{0x30, 0x39}, "012 345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemotePairing::fingerprint(c.digest), c.code);
    }
}
