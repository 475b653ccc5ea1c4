#include "lexicon/SecurityLists.h"

#include "lexicon/LexiconSigner.h"
#include "lexicon/PinyinInitials.h"
#include "platform/Files.h"
#include "recognition/LexiconCheck.h"
#include "recognition/LexiconSignature.h"
#include "recognition/StockLexicon.h"
#include "recognition/TemporaryFiles.h"
#include "recognition/TestKeys.h"

#include <regex>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::lexicontool;
namespace fs = std::filesystem;

namespace {

class SecurityListsTest : public nerevo::testing::TemporaryFilesTest {
protected:
    ListsOutcome read() { return readSecurityLists(folder.path(), "2025.6.1"); }
};

constexpr const char* kHeader = "code\tname\tmarket\tkind\tpinyin\tsource\n";

} // namespace

TEST(PinyinInitials, ReadsStockNamesTheUsualWay) {
    const std::pair<const char*, const char*> cases[] = {
        {"贵州茅台", "GZMT"}, {"招商银行", "ZSYH"}, {"重庆啤酒", "CQPJ"},
        {"中国重工", "ZGZG"}, {"长城汽车", "CCQC"}, {"长江电力", "CJDL"},
        {"西藏药业", "XZYY"}, {"荣晟环保", "RSHB"}, {"厦门港务", "XMGW"},
        {"大厦股份", "DSGF"}, {"东阿阿胶", "DEEJ"}, {"苏泊尔", "SBE"},
        {"张家港行", "ZJGH"}, {"并行科技", "BXKJ"}, {"永安行", "YAX"},
        {"喜悦智行", "XYZX"}, {"重药控股", "CYKG"}, {"TCL科技", "TCLKJ"},
        {"*ST国华", "STGH"},  {"万科A", "WKA"},     {"沪深300ETF华夏", "HSETFHX"},
        {"腾讯控股", "TXKG"}, {"美团-W", "MTW"},    {"", ""},
        {"123", ""},          {"Apple", "APPLE"},
    };
    for (const auto& [name, initials] : cases) {
        EXPECT_EQ(pinyinInitials(name), initials) << name;
    }
}

TEST_F(SecurityListsTest, ReadsRowsAndLeavesOutDefectiveOnes) {
    write("securities.tsv", "\xEF\xBB\xBF" + std::string(kHeader) +
                                "600519\t贵州茅台\tSH\ta\tGZMT\tx\r\n"
                                "600036\t招商银行\tSH\ta\t\tx\n"
                                "\n"
                                "000001\t\tSZ\ta\t\tx\n"
                                "000002\t万科A\tsz\ta\t\tx\n"
                                "000003\t样本\tSZ\tetf\t\tx\n"
                                "600519\t贵州茅台\tSH\ta\t\tx\n"
                                "02800\t盈富基金\tHK\tfund\t\tx\n"
                                "510300\t沪深300ETF\tSZ\tfund\t\tx\n"
                                "AAPL\t苹果公司\tUS\tus\t\tx\n");
    write("nicknames.tsv", "alias\tcode\tstrength\tsource\n"
                           "茅台\t600519\tstrong\tx\n"
                           "茅台\t600519\tweak\tx\n"
                           " \t600519\t\tx\n"
                           "幽灵\t999999\tweak\tx\n"
                           "苹果\tAAPL\t\tx\n");
    const ListsOutcome outcome = read();
    ASSERT_TRUE(outcome.document) << outcome.error;
    const LexiconDocument& document = *outcome.document;
    EXPECT_EQ(document.version, "2025.6.1");
    ASSERT_EQ(document.items.size(), 5u);
    EXPECT_EQ(document.count, 5);
    EXPECT_EQ(document.items[0].pinyin, "GZMT");
    EXPECT_EQ(document.items[1].pinyin, "ZSYH");
    // Hong Kong lists no "fund": the market's own kind.
    EXPECT_EQ(document.items[2].code, "02800");
    EXPECT_EQ(document.items[2].kind, "hk");
    // Kept although its code is a Shanghai one, with a warning.
    EXPECT_EQ(document.items[3].code, "510300");
    EXPECT_EQ(document.items[4].pinyin, std::nullopt);
    ASSERT_TRUE(document.nicknames);
    EXPECT_EQ(*document.nicknames,
              (std::vector<LexiconDocument::Nickname>{{"茅台", "600519", "strong"},
                                                      {"苹果", "AAPL", std::nullopt}}));

    const std::string warnings = [&] {
        std::string all;
        for (const std::string& warning : outcome.warnings) {
            all += warning + "\n";
        }
        return all;
    }();
    for (const char* expected :
         {"securities.tsv:5: no code or no name", "securities.tsv:6: market \"sz\"",
          "securities.tsv:7: kind \"etf\"", "securities.tsv:8: code 600519 listed again",
          "securities.tsv:10: code 510300 looks like a listing of another market than SZ",
          "1 rows: kind fund on HK", "nicknames.tsv:3: alias 茅台 for 600519 listed again",
          "nicknames.tsv:4: empty alias", "nicknames.tsv:5: alias 幽灵 points to 999999"}) {
        EXPECT_NE(warnings.find(expected), std::string::npos) << expected << "\n" << warnings;
    }
    EXPECT_EQ(outcome.warnings.size(), 9u) << warnings;
}

