// Recognition of texts as market news, forums and quote pages write them: prices beside tagged
// codes, index codes, names written with their codes, market words, tickers too weak to stand
// alone, Chinese names of US securities, traditional script, amounts in a currency and indexes
// named after funds. The lexicon holds real securities under their real codes.

#include "recognition/StockRecognizer.h"
#include "recognition/TextNormalizer.h"
#include "recognition/Utf16.h"
#include "support/RecognitionCorpus.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

std::shared_ptr<const StockLexicon> marketLexicon() {
    using enum QuoteMarket;
    using K = SecurityKind;
    std::vector<StockEntry> entries = {
        {"00700", "腾讯控股", hk, K::hk},
        {"00388", "香港交易所", hk, K::hk},
        {"00002", "中电控股", hk, K::hk},
        {"00001", "长和", hk, K::hk},
        {"00005", "汇丰控股", hk, K::hk},
        {"00062", "载通", hk, K::hk},
        {"00168", "青岛啤酒股份", hk, K::hk},
        {"02318", "中国平安", hk, K::hk},
        {"03968", "招商银行", hk, K::hk},
        {"09988", "阿里巴巴-W", hk, K::hk},
        {"02015", "理想汽车-W", hk, K::hk},
        {"03466", "恒生高息股", hk, K::hk},
        {"02828", "恒生中国企业", hk, K::hk},
        {"000001", "平安银行", sz, K::a, "PAYH"},
        {"000016", "深康佳A", sz, K::a, "SKJA"},
        {"000905", "厦门港务", sz, K::a, "XMGW"},
        {"600600", "青岛啤酒", sh, K::a, "QDPJ"},
        {"601318", "中国平安", sh, K::a, "ZGPA"},
        {"600036", "招商银行", sh, K::a, "ZSYH"},
        {"600202", "哈空调", sh, K::a, "HKD"},
        {"510880", "红利ETF华泰柏瑞", sh, K::fund},
        {"515180", "红利ETF易方达", sh, K::fund},
        {"512890", "红利低波ETF华泰柏瑞", sh, K::fund},
        {"AMZN", "亚马逊公司", us, K::us},
        {"JNJ", "强生公司", us, K::us},
        {"BA", "波音公司", us, K::us},
        {"GE", "通用电气", us, K::us},
        {"BABA", "阿里巴巴", us, K::us},
        {"LI", "理想汽车", us, K::us},
        {"HKD", "尚乘数科", us, K::us},
        {"AAPL", "Apple Inc.", us, K::us},
    };
    std::vector<std::pair<std::string, std::string>> nicknames = {
        {"腾讯", "00700"},     {"汇丰", "00005"},     {"红利ETF", "510880"}, {"红利ETF", "515180"},
        {"亚马逊", "AMZN"},    {"强生", "JNJ"},       {"波音", "BA"},        {"阿里巴巴", "BABA"},
        {"阿里巴巴", "09988"}, {"理想汽车", "02015"}, {"平安", "601318"},
    };
    return std::make_shared<const StockLexicon>(
        std::move(entries), "market", std::vector<SecurityKind>{}, std::move(nicknames),
        std::vector<std::string>{"腾讯", "汇丰", "亚马逊", "波音"});
}

using Listings = std::vector<std::string>;

struct Case {
    std::string text;
    Listings expected; // ranked
};

void expectListings(const std::vector<Case>& cases,
                    const RecognizerOptions& options = RecognizerOptions::defaultOptions()) {
    static const auto lexicon = marketLexicon();
    const StockRecognizer recognizer(lexicon, options);
    for (const Case& c : cases) {
        Listings found;
        for (const StockHit& hit : recognizer.recognize(std::string_view(c.text))) {
            found.push_back(test::listingOf(hit));
        }
        EXPECT_EQ(found, c.expected) << c.text;
    }
}

// Filler without stock words that makes a text longer than the weak-evidence length.
const std::string kLongTail = "，公司同时上调了全年的指引，市场此前的担忧有所缓解。";

} // namespace

