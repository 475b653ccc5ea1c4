#include "recognition/RecognitionWordTables.h"

#include "recognition/Utf16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace nerevo {
namespace {

constexpr std::u16string_view kStockContextWords[] = {
    u"股价", u"股票",   u"行情", u"涨幅",   u"跌幅",   u"上涨",     u"下跌",   u"收盘",  u"开盘",
    u"买入", u"卖出",   u"持仓", u"市值",   u"市盈",   u"估值",     u"财报",   u"业绩",  u"板块",
    u"走势", u"美股",   u"港股", u"A股",    u"上市",   u"停牌",     u"复牌",   u"分红",  u"代码",
    u"看好", u"看空",   u"建仓", u"加仓",   u"减仓",   u"清仓",     u"抄底",   u"涨停",  u"跌停",
    u"大涨", u"大跌",   u"新高", u"新低",   u"被套",   u"解套",     u"复盘",   u"走强",  u"走弱",
    u"涨了", u"跌了",   u"上车", u"下车",   u"权重股", u"财务费用", u"提价",   u"涨价",  u"利润",
    u"营收", u"毛利率", u"净利", u"经销商", u"stock",  u"price",    u"ticker", u"quote", u"shares",
};
constexpr std::u16string_view kRiskyNameContextWords[] = {
    u"股价", u"股票", u"代码", u"涨停",   u"跌停",   u"涨停板", u"跌停板", u"持仓",   u"买入",
    u"卖出", u"市值", u"市盈", u"市盈率", u"市净率", u"估值",   u"财报",   u"业绩",   u"分红",
    u"停牌", u"复牌", u"收盘", u"开盘",   u"涨了",   u"跌了",   u"大涨",   u"大跌",   u"涨幅",
    u"跌幅", u"上涨", u"下跌", u"走强",   u"走弱",   u"新高",   u"新低",   u"被套",   u"解套",
    u"抄底", u"加仓", u"减仓", u"清仓",   u"建仓",   u"上车",   u"下车",   u"权重股", u"龙头股",
    u"个股", u"标的", u"港股", u"美股",   u"A股",    u"上市",   u"招股",   u"破发",   u"回购",
    u"增持", u"减持", u"股权", u"年报",   u"季报",   u"预告",   u"看好",   u"看空",   u"行情",
    u"走势", u"复盘",
};
constexpr std::u16string_view kSectorWords[] = {
    u"板块", u"行业", u"概念", u"赛道", u"产业链", u"题材", u"指数",
};
constexpr std::u16string_view kStopWords[] = {
    u"大盘",     u"沪指",     u"深指",     u"创业板指", u"科创50", u"北证50", u"上证指数",
    u"深证成指", u"沪深300",  u"中证500",  u"中证1000", u"上证50", u"两市",   u"三大指数",
    u"指数",     u"北向资金", u"南向资金", u"主力资金", u"游资",   u"涨停",   u"跌停",
    u"涨停板",   u"跌停板",   u"连板",     u"地天板",   u"炸板",   u"封板",   u"打板",
    u"多头",     u"空头",     u"缩量",     u"放量",     u"A股",    u"港股",   u"美股",
    u"科创板",   u"创业板",   u"主板",     u"北交所",   u"新三板", u"沪市",   u"深市",
    u"两市成交", u"概念板块", u"行业板块", u"题材",     u"个股",   u"标的",   u"龙头",
    u"妖股",     u"牛股",     u"白马股",   u"蓝筹",     u"成长股", u"价值股",
};
constexpr std::u16string_view kFundCompanyNames[] = {
    u"华泰柏瑞", u"易方达",       u"华夏",     u"嘉实", u"天弘",     u"南方",       u"博时",
    u"国泰",     u"华安",         u"广发",     u"招商", u"富国",     u"汇添富",     u"景顺长城",
    u"工银瑞信", u"建信",         u"鹏华",     u"银华", u"大成",     u"中银",       u"平安",
    u"国联安",   u"华宝",         u"中欧",     u"万家", u"永赢",     u"交银施罗德", u"浦银安盛",
    u"农银汇理", u"民生加银",     u"东方红",   u"睿远", u"中庚",     u"泉果",       u"前海开源",
    u"长信",     u"国海富兰克林", u"中信保诚", u"长城", u"国寿安保", u"泰康",       u"人保",
    u"太平",     u"新华",         u"中邮",     u"诺安", u"摩根",     u"兴证全球",   u"国投瑞银",
    u"华商",     u"金鹰",
};
constexpr std::u16string_view kRiskyNames[] = {
    u"特斯拉",   u"亚马逊",     u"迪士尼",   u"星巴克",     u"麦当劳", u"可口可乐", u"苹果",
    u"微软",     u"谷歌",       u"奈飞",     u"英特尔",     u"高通",   u"波音",     u"脸书",
    u"通信系统", u"太阳能",     u"机器人",   u"步步高",     u"金融街", u"张家界",   u"徐家汇",
    u"全聚德",   u"海底捞",     u"新希望",   u"农产品",     u"陆家嘴", u"中关村",   u"外高桥",
    u"王府井",   u"长白山",     u"三只松鼠", u"良品铺子",   u"老凤祥", u"广州酒家", u"绝味食品",
    u"周大生",   u"摩根士丹利", u"摩根大通", u"德意志银行", u"贝莱德", u"线上线下",
};
constexpr std::u16string_view kForeignInstitutions[] = {
    u"摩根士丹利",
    u"摩根大通",
    u"德意志银行",
    u"贝莱德",
};
constexpr std::u16string_view kAcronyms[] = {
    u"PE",   u"PB",   u"PS",    u"PEG",    u"ROE",   u"ROA",  u"EPS",    u"IPO",   u"NAV",
    u"FCF",  u"WACC", u"DCF",   u"IRR",    u"NPV",   u"EBIT", u"EBITDA", u"CAGR",  u"YOY",
    u"MOM",  u"QOQ",  u"APR",   u"VAT",    u"TAX",   u"GDP",  u"CPI",    u"PPI",   u"PMI",
    u"ETF",  u"LOF",  u"REIT",  u"AI",     u"ML",    u"AR",   u"VR",     u"MR",    u"XR",
    u"DR",   u"ST",   u"CPU",   u"GPU",    u"PCB",   u"OLED", u"LED",    u"LCD",   u"IGBT",
    u"MCU",  u"DDR",  u"NAND",  u"HBM",    u"SOC",   u"RAM",  u"ROM",    u"SSD",   u"USB",
    u"CRO",  u"CDMO", u"CXO",   u"IDC",    u"SAAS",  u"PAAS", u"IAAS",   u"ERP",   u"CRM",
    u"URL",  u"API",  u"SDK",   u"IDE",    u"OS",    u"DB",   u"SQL",    u"NOSQL", u"JSON",
    u"XML",  u"YAML", u"TOML",  u"HTTP",   u"HTML",  u"CSS",  u"JS",     u"TS",    u"PHP",
    u"RUBY", u"PERL", u"GIT",   u"DOCKER", u"REDIS", u"JAVA", u"NODE",   u"VUE",   u"REACT",
    u"GRPC", u"BASE", u"MD5",   u"SHA",    u"AES",   u"RSA",  u"SSL",    u"TCP",   u"UDP",
    u"SMTP", u"FTP",  u"SSH",   u"DNS",    u"VPN",   u"LTS",  u"CI",     u"CD",    u"DEV",
    u"OPS",  u"PROD", u"TEST",  u"UAT",    u"BUG",   u"FIX",  u"UI",     u"UX",    u"OA",
    u"PC",   u"IP",   u"MACD",  u"KDJ",    u"RSI",   u"BOLL", u"MA",     u"EMA",   u"ADX",
    u"OBV",  u"ATR",  u"CFA",   u"PDF",    u"PPT",   u"DOC",  u"DOCX",   u"XLS",   u"XLSX",
    u"TXT",  u"CSV",  u"ZIP",   u"RAR",    u"EXE",   u"FAX",  u"TEL",    u"MAIL",  u"BMI",
    u"ICU",  u"ECG",  u"CT",    u"MRI",    u"PCR",   u"DNA",  u"RNA",    u"HIV",   u"OTC",
    u"APP",  u"WEB",  u"COM",   u"NET",    u"ORG",   u"GOV",  u"EDU",    u"VIP",   u"HR",
    u"IT",   u"KPI",  u"OKR",   u"INFO",   u"NEWS",  u"BLOG", u"CHAT",   u"MAP",   u"GPS",
    u"CEO",  u"CFO",  u"CTO",   u"COO",    u"PR",    u"AD",   u"MD",     u"GM",    u"VP",
    u"QA",   u"QC",   u"SM",    u"TL",     u"PO",    u"AE",   u"SE",     u"SA",    u"NEW",
    u"TOP",  u"HOT",  u"ALL",   u"MAX",    u"MIN",   u"SUM",  u"AVG",    u"COUNT", u"DATA",
    u"FILE", u"GOOD", u"BAD",   u"BIG",    u"SMALL", u"OLD",  u"ANY",    u"ONE",   u"TWO",
    u"TEN",  u"GO",   u"HELLO", u"WORLD",  u"HOME",  u"WORK", u"PLAY",   u"STAR",  u"SUN",
    u"SKY",  u"SEA",  u"BUY",   u"SELL",   u"HOLD",  u"LONG", u"SHORT",  u"OPEN",  u"CLOSE",
    u"HIGH", u"LOW",  u"OK",    u"NO",     u"YES",   u"ON",   u"OFF",    u"IN",    u"OUT",
    u"UP",   u"DOWN", u"NOW",   u"SOON",   u"AM",    u"PM",   u"UTC",    u"GMT",   u"CN",
    u"HK",   u"US",   u"EU",    u"JP",     u"KR",    u"AA",   u"BB",     u"CC",    u"DD",
    u"EE",   u"FF",   u"GG",    u"HH",     u"II",    u"JJ",   u"KK",     u"LL",    u"MM",
    u"NN",   u"OO",   u"PP",    u"QQ",     u"RR",    u"SS",   u"TT",     u"UU",    u"VV",
    u"WW",   u"XX",   u"YY",    u"ZZ",     u"AND",   u"ABC",  u"CMS",    u"ARE",   u"FOR",
    u"HAS",  u"MUST", u"YOU",   u"AES",    u"AVG",   u"ID",   u"SOP",
};

constexpr CodePrefix kCodePrefixes[] = {
    {u"600", QuoteMarket::sh, SecurityKind::a},    {u"601", QuoteMarket::sh, SecurityKind::a},
    {u"603", QuoteMarket::sh, SecurityKind::a},    {u"605", QuoteMarket::sh, SecurityKind::a},
    {u"688", QuoteMarket::sh, SecurityKind::a},    {u"689", QuoteMarket::sh, SecurityKind::a},
    {u"000", QuoteMarket::sz, SecurityKind::a},    {u"001", QuoteMarket::sz, SecurityKind::a},
    {u"002", QuoteMarket::sz, SecurityKind::a},    {u"003", QuoteMarket::sz, SecurityKind::a},
    {u"300", QuoteMarket::sz, SecurityKind::a},    {u"301", QuoteMarket::sz, SecurityKind::a},
    {u"302", QuoteMarket::sz, SecurityKind::a},    {u"430", QuoteMarket::bj, SecurityKind::a},
    {u"920", QuoteMarket::bj, SecurityKind::a},    {u"83", QuoteMarket::bj, SecurityKind::a},
    {u"87", QuoteMarket::bj, SecurityKind::a},     {u"88", QuoteMarket::bj, SecurityKind::a},
    {u"900", QuoteMarket::sh, SecurityKind::b},    {u"200", QuoteMarket::sz, SecurityKind::b},
    {u"201", QuoteMarket::sz, SecurityKind::b},    {u"110", QuoteMarket::sh, SecurityKind::bond},
    {u"111", QuoteMarket::sh, SecurityKind::bond}, {u"113", QuoteMarket::sh, SecurityKind::bond},
    {u"118", QuoteMarket::sh, SecurityKind::bond}, {u"123", QuoteMarket::sz, SecurityKind::bond},
    {u"127", QuoteMarket::sz, SecurityKind::bond}, {u"128", QuoteMarket::sz, SecurityKind::bond},
    {u"50", QuoteMarket::sh, SecurityKind::fund},  {u"51", QuoteMarket::sh, SecurityKind::fund},
    {u"52", QuoteMarket::sh, SecurityKind::fund},  {u"53", QuoteMarket::sh, SecurityKind::fund},
    {u"54", QuoteMarket::sh, SecurityKind::fund},  {u"55", QuoteMarket::sh, SecurityKind::fund},
    {u"56", QuoteMarket::sh, SecurityKind::fund},  {u"57", QuoteMarket::sh, SecurityKind::fund},
    {u"58", QuoteMarket::sh, SecurityKind::fund},  {u"15", QuoteMarket::sz, SecurityKind::fund},
    {u"16", QuoteMarket::sz, SecurityKind::fund},  {u"18", QuoteMarket::sz, SecurityKind::fund},
};

constexpr std::u16string_view kUsCodeBlocklist[] = {u"BYD", u"SH", u"SZ", u"BJ", u"SS", u"HK"};

constexpr std::u16string_view kComposite[] = {u"上证指数", u"上证综指", u"上证综合指数", u"沪指",
                                              u"沪综指"};
constexpr std::u16string_view kSse50[] = {u"上证50"};
constexpr std::u16string_view kSse180[] = {u"上证180"};
constexpr std::u16string_view kSse380[] = {u"上证380"};
constexpr std::u16string_view kSseDividend[] = {u"上证红利", u"红利指数"};
constexpr std::u16string_view kCsi300[] = {u"沪深300"};
constexpr std::u16string_view kCsi500[] = {u"中证500"};
constexpr std::u16string_view kCsi1000[] = {u"中证1000"};
constexpr std::u16string_view kCsi100[] = {u"中证100"};
constexpr std::u16string_view kCsi800[] = {u"中证800"};
constexpr std::u16string_view kCsiA500[] = {u"中证A500"};
constexpr std::u16string_view kCsiDividend[] = {u"中证红利"};
constexpr std::u16string_view kCsiAll[] = {u"中证全指"};
constexpr std::u16string_view kStar50[] = {u"科创50"};
constexpr std::u16string_view kStar100[] = {u"科创100"};
constexpr std::u16string_view kStarComposite[] = {u"科创综指"};

constexpr IndexCode kIndexCodes[] = {
    {u"000001", kComposite},     {u"000016", kSse50},   {u"000300", kCsi300},
    {u"000905", kCsi500},        {u"000852", kCsi1000}, {u"000688", kStar50},
    {u"000010", kSse180},        {u"000009", kSse380},  {u"000015", kSseDividend},
    {u"000903", kCsi100},        {u"000906", kCsi800},  {u"000510", kCsiA500},
    {u"000922", kCsiDividend},   {u"000985", kCsiAll},  {u"000698", kStar100},
    {u"000680", kStarComposite},
};

constexpr std::u16string_view kHongKongMarketWords[] = {
    u"港股",     u"港元",   u"港币",   u"HKD",      u"H股",      u"南向资金", u"恒指",
    u"恒生指数", u"港交所", u"联交所", u"恒生科技", u"国企指数", u"红筹股",
};
constexpr std::u16string_view kAShareMarketWords[] = {
    u"A股",  u"沪市",   u"深市",   u"沪指",   u"深成指",   u"创业板",   u"科创板",   u"北向资金",
    u"两市", u"上交所", u"深交所", u"北交所", u"上证指数", u"深证成指", u"沪深两市",
};
constexpr std::u16string_view kUsMarketWords[] = {
    u"美股", u"纳斯达克", u"纽交所", u"ADR", u"中概股", u"纳指", u"道指", u"道琼斯", u"标普",
};

constexpr std::u16string_view kCurrencyCodes[] = {u"HKD", u"USD", u"CNY", u"CNH",
                                                  u"RMB", u"EUR", u"JPY", u"GBP"};

using ViewSet = std::unordered_set<std::u16string_view>;
using TextSet = std::unordered_set<std::u16string>;

template <std::size_t N>
ViewSet exactSet(const std::u16string_view (&words)[N]) {
    return ViewSet(std::begin(words), std::end(words));
}

template <std::size_t N>
TextSet lowerCasedSet(const std::u16string_view (&words)[N]) {
    TextSet set;
    for (std::u16string_view word : words) {
        set.insert(utf16::toLower(word));
    }
    return set;
}

bool containsLowerCased(const TextSet& set, std::u16string_view text) {
    return !text.empty() && set.contains(utf16::toLower(text));
}

// A case-insensitive list of ASCII words, asked about every scanned ticker: an ASCII text of up
// to eight characters is looked up as one number, lower-cased; any other goes to the set.
class AsciiWords {
public:
    template <std::size_t N>
    explicit AsciiWords(const std::u16string_view (&words)[N])
        : set_(lowerCasedSet(words)) {
        while (slots_.size() < N * 4) {
            slots_.resize(slots_.size() * 2, kFree);
        }
        for (std::u16string_view word : words) {
            if (const std::optional<std::uint64_t> packed = pack(word)) {
                std::size_t i = slotOf(*packed);
                while (slots_[i] != kFree && slots_[i] != *packed) {
                    i = (i + 1) & (slots_.size() - 1);
                }
                slots_[i] = *packed;
            }
        }
    }

