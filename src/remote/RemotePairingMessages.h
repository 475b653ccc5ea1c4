#pragma once

// The plain JSON messages of the pairing handshake and the sealed unpair notice with its
// acknowledgement.

#include "remote/RemoteJson.h"
#include "remote/RemoteMessages.h"
#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nerevo {

// Initiator to responder, POST /v1/pair/hello.
struct RemotePairHello {
    std::int64_t v = RemoteProtocol::version; // 1 when absent on the wire
    std::int64_t minSupportedVersion = RemoteProtocol::minSupportedVersion; // likewise
    std::string session{};                                                  // lower-case UUID text
    std::int64_t ts = 0; // milliseconds since 1970
    RemoteDevice from{};
    RemoteDeviceRef to{};
    std::string nonceI{};              // base64url of 16 random bytes
    std::string ephI{};                // base64url of the 65-byte ephemeral public key
    std::optional<bool> autoMode{};    // "auto": true without a typed code, absent in code mode
    std::optional<std::int64_t> arb{}; // RemoteProtocol::arbitrationVersion when arbitrating

    static std::optional<RemotePairHello> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemotePairHello&) const = default;
};

// The responder's answer to a hello. Unlike the hello, both versions are required.
struct RemotePairChallenge {
    std::int64_t v = RemoteProtocol::version;
    std::int64_t minSupportedVersion = RemoteProtocol::minSupportedVersion;
    std::string session{};
    std::int64_t ts = 0;
    RemoteDevice from{};
    RemoteDeviceRef to{};
    std::string nonceR{};
    std::string ephR{};
    std::string confirmR{}; // base64url of the responder's confirm value
    std::optional<bool> autoMode{};

    static std::optional<RemotePairChallenge> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemotePairChallenge&) const = default;
};

// POST /v1/pair/status while the responder's user decides.
struct RemotePairStatusQuery {
    std::string session{};

    static std::optional<RemotePairStatusQuery> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemotePairStatusQuery&) const = default;
};

struct RemotePairStatus {
    std::string session{};
    bool approved = false;
    bool rejected = false;

    static std::optional<RemotePairStatus> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemotePairStatus&) const = default;
};

// POST /v1/pair/finish after approval.
struct RemotePairFinish {
    std::int64_t v = RemoteProtocol::version;
    std::string session{};
    std::int64_t ts = 0;
    RemoteDeviceRef from{};
    RemoteDeviceRef to{};
    std::string confirmI{}; // base64url of the initiator's confirm value

    static std::optional<RemotePairFinish> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemotePairFinish&) const = default;
};

struct RemotePairAck {
    bool ok = false;
    bool paired = false;
    std::string pairId{}; // 16 lower-case hexadecimal digits

    static std::optional<RemotePairAck> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemotePairAck&) const = default;
};

// The sealed unpair notice (type "req").
struct RemoteRevokeRequest {
    std::int64_t v = RemoteProtocol::version;
    std::string id{};
    std::int64_t ts = 0;
    RemoteDevice from{};
    RemoteDeviceRef to{};
    std::string reason{}; // "user_unpair" when the user unpaired
    std::string pairId{};

    static std::optional<RemoteRevokeRequest> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteRevokeRequest&) const = default;
};

// The sealed acknowledgement (type "resp").
struct RemoteRevokeAck {
    bool ok = false;

    static std::optional<RemoteRevokeAck> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteRevokeAck&) const = default;
};

} // namespace nerevo
