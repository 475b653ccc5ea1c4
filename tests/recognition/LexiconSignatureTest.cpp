#include "recognition/LexiconSignature.h"

#include "lexicon/LexiconSigner.h"
#include "platform/Base64.h"
#include "recognition/TestKeys.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace nerevo;
using nerevo::testing::makeKeyPair;
using nerevo::testing::TestKeyPair;

namespace {

constexpr std::string_view kLexicon = R"({"version":"2025.1.2","count":0,"items":[]})";
constexpr std::string_view kRejected =
    "股票词库的签名校验没通过——这份内容不是官方发布的（或传输中被改坏了），已拒绝使用。";

class LexiconSignatureTest : public ::testing::Test {
protected:
    // Two key pairs made for this test: one plays the release key, the other the data key.
    static void SetUpTestSuite() {
        release = new TestKeyPair(makeKeyPair());
        data = new TestKeyPair(makeKeyPair());
    }
    static void TearDownTestSuite() {
        delete release;
        delete data;
    }

    static std::string sign(const TestKeyPair& key, std::string_view bytes = kLexicon,
                            std::string_view prefix = LexiconSignature::signingPrefix) {
        const lexicontool::SignOutcome outcome =
            lexicontool::signLexicon(bytes, key.privatePem, prefix);
        EXPECT_TRUE(outcome.value) << outcome.error;
        return outcome.value.value_or("");
    }

    static std::string sigFile(std::optional<std::string> sig, std::optional<std::string> sig2,
                               std::string alg = "ecdsa-p256-sha256") {
        nlohmann::json file{{"alg", alg}};
        if (sig) {
            file["sig"] = *sig;
        }
        if (sig2) {
            file["sig2"] = *sig2;
        }
        return file.dump();
    }

    static std::optional<LexiconSignatureError> verify(const std::string& sigText,
                                                       std::string_view bytes = kLexicon) {
        return LexiconSignature::verify(bytes, sigText, {release->publicKey, data->publicKey});
    }

    static std::string messageOf(const std::optional<LexiconSignatureError>& error) {
        return error ? error->message : "(verified)";
    }

    static TestKeyPair* release;
    static TestKeyPair* data;
};

TestKeyPair* LexiconSignatureTest::release = nullptr;
TestKeyPair* LexiconSignatureTest::data = nullptr;

} // namespace

TEST_F(LexiconSignatureTest, SignThenVerifyRoundTrips) {
    EXPECT_EQ(verify(sigFile(sign(*release), std::nullopt)), std::nullopt);
    // sig2 is checked with the data key, and then sig is not looked at.
    EXPECT_EQ(verify(sigFile("garbage", sign(*data))), std::nullopt);
    // An empty sig2 leaves sig to the release key.
    EXPECT_EQ(verify(sigFile(sign(*release), "")), std::nullopt);
    EXPECT_EQ(verify(R"({"alg":"ECDSA-P256-SHA256","sig":")" + sign(*release) + "\"}"),
              std::nullopt);
    // The signature file the tool writes verifies when one key plays both parts.
    const lexicontool::SignOutcome file = lexicontool::signatureFile(kLexicon, release->privatePem);
    ASSERT_TRUE(file.value) << file.error;
    EXPECT_EQ(
        LexiconSignature::verify(kLexicon, *file.value, {release->publicKey, release->publicKey}),
        std::nullopt);
}

