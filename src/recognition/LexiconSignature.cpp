#include "recognition/LexiconSignature.h"

#include "platform/Base64.h"
#include "platform/OpenSslSupport.h"
#include "recognition/JsonDecoding.h"
#include "recognition/LexiconBuildSettings.h"
#include "recognition/Utf16.h"

#include <nlohmann/json.hpp>

#include <openssl/bn.h>
#include <openssl/x509.h>

namespace nerevo::LexiconSignature {

namespace {

using Json = nlohmann::json;
using JsonDecoding::ValueType;

constexpr std::string_view kRejected =
    "股票词库的签名校验没通过——这份内容不是官方发布的（或传输中被改坏了），已拒绝使用。";

struct SignatureFile {
    std::string alg;
    std::string sig;
    std::optional<std::string> sig2;
};

ValueType typeOf(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return ValueType::null;
    case Json::value_t::boolean:
        return ValueType::boolean;
    case Json::value_t::string:
        return ValueType::string;
    case Json::value_t::array:
        return ValueType::array;
    case Json::value_t::object:
        return ValueType::object;
    default:
        return ValueType::number;
    }
}

// Strict decoding: "alg" and "sig" are required strings, "sig2" an optional one (null counts
// as absent); other keys are ignored.
std::optional<SignatureFile> decodeSignatureFile(std::string_view text, std::string& error) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        error = JsonDecoding::syntaxError(text, e.byte);
        return std::nullopt;
    } catch (const Json::exception&) {
        // A number too large for a double: the parser gives no position.
        error = JsonDecoding::syntaxError(text, 0);
        return std::nullopt;
    }
    if (!root.is_object()) {
        error =
            "顶层应为 JSON 对象，实际是" + std::string(JsonDecoding::typeName(typeOf(root))) + "。";
        return std::nullopt;
    }
    SignatureFile file;
    for (auto [key, target] : {std::pair{"alg", &file.alg}, std::pair{"sig", &file.sig}}) {
        const auto found = root.find(key);
        if (found == root.end()) {
            error = JsonDecoding::missingKey(key);
            return std::nullopt;
        }
        if (!found->is_string()) {
            error = JsonDecoding::typeMismatch(key, ValueType::string, typeOf(*found));
            return std::nullopt;
        }
        *target = found->get<std::string>();
    }
    if (const auto found = root.find("sig2"); found != root.end() && !found->is_null()) {
        if (!found->is_string()) {
            error = JsonDecoding::typeMismatch("sig2", ValueType::string, typeOf(*found));
            return std::nullopt;
        }
        file.sig2 = found->get<std::string>();
    }
    return file;
}

openssl::Pkey parseP256Key(std::string_view der, std::string& error) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    openssl::Pkey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
    if (!key) {
        error = openssl::lastError("不是 SubjectPublicKeyInfo。");
        return nullptr;
    }
    if (!openssl::isP256(key.get())) {
        error = "不是 P-256 公钥。";
        return nullptr;
    }
    return key;
}

// The raw pair r‖s as the DER structure that OpenSSL verifies.
std::optional<std::string> derSignature(std::string_view raw, std::string& error) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    openssl::Sig sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        error = openssl::lastError("内存不足。");
        return std::nullopt;
    }
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig.get(), &der);
    if (length <= 0) {
        error = openssl::lastError("无法编码。");
        return std::nullopt;
    }
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

std::optional<LexiconSignatureError> invalid(std::string message) {
    return LexiconSignatureError{std::move(message)};
}

std::optional<LexiconSignatureError> checkOne(std::string_view signature, std::string_view keyText,
                                              std::string_view label,
                                              std::string_view lexiconBytes) {
    const std::optional<std::string> raw = platform::decodeBase64(signature);
    if (!raw || raw->size() != 64) {
        return invalid("签名值不是合法的 64 字节。");
    }
    const std::optional<std::string> keyDer = platform::decodeBase64(keyText);
    if (!keyDer) {
        return invalid("本程序里的" + std::string(label) + "读不出来，安装包可能损坏了。");
    }
    std::string error;
    const auto key = parseP256Key(*keyDer, error);
    if (!key) {
        return invalid("本程序里的" + std::string(label) + "读不出来：" + error);
    }
    const std::optional<std::string> der = derSignature(*raw, error);
    if (!der) {
        return invalid("签名值格式不对：" + error);
    }
    openssl::MdCtx context(EVP_MD_CTX_new());
    // The message is the prefix followed by the file; it is hashed in two pieces rather than
    // copied into one.
    const bool verified =
        context &&
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerifyUpdate(context.get(), signingPrefix.data(), signingPrefix.size()) == 1 &&
        EVP_DigestVerifyUpdate(context.get(), lexiconBytes.data(), lexiconBytes.size()) == 1 &&
        EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(der->data()),
                              der->size()) == 1;
    ERR_clear_error();
    if (!verified) {
        return invalid(std::string(kRejected));
    }
    return std::nullopt;
}

} // namespace

const PublicKeys& builtInKeys() {
    static const PublicKeys keys{std::string(LexiconBuildSettings::publicKey),
                                 std::string(LexiconBuildSettings::publicKey)};
    return keys;
}

std::optional<LexiconSignatureError> verify(std::string_view lexiconBytes,
                                            std::string_view signatureText) {
    return verify(lexiconBytes, signatureText, builtInKeys());
}

std::optional<LexiconSignatureError>
verify(std::string_view lexiconBytes, std::string_view signatureText, const PublicKeys& keys) {
    std::string error;
    const std::optional<SignatureFile> file = decodeSignatureFile(signatureText, error);
    if (!file) {
        return invalid("签名文件读不出来：" + error);
    }
    if (utf16::toUtf8(utf16::toLower(utf16::fromUtf8(file->alg))) != algorithm) {
        return invalid("签名算法是「" + file->alg + "」，这个版本只认「" + std::string(algorithm) +
                       "」。");
    }
    if (file->sig2 && !file->sig2->empty()) {
        return checkOne(*file->sig2, keys.data, "数据密钥", lexiconBytes);
    }
    return checkOne(file->sig, keys.release, "发布密钥", lexiconBytes);
}

} // namespace nerevo::LexiconSignature
