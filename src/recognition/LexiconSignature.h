#pragma once

// A lexicon file is used only with a valid signature from its publisher. The signature file
// beside it ("lexicon.json.sig") is JSON: {"alg": "ecdsa-p256-sha256", "sig": …, "sig2": …},
// each signature the raw P-256 ECDSA pair r‖s (64 bytes) in standard base64 over SHA-256 of a
// fixed two-line prefix followed by the lexicon's bytes. "sig" is checked with the release key,
// or, when "sig2" is present and not empty, only "sig2" with the data key.
//
// Stateless; callable from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// Why a signature was refused: a complete Chinese sentence for the user and the log.
struct LexiconSignatureError {
    std::string message;

    const std::string& description() const { return message; }
    bool operator==(const LexiconSignatureError&) const = default;
};

namespace LexiconSignature {

inline constexpr std::string_view algorithm = "ecdsa-p256-sha256";

// The 30 bytes that precede the lexicon's bytes in the signed message, so that a signature
// made for some other purpose with the same key never passes as a lexicon signature.
inline constexpr std::string_view signingPrefix = "NEREVO-LEXICON\nSIGNED-CONTENT\n";
static_assert(signingPrefix.size() == 30);

// The two verification keys, each the base64 text of a DER SubjectPublicKeyInfo.
struct PublicKeys {
    std::string release;
    std::string data;
};

// The keys built into the program (one configured key serves as both).
const PublicKeys& builtInKeys();

// Nothing when the signature text verifies the bytes with the built-in keys, else why not.
std::optional<LexiconSignatureError> verify(std::string_view lexiconBytes,
                                            std::string_view signatureText);
// The same with the given keys.
std::optional<LexiconSignatureError> verify(std::string_view lexiconBytes,
                                            std::string_view signatureText, const PublicKeys& keys);

} // namespace LexiconSignature
} // namespace nerevo
