/*
 * Provides the cryptography between paired devices on top of OpenSSL: encodings, digests, key
 * derivation, authenticated encryption and P-256 key agreement. To seal a message, epochKey
 * derives a key from the pair key, nonce and associatedData build the other inputs, aes256GcmSeal
 * encrypts and base64URLEncode turns the bytes into text; open decodes, derives the same inputs
 * and decrypts. Both ends must agree on sender role, epoch, sequence number, key id and message
 * type. No state is kept between calls, so keeping sequence numbers from repeating is up to the
 * caller.
 */
#include "remote/RemoteCrypto.h"

#include "core/SHA256Digest.h"
#include "core/Utf8Text.h"
#include "platform/Base64.h"
#include "platform/Hex.h"
#include "platform/MachineInfo.h"
#include "remote/RemoteText.h"

#include <algorithm>
#include <array>
#include <climits>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace nerevo::RemoteCrypto {

namespace {

constexpr std::size_t kDigestLength = 32;

// The byte enters both the key derivation and the nonce, so the two directions never share a key
// input. Changing either value makes messages from a peer with the old values impossible to open.
std::uint8_t directionByte(RemoteRole senderRole) {
    return senderRole == RemoteRole::initiator ? 0x00 : 0x01;
}

// This deleter and those below let every early return on a failed OpenSSL call release what was
// created so far.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

struct ParamBuildFree {
    void operator()(OSSL_PARAM_BLD* build) const { OSSL_PARAM_BLD_free(build); }
};
struct ParamsFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
// BN_clear_free wipes the number before freeing it, because it holds a private scalar.
struct BignumFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};

// OpenSSL's cipher update calls take lengths as int; a larger size_t would be cut by the cast.
bool fitsInt(std::size_t size) {
    return size <= static_cast<std::size_t>(INT_MAX);
}

// An EC key of the P-256 group from its public point, and its private scalar when given.
Pkey p256KeyFromData(ByteView publicKey, ByteView privateKey) {
    // The length test comes first, so that an empty view is never indexed. 0x04 marks an
    // uncompressed point; compressed keys are refused.
    if (publicKey.size() != publicKeyLength || publicKey[0] != 0x04) {
        return nullptr;
    }
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
    // Declared outside the block that fills it: the builder keeps only a reference to a pushed
    // BIGNUM, which must live until OSSL_PARAM_BLD_to_param has copied it.
    std::unique_ptr<BIGNUM, BignumFree> scalar;
    if (!build ||
        !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(),
                                          publicKey.size())) {
        return nullptr;
    }
    if (!privateKey.empty()) {
        scalar.reset(BN_bin2bn(privateKey.data(), static_cast<int>(privateKey.size()), nullptr));
        if (!scalar ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get())) {
            return nullptr;
        }
    }
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    PkeyContext ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    // The selection must match what was pushed: a key pair when there is a scalar, the public part
    // alone otherwise.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key,
                          privateKey.empty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR,
                          params.get()) <= 0) {
        return nullptr;
    }
    // Takes ownership before the check below, so that a rejected key is freed as well.
    Pkey result(key);
    // The point must lie on the curve (and, for a pair, belong to the scalar).
    PkeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, result.get(), nullptr));
    const int valid = !check               ? 0
                      : privateKey.empty() ? EVP_PKEY_public_check(check.get())
                                           : EVP_PKEY_pairwise_check(check.get());
    // Only 1 means valid; OpenSSL reports failure with 0 or a negative value, and a missing
    // context counts as 0.
    return valid == 1 ? std::move(result) : nullptr;
}

} // namespace

