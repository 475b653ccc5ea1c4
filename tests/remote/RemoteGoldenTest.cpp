// Fixed vectors of the wire: a change that would stop two builds from pairing or from opening
// each other's envelopes fails here.

#include "remote/RemoteCrypto.h"
#include "remote/RemoteEnvelope.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePairingMessages.h"
#include "remote/RemoteTestSupport.h"
#include "remote/RemoteValidation.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
namespace rc = nerevo::RemoteCrypto;

namespace {

const RemoteJson::Value& golden() {
    static const RemoteJson::Value value = [] {
        const char* dir = std::getenv("NEREVO_TEST_DATA");
        std::ifstream in(std::string(dir ? dir : "tests/data") + "/remote/golden-vectors.json");
        std::stringstream text;
        text << in.rdbuf();
        return RemoteJson::parseObject(text.str()).value_or(RemoteJson::Value());
    }();
    return value;
}

std::string text(const RemoteJson::Value& value, const char* key) {
    return value.at(key).get<std::string>();
}

RemoteRole role(const RemoteJson::Value& value) {
    return remoteRoleFromRaw(text(value, "senderRole")).value();
}

} // namespace

TEST(RemoteGolden, Envelopes) {
    ASSERT_TRUE(golden().is_object()) << "tests/data/remote/golden-vectors.json";
    for (const auto& c : golden().at("envelopes")) {
        const Bytes key = hex(text(c, "pairKey"));
        const auto epoch = c.at("epoch").get<std::uint32_t>();
        const auto seq = c.at("seq").get<std::uint64_t>();
        const std::string type = text(c, "type");
        const std::string kid = rc::keyId(key);
        EXPECT_EQ(kid, text(c, "kid"));
        EXPECT_EQ(hexOf(*rc::epochKey(key, role(c), epoch)), text(c, "epochKey"));
        EXPECT_EQ(hexOf(rc::nonce(role(c) == RemoteRole::initiator ? 0 : 1, seq)),
                  text(c, "nonce"));
        EXPECT_EQ(hexOf(rc::associatedData(type, RemoteProtocol::version, epoch, seq, kid)),
                  text(c, "associatedData"));

        const auto sealed =
            RemoteEnvelope::seal(bytesOf(text(c, "body")), key, role(c), epoch, seq, type);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(*RemoteJson::encode(*sealed), text(c, "envelope"));

        const auto received = RemoteJson::decode<RemoteEnvelope>(text(c, "envelope"));
        ASSERT_TRUE(received);
        const auto body = received->open(key, role(c), type);
        ASSERT_TRUE(body);
        EXPECT_EQ(textOf(*body), text(c, "body"));
        EXPECT_FALSE(received->open(key, opposite(role(c)), type));
    }
}

// A full handshake with the fixed ephemeral keys of RFC 5903, run as each side runs it.
TEST(RemoteGolden, PairingKeySchedule) {
    ASSERT_TRUE(golden().is_object());
    const auto& g = golden().at("pairing");
    const auto initiatorKey = rc::EphemeralKey::fromKeyPair(hex(text(g, "initiatorPrivateKey")),
                                                            hex(text(g, "initiatorPublicKey")));
    const auto responderKey = rc::EphemeralKey::fromKeyPair(hex(text(g, "responderPrivateKey")),
                                                            hex(text(g, "responderPublicKey")));
    ASSERT_TRUE(initiatorKey && responderKey);

    const auto hello = RemoteJson::decode<RemotePairHello>(text(g, "hello"));
    const auto challenge = RemoteJson::decode<RemotePairChallenge>(text(g, "challenge"));
    const auto finish = RemoteJson::decode<RemotePairFinish>(text(g, "finish"));
    ASSERT_TRUE(hello && challenge && finish);
    EXPECT_EQ(hello->arb, 1);
    EXPECT_EQ(hello->ephI, rc::base64URLEncode(initiatorKey->publicKeyX963()));
    // What this side writes carries the same keys and values.
    EXPECT_EQ(RemoteJson::parseObject(*RemoteJson::encode(*hello)),
              RemoteJson::parseObject(text(g, "hello")));
    EXPECT_EQ(RemoteJson::parseObject(*RemoteJson::encode(*challenge)),
              RemoteJson::parseObject(text(g, "challenge")));

    const Bytes responderSecret = *responderKey->sharedSecret(*rc::base64URLDecode(hello->ephI));
    const Bytes initiatorSecret =
        *initiatorKey->sharedSecret(*rc::base64URLDecode(challenge->ephR));
    EXPECT_EQ(hexOf(responderSecret), text(g, "sharedSecret"));
    EXPECT_EQ(initiatorSecret, responderSecret);

    const std::string code = text(g, "code");
    EXPECT_EQ(hexOf(*RemotePairing::transcript(*hello, *challenge)), text(g, "transcript"));
    for (const Bytes& secret : {responderSecret, initiatorSecret}) {
        const auto s = RemotePairing::deriveSecrets(*hello, *challenge, secret, code);
        ASSERT_TRUE(s);
        EXPECT_EQ(hexOf(s->transcriptHash), text(g, "transcriptHash"));
        EXPECT_EQ(hexOf(s->pairKey), text(g, "pairKey"));
        EXPECT_EQ(rc::base64URLEncode(s->pairKey), text(g, "pairKeyText"));
        EXPECT_EQ(hexOf(s->confirmI), text(g, "confirmI"));
        EXPECT_EQ(hexOf(s->confirmR), text(g, "confirmR"));
        EXPECT_EQ(s->fingerprint, text(g, "fingerprint"));
        EXPECT_EQ(RemotePairing::pairId(s->pairKey), text(g, "pairId"));
        EXPECT_EQ(rc::keyId(s->pairKey), text(g, "keyId"));
        EXPECT_TRUE(rc::constantTimeEqual(*rc::base64URLDecode(challenge->confirmR), s->confirmR));
        EXPECT_TRUE(rc::constantTimeEqual(*rc::base64URLDecode(finish->confirmI), s->confirmI));
    }
}

TEST(RemoteGolden, DeviceIdsAndCodeHashes) {
    ASSERT_TRUE(golden().is_object());
    for (const auto& c : golden().at("deviceIds")) {
        EXPECT_EQ(rc::deviceId(text(c, "source")), text(c, "id"));
    }
    for (const auto& c : golden().at("codeHashes")) {
        EXPECT_EQ(RemoteValidation::codeHash(text(c, "market"), text(c, "code")), text(c, "hash"));
    }
}