TEST_F(SecurityListsTest, FailsOnStructuralFaults) {
    EXPECT_FALSE(read().document); // no securities.tsv

    const std::pair<std::string, std::string> cases[] = {
        {"code\tname\tkind\n600519\t贵州茅台\ta\n", "no column \"market\""},
        {std::string(kHeader) + "600519\t贵州茅台\tSH\n", ":2: 3 fields, the header has 6"},
        {std::string(kHeader) + "600519\t\xFF\tSH\ta\t\tx\n", ":2: not UTF-8"},
        {"", "no header row"},
    };
    for (const auto& [text, error] : cases) {
        write("securities.tsv", text);
        const ListsOutcome outcome = read();
        EXPECT_FALSE(outcome.document);
        EXPECT_NE(outcome.error.find(error), std::string::npos) << outcome.error;
    }
    write("securities.tsv", std::string(kHeader) + "600519\t贵州茅台\tSH\ta\t\tx\n");
    // The version goes into the file as JSON text, which has to be UTF-8.
    const ListsOutcome badVersion = readSecurityLists(folder.path(), "2025.6.\xFF");
    EXPECT_FALSE(badVersion.document);
    EXPECT_NE(badVersion.error.find("version"), std::string::npos) << badVersion.error;
    write("nicknames.tsv", "alias\tstrength\n茅台\tstrong\n");
    EXPECT_NE(read().error.find("no column \"code\""), std::string::npos);
}

// The whole road of the build: lists → lexicon file → signature → a file that verifies,
// passes the audit and indexes.
TEST_F(SecurityListsTest, BuildsASignedLexiconThatPassesTheAudit) {
    write("securities.tsv", std::string(kHeader) + "600519\t贵州茅台\tSH\ta\t\tx\n"
                                                   "00700\t腾讯控股\tHK\thk\t\tx\n"
                                                   "00005\tHSBC HOLDINGS\tHK\thk\t\tx\n"
                                                   "AAPL\t\"苹果\"公司\tUS\tus\t\tx\n");
    write("nicknames.tsv", "alias\tcode\tstrength\n茅台\t600519\tstrong\n腾讯\t00700\t\n");
    const ListsOutcome outcome = read();
    ASSERT_TRUE(outcome.document) << outcome.error;
    EXPECT_TRUE(outcome.warnings.empty());

    const std::string text = encodeDocument(*outcome.document);
    EXPECT_TRUE(text.starts_with(R"({"version":"2025.6.1","count":4,"items":[)")) << text;
    LexiconDecodeResult decoded = decodeLexiconDocument(text);
    ASSERT_TRUE(std::holds_alternative<LexiconDocument>(decoded))
        << std::get<LexiconDecodeError>(decoded).message;
    EXPECT_EQ(std::get<LexiconDocument>(decoded), *outcome.document);

    const fs::path lexicon = folder.path() / "lexicon.json";
    std::error_code ec;
    ASSERT_TRUE(platform::writeFileAtomically(lexicon, text, ec));
    const nerevo::testing::TestKeyPair key = nerevo::testing::makeKeyPair();
    const SignOutcome sig = signatureFile(text, key.privatePem);
    ASSERT_TRUE(sig.value) << sig.error;
    ASSERT_TRUE(platform::writeFileAtomically(lexicon.string() + ".sig", *sig.value, ec));

    EXPECT_EQ(LexiconSignature::verify(text, *sig.value, {key.publicKey, key.publicKey}),
              std::nullopt);
    const nlohmann::json report = LexiconCheck::audit(lexicon);
    EXPECT_EQ(report["pass"], true) << report.dump(2);

    const StockLexiconResult built = StockLexicon::build(std::get<LexiconDocument>(decoded));
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const StockLexicon>>(built));
    const auto& index = std::get<std::shared_ptr<const StockLexicon>>(built);
    EXPECT_EQ(index->pinyinEntries(u"TXKG").size(), 1u);
    EXPECT_EQ(index->entry("00005")->pinyin, std::nullopt);
    EXPECT_EQ(index->entry("AAPL")->name, "\"苹果\"公司");
}

TEST_F(SecurityListsTest, DefaultVersionIsTheListsDate) {
    write("securities.tsv", kHeader);
    const std::optional<std::string> version = listsVersion(folder.path());
    ASSERT_TRUE(version);
    EXPECT_TRUE(std::regex_match(*version, std::regex(R"(\d{4}\.\d{2}\.\d{2})"))) << *version;
    EXPECT_EQ(listsVersion(folder.path() / "none"), std::nullopt);

    const SignOutcome bad = signatureFile("x", "not a key");
    EXPECT_FALSE(bad.value);
    EXPECT_NE(bad.error.find("not a P-256 private key"), std::string::npos) << bad.error;
}