// URL-safe alphabet without padding: 16 bytes give 24 Base64 characters ending in "==", of which
// 22 remain.
std::string base64URLEncode(ByteView bytes) {
    std::string out = platform::encodeBase64(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    while (!out.empty() && out.back() == '=') {
        out.pop_back();
    }
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

// Restores the standard alphabet and the padding, then leaves the rest to the ordinary decoder.
// "AQ" becomes "AQ==" and decodes to the single byte 0x01.
std::optional<Bytes> base64URLDecode(std::string_view text) {
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    switch (standard.size() % 4) {
    // One character left over carries only six bits, less than a byte, so no input encodes to such
    // a length.
    case 1:
        return std::nullopt;
    case 2:
        standard += "==";
        break;
    case 3:
        standard += "=";
        break;
    default:
        break;
    }
    const auto decoded = platform::decodeBase64(standard);
    if (!decoded) {
        return std::nullopt;
    }
    return Bytes(decoded->begin(), decoded->end());
}

Bytes sha256(ByteView bytes) {
    const SHA256Digest::Digest digest = SHA256Digest().update(bytes).finish();
    return Bytes(digest.begin(), digest.end());
}

std::optional<Bytes> randomBytes(std::size_t count) {
    Bytes bytes(count);
    // RAND_bytes takes an int count and reports success only with 1; on any other result the
    // buffer must not be used as random data.
    if (count > INT_MAX || RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> randomUUID() {
    return randomUUID(randomBytes);
}

// Takes the source as a parameter, so the result is fixed by the 16 bytes it delivers. A source
// that fails or returns another length gives no UUID.
std::optional<std::string> randomUUID(const RandomSource& source) {
    auto bytes = source(16);
    if (!bytes || bytes->size() != 16) {
        return std::nullopt;
    }
    (*bytes)[6] = static_cast<std::uint8_t>(((*bytes)[6] & 0x0F) | 0x40); // version 4
    (*bytes)[8] = static_cast<std::uint8_t>(((*bytes)[8] & 0x3F) | 0x80); // RFC 4122 variant
    const std::string hex = platform::encodeHex(*bytes);
    // The 32 hex digits split 8-4-4-4-12. Byte 6 opens the third group, so that group starts with
    // 4; byte 8 opens the fourth, which starts with 8, 9, a or b.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

Bytes sha256Text(std::string_view text) {
    return sha256(bytesOf(text));
}

// Returns 32 bytes, or an empty vector when OpenSSL fails. Callers have to test for empty, as the
// HKDF functions do, before using the result as a key.
Bytes hmacSHA256(ByteView key, ByteView message) {
    Bytes mac(kDigestLength);
    std::size_t length = 0;
    // An empty key is the same HMAC key as a single zero byte (both are padded with zeros).
    static constexpr std::uint8_t zero = 0;
    const std::uint8_t* keyData = key.empty() ? &zero : key.data();
    const std::size_t keySize = key.empty() ? 1 : key.size();
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyData, keySize, message.data(),
                  message.size(), mac.data(), mac.size(), &length) == nullptr ||
        length != kDigestLength) {
        return {};
    }
    return mac;
}

// The expand step of HKDF: each block is the HMAC of the previous block, the info and a counter
// byte starting at 1. For 42 bytes it computes two blocks, 64 bytes, and cuts them to 42. Failure
// gives an empty vector.
Bytes hkdfExpand(ByteView prk, ByteView info, int length) {
    // The counter is a single byte, which limits the output to 255 blocks of 32 bytes, 8160 in
    // all.
    if (length <= 0 || length > 255 * static_cast<int>(kDigestLength)) {
        return {};
    }
    Bytes output;
    Bytes block;
    for (int i = 1; output.size() < static_cast<std::size_t>(length); ++i) {
        // Empty in the first round, so the first block covers only info and counter.
        Bytes message = block;
        append(message, info);
        message.push_back(static_cast<std::uint8_t>(i));
        block = hmacSHA256(prk, message);
        if (block.empty()) {
            return {};
        }
        append(output, block);
    }
    output.resize(static_cast<std::size_t>(length));
    return output;
}

Bytes hkdfSHA256(ByteView inputKeyMaterial, ByteView salt, ByteView info, int length) {
    // In the extract step the salt is the HMAC key and the input key material the message, the
    // reverse of this function's parameter order.
    const Bytes prk = hmacSHA256(salt, inputKeyMaterial);
    if (prk.empty()) {
        return {};
    }
    return hkdfExpand(prk, info, length);
}

// The contents are compared to the end without stopping at the first difference, so the time does
// not tell where they differ. The length is not hidden: unequal sizes return at once.
bool constantTimeEqual(ByteView a, ByteView b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::string platformUUID() {
    return Utf8Text::trimWhiteSpace(platform::systemMachineInfo().machineId());
}

// Lower-casing first gives the same id for a source written in either case. The label keeps this
// digest apart from other uses of SHA-256, and the first 16 bytes give 32 hex digits.
std::string deviceId(std::string_view source) {
    Bytes input;
    append(input, deviceLabel);
    append(input, RemoteText::lowercased(source));
    Bytes digest = sha256(input);
    digest.resize(16);
    return platform::encodeHex(digest);
}

std::string deviceDisplayName(std::string_view name) {
    std::string cleaned = RemoteText::collapsedName(name);
    // Tested after collapsing, so that a name of which nothing remains also gets the fallback.
    if (cleaned.empty()) {
        cleaned = "Mac";
    }
    return Utf8Text::prefixCharacters(cleaned, 64);
}

// Names a pair key without containing it: 8 bytes of a labelled digest, 16 hex digits.
// associatedData decodes them back to 8 bytes.
std::string keyId(ByteView pairKey) {
    Bytes input;
    append(input, keyIdLabel);
    append(input, pairKey);
    Bytes digest = sha256(input);
    digest.resize(8);
    return platform::encodeHex(digest);
}

// Checks the length only; the content of the key is not judged.
bool isUsablePairKey(ByteView pairKey) {
    return pairKey.size() == pairKeyLength;
}

// Derives the AES key for one sender and one epoch. The info is the label, the direction byte and
// the epoch in four bytes: for the initiator in epoch 1, the label is followed by 00 00 00 00 01.
std::optional<Bytes> epochKey(ByteView pairKey, RemoteRole senderRole, std::uint32_t epoch) {
    if (!isUsablePairKey(pairKey)) {
        return std::nullopt;
    }
    Bytes info;
    append(info, epochKeyLabel);
    info.push_back(directionByte(senderRole));
    appendBigEndian(info, epoch, 4);
    Bytes key = hkdfSHA256(pairKey, bytesOf(epochKeySalt), info, 32);
    // A failed HKDF returns an empty vector, which becomes nullopt here.
    if (key.size() != 32) {
        return std::nullopt;
    }
    return key;
}

// Twelve bytes: direction, three zeros, then the sequence number, most significant byte first. GCM
// breaks down when a nonce repeats under the same key, so a sequence number may be used only once
// per pair key, sender and epoch.
Bytes nonce(std::uint8_t direction, std::uint64_t seq) {
    Bytes out{direction, 0, 0, 0};
    appendBigEndian(out, seq, 8);
    return out;
}

// Packs the message's header values into bytes that the tag covers although they are not
// encrypted. Order and widths are part of the agreement with the peer: a change on one side makes
// every open fail there.
Bytes associatedData(std::string_view type, std::uint16_t version, std::uint32_t epoch,
                     std::uint64_t seq, std::string_view kid) {
    Bytes out;
    append(out, associatedDataPrefix);
    out.push_back(type == "req" ? 0x01 : 0x02);
    appendBigEndian(out, version, 2);
    appendBigEndian(out, epoch, 4);
    appendBigEndian(out, seq, 8);
    if (auto kidBytes = platform::decodeHex(kid)) {
        append(out, *kidBytes);
    } else {
        // A key id that is not hex is replaced by eight zeros, the width of a decoded keyId,
        // instead of failing.
        out.insert(out.end(), 8, 0);
    }
    return out;
}

// The result is the ciphertext, as long as the plaintext, with the tag appended; aes256GcmOpen
// expects this layout.
RemoteCryptoResult<Bytes> aes256GcmSeal(ByteView key, ByteView nonceBytes, ByteView aad,
                                        ByteView plaintext) {
    if (key.size() != 32 || nonceBytes.size() != nonceLength || !fitsInt(aad.size()) ||
        !fitsInt(plaintext.size())) {
        return RemoteCryptoError::cryptoFailure;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    Bytes out(plaintext.size() + tagLength);
    int length = 0;
    int total = 0;
    // The order matters: key and nonce first, then the associated data, passed with a null output
    // so that it is only authenticated, and the plaintext last.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonceBytes.data()) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1) {
        return RemoteCryptoError::cryptoFailure;
    }
    total = length;
    // The tag exists only after the final call, so it is fetched second.
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength),
                            out.data() + plaintext.size()) != 1) {
        return RemoteCryptoError::cryptoFailure;
    }
    return out;
}

RemoteCryptoResult<Bytes> aes256GcmOpen(ByteView key, ByteView nonceBytes, ByteView aad,
                                        ByteView sealed) {
    // Tested first, so that the subtraction that yields the ciphertext length cannot wrap around.
    if (sealed.size() < tagLength) {
        return RemoteCryptoError::badCiphertext;
    }
    if (key.size() != 32 || nonceBytes.size() != nonceLength || !fitsInt(aad.size()) ||
        !fitsInt(sealed.size())) {
        return RemoteCryptoError::cryptoFailure;
    }
    const std::size_t ciphertextLength = sealed.size() - tagLength;
    // A copy, because the control call takes a non-const pointer while `sealed` is read-only.
    std::array<std::uint8_t, tagLength> tag{};
    std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(ciphertextLength), sealed.end(),
              tag.begin());
    CipherContext ctx(EVP_CIPHER_CTX_new());
    Bytes plaintext(ciphertextLength);
    int length = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonceBytes.data()) !=
            1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) !=
            1 ||
        EVP_DecryptUpdate(ctx.get(), plaintext.data(), &length, sealed.data(),
                          static_cast<int>(ciphertextLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength),
                            tag.data()) != 1) {
        return RemoteCryptoError::cryptoFailure;
    }
    const int total = length;
    // Here the tag is compared. The bytes already in `plaintext` are unverified until this
    // succeeds, so on failure they are dropped and only the error is returned.
    if (EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + total, &length) != 1) {
        return RemoteCryptoError::authenticationFailed;
    }
    return plaintext;
}

