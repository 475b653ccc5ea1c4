/*
 * Checks the audit of a lexicon file, which reads the file and the signature file next to it and
 * returns a JSON report. Counts and samples of each defect go into fields of their own; defects
 * that fail the audit also add a line to problems, and in these tests pass is true just when that
 * list is empty. Every test writes its files through the fixture first, with the signature under
 * the same name plus ".sig", and then compares the report. A lexicon that cannot be read ends the
 * audit with a short report.
 */
#include "recognition/LexiconCheck.h"

#include "recognition/TemporaryFiles.h"

#include <gtest/gtest.h>

using namespace nerevo;
using Json = nlohmann::json;
namespace fs = std::filesystem;

using LexiconCheckTest = nerevo::testing::TemporaryFilesTest;

// Each item carries chosen defects, so the counts below can be traced by hand. Adding or changing
// an item shifts several of them at once, itemCount and the tallies of markets and kinds first.
TEST_F(LexiconCheckTest, ReportsTheDefectsOfASmallLexicon) {
    const fs::path path = write("lexicon.json", R"({"version":"2025.6.1","count":9,"items":[
        {"code":"600000","name":"浦发银行","market":"sh","kind":"a","pinyin":"PFYH"},
        {"code":"600519","name":"贵州茅台","market":"SH","kind":"a","pinyin":"GZMT",
         "aliases":["茅台"," ","\t"]},
        {"code":"600519","name":"茅台重复","market":"SH","kind":"a","pinyin":"gzmt"},
        {"code":"","name":"贵州茅台","market":"SH","pinyin":""},
        {"code":"510300","name":"沪深300ETF","market":"SH","kind":"etf"},
        {"code":"00700","name":"腾讯控股","market":"HK","kind":"a","pinyin":"TX1"},
        {"code":"AAPL","name":"苹果公司","market":"US","kind":"us"},
        {"code":"ABC123","name":"","market":"","kind":""}
      ],
      "nicknames":[{"alias":"茅台","code":"600519","strength":"strong"},
                   {"alias":"茅台","code":"600000"},
                   {"alias":" ","code":"600519"},
                   {"alias":"幽灵","code":"999999"},
                   {"alias":"腾讯","code":"00700"}]})");
    // Written next to the lexicon before the audit runs, and without "sig2", which is what brings
    // the first entry of problems.
    write("lexicon.json.sig", R"({"alg":"ecdsa-p256-sha256","sig":"c2ln"})");

    const Json report = LexiconCheck::audit(path);
    EXPECT_EQ(report["path"], path.string());
    EXPECT_EQ(report["pass"], false);
    EXPECT_EQ(report["version"], "2025.6.1");
    EXPECT_EQ(report["countField"], 9);
    EXPECT_EQ(report["itemCount"], 8);
    // Markets are tallied as they are spelled, so "sh" and "SH" are separate keys and the empty
    // one has its own; the counts add up to the 8 items. Kinds leave out the two items whose kind
    // is empty or absent, which appear under missing instead.
    EXPECT_EQ(report["markets"], (Json{{"sh", 1}, {"SH", 4}, {"HK", 1}, {"US", 1}, {"", 1}}));
    EXPECT_EQ(report["kinds"], (Json{{"a", 4}, {"etf", 1}, {"us", 1}}));
    EXPECT_EQ(report["missing"],
              (Json{{"code", 1}, {"name", 1}, {"market", 1}, {"kind", 2}, {"pinyin", 4}}));
    // Three aliases stand in the items, all with the first 600519, and two of them are only white
    // space.
    EXPECT_EQ(report["aliasTotal"], 3);
    EXPECT_EQ(report["emptyAliases"], 2);
    EXPECT_EQ(report["duplicateCodes"], 1);
    EXPECT_EQ(report["duplicateNames"], 1);
    // The spelling of the market counts: 600000 is classified as "SH" but says "sh", so it is a
    // mismatch here and again for its kind below.
    EXPECT_EQ(report["marketMismatch"], 1);
    EXPECT_EQ(report["marketMismatchSamples"],
              (Json::array({{{"code", "600000"}, {"market", "sh"}, {"classified", "SH"}}})));
    EXPECT_EQ(report["kindMismatch"], 2);
    EXPECT_EQ(report["kindMismatchSamples"],
              (Json::array({{{"code", "600000"}, {"market", "sh"}, {"kind", "a"}},
                            {{"code", "00700"}, {"market", "HK"}, {"kind", "a"}}})));
    EXPECT_EQ(report["unknownKinds"], (Json::array({{{"code", "510300"}, {"kind", "etf"}}})));
    EXPECT_EQ(report["pinyinEmpty"], 4);
    // The two are "gzmt", in lower case, and "TX1", with a digit. Empty pinyin is counted apart,
    // in pinyinEmpty.
    EXPECT_EQ(report["pinyinInvalid"], 2);
    EXPECT_EQ(report["nicknames"],
              (Json{{"rows", 5},
                    {"duplicateAliases", Json::array({"茅台"})},
                    {"badRows", Json::array({{{"alias", " "}, {"code", "600519"}},
                                             {{"alias", "幽灵"}, {"code", "999999"}}})}}));
    // A file with only "sig" verifies, but does not have the published shape.
    EXPECT_EQ(
        report["signature"],
        (Json{{"file", true}, {"alg", "ecdsa-p256-sha256"}, {"hasSig", true}, {"hasSig2", false}}));
    // Not every count leads to a problem: duplicate names, empty aliases, repeated nicknames and
    // the pinyin defects are reported above but add no line here. The order of the lines is part
    // of the check, since JSON arrays compare element by element.
    EXPECT_EQ(report["problems"], (Json::array({
                                      "签名文件结构不符合规格（alg / sig / sig2）",
                                      "count=9 与实际条目数 8 不一致",
                                      "存在空 code / name：1 / 1",
                                      "存在重复代码 1 个",
                                      "代码形态与 market 不一致 1 条",
                                      "kind 与 market 不自洽或取值未知",
                                      "口语简称指向的代码不存在或别名为空",
                                  })));
}

