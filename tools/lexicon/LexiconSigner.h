#pragma once

// Signing lexicon files with a P-256 private key (PEM, PKCS#8 or SEC 1): the counterpart of the
// program's verification. Only whoever publishes lexicon files signs; the program never does.

#include "recognition/LexiconSignature.h"

#include <optional>
#include <string>
#include <string_view>

namespace nerevo::lexicontool {

struct SignOutcome {
    // Set on success.
    std::optional<std::string> value;
    std::string error;
};

// The base64 raw r‖s signature of prefix + bytes.
SignOutcome signLexicon(std::string_view lexiconBytes, std::string_view privateKeyPem,
                        std::string_view prefix = LexiconSignature::signingPrefix);

// The signature file's text, {"alg", "sig", "sig2"}: this build verifies "sig" and "sig2" with
// one key, so both are made with the given one.
SignOutcome signatureFile(std::string_view lexiconBytes, std::string_view privateKeyPem);

} // namespace nerevo::lexicontool