RemoteCryptoResult<std::string> seal(ByteView plaintext, ByteView pairKey, RemoteRole senderRole,
                                     std::uint32_t epoch, std::uint64_t seq, std::string_view kid,
                                     std::string_view type) {
    const auto key = epochKey(pairKey, senderRole, epoch);
    if (!key) {
        return RemoteCryptoError::unusableKey;
    }
    const Bytes aad = associatedData(type, RemoteProtocol::version, epoch, seq, kid);
    auto sealed = aes256GcmSeal(*key, nonce(directionByte(senderRole), seq), aad, plaintext);
    if (!sealed) {
        return sealed.error();
    }
    return base64URLEncode(*sealed);
}

// `senderRole` is the role of the side that sealed the message, not of the side opening it. A
// wrong role, epoch or sequence number changes the key or nonce and shows up as
// authenticationFailed.
RemoteCryptoResult<Bytes> open(std::string_view ct, ByteView pairKey, RemoteRole senderRole,
                               std::uint32_t epoch, std::uint64_t seq, std::string_view kid,
                               std::string_view type) {
    const auto sealed = base64URLDecode(ct);
    if (!sealed || sealed->size() < tagLength) {
        return RemoteCryptoError::badCiphertext;
    }
    const auto key = epochKey(pairKey, senderRole, epoch);
    if (!key) {
        return RemoteCryptoError::unusableKey;
    }
    const Bytes aad = associatedData(type, RemoteProtocol::version, epoch, seq, kid);
    return aes256GcmOpen(*key, nonce(directionByte(senderRole), seq), aad, *sealed);
}

