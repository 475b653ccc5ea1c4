/*
 * Carries a sealed message together with the values needed to open it: type, epoch, sequence
 * number and key id. Sealing fills them in and they travel as JSON next to the ciphertext; opening
 * hands the received ones back to the decryption, while key, role and type come from the caller.
 */
#include "remote/RemoteEnvelope.h"

#include <utility>

namespace nerevo {

RemoteCryptoResult<RemoteEnvelope> RemoteEnvelope::seal(ByteView body, ByteView pairKey,
                                                        RemoteRole senderRole, std::uint32_t epoch,
                                                        std::uint64_t seq, std::string_view type) {
    RemoteEnvelope envelope;
    envelope.type = std::string(type);
    envelope.epoch = epoch;
    envelope.seq = seq;
    envelope.kid = RemoteCrypto::keyId(pairKey);
    auto ct = RemoteCrypto::seal(body, pairKey, senderRole, epoch, seq, envelope.kid, type);
    if (!ct) {
        return ct.error();
    }
    envelope.ct = std::move(ct).value();
    return envelope;
}

// Decrypts with the type the caller expects, not the one in the envelope, so a request is not
// simply opened as an answer on its own word.
RemoteCryptoResult<Bytes> RemoteEnvelope::open(ByteView pairKey, RemoteRole senderRole,
                                               std::string_view expectedType) const {
    return RemoteCrypto::open(ct, pairKey, senderRole, epoch, seq, kid, expectedType);
}

std::optional<RemoteEnvelope> RemoteEnvelope::fromJson(const RemoteJson::Value& value) {
    RemoteJson::Reader r(value);
    RemoteEnvelope envelope;
    envelope.v = r.integer<std::int64_t>("v");
    envelope.type = r.string("type");
    envelope.epoch = r.integer<std::uint32_t>("epoch");
    envelope.seq = r.integer<std::uint64_t>("seq");
    envelope.kid = r.string("kid");
    envelope.ct = r.string("ct");
    // The fields are read first, and finish() decides at the end whether there is an envelope.
    return r.finish(std::move(envelope));
}

RemoteJson::Object RemoteEnvelope::toJson() const {
    return {{"v", v}, {"type", type}, {"epoch", epoch}, {"seq", seq}, {"kid", kid}, {"ct", ct}};
}

} // namespace nerevo
