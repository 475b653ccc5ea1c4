#pragma once

// The pairing key schedule both computers run over the hello and the challenge: transcript, pair
// key, confirm values, the six-digit check code and the pair id. Pure; any thread.

#include "remote/RemoteBytes.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemotePairingMessages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

namespace RemotePairing {

// Fixed texts of the schedule; every build that is to pair with another uses the same ones.
inline constexpr std::string_view pairKeyLabel = "nerevo-pair-key";
inline constexpr std::string_view confirmLabel = "nerevo-pair-confirm-key";
inline constexpr std::string_view confirmInitiatorLabel = "nerevo-pair-initiator-ack";
inline constexpr std::string_view confirmResponderLabel = "nerevo-pair-responder-ack";
inline constexpr std::string_view fingerprintLabel = "nerevo-pair-fingerprint-v01";
inline constexpr std::string_view pairIdLabel = "nerevo-pair-id-v01";
static_assert(pairKeyLabel.size() == 15);
static_assert(confirmLabel.size() == 23);
static_assert(confirmInitiatorLabel.size() == 25);
static_assert(confirmResponderLabel.size() == 25);
static_assert(fingerprintLabel.size() == 27);
static_assert(pairIdLabel.size() == 18);

namespace detail {
inline constexpr std::array<std::string_view, 11> kAllLabels{RemoteCrypto::deviceLabel,
                                                             RemoteCrypto::epochKeySalt,
                                                             RemoteCrypto::epochKeyLabel,
                                                             RemoteCrypto::keyIdLabel,
                                                             RemoteCrypto::associatedDataPrefix,
                                                             pairKeyLabel,
                                                             confirmLabel,
                                                             confirmInitiatorLabel,
                                                             confirmResponderLabel,
                                                             fingerprintLabel,
                                                             pairIdLabel};
constexpr bool allDistinct() {
    for (std::size_t i = 0; i < kAllLabels.size(); ++i) {
        for (std::size_t j = i + 1; j < kAllLabels.size(); ++j) {
            if (kAllLabels[i] == kAllLabels[j]) {
                return false;
            }
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::allDistinct(), "every derivation label must differ from every other");

// The largest field of a transcript; a longer one stops the schedule.
inline constexpr std::size_t maxFieldLength = 65535;

struct Secrets {
    Bytes pairKey{};           // 32 bytes; base64url of it is the pair record's key
    Bytes confirmI{};          // the initiator's proof, sent in the finish
    Bytes confirmR{};          // the responder's proof, sent in the challenge
    std::string fingerprint{}; // the check code: three digits, a space, three digits
    Bytes transcriptHash{};
    bool operator==(const Secrets&) const = default;
};

// The hello part (marker 1) then the challenge part (marker 2), from the messages as sent or as
// decoded; nothing when a field is longer than 65,535 bytes.
std::optional<Bytes> transcript(const RemotePairHello& hello, const RemotePairChallenge& challenge);
// The schedule for the shared secret of the two ephemeral keys and the pairing code (empty in
// automatic mode). Nothing when the transcript cannot be built or the shared secret is not 32
// bytes: keys are never derived from an empty secret.
std::optional<Secrets> deriveSecrets(const RemotePairHello& hello,
                                     const RemotePairChallenge& challenge, ByteView sharedSecret,
                                     std::string_view code);
// 16 lower-case hexadecimal digits naming a pair key.
std::string pairId(ByteView pairKey);

// The check code of a digest: its first two bytes as a number (0 to 65,535) in six digits with
// leading zeros, split three and three: 0x01 0x02 gives "000 258".
std::string fingerprint(ByteView digest);

// Building blocks of the transcript.
std::optional<Bytes> lengthPrefixed(ByteView bytes);
std::optional<Bytes> lengthPrefixed(std::string_view text);
std::array<std::uint8_t, 8> bigEndian64(std::int64_t value);
// 2 for "win", 1 for any other text.
std::uint8_t platformByte(std::string_view platform);

} // namespace RemotePairing

// Whether a peer's public key can be agreed with: nothing for a usable uncompressed P-256 point,
// else why not (empty bytes included).
struct P256KeyValidation {
    static std::optional<RemoteCryptoError> validate(ByteView publicKeyX963);
};

} // namespace nerevo