// Owns the OpenSSL key and is handed to EphemeralKey in a shared_ptr, so the key is freed with its
// last owner.
struct EphemeralKey::Key {
    Pkey pkey;
};

std::optional<EphemeralKey> EphemeralKey::generate() {
    Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!pkey) {
        return std::nullopt;
    }
    EphemeralKey key(std::make_shared<Key>(Key{std::move(pkey)}));
    // Exporting the public key once here rejects a key whose public part could not be sent to a
    // peer.
    if (key.publicKeyX963().size() != publicKeyLength) {
        return std::nullopt;
    }
    return key;
}

std::optional<EphemeralKey> EphemeralKey::fromKeyPair(ByteView privateKey, ByteView publicKeyX963) {
    // An empty private key must not get through: p256KeyFromData would take it for a request for a
    // public key alone.
    if (privateKey.size() != 32) {
        return std::nullopt;
    }
    Pkey pkey = p256KeyFromData(publicKeyX963, privateKey);
    if (!pkey) {
        return std::nullopt;
    }
    return EphemeralKey(std::make_shared<Key>(Key{std::move(pkey)}));
}

Bytes EphemeralKey::publicKeyX963() const {
    Bytes out(publicKeyLength);
    std::size_t length = 0;
    // Keys made here use the uncompressed point form, so the encoded key is the X9.63 form.
    if (EVP_PKEY_get_octet_string_param(privateKey_->pkey.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        out.data(), out.size(), &length) != 1 ||
        length != publicKeyLength || out[0] != 0x04) {
        // Empty stands for failure; generate relies on this when it compares the length.
        return {};
    }
    return out;
}

// Elliptic-curve Diffie-Hellman: both sides get the same 32 bytes, the x coordinate of the common
// point. They are returned raw, without any key derivation.
RemoteCryptoResult<Bytes> EphemeralKey::sharedSecret(ByteView peerPublicKeyX963) const {
    Pkey peer = p256KeyFromData(peerPublicKeyX963, {});
    if (!peer) {
        return RemoteCryptoError::badPublicKey;
    }
    PkeyContext ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey_->pkey.get(), nullptr));
    Bytes secret(32);
    // Carries the room of the buffer into EVP_PKEY_derive and the written length out of it.
    std::size_t length = secret.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0) {
        return RemoteCryptoError::cryptoFailure;
    }
    // The last argument asks OpenSSL to validate the peer key; a refusal is reported as the peer's
    // bad key rather than as a local failure.
    if (EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 1) <= 0) {
        return RemoteCryptoError::badPublicKey;
    }
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) <= 0 || length != 32) {
        return RemoteCryptoError::cryptoFailure;
    }
    return secret;
}

} // namespace nerevo::RemoteCrypto
