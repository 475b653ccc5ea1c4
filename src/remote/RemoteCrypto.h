#pragma once

// Encodings, digests, key derivations and the sealing of cross-device bodies. Every function is
// pure (apart from the random ephemeral key and reading this computer's identifier) and may run
// on any thread.

#include "remote/RemoteBytes.h"
#include "remote/RemoteProtocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo {

enum class RemoteCryptoError {
    badCiphertext,        // not base64, shorter than a tag, or no sequence number to seal with
    badPublicKey,         // not an uncompressed P-256 point on the curve
    unusableKey,          // a pair key that is not exactly 32 bytes never seals or opens
    authenticationFailed, // the tag does not verify (wrong key, nonce, data or ciphertext)
    cryptoFailure,        // the cryptography library itself failed
};

// A value or the reason there is none.
template <class T>
class RemoteCryptoResult {
public:
    RemoteCryptoResult(T value)
        : state_(std::move(value)) {}
    RemoteCryptoResult(RemoteCryptoError error)
        : state_(error) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    RemoteCryptoError error() const { return std::get<RemoteCryptoError>(state_); }

private:
    std::variant<T, RemoteCryptoError> state_;
};

namespace RemoteCrypto {

// Fixed texts of the derivations; every build that is to pair with another uses the same ones.
inline constexpr std::string_view deviceLabel = "nerevo-device-id-1";
inline constexpr std::string_view epochKeySalt = "nerevo-remote-salt-v1";
inline constexpr std::string_view epochKeyLabel = "nerevo-epoch-v1";
inline constexpr std::string_view keyIdLabel = "nerevo-keyid-1";
inline constexpr std::string_view associatedDataPrefix = "nerevo-ad";
static_assert(deviceLabel.size() == 18);
static_assert(epochKeySalt.size() == 21);
static_assert(epochKeyLabel.size() == 15);
static_assert(keyIdLabel.size() == 14);
static_assert(associatedDataPrefix.size() == 9);

inline constexpr std::size_t pairKeyLength = 32;
inline constexpr std::size_t nonceLength = 12;
inline constexpr std::size_t tagLength = 16;
inline constexpr std::size_t publicKeyLength = 65;

// Base64url without padding. The decoder also takes standard base64, padded or not; a length of
// 1 modulo 4 or any other character gives nothing; the empty text gives empty bytes.
std::string base64URLEncode(ByteView bytes);
std::optional<Bytes> base64URLDecode(std::string_view text);

// The digests below give empty bytes only when the cryptography library fails.
Bytes sha256(ByteView bytes);
Bytes sha256Text(std::string_view text);
Bytes hmacSHA256(ByteView key, ByteView message);
// HKDF-Expand of RFC 5869 with HMAC-SHA256; a length of 0 or less, or above 255 blocks, gives
// empty bytes.
Bytes hkdfExpand(ByteView prk, ByteView info, int length);
// HKDF of RFC 5869 with SHA-256, extract then expand.
Bytes hkdfSHA256(ByteView inputKeyMaterial, ByteView salt, ByteView info, int length = 32);
// Equal lengths and equal bytes, looking at every byte.
bool constantTimeEqual(ByteView a, ByteView b);

// Bytes from the system's cryptographically secure generator; nothing when it fails.
std::optional<Bytes> randomBytes(std::size_t count);
// Where random bytes come from: randomBytes, or a script in tests.
using RandomSource = std::function<std::optional<Bytes>(std::size_t count)>;
// A new random (version 4) UUID in lower case, 36 characters with hyphens.
std::optional<std::string> randomUUID();
std::optional<std::string> randomUUID(const RandomSource& source);

// This computer's stable identifier (the machine id), trimmed; empty when it cannot be read.
std::string platformUUID();
// 32 lower-case hexadecimal digits: the first half of SHA-256 over the label and the lower-cased
// source.
std::string deviceId(std::string_view source);
// Control characters dropped, white space collapsed, "Mac" when nothing is left, at most 64
// user-perceived characters.
std::string deviceDisplayName(std::string_view name);

// 16 lower-case hexadecimal digits naming a pair key (also of a key that does not decode, which
// is named by the empty bytes and matches no usable record).
std::string keyId(ByteView pairKey);
// Only a key of exactly 32 bytes seals and opens: keys derived from an empty or short input
// would be computable by anyone who knows the program's constants.
bool isUsablePairKey(ByteView pairKey);
// The AES-256 key of one direction and epoch; nothing for a key that is not usable.
std::optional<Bytes> epochKey(ByteView pairKey, RemoteRole senderRole, std::uint32_t epoch);
// 12 bytes: the direction (0 initiator, 1 responder), three zero bytes, the sequence number.
Bytes nonce(std::uint8_t direction, std::uint64_t seq);
// The prefix, the type byte (1 for "req", 2 for anything else), the version, epoch, seq and the
// kid decoded from hexadecimal (8 zero bytes when it is not hexadecimal).
Bytes associatedData(std::string_view type, std::uint16_t version, std::uint32_t epoch,
                     std::uint64_t seq, std::string_view kid);

// The `ct` text of a body: base64url of the AES-256-GCM ciphertext and its tag, under the epoch
// key and nonce of the sender's direction.
RemoteCryptoResult<std::string> seal(ByteView plaintext, ByteView pairKey, RemoteRole senderRole,
                                     std::uint32_t epoch, std::uint64_t seq, std::string_view kid,
                                     std::string_view type = "req");
// The body of a `ct` sealed by a sender of the given role with the same header values.
RemoteCryptoResult<Bytes> open(std::string_view ct, ByteView pairKey, RemoteRole senderRole,
                               std::uint32_t epoch, std::uint64_t seq, std::string_view kid,
                               std::string_view type);

// AES-256-GCM with a 12-byte nonce: ciphertext followed by the 16-byte tag, and back.
RemoteCryptoResult<Bytes> aes256GcmSeal(ByteView key, ByteView nonce, ByteView associatedData,
                                        ByteView plaintext);
RemoteCryptoResult<Bytes> aes256GcmOpen(ByteView key, ByteView nonce, ByteView associatedData,
                                        ByteView sealed);

// The one-use P-256 key-agreement key of a pairing handshake; it lives only in memory.
class EphemeralKey {
public:
    // A fresh random key; nothing only when the system's random source or the library fails.
    static std::optional<EphemeralKey> generate();
    // A fixed key pair (a 32-byte private scalar and its 65-byte public key), checked to belong
    // together; for reproducible handshakes in tests.
    static std::optional<EphemeralKey> fromKeyPair(ByteView privateKey, ByteView publicKeyX963);

    // 0x04, the 32-byte X and the 32-byte Y coordinate.
    Bytes publicKeyX963() const;
    // The X coordinate of the shared point, as it is (no derivation applied).
    RemoteCryptoResult<Bytes> sharedSecret(ByteView peerPublicKeyX963) const;

private:
    struct Key;
    explicit EphemeralKey(std::shared_ptr<Key> key)
        : privateKey_(std::move(key)) {}
    std::shared_ptr<Key> privateKey_; // shared: the key never changes after creation
};

} // namespace RemoteCrypto

} // namespace nerevo
