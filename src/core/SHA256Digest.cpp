#include "core/SHA256Digest.h"

#include "platform/Hex.h"

#include <cstdlib>

#include <openssl/evp.h>

namespace nerevo {

namespace {

// SHA-256 is always there; a library that cannot compute it is broken beyond use.
void check(int status) {
    if (status != 1) {
        std::abort();
    }
}

} // namespace

SHA256Digest::SHA256Digest()
    : context_(EVP_MD_CTX_new()) {
    if (!context_) {
        std::abort();
    }
    check(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr));
}

SHA256Digest::~SHA256Digest() {
    EVP_MD_CTX_free(context_);
}

SHA256Digest& SHA256Digest::update(std::string_view bytes) {
    check(EVP_DigestUpdate(context_, bytes.data(), bytes.size()));
    return *this;
}

SHA256Digest& SHA256Digest::update(std::span<const std::uint8_t> bytes) {
    check(EVP_DigestUpdate(context_, bytes.data(), bytes.size()));
    return *this;
}

SHA256Digest::Digest SHA256Digest::finish() {
    Digest digest{};
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(context_, digest.data(), &length));
    if (length != digest.size()) {
        std::abort();
    }
    check(EVP_DigestInit_ex(context_, EVP_sha256(), nullptr));
    return digest;
}

SHA256Digest::Digest SHA256Digest::of(std::string_view bytes) {
    return SHA256Digest().update(bytes).finish();
}

std::string SHA256Digest::hexString(std::span<const std::uint8_t> digest) {
    return platform::encodeHex(digest);
}

} // namespace nerevo
