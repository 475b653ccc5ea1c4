#pragma once

// P-256 key pairs made at run time for signature tests; no key is ever stored.

#include "platform/Base64.h"
#include "platform/OpenSslSupport.h"
#include "recognition/LexiconSignature.h"

#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace nerevo::testing {

struct TestKeyPair {
    std::string privatePem;
    // Base64 DER SubjectPublicKeyInfo, as the program builds its keys in.
    std::string publicKey;
};

inline TestKeyPair makeKeyPair() {
    const openssl::Pkey key(EVP_EC_gen("P-256"));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    TestKeyPair pair;
    pair.privatePem.assign(data, static_cast<std::size_t>(length));
    unsigned char* der = nullptr;
    const int derLength = i2d_PUBKEY(key.get(), &der);
    pair.publicKey = platform::encodeBase64(
        std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(derLength)));
    OPENSSL_free(der);
    return pair;
}

} // namespace nerevo::testing
