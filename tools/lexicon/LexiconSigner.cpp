#include "lexicon/LexiconSigner.h"

#include "platform/Base64.h"
#include "platform/OpenSslSupport.h"

#include <memory>
#include <nlohmann/json.hpp>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>

namespace nerevo::lexicontool {

namespace {

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

SignOutcome failure(std::string what) {
    return {std::nullopt, what + ": " + openssl::lastError("no further detail")};
}

openssl::Pkey readP256Key(std::string_view pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    openssl::Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                          : nullptr);
    return openssl::isP256(key.get()) ? std::move(key) : nullptr;
}

} // namespace

SignOutcome signLexicon(std::string_view lexiconBytes, std::string_view privateKeyPem,
                        std::string_view prefix) {
    const openssl::Pkey key = readP256Key(privateKeyPem);
    if (!key) {
        return {std::nullopt, "not a P-256 private key in PEM form"};
    }
    openssl::MdCtx context(EVP_MD_CTX_new());
    std::size_t derLength = 0;
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSignUpdate(context.get(), prefix.data(), prefix.size()) != 1 ||
        EVP_DigestSignUpdate(context.get(), lexiconBytes.data(), lexiconBytes.size()) != 1 ||
        EVP_DigestSignFinal(context.get(), nullptr, &derLength) != 1) {
        return failure("cannot sign");
    }
    std::string der(derLength, '\0');
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(der.data()),
                            &derLength) != 1) {
        return failure("cannot sign");
    }
    // OpenSSL writes the DER structure; the file carries the raw pair r‖s.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    openssl::Sig sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength)));
    if (!sig) {
        return failure("cannot read the signature");
    }
    std::string raw(64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out + 32, 32) != 32) {
        return failure("cannot write the signature");
    }
    return {platform::encodeBase64(raw), {}};
}

SignOutcome signatureFile(std::string_view lexiconBytes, std::string_view privateKeyPem) {
    SignOutcome sig = signLexicon(lexiconBytes, privateKeyPem);
    if (!sig.value) {
        return sig;
    }
    SignOutcome sig2 = signLexicon(lexiconBytes, privateKeyPem);
    if (!sig2.value) {
        return sig2;
    }
    const nlohmann::ordered_json file{
        {"alg", LexiconSignature::algorithm}, {"sig", *sig.value}, {"sig2", *sig2.value}};
    return {file.dump(2) + "\n", {}};
}

} // namespace nerevo::lexicontool