    bool contains(std::u16string_view text) const {
        if (const std::optional<std::uint64_t> packed = pack(text)) {
            for (std::size_t i = slotOf(*packed); slots_[i] != kFree;
                 i = (i + 1) & (slots_.size() - 1)) {
                if (slots_[i] == *packed) {
                    return true;
                }
            }
            return false;
        }
        return containsLowerCased(set_, text);
    }

private:
    // The lower-cased text as eight bytes; none when it is empty, longer or not ASCII.
    static std::optional<std::uint64_t> pack(std::u16string_view text) {
        if (text.empty() || text.size() > 8) {
            return std::nullopt;
        }
        std::uint64_t packed = 0;
        for (char16_t c : text) {
            if (c >= 0x80) {
                return std::nullopt;
            }
            packed = packed << 8 | (c >= u'A' && c <= u'Z' ? c + 32u : c);
        }
        return packed;
    }

    // Where a packed word goes in the table: the high bits of a multiplicative hash.
    std::size_t slotOf(std::uint64_t packed) const {
        return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >>
                                        (64 - std::countr_zero(slots_.size())));
    }

    // No packed word has a unit above 0x7F, so this marks a free slot.
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};

    TextSet set_;
    // The packed words by open addressing, at most a quarter full: a look-up is about one probe.
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(16, kFree);
};