// The count must go on to 12 after the samples stop at five, so that the report stays short and
// still tells the full extent. All twelve items share one name, which by itself is no problem.
TEST_F(LexiconCheckTest, KeepsFiveSamplesOfManyMismatches) {
    std::string items;
    for (int i = 0; i < 12; ++i) {
        // Shanghai codes 600100 … 600111, all said to be listed in Shenzhen.
        items += std::string(i ? "," : "") + R"({"code":")" + std::to_string(600100 + i) +
                 R"(","name":"样本","market":"SZ","kind":"a","pinyin":"YB"})";
    }
    const fs::path path =
        write("many.json", R"({"version":"1","count":12,"items":[)" + items + "]}");
    write("many.json.sig", R"({"alg":"ecdsa-p256-sha256","sig":"YQ==","sig2":"Yg=="})");
    const Json report = LexiconCheck::audit(path);
    EXPECT_EQ(report["marketMismatch"], 12);
    EXPECT_EQ(report["marketMismatchSamples"].size(), 5u);
    // A kind is judged against the market the item states, and "a" fits "SZ", so the wrong market
    // is not reported a second time as a wrong kind.
    EXPECT_EQ(report["kindMismatch"], 0);
    EXPECT_EQ(report["nicknames"]["rows"], 0);
    EXPECT_EQ(report["problems"], (Json::array({"代码形态与 market 不一致 12 条"})));
    EXPECT_EQ(report["pass"], false);
}

// The smallest file that passes: the count agrees with the items, code, market and kind fit
// together, and the signature file has alg, sig and sig2. Nicknames may be absent.
TEST_F(LexiconCheckTest, PassesAWellFormedLexicon) {
    const fs::path path = write("good.json", R"({"version":"1","count":1,"items":[
        {"code":"600519","name":"贵州茅台","market":"SH","kind":"a","pinyin":"GZMT"}]})");
    write("good.json.sig", R"({"alg":"ecdsa-p256-sha256","sig":"YQ==","sig2":"Yg=="})");
    const Json report = LexiconCheck::audit(path);
    EXPECT_EQ(report["pass"], true);
    EXPECT_EQ(report["problems"], Json::array());
}

TEST_F(LexiconCheckTest, UnreadableFilesEndTheAuditEarly) {
    const fs::path missing = folder.path() / "missing.json";
    const Json report = LexiconCheck::audit(missing);
    // The whole report is compared, so a missing file must give these three fields and no empty
    // tallies.
    EXPECT_EQ(report,
              (Json{{"path", missing.string()},
                    {"pass", false},
                    {"problems", Json::array({"股票词库文件不存在：" + missing.string()})}}));

    // This is valid JSON of the wrong shape: the nickname is a number where an object is expected.
    // The message names the place, nicknames[0].
    const fs::path bad =
        write("bad.json", R"({"version":"1","count":0,"items":[],"nicknames":[1]})");
    EXPECT_EQ(LexiconCheck::audit(bad)["problems"],
              Json::array({"股票词库解析失败：「nicknames[0]」应为对象，实际是数字。"}));

    // No signature file, or one that is no JSON object.
    const fs::path good = write("unsigned.json", R"({"version":"1","count":0,"items":[]})");
    Json report2 = LexiconCheck::audit(good);
    // Without a readable signature object the report leaves out hasSig and hasSig2. The audit
    // still goes through the lexicon, and an empty one with a count of 0 adds no problem of its
    // own.
    EXPECT_EQ(report2["signature"], (Json{{"file", false}, {"alg", ""}}));
    EXPECT_EQ(report2["problems"],
              Json::array({"找不到或读不懂签名文件：" + good.string() + ".sig"}));
    write("unsigned.json.sig", "[]");
    report2 = LexiconCheck::audit(good);
    // "file" says only that the file exists, so it turns true for an array, while alg stays empty
    // because there is no object to read it from.
    EXPECT_EQ(report2["signature"], (Json{{"file", true}, {"alg", ""}}));
}