TEST_F(LexiconSignatureTest, RefusesChangedContentWithTheRejectionSentence) {
    std::string changed(kLexicon);
    changed[12] = '3'; // one byte of the version
    EXPECT_EQ(messageOf(verify(sigFile(sign(*release), std::nullopt), changed)), kRejected);

    std::string prefix(LexiconSignature::signingPrefix);
    prefix[0] = 'M';
    EXPECT_EQ(messageOf(verify(sigFile(sign(*release, kLexicon, prefix), std::nullopt))),
              kRejected);
    // Signed without any prefix: a signature of the bare file.
    EXPECT_EQ(messageOf(verify(sigFile(sign(*release, kLexicon, ""), std::nullopt))), kRejected);

    // Each signature is checked with its own key only.
    EXPECT_EQ(messageOf(verify(sigFile(sign(*data), std::nullopt))), kRejected);
    EXPECT_EQ(messageOf(verify(sigFile(sign(*release), sign(*release)))), kRejected);

    // A valid sig does not rescue a corrupt sig2.
    std::string corrupt = sign(*data);
    corrupt[10] = corrupt[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(messageOf(verify(sigFile(sign(*release), corrupt))), kRejected);
}

TEST_F(LexiconSignatureTest, ReportsEachFaultWithItsOwnMessage) {
    const std::string good = sign(*release);
    const std::string raw63 = platform::encodeBase64(std::string(63, 'x'));
    const std::string raw65 = platform::encodeBase64(std::string(65, 'x'));
    std::string broken = good;
    broken.insert(40, "\n");
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "签名文件读不出来：第 1 行第 2 列附近不是合法的 JSON。"},
        {R"([])", "签名文件读不出来：顶层应为 JSON 对象，实际是数组。"},
        {R"({"alg":1e999})", "签名文件读不出来：第 1 行第 1 列附近不是合法的 JSON。"},
        {R"({"alg":"ecdsa-p256-sha256","sig2":")" + good + "\"}",
         "签名文件读不出来：缺少「sig」。"},
        {R"({"sig":")" + good + "\"}", "签名文件读不出来：缺少「alg」。"},
        {R"({"alg":"ecdsa-p256-sha256","sig":1})",
         "签名文件读不出来：「sig」应为字符串，实际是数字。"},
        {R"({"alg":"ecdsa-p256-sha256","sig":")" + good + R"(","sig2":false})",
         "签名文件读不出来：「sig2」应为字符串，实际是布尔值。"},
        {sigFile(good, std::nullopt, "ed25519"),
         "签名算法是「ed25519」，这个版本只认「ecdsa-p256-sha256」。"},
        {sigFile(raw63, std::nullopt), "签名值不是合法的 64 字节。"},
        {sigFile(raw65, std::nullopt), "签名值不是合法的 64 字节。"},
        {sigFile(broken, std::nullopt), "签名值不是合法的 64 字节。"},
        {sigFile(good.substr(0, 86), std::nullopt), "签名值不是合法的 64 字节。"},
        {sigFile("", std::nullopt), "签名值不是合法的 64 字节。"},
        {sigFile(good, raw63), "签名值不是合法的 64 字节。"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(messageOf(verify(text)), message) << text;
    }
    // A null sig2 counts as absent.
    EXPECT_EQ(verify(R"({"alg":"ecdsa-p256-sha256","sig":")" + good + R"(","sig2":null})"),
              std::nullopt);
}

TEST_F(LexiconSignatureTest, NamesTheBuiltInKeyThatCannotBeRead) {
    const std::string file = sigFile(sign(*release), std::nullopt);
    EXPECT_EQ(messageOf(LexiconSignature::verify(kLexicon, file, {"not*base64", ""})),
              "本程序里的发布密钥读不出来，安装包可能损坏了。");
    const std::optional<LexiconSignatureError> notSpki =
        LexiconSignature::verify(kLexicon, file, {platform::encodeBase64("junk"), ""});
    EXPECT_TRUE(messageOf(notSpki).starts_with("本程序里的发布密钥读不出来："))
        << messageOf(notSpki);
    // An Ed25519 key is a valid SubjectPublicKeyInfo, but no P-256 key.
    const openssl::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    const std::string ed25519 = platform::encodeBase64(
        std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    const std::string withSig2 = sigFile(sign(*release), sign(*release));
    EXPECT_EQ(
        messageOf(LexiconSignature::verify(kLexicon, withSig2, {release->publicKey, ed25519})),
        "本程序里的数据密钥读不出来：不是 P-256 公钥。");
}