// Exact membership for lists asked about every candidate name: most candidates differ from
// every word in length or in the low byte of the first unit, which is tested before the set.
class ExactWords {
public:
    template <std::size_t N>
    explicit ExactWords(const std::u16string_view (&words)[N])
        : set_(exactSet(words)) {
        for (std::u16string_view word : words) {
            shortest_ = std::min(shortest_, word.size());
            longest_ = std::max(longest_, word.size());
            firstBytes_.set(word[0] & 0xFF);
        }
    }

    bool contains(std::u16string_view text) const {
        return text.size() >= shortest_ && text.size() <= longest_ && firstBytes_[text[0] & 0xFF] &&
               set_.contains(text);
    }

private:
    ViewSet set_;
    std::size_t shortest_ = std::u16string_view::npos;
    std::size_t longest_ = 0;
    std::bitset<256> firstBytes_;
};

} // namespace

namespace GeneratedRecognitionTables {

std::span<const std::u16string_view> stockContextWords() {
    return kStockContextWords;
}
std::span<const std::u16string_view> riskyNameContextWords() {
    return kRiskyNameContextWords;
}
std::span<const std::u16string_view> sectorWords() {
    return kSectorWords;
}
std::span<const CodePrefix> codePrefixes() {
    return kCodePrefixes;
}

const CodePrefix* codePrefixFor(std::u16string_view code) {
    // Codes of three digits or more by their first three: each three begin at most one row.
    static const std::array<std::uint8_t, 1000> rowOfDigits = [] {
        std::array<std::uint8_t, 1000> rows{}; // row + 1; 0: none
        for (std::size_t row = std::size(kCodePrefixes); row-- > 0;) {
            const std::u16string_view prefix = kCodePrefixes[row].prefix;
            const int head = (prefix[0] - u'0') * 100 + (prefix[1] - u'0') * 10;
            for (int third = 0; third < 10; ++third) {
                if (prefix.size() == 2 || prefix[2] - u'0' == third) {
                    rows[static_cast<std::size_t>(head + third)] =
                        static_cast<std::uint8_t>(row + 1);
                }
            }
        }
        return rows;
    }();
    if (code.size() >= 3 && utf16::isAsciiDigit(code[0]) && utf16::isAsciiDigit(code[1]) &&
        utf16::isAsciiDigit(code[2])) {
        const std::uint8_t row = rowOfDigits[static_cast<std::size_t>(
            (code[0] - u'0') * 100 + (code[1] - u'0') * 10 + (code[2] - u'0'))];
        return row == 0 ? nullptr : &kCodePrefixes[row - 1];
    }
    for (const CodePrefix& row : kCodePrefixes) {
        if (code.starts_with(row.prefix)) {
            return &row;
        }
    }
    return nullptr;
}

const std::u16string_view extraTraditionalPairs =
    u"東东華华電电銀银鋼钢藥药證证國国際际業业產产網网絡络車车馬马龍龙幣币銅铜鋁铝農农"
    u"陽阳達达興兴聯联匯汇創创億亿萬万環环醫医療疗機机動动廣广發发團团貿贸鐵铁橋桥礦矿"
    u"鹽盐紙纸纖纤維维線线織织軟软數数據据雲云訊讯傳传騰腾體体娛娱樂乐視视頻频節节點点"
    u"標标準准測测儀仪錶表開开關关門门進进運运輸输倉仓儲储險险財财稅税貸贷還还購购銷销"
    u"營营報报導导護护養养種种類类級级縣县鎮镇邊边灣湾島岛藍蓝綠绿紅红黃黄後后園园豐丰"
    u"潤润澤泽濤涛聲声學学術术藝艺書书畫画寶宝貝贝貴贵質质優优強强勝胜勢势顯显緯纬錄录"
    u"錯错鍵键滙汇";

const CharacterMap& characterMap() {
    static const CharacterMap merged = [] {
        CharacterMap map = TraditionalToSimplifiedTable::map();
        for (const auto& [key, value] : characterMapFromPairs(extraTraditionalPairs)) {
            map.insert_or_assign(key, value);
        }
        return map;
    }();
    return merged;
}

} // namespace GeneratedRecognitionTables

