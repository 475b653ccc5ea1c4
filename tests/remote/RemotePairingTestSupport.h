#pragma once

// The other computer of a pairing handshake as the test plays it: its hello, its challenge and
// its finish, computed with a key of its own exactly as a second engine would.

#include "remote/RemoteEngineTestSupport.h"
#include "remote/RemoteText.h"

namespace nerevo::testing {

using PairingState = RemoteEngine::PairingState;

struct OtherComputer {
    std::string id = std::string(kPeerId);
    std::string name = "书房的电脑";
    RemoteCrypto::EphemeralKey key = RemoteCrypto::EphemeralKey::generate().value();

    // Its hello to this computer.
    RemotePairHello hello(std::string session, std::int64_t ts, bool autoMode = false) const {
        RemotePairHello h;
        h.session = std::move(session);
        h.ts = ts;
        h.from = RemoteDevice{id, name, "win"};
        h.to = RemoteDeviceRef{std::string(kLocalId)};
        h.nonceI = RemoteCrypto::base64URLEncode(Bytes(16, 0x17));
        h.ephI = RemoteCrypto::base64URLEncode(key.publicKeyX963());
        if (autoMode) {
            h.autoMode = true;
        }
        h.arb = RemoteProtocol::arbitrationVersion;
        return h;
    }
    // Its answer to this computer's hello, proving the code it shows.
    RemotePairChallenge challenge(const RemotePairHello& hello, std::int64_t ts,
                                  std::string_view code, bool autoMode) const {
        RemotePairChallenge c;
        c.session = hello.session;
        c.ts = ts;
        c.from = RemoteDevice{id, name, "win"};
        c.to = RemoteDeviceRef{hello.from.id};
        c.nonceR = RemoteCrypto::base64URLEncode(Bytes(16, 0x29));
        c.ephR = RemoteCrypto::base64URLEncode(key.publicKeyX963());
        const auto derived = secrets(hello, c, hello.ephI, code);
        if (autoMode) {
            c.autoMode = true;
        }
        c.confirmR = RemoteCrypto::base64URLEncode(derived.confirmR);
        return c;
    }
    // What this side derives, agreeing with the other side's ephemeral key.
    RemotePairing::Secrets secrets(const RemotePairHello& hello,
                                   const RemotePairChallenge& challenge, std::string_view otherKey,
                                   std::string_view code) const {
        RemotePairChallenge bare = challenge;
        bare.confirmR.clear();
        bare.autoMode.reset();
        const auto shared =
            key.sharedSecret(RemoteCrypto::base64URLDecode(otherKey).value_or(Bytes{})).value();
        return RemotePairing::deriveSecrets(hello, bare, shared, code).value();
    }
    RemotePairFinish finish(const RemotePairHello& hello, ByteView confirmI) const {
        RemotePairFinish f;
        f.session = hello.session;
        f.ts = 0;
        f.from = RemoteDeviceRef{id};
        f.to = RemoteDeviceRef{hello.to.id};
        f.confirmI = RemoteCrypto::base64URLEncode(confirmI);
        return f;
    }
};

template <class Message>
RemoteHTTPRequest jsonPost(std::string path, const Message& message,
                           std::string contentType = "application/json") {
    const auto text = RemoteJson::encode(message).value();
    RemoteHTTPRequest request;
    request.method = "POST";
    request.path = std::move(path);
    if (!contentType.empty()) {
        request.headers = {{"content-type", std::move(contentType)}};
    }
    request.body.assign(text.begin(), text.end());
    request.remoteHost = "127.0.0.1";
    return request;
}

inline RemoteHTTPClient::Response jsonAnswer(int status, const auto& message) {
    const auto text = RemoteJson::encode(message).value();
    return {status, Bytes(text.begin(), text.end())};
}

inline RemoteHTTPClient::Response plainAnswer(int status, std::string_view body) {
    return {status, Bytes(body.begin(), body.end())};
}

inline RemoteHTTPClient::Response errorAnswer(int status, std::string_view code) {
    return {status, RemoteHTTPServer::errorBody(code)};
}

} // namespace nerevo::testing
