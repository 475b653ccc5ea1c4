// The pairing handshake's messages, and the key schedule over a peer's ephemeral key and fields.

#include "RemoteRoundTrip.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePairingMessages.h"

using namespace nerevo;

namespace {

// The schedule as this side would run it with the peer's public key.
void schedule(std::string_view peerKey, const RemotePairHello& hello,
              const RemotePairChallenge& challenge) {
    static const auto own = RemoteCrypto::EphemeralKey::generate();
    fuzz::check(own.has_value(), "an ephemeral key can be made");
    const auto peer = RemoteCrypto::base64URLDecode(peerKey);
    if (!peer) {
        return;
    }
    const auto shared = own->sharedSecret(*peer);
    if (shared) {
        for (const std::string_view code : {"", "123456"}) {
            if (const auto secrets =
                    RemotePairing::deriveSecrets(hello, challenge, *shared, code)) {
                fuzz::check(secrets->pairKey.size() == 32, "a pair key of 32 bytes");
                (void)RemotePairing::pairId(secrets->pairKey);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = RemoteJson::parseObject(fuzz::textOf(data, size));
    if (!value) {
        return 0;
    }
    if (const auto hello = fuzz::checkRoundTrip<RemotePairHello>(*value, "hello")) {
        schedule(hello->ephI, *hello, RemotePairChallenge{});
    }
    if (const auto challenge = fuzz::checkRoundTrip<RemotePairChallenge>(*value, "challenge")) {
        schedule(challenge->ephR, RemotePairHello{}, *challenge);
    }
    fuzz::checkRoundTrip<RemotePairStatusQuery>(*value, "status query");
    fuzz::checkRoundTrip<RemotePairStatus>(*value, "status");
    fuzz::checkRoundTrip<RemotePairFinish>(*value, "finish");
    fuzz::checkRoundTrip<RemotePairAck>(*value, "acknowledgement");
    return 0;
}
