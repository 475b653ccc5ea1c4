#include "recognition/LexiconDocument.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// A document with one item around the given item fields and the given trailing top-level text.
std::string documentWith(const std::string& itemFields, const std::string& rest = "") {
    return R"({"version":"2025.1.2","count":1,"items":[{"code":"600519","name":"贵州茅台","market":"SH")" +
           itemFields + "}]" + rest + "}";
}

LexiconDocument decoded(LexiconDecodeResult result) {
    if (const auto* error = std::get_if<LexiconDecodeError>(&result)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<LexiconDocument>(std::move(result));
}

} // namespace

TEST(LexiconDocument, DecodesEveryFieldAsWritten) {
    const std::string json = R"({"version":" v1 ","count":2,"extra":{"nested":[1,{"a":null}]},
        "items":[
          {"code":" 600519","name":"贵州茅台","market":"sh","kind":"ETF ","pinyin":"gzmt",
           "aliases":["茅台"," 茅台 "],"etf_type":"active","prelisting":true,
           "apply_code":"730519","listing_date":"2001-08-27","connect":["沪股通"],"unknown":[[]]},
          {"code":"00700","name":"腾讯控股","market":"HK"}],
        "nicknames":[{"alias":"鹅厂","code":"00700","strength":"STRONG","note":1},
                     {"alias":"茅子","code":"600519"}]})";
    const LexiconDocument document = decoded(decodeLexiconDocument(json));
    EXPECT_EQ(document.version, " v1 ");
    EXPECT_EQ(document.count, 2);
    ASSERT_EQ(document.items.size(), 2u);
    const LexiconDocument::Item& first = document.items[0];
    EXPECT_EQ(first.code, " 600519");
    EXPECT_EQ(first.market, "sh");
    EXPECT_EQ(first.kind, "ETF ");
    EXPECT_EQ(first.pinyin, "gzmt");
    EXPECT_EQ(first.aliases, (std::vector<std::string>{"茅台", " 茅台 "}));
    EXPECT_EQ(first.etfType, "active");
    EXPECT_EQ(first.prelisting, true);
    EXPECT_EQ(first.applyCode, "730519");
    EXPECT_EQ(first.listingDate, "2001-08-27");
    EXPECT_EQ(first.connect, std::vector<std::string>{"沪股通"});
    const LexiconDocument::Item& second = document.items[1];
    EXPECT_EQ(second.kind, std::nullopt);
    EXPECT_EQ(second.aliases, std::nullopt);
    EXPECT_EQ(second.prelisting, std::nullopt);
    ASSERT_TRUE(document.nicknames);
    ASSERT_EQ(document.nicknames->size(), 2u);
    EXPECT_EQ((*document.nicknames)[0].strength, "STRONG");
    EXPECT_EQ((*document.nicknames)[1].strength, std::nullopt);
}

TEST(LexiconDocument, NullOptionalValuesCountAsAbsent) {
    const LexiconDocument withNulls = decoded(decodeLexiconDocument(documentWith(
        R"(,"kind":null,"pinyin":null,"aliases":null,"prelisting":null,"connect":null)",
        R"(,"nicknames":null)")));
    ASSERT_EQ(withNulls.items.size(), 1u);
    EXPECT_EQ(withNulls.items[0].kind, std::nullopt);
    EXPECT_EQ(withNulls.items[0].aliases, std::nullopt);
    EXPECT_EQ(withNulls.items[0].prelisting, std::nullopt);
    EXPECT_EQ(withNulls.nicknames, std::nullopt);

    // A later null replaces an earlier value of the same key.
    EXPECT_EQ(
        decoded(decodeLexiconDocument(documentWith(R"(,"kind":"a","kind":null)"))).items[0].kind,
        std::nullopt);
    EXPECT_EQ(decoded(decodeLexiconDocument(documentWith(""))).nicknames, std::nullopt);
    // 3.0 is the integer 3.
    EXPECT_EQ(decoded(decodeLexiconDocument(R"({"version":"x","count":3.0,"items":[]})")).count, 3);
}

TEST(LexiconDocument, ReadsWhatJsonAllowsAroundTheDocument) {
    // A byte order mark, the largest integers, and any nesting under an unknown key.
    EXPECT_EQ(
        decoded(decodeLexiconDocument("\xEF\xBB\xBF{\"version\":\"x\",\"count\":1,\"items\":[]}"))
            .count,
        1);
    EXPECT_EQ(decoded(decodeLexiconDocument(
                          R"({"version":"x","count":0,"items":[],"a":[18446744073709551615,)"
                          R"(-9223372036854775808,1e-400]})"))
                  .version,
              "x");
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_EQ(decoded(decodeLexiconDocument(R"({"version":"x","count":0,"items":[],"deep":)" +
                                            deep + "}"))
                  .version,
              "x");
}

