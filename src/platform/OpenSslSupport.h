#pragma once

// Small helpers around OpenSSL's EVP objects, shared by the signature checks and the signers.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace nerevo::openssl {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct SigFree {
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Sig = std::unique_ptr<ECDSA_SIG, SigFree>;

// Whether the key is an EC key on the NIST P-256 curve.
inline bool isP256(EVP_PKEY* key) {
    std::array<char, 64> group{};
    std::size_t length = 0;
    const bool p256 = key && EVP_PKEY_is_a(key, "EC") &&
                      EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(),
                                                     group.size(), &length) == 1 &&
                      std::string_view(group.data(), length) == "prime256v1";
    ERR_clear_error();
    return p256;
}

// OpenSSL's description of the newest error of this thread, or the fallback when there is none;
// the thread's error queue is cleared.
inline std::string lastError(std::string_view fallback) {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) {
        return std::string(fallback);
    }
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

} // namespace nerevo::openssl
