// Cost of the cross-device work done per message and per pairing.

#include "remote/RemoteCrypto.h"
#include "remote/RemoteEnvelope.h"
#include "remote/RemoteMessages.h"
#include "remote/RemotePairing.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// All values are fixed, id and ts included, so every encoding works on the same content and runs
// stay comparable.
RemoteOpenRequest sampleRequest() {
    RemoteOpenRequest request;
    request.id = "5d0c7f1e-3b6a-4a49-9a36-5f1e2c3d4b5a";
    request.ts = 1767225600123;
    request.from = {"00112233445566778899aabbccddeeff", "书房的电脑", "mac"};
    request.to = {"ffeeddccbbaa99887766554433221100"};
    request.origin = {"00112233445566778899aabbccddeeff"};
    request.code = "600519";
    request.market = "cn";
    request.name = "贵州茅台";
    request.action = "open";
    return request;
}

// Sealing and opening must use the same 32 bytes, so both benchmarks share this one.
const Bytes kPairKey(32, 0x5a);

} // namespace

// One open request as the sender builds it: encode, seal, envelope text.
static void BM_SealOpenRequest(benchmark::State& state) {
    const RemoteOpenRequest request = sampleRequest();
    // Counts up once per sealed message (0, 1, 2 and so on), so no two iterations seal under the
    // same number.
    std::uint64_t seq = 0;
    for (auto _ : state) {
        const std::string body = *RemoteJson::encode(request);
        auto envelope =
            RemoteEnvelope::seal(bytesOf(body), kPairKey, RemoteRole::initiator, 0, seq++, "req");
        benchmark::DoNotOptimize(RemoteJson::encode(*envelope));
    }
}
BENCHMARK(BM_SealOpenRequest);

// The receiving side: decode the envelope, open it, decode the request.
static void BM_OpenOpenRequest(benchmark::State& state) {
    const std::string body = *RemoteJson::encode(sampleRequest());
    // Sealed once, outside the timing, with sequence number 7. The loop then opens this same text
    // again and again.
    const std::string text = *RemoteJson::encode(
        *RemoteEnvelope::seal(bytesOf(body), kPairKey, RemoteRole::initiator, 0, 7, "req"));
    for (auto _ : state) {
        const auto envelope = RemoteJson::decode<RemoteEnvelope>(text);
        // The role is the sender's, as given to seal, although this is the receiving side.
        const auto plaintext = envelope->open(kPairKey, RemoteRole::initiator, "req");
        benchmark::DoNotOptimize(RemoteJson::decode<RemoteOpenRequest>(*plaintext));
    }
}
BENCHMARK(BM_OpenOpenRequest);

// One side of a pairing: a fresh ephemeral key, the agreement and the whole key schedule.
static void BM_PairingOneSide(benchmark::State& state) {
    // The peer's key pair is made once and only its public half goes into the hello. The loop thus
    // pays for one side's key generation, not for two.
    const auto peer = RemoteCrypto::EphemeralKey::generate();
    RemotePairHello hello;
    hello.session = "0b6f6a3e-6c2d-4f35-9d6b-2f1f8f0e7a11";
    hello.from = {"00112233445566778899aabbccddeeff", "Ann", "mac"};
    hello.to = {"ffeeddccbbaa99887766554433221100"};
    hello.nonceI = RemoteCrypto::base64URLEncode(Bytes(16, 1));
    hello.ephI = RemoteCrypto::base64URLEncode(peer->publicKeyX963());
    RemotePairChallenge challenge;
    challenge.session = hello.session;
    challenge.from = {"ffeeddccbbaa99887766554433221100", "Bob", "win"};
    challenge.to = {"00112233445566778899aabbccddeeff"};
    challenge.nonceR = RemoteCrypto::base64URLEncode(Bytes(16, 2));
    for (auto _ : state) {
        const auto own = RemoteCrypto::EphemeralKey::generate();
        // The fresh public key has to be in the challenge before deriveSecrets is called, since
        // the derivation is given both messages. The nonces stay the same across iterations.
        challenge.ephR = RemoteCrypto::base64URLEncode(own->publicKeyX963());
        // Own private key with the peer's public key, decoded from the hello as a real responder
        // would receive it.
        const auto secret = own->sharedSecret(*RemoteCrypto::base64URLDecode(hello.ephI));
        benchmark::DoNotOptimize(RemotePairing::deriveSecrets(hello, challenge, *secret, "123456"));
    }
}
BENCHMARK(BM_PairingOneSide);