TEST(LexiconDocument, RejectsTheWholeDocumentOnAnyStructuralFault) {
    const std::pair<std::string, std::string> cases[] = {
        {documentWith(R"(,"prelisting":"true")"),
         "「items[0].prelisting」应为布尔值，实际是字符串。"},
        {documentWith(R"(,"aliases":"茅台")"), "「items[0].aliases」应为数组，实际是字符串。"},
        {documentWith(R"(,"aliases":["茅台",null])"),
         "「items[0].aliases[1]」应为字符串，实际是null。"},
        {documentWith(R"(,"connect":[1])"), "「items[0].connect[0]」应为字符串，实际是数字。"},
        {documentWith("", R"(,"nicknames":[{"alias":"茅台"}])"), "缺少「nicknames[0].code」。"},
        {documentWith("", R"(,"nicknames":[{"alias":"茅台","code":600519}])"),
         "「nicknames[0].code」应为字符串，实际是数字。"},
        {documentWith("", R"(,"nicknames":{})"), "「nicknames」应为数组，实际是对象。"},
        {R"({"version":"x","count":1,"items":[{"code":"1","name":"n"}]})",
         "缺少「items[0].market」。"},
        {R"({"version":"x","count":1,"items":[{"code":null,"name":"n","market":"SH"}]})",
         "「items[0].code」应为字符串，实际是null。"},
        {R"({"version":"x","count":0,"items":[null]})", "「items[0]」应为对象，实际是null。"},
        {R"({"version":"x","items":[]})", "缺少「count」。"},
        {R"({"version":"x","count":"3","items":[]})", "「count」应为整数，实际是字符串。"},
        {R"({"version":"x","count":3.5,"items":[]})", "「count」应为整数，实际是数字。"},
        {R"({"version":2025,"count":0,"items":[]})", "「version」应为字符串，实际是数字。"},
        {R"({"version":"x","count":0})", "缺少「items」。"},
        {R"({"Version":"x","count":0,"items":[]})", "缺少「version」。"},
        {R"([{"version":"x"}])", "顶层应为 JSON 对象，实际是数组。"},
        {R"("lexicon")", "顶层应为 JSON 对象，实际是字符串。"},
        {"{\"version\":\"x\",\n\"count\":0,\n\"items\":[}", "第 3 行第 10 列附近不是合法的 JSON。"},
        {R"({"version":"x","count":0,"items":[]} trailing)",
         "第 1 行第 40 列附近不是合法的 JSON。"},
        {"", "第 1 行第 1 列附近不是合法的 JSON。"},
        {R"({"version":"x","count":1e999,"items":[]})", "第 1 行第 28 列附近不是合法的 JSON。"},
        {"{\"version\":\"\xFF\",\"count\":0,\"items\":[]}", "第 1 行第 13 列附近不是合法的 JSON。"},
        // Integers JSON allows that 64 bits do not hold, wherever they stand.
        {R"({"version":"x","count":0,"items":[],"extra":18446744073709551616})",
         "第 1 行第 64 列的整数超出 64 位范围。"},
        {"{\"version\":\"x\",\n\"count\":-9223372036854775809,\"items\":[]}",
         "第 2 行第 28 列的整数超出 64 位范围。"},
        // Nothing may follow the document, a NUL byte neither.
        {std::string(R"({"version":"x","count":0,"items":[]})") + '\0',
         "第 1 行第 37 列附近不是合法的 JSON。"},
        // A syntax error anywhere is reported before a value of the wrong type.
        {R"({"version":2025,"count":0,"items":[})", "第 1 行第 36 列附近不是合法的 JSON。"},
    };
    for (const auto& [json, message] : cases) {
        // Read from a copy, and in place with bytes past the end that would close the text.
        const std::string spare = json + std::string(kLexiconReadAhead, '}');
        for (const LexiconDecodeResult& result :
             {decodeLexiconDocument(json),
              decodeLexiconDocument(std::string_view(spare).substr(0, json.size()),
                                    kLexiconReadAhead)}) {
            const auto* error = std::get_if<LexiconDecodeError>(&result);
            ASSERT_NE(error, nullptr) << json;
            EXPECT_EQ(error->message, message) << json;
        }
    }
}

TEST(LexiconDocument, ReadInPlaceDecodesAsACopy) {
    const std::string json = "\xEF\xBB\xBF" + documentWith(R"(,"aliases":["茅台"])");
    const std::string spare = json + std::string(kLexiconReadAhead, ']');
    const LexiconDocument copied = decoded(decodeLexiconDocument(json));
    const LexiconDocument inPlace = decoded(
        decodeLexiconDocument(std::string_view(spare).substr(0, json.size()), kLexiconReadAhead));
    EXPECT_EQ(inPlace, copied);
    ASSERT_EQ(inPlace.items.size(), 1u);
    EXPECT_EQ(inPlace.items[0].aliases, std::optional(std::vector<std::string>{"茅台"}));
}
