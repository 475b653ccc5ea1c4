#include "lexicon/SecurityLists.h"

#include "lexicon/LexiconSigner.h"
#include "lexicon/PinyinInitials.h"
#include "platform/Files.h"
#include "recognition/LexiconCheck.h"
#include "recognition/LexiconSignature.h"
#include "recognition/StockLexicon.h"
#include "recognition/TemporaryFiles.h"
#include "recognition/TestKeys.h"
#include "support/Tools.h"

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

TEST_F(SecurityListsTest, ReadsRowsAndFillsWhatTheListsLeaveOpen) {
    write("securities.tsv", "\xEF\xBB\xBF" + std::string(kHeader) +
                                "600519\t贵州茅台\tSH\ta\tGZMT\tx\r\n"
                                "600036\t招商银行\tSH\ta\t\tx\n"
                                "\n"
                                "02800\t盈富基金\tHK\tfund\t\tx\n"
                                "BRK.B\t伯克希尔\tUS\tus\t\tx\n");
    write("nicknames.tsv", "alias\tcode\tstrength\tsource\n"
                           "茅台\t600519\tstrong\tx\n"
                           "股神\tBRK.B\t\tx\n");
    const ListsOutcome outcome = read();
    ASSERT_TRUE(outcome.document) << outcome.problems.front().text();
    const LexiconDocument& document = *outcome.document;
    EXPECT_EQ(document.version, "2025.6.1");
    ASSERT_EQ(document.items.size(), 4u);
    EXPECT_EQ(document.count, 4);
    EXPECT_EQ(document.items[0].pinyin, "GZMT");
    EXPECT_EQ(document.items[1].pinyin, "ZSYH");
    // Hong Kong lists no "fund": the market's own kind, with a note.
    EXPECT_EQ(document.items[2].kind, "hk");
    ASSERT_EQ(outcome.notes.size(), 1u);
    EXPECT_NE(outcome.notes[0].find("kind fund on HK"), std::string::npos) << outcome.notes[0];
    // A class share: no code the scanner finds, found by its names; US names give no pinyin.
    EXPECT_EQ(document.items[3].code, "BRK.B");
    EXPECT_EQ(document.items[3].pinyin, std::nullopt);
    ASSERT_TRUE(document.nicknames);
    EXPECT_EQ(*document.nicknames,
              (std::vector<LexiconDocument::Nickname>{{"茅台", "600519", "strong"},
                                                      {"股神", "BRK.B", std::nullopt}}));
}