TEST(MarketTexts, AnHkTagClosesItsCodeAndAPriceIsNoCode) {
    expectListings({
        {"腾讯控股(00700.HK) 388港元收市", {"HK:00700"}},
        {"中电控股(00002.HK) +1.250，收报62.3港元", {"HK:00002"}},
        {"汇丰控股 5.HK 62港元", {"HK:00005"}},
        {"腾讯 700.HK 388", {"HK:00700"}},
        // A short code still follows a tag of its own, or one that closes nothing.
        {"HK700", {"HK:00700"}},
        {"HK 0700", {"HK:00700"}},
        {"HK388 与 HK700", {"HK:00388", "HK:00700"}},
        {"00700.HK 与 HK 388", {"HK:00700", "HK:00388"}},
        // A price after a tag, and a whole number after a decimal one.
        {"HK 62.3", {}},
        {"HK 1.250 收报", {}},
        {"HK 2", {"HK:00002"}},
    });
}

TEST(MarketTexts, AnIndexCodeBesideItsIndexIsNoStock) {
    expectListings({
        {"上证50指数（000016）成分股本周调整", {}},
        {"上证指数(000001)今日收报3050点", {}},
        {"今日沪指(000001)低开高走", {}},
        {"中证500指数 000905 再度走弱", {}},
        {"上证50(000016.SH)权重股走强", {}},
        // Tagged SZ, or the stock named in the text, the code is the stock's.
        {"上证指数收涨，平安银行(000001.SZ)涨2%", {"SZ:000001"}},
        {"上证指数收涨，SZ000001 放量", {"SZ:000001"}},
        {"平安银行000001今日放量，上证指数小幅收涨", {"SZ:000001"}},
        // Without the index's name the code is the stock's, as before.
        {"深康佳A(000016)发布公告", {"SZ:000016"}},
        {"000001", {"SZ:000001"}},
        {"000905 今天放量", {"SZ:000905"}},
        // Another index named does not hide this code.
        {"上证50收涨，000905 放量", {"SZ:000905"}},
    });
    // The names count wherever they stand in a longer text, which is searched in blocks.
    std::string before;
    for (int pad = 0; pad <= 17; ++pad, before += "今") {
        expectListings({
            {before + "上证指数(000001)收报", {}},
            {"000001 放量，" + before + "平安银行涨，上证指数收涨", {"SZ:000001"}},
            {"000001 放量，" + before + "上证指", {"SZ:000001"}},
            {"000001 放量，" + before + "沪指", {}},
        });
    }
}

TEST(MarketTexts, ANameWrittenWithItsCodeAddsNoOtherListing) {
    expectListings({
        {"青岛啤酒(00168.HK)午后升3%", {"HK:00168"}},
        {"红利ETF(512890)今日行情走强", {"SH:512890"}},
        {"中国平安(02318.HK)早盘走低", {"HK:02318"}},
        {"招商银行 600036", {"SH:600036"}},
        {"腾讯控股HK00700", {"HK:00700"}},
        // Two spaces' worth of text between: the name stands alone.
        {"青岛啤酒，今日 00168.HK 升3%", {"HK:00168", "SH:600600"}},
        {"红利ETF今日行情走强", {"SH:510880", "SH:515180"}},
        // A word the lexicon does not hold is no code of the name.
        {"青岛啤酒MDI股价", {"SH:600600"}},
    });
    // The rule chooses listings: with every listing kept it does not apply.
    RecognizerOptions every;
    every.dedupeListingsByCode = false;
    expectListings({{"青岛啤酒(00168.HK)", {"HK:00168", "SH:600600"}}}, every);
}

TEST(MarketTexts, MarketWordsPickTheListingOfADualListedName) {
    expectListings({
        {"港股午后，中国平安跌1.2%，报41.3港元", {"HK:02318"}},
        {"A股保险股走弱，中国平安跌1%", {"SH:601318"}},
        {"南向资金连续五日净买入招商银行", {"HK:03968"}},
        {"北向资金今日加仓招商银行", {"SH:600036"}},
        {"美股盘前阿里巴巴涨3%", {"US:BABA"}},
        {"h股中国平安", {"HK:02318"}},
        // Words of two markets, or none: every listing, as before.
        {"中国平安A股跌1%，H股跌2%", {"SH:601318", "HK:02318"}},
        {"中国平安发布年报", {"SH:601318", "HK:02318"}},
        // A market the name has no listing in changes nothing.
        {"美股收涨，中国平安发布年报", {"SH:601318", "HK:02318"}},
        // Code-pass evidence comes first.
        {"港股 600036 与中国平安", {"SH:600036", "SH:601318"}},
    });
}