namespace StopWords {
std::span<const std::u16string_view> words() {
    return kStopWords;
}
bool contains(std::u16string_view text) {
    // Every lexicon key is tested: most differ in length or first unit from every stop word.
    struct Words {
        ViewSet set = exactSet(kStopWords);
        std::size_t longest = 0;
        std::bitset<0x10000> firstUnits;
        Words() {
            for (std::u16string_view word : kStopWords) {
                longest = std::max(longest, word.size());
                firstUnits.set(word[0]);
            }
        }
    };
    static const Words words;
    if (text.empty() || text.size() > words.longest || !words.firstUnits[text[0]]) {
        return false;
    }
    return words.set.contains(text);
}
} // namespace StopWords

namespace AcronymBlocklist {
std::span<const std::u16string_view> entries() {
    return kAcronyms;
}
bool contains(std::u16string_view text) {
    static const AsciiWords words(kAcronyms);
    return words.contains(text);
}
} // namespace AcronymBlocklist

namespace UsCodeBlocklist {
std::span<const std::u16string_view> entries() {
    return kUsCodeBlocklist;
}
bool contains(std::u16string_view text) {
    static const AsciiWords words(kUsCodeBlocklist);
    return words.contains(text);
}
} // namespace UsCodeBlocklist

namespace FundCompanyNames {

std::span<const std::u16string_view> names() {
    return kFundCompanyNames;
}

std::size_t maxLength() {
    static const std::size_t longest =
        std::max_element(std::begin(kFundCompanyNames), std::end(kFundCompanyNames),
                         [](auto a, auto b) { return a.size() < b.size(); })
            ->size();
    return longest;
}

namespace {
// The names, and their first units: most places of a text begin none, which spares hashing it.
struct Names {
    ViewSet set = exactSet(kFundCompanyNames);
    std::bitset<0x10000> firstUnits;
    Names() {
        for (std::u16string_view name : kFundCompanyNames) {
            firstUnits.set(name[0]);
        }
    }