// tests/data/lexicon-check holds one fault a line, besides a few rows that are right although
// they look odd (a one-letter ticker, a class share, a Hong Kong fund).
TEST_F(SecurityListsTest, CheckReportsEveryFaultWithItsFileAndLine) {
    const fs::path lists = fs::path(std::getenv("NEREVO_TEST_DATA")) / "lexicon-check";
    const ListsOutcome outcome = readSecurityLists(lists, "check");
    EXPECT_FALSE(outcome.document);
    const std::vector<std::string> expected = {
        "securities.tsv:4: code 60051 is no SH code",
        "securities.tsv:5: code 510300 is a code of SH, not of SZ",
        "securities.tsv:6: code sh600000 is not written plainly (600000)",
        "securities.tsv:7: code 600519 listed again (line 2)",
        "securities.tsv:8: empty name",
        "securities.tsv:9: pinyin PZYH is not that of 平安银行: initial Z does not fit 安 (A)",
        "securities.tsv:10: pinyin ZGPAX is not that of 中国平安: 5 initials for 4 characters",
        "securities.tsv:11: pinyin \"wly\" is not capitals A to Z",
        "securities.tsv:12: 4 fields, the header has 6",
        "securities.tsv:13: market \"XX\" is none of SH SZ BJ HK US",
        "securities.tsv:14: kind \"etf\" is none of a b fund bond hk us",
        "securities.tsv:15: code ACR/PD is no US code",
        "securities.tsv:19: not UTF-8",
        "nicknames.tsv:3: alias 茅台 for 600519 listed again (line 2)",
        "nicknames.tsv:4: empty alias",
        "nicknames.tsv:5: alias 幽灵 points to 999999, which no security has",
        "nicknames.tsv:6: strength \"strnog\" is neither strong nor weak",
        "nicknames.tsv:8: 3 fields, the header has 4",
        "nicknames.tsv:9: alias 貴州茅台 is never found as written: texts are read as 贵州茅台",
        "nicknames.tsv:10: alias 平安 is strong but points to 601318 as well (line 11): an alias "
        "of "
        "several codes is weak",
    };
    std::vector<std::string> found;
    for (const ListProblem& problem : outcome.problems) {
        found.push_back(problem.text());
    }
    EXPECT_EQ(found, expected);

    // The build's own step: the tool refuses, naming each fault, and writes nothing.
    const fs::path output = folder.path() / "lexicon.json";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{NEREVO_LEXICON_TOOL, "check-lists", lists.string()},
          std::vector<std::string>{NEREVO_LEXICON_TOOL, "build", lists.string(),
                                   output.string()}}) {
        const test::ToolRun run = test::runTool(command);
        EXPECT_EQ(run.status, 1) << run.output;
        for (const std::string& line : expected) {
            EXPECT_NE(run.output.find((lists / line).string()), std::string::npos) << line;
        }
        EXPECT_NE(run.output.find("20 faults"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fs::exists(output));
}

TEST(PinyinInitials, TellsInitialsThatCannotBeTheNames) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // Either reading of a character read two ways.
        {"浦发银行", "PFYH", nullptr},
        {"浦发银行", "PFYX", nullptr},
        {"ST长园", "STZY", nullptr},
        {"朝阳科技", "ZYKJ", nullptr},
        {"TCL科技", "TCLKJ", nullptr},
        {"*ST国华", "STGH", nullptr},
        {"丰茂股份", "ZJFM", "initial Z does not fit 丰 (F)"},
        {"贵州茅台", "GZM", "3 initials for 4 characters"},
        {"万科A", "WK", "2 initials for 3 characters"},
    };
    for (const auto& [name, initials, mismatch] : cases) {
        EXPECT_EQ(initialsMismatch(name, initials),
                  mismatch ? std::optional<std::string>(mismatch) : std::nullopt)
            << name << " " << initials;
    }
}

TEST_F(SecurityListsTest, FailsOnStructuralFaults) {
    EXPECT_FALSE(read().document); // no securities.tsv

    const std::pair<std::string, std::string> cases[] = {
        {"code\tname\tkind\n600519\t贵州茅台\ta\n", "securities.tsv: no column \"market\""},
        {"", "securities.tsv: no header row"},
    };
    for (const auto& [text, error] : cases) {
        write("securities.tsv", text);
        const ListsOutcome outcome = read();
        EXPECT_FALSE(outcome.document);
        ASSERT_EQ(outcome.problems.size(), 1u);
        EXPECT_EQ(outcome.problems[0].text(), error);
    }
    write("securities.tsv", std::string(kHeader) + "600519\t贵州茅台\tSH\ta\t\tx\n");
    // The version goes into the file as JSON text, which has to be UTF-8.
    const ListsOutcome badVersion = readSecurityLists(folder.path(), "2025.6.\xFF");
    EXPECT_FALSE(badVersion.document);
    ASSERT_EQ(badVersion.problems.size(), 1u);
    EXPECT_EQ(badVersion.problems[0].text(), "the version is not UTF-8");
    write("nicknames.tsv", "alias\tstrength\n茅台\tstrong\n");
    const ListsOutcome noCode = read();
    EXPECT_FALSE(noCode.document);
    ASSERT_EQ(noCode.problems.size(), 1u);
    EXPECT_EQ(noCode.problems[0].text(), "nicknames.tsv: no column \"code\"");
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
    ASSERT_TRUE(outcome.document) << outcome.problems.front().text();
    EXPECT_TRUE(outcome.notes.empty());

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
    // A checkout dates every file on the day of the checkout: the lists say how current they are.
    write("version", " 2026.03.22 \nnotes\n");
    EXPECT_EQ(listsVersion(folder.path()), "2026.03.22");

    const SignOutcome bad = signatureFile("x", "not a key");
    EXPECT_FALSE(bad.value);
    EXPECT_NE(bad.error.find("not a P-256 private key"), std::string::npos) << bad.error;
}