TEST(MarketTexts, ATickerTooWeakToStandAloneLeavesItsSecurityToTheName) {
    expectListings({
        {"亚马逊(AMZN)股价盘后上涨4%，公司宣布上调全年资本开支计划，市场此前担忧云业务放缓。",
         {"US:AMZN"}},
        {"强生公司(JNJ)发布季度财报后股价上涨2%" + kLongTail, {"US:JNJ"}},
        // The short-code gate: a two-letter ticker without context.
        {"通用电气 GE 今天的表现", {"US:GE"}},
        // The ticker alone still fails its gate; written with its .US tag it is explicit.
        {"盘后 AMZN 上涨" + kLongTail + kLongTail, {}},
        {"盘后 AMZN.US 上涨" + kLongTail + kLongTail, {"US:AMZN"}},
        // The short-code gate still asks a two-letter one for a context word.
        {"GE.US 今日公布" + kLongTail + kLongTail, {}},
    });
}

TEST(MarketTexts, ChineseNamesOfUsSecurities) {
    expectListings({
        {"波音公司交付量回升", {"US:BA"}},
        {"强生公司发布季度财报", {"US:JNJ"}},
        {"尚乘数科股价暴涨", {"US:HKD"}},
        // A Latin name stays out.
        {"Apple Inc. 发布新品", {}},
        // The name of one security is the nickname of others: all are found, the name as a
        // name, the others as aliases.
        {"理想汽车股价大涨", {"US:LI", "HK:02015"}},
        {"美股理想汽车股价大涨", {"US:LI"}},
        {"阿里巴巴股价", {"US:BABA", "HK:09988"}},
    });
    const StockRecognizer recognizer(marketLexicon());
    const std::vector<StockHit> hits = recognizer.recognize(std::string_view("理想汽车股价大涨"));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].matchKind, MatchKind::name);
    EXPECT_EQ(hits[1].matchKind, MatchKind::alias);
    EXPECT_EQ(hits[0].position, hits[1].position);
}

TEST(MarketTexts, TraditionalScriptWithTheOtherFormOfHui) {
    EXPECT_EQ(TextNormalizer::normalize(u"滙豐匯豐"), u"汇丰汇丰");
    expectListings({
        {"市場消息指滙豐控股將於下月公布中期業績", {"HK:00005"}},
        {"滙豐在港股升1%", {"HK:00005"}},
        {"匯豐控股", {"HK:00005"}},
        {"騰訊控股與滙豐控股同步走高", {"HK:00700", "HK:00005"}},
    });
}

TEST(MarketTexts, ACurrencyAfterAnAmountIsNoTickerAndNoInitials) {
    expectListings({
        {"本次配售募资约12亿HKD", {}},
        {"配售价每股12HKD", {}},
        {"募资约5000万 HKD", {}},
        {"约3千HKD", {}},
        // Alone, or not after an amount, HKD is the ticker and the initials, as before.
        {"HKD", {"US:HKD", "SH:600202"}},
        {"尚乘数科 HKD 股价暴涨", {"US:HKD", "SH:600202"}},
        {"12 个 HKD", {"US:HKD", "SH:600202"}},
    });
}

TEST(MarketTexts, ANameFollowedByTheWordIndexIsAnIndex) {
    expectListings({
        {"恒生高息股指数年内回报跑赢大市", {}},
        {"恒生中国企业指数收跌1.2%", {}},
        {"恒生中国企业 指数成分调整", {}},
        {"恒生高息股今日成交放大", {"HK:03466"}},
        // The fund itself, and a word that only starts like 指数.
        {"恒生高息股指数基金规模增长", {"HK:03466"}},
        {"恒生高息股指数ETF今日溢价", {"HK:03466"}},
        {"腾讯控股指数级增长", {"HK:00700"}},
        // Other names in the text are still read.
        {"腾讯控股与恒生高息股指数", {"HK:00700"}},
    });
}
