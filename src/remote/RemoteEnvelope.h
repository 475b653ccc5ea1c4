#pragma once

#include "remote/RemoteBytes.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteJson.h"
#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// The body of every sealed request and reply ("application/x-nerevo-aead").
struct RemoteEnvelope {
    static constexpr std::string_view contentType = "application/x-nerevo-aead";

    std::int64_t v = RemoteProtocol::version;
    std::string type{}; // "req" or "resp"
    std::uint32_t epoch = 0;
    std::uint64_t seq = 0;
    std::string kid{}; // key id of the pair key
    std::string ct{};  // base64url of ciphertext and tag

    // Seals a body at a send position the pair store handed out: kid from the key, `v` this
    // side's version.
    static RemoteCryptoResult<RemoteEnvelope> seal(ByteView body, ByteView pairKey,
                                                   RemoteRole senderRole, std::uint32_t epoch,
                                                   std::uint64_t seq, std::string_view type);
    // The body, opened with the sender's role and the type the receiver expects ("req" on the
    // server, "resp" on the client); its own epoch, seq and kid are bound in.
    RemoteCryptoResult<Bytes> open(ByteView pairKey, RemoteRole senderRole,
                                   std::string_view expectedType) const;

    static std::optional<RemoteEnvelope> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteEnvelope&) const = default;
};

} // namespace nerevo
