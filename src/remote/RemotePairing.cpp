/*
 * Derives what a pairing yields from the two messages, the ephemeral shared secret and the code.
 * The hello and the challenge are flattened into one transcript, whose SHA-256 keys the HMAC steps
 * for the pair key and the confirm key, so the two computers agree only when they hold the same
 * bytes for each covered field. The confirm values and the check code come last, from that same
 * hash. The challenge's own confirm value stays out of the transcript, because it can only be
 * computed once the hash exists.
 */
#include "remote/RemotePairing.h"

#include "platform/Hex.h"

#include <cstdio>

namespace nerevo::RemotePairing {

namespace {

using namespace RemoteCrypto;

struct PartFields {
    std::uint8_t marker;
    std::string_view session;
    const RemoteDevice& from;
    const RemoteDeviceRef& to;
    std::string_view nonce;
    std::string_view ephemeralKey;
    std::int64_t ts;
};

bool appendField(Bytes& out, ByteView bytes) {
    auto field = lengthPrefixed(bytes);
    if (!field) {
        return false;
    }
    append(out, *field);
    return true;
}

// A value that does not decode enters as an empty field; the key agreement refuses such a key
// before the schedule runs.
Bytes decodedOrEmpty(std::string_view text) {
    return base64URLDecode(text).value_or(Bytes{});
}

// Each text field carries its length, so "ab" then "c" cannot give the same bytes as "a" then
// "bc"; the marker, platform byte and timestamp have fixed sizes and need none. Both computers
// must use the same order and widths. On false, out holds an incomplete part and must be dropped.
bool appendPart(Bytes& out, const PartFields& part) {
    out.push_back(part.marker);
    if (!appendField(out, bytesOf(part.session)) || !appendField(out, bytesOf(part.from.id)) ||
        !appendField(out, bytesOf(part.to.id)) || !appendField(out, bytesOf(part.from.name))) {
        return false;
    }
    out.push_back(platformByte(part.from.platform));
    if (!appendField(out, decodedOrEmpty(part.nonce)) ||
        !appendField(out, decodedOrEmpty(part.ephemeralKey))) {
        return false;
    }
    const auto ts = bigEndian64(part.ts);
    out.insert(out.end(), ts.begin(), ts.end());
    return true;
}

Bytes concat(std::string_view label, ByteView bytes) {
    Bytes out;
    append(out, label);
    append(out, bytes);
    return out;
}

} // namespace

std::optional<Bytes> lengthPrefixed(ByteView bytes) {
    // Two bytes hold lengths up to 65,535. Three bytes become 00 03 and the bytes themselves; an
    // empty field becomes 00 00, so it still takes its place.
    if (bytes.size() > maxFieldLength) {
        return std::nullopt;
    }
    Bytes out;
    appendBigEndian(out, bytes.size(), 2);
    append(out, bytes);
    return out;
}

std::optional<Bytes> lengthPrefixed(std::string_view text) {
    return lengthPrefixed(bytesOf(text));
}

std::array<std::uint8_t, 8> bigEndian64(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value); // two's complement
    std::array<std::uint8_t, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        // The shifts run 56, 48, down to 0, so 258 becomes six zero bytes, then 1 and 2.
        out[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    return out;
}

std::uint8_t platformByte(std::string_view platform) {
    return platform == "win" ? 0x02 : 0x01;
}

std::optional<Bytes> transcript(const RemotePairHello& hello,
                                const RemotePairChallenge& challenge) {
    Bytes out;
    if (!appendPart(
            out, {0x01, hello.session, hello.from, hello.to, hello.nonceI, hello.ephI, hello.ts}) ||
        !appendPart(out, {0x02, challenge.session, challenge.from, challenge.to, challenge.nonceR,
                          challenge.ephR, challenge.ts})) {
        return std::nullopt;
    }
    return out;
}

std::string fingerprint(ByteView digest) {
    // A digest under two bytes counts as 0 and shows as "000 000"; 0xFF 0xFF is 255 × 256 + 255 =
    // 65,535, shown as "065 535", so six digits and the end mark fit the buffer.
    const unsigned n = digest.size() < 2 ? 0u : digest[0] * 256u + digest[1];
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", n);
    return std::string(digits, 3) + " " + std::string(digits + 3, 3);
}

std::optional<Secrets> deriveSecrets(const RemotePairHello& hello,
                                     const RemotePairChallenge& challenge, ByteView sharedSecret,
                                     std::string_view code) {
    if (sharedSecret.size() != 32) {
        return std::nullopt;
    }
    const auto bytes = transcript(hello, challenge);
    if (!bytes) {
        return std::nullopt;
    }
    Secrets secrets;
    secrets.transcriptHash = sha256(*bytes);

    // The ids in order, so that both computers build the same info.
    const bool helloFirst = hello.from.id <= challenge.from.id;
    const std::string& lo = helloFirst ? hello.from.id : challenge.from.id;
    const std::string& hi = helloFirst ? challenge.from.id : hello.from.id;
    Bytes info;
    append(info, pairKeyLabel);
    appendBigEndian(info, RemoteProtocol::version, 2);
    // An id that is not hexadecimal adds nothing here, yet still counts through the transcript
    // hash, which covers both ids as text.
    append(info, platform::decodeHex(lo).value_or(Bytes{}));
    append(info, platform::decodeHex(hi).value_or(Bytes{}));
    secrets.pairKey = hkdfExpand(hmacSHA256(secrets.transcriptHash, sharedSecret), info, 32);

    // The code enters only here: a wrong code changes the confirm values, never the pair key.
    const Bytes confirmKey = hkdfExpand(hmacSHA256(secrets.transcriptHash, secrets.pairKey),
                                        concat(confirmLabel, bytesOf(code)), 32);
    // Separate labels keep the two proofs different, so neither side can answer by sending back
    // the value it received.
    secrets.confirmI =
        hmacSHA256(confirmKey, concat(confirmInitiatorLabel, secrets.transcriptHash));
    secrets.confirmR =
        hmacSHA256(confirmKey, concat(confirmResponderLabel, secrets.transcriptHash));
    secrets.fingerprint = fingerprint(sha256(concat(fingerprintLabel, secrets.transcriptHash)));

    // Only a library failure leaves a value short; never hand out such secrets.
    for (const Bytes* value :
         {&secrets.transcriptHash, &secrets.pairKey, &secrets.confirmI, &secrets.confirmR}) {
        if (value->size() != 32) {
            return std::nullopt;
        }
    }
    return secrets;
}

std::string pairId(ByteView pairKey) {
    Bytes digest = sha256(concat(pairIdLabel, pairKey));
    digest.resize(8);
    return platform::encodeHex(digest);
}

} // namespace nerevo::RemotePairing

namespace nerevo {

std::optional<RemoteCryptoError> P256KeyValidation::validate(ByteView publicKeyX963) {
    // A throwaway key: the agreement is the check that the point is on the curve.
    const auto key = RemoteCrypto::EphemeralKey::generate();
    if (!key) {
        // The local key could not be made, which says nothing about the peer's key.
        return RemoteCryptoError::cryptoFailure;
    }
    const auto shared = key->sharedSecret(publicKeyX963);
    return shared ? std::nullopt : std::optional(shared.error());
}

} // namespace nerevo
