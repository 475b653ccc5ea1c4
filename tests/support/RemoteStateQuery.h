#pragma once

// Asks the paired computer for its quote state as a sending engine does: a sealed POST
// /v1/state under the pair record, the sealed answer opened with the same record.

#include "remote/RemoteEngine.h"
#include "remote/RemoteEnvelope.h"

#include <functional>
#include <optional>

namespace nerevo::test {

struct StateAnswer {
    int status = 0; // 0: no HTTP answer at all
    std::optional<RemoteStateResponse> response{};
    std::optional<RemoteReason> reason{};
};

inline RemoteStateRequest stateRequestFor(const RemoteEngine& engine,
                                          const RemotePairRecord& record, std::string id,
                                          std::int64_t ts) {
    RemoteStateRequest request;
    request.id = std::move(id);
    request.ts = ts;
    request.from = engine.identity().device();
    request.to = RemoteDeviceRef{record.peerId};
    return request;
}

// The completion runs on the request's client thread; the client must outlive the request.
inline void queryPeerState(const RemoteHTTPClient& client, RemoteEngine& engine,
                           const RemotePairRecord& record, const RemoteEndpoint& endpoint,
                           std::string id, std::int64_t ts, std::function<void(StateAnswer)> done) {
    const auto text = RemoteJson::encode(stateRequestFor(engine, record, std::move(id), ts));
    auto sealed = engine.sealEnvelope(bytesOf(text.value()), record, "req");
    if (!sealed) {
        done({});
        return;
    }
    client.send(
        endpoint, "POST", "/v1/state", {{"Content-Type", std::string(RemoteEnvelope::contentType)}},
        std::move(sealed).value(), 5.0,
        [record, done = std::move(done)](RemoteHTTPClient::Result result) {
            StateAnswer answer;
            const auto* response = std::get_if<RemoteHTTPClient::Response>(&result);
            if (!response) {
                done(answer);
                return;
            }
            answer.status = response->status;
            if (response->status != 200) {
                answer.reason = RemoteEngine::reasonFromErrorBody(response->body);
            } else if (const auto envelope = RemoteJson::decode<RemoteEnvelope>(response->body)) {
                if (const auto plain =
                        envelope->open(record.keyData().value(), opposite(record.role), "resp")) {
                    answer.response = RemoteJson::decode<RemoteStateResponse>(*plain);
                }
            }
            done(answer);
        });
}

} // namespace nerevo::test