    std::optional<std::u16string_view> find(std::u16string_view text) const {
        if (!firstUnits[text[0]]) {
            return std::nullopt;
        }
        const auto found = set.find(text);
        return found == set.end() ? std::nullopt : std::optional(*found);
    }
};
const Names& nameSet() {
    static const Names names;
    return names;
}
} // namespace

std::optional<std::u16string_view> nameBefore(std::u16string_view text, std::size_t p) {
    if (p > text.size()) {
        return std::nullopt;
    }
    const Names& names = nameSet();
    for (std::size_t k = std::min(p, maxLength()); k >= 2; --k) {
        if (const std::optional<std::u16string_view> found = names.find(text.substr(p - k, k))) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::u16string_view> nameAfter(std::u16string_view text, std::size_t q) {
    if (q > text.size()) {
        return std::nullopt;
    }
    const Names& names = nameSet();
    // Every text looked up below begins with the unit at q: one test turns most places away.
    if (q == text.size() || !names.firstUnits[text[q]]) {
        return std::nullopt;
    }
    for (std::size_t k = std::min(text.size() - q, maxLength()); k >= 2; --k) {
        if (const std::optional<std::u16string_view> found = names.find(text.substr(q, k))) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace FundCompanyNames

namespace RiskyNameTable {
std::span<const std::u16string_view> namesNeedingContext() {
    return kRiskyNames;
}
std::span<const std::u16string_view> foreignInstitutions() {
    return kForeignInstitutions;
}
bool needsContext(std::u16string_view text) {
    static const ExactWords words(kRiskyNames);
    return words.contains(text);
}
bool isForeignInstitution(std::u16string_view text) {
    static const ExactWords words(kForeignInstitutions);
    return words.contains(text);
}
} // namespace RiskyNameTable

namespace IndexCodes {
std::span<const IndexCode> rows() {
    return kIndexCodes;
}
const IndexCode* find(std::u16string_view code) {
    for (const IndexCode& row : kIndexCodes) {
        if (utf16::same(row.code, code)) {
            return &row;
        }
    }
    return nullptr;
}
} // namespace IndexCodes

namespace MarketWords {
std::span<const std::u16string_view> hongKong() {
    return kHongKongMarketWords;
}
std::span<const std::u16string_view> aShare() {
    return kAShareMarketWords;
}
std::span<const std::u16string_view> us() {
    return kUsMarketWords;
}
} // namespace MarketWords

namespace CurrencyCodes {
std::span<const std::u16string_view> codes() {
    return kCurrencyCodes;
}
bool contains(std::u16string_view text) {
    static const ExactWords words(kCurrencyCodes);
    return words.contains(text);
}
} // namespace CurrencyCodes

} // namespace nerevo
