#include "recognition/LexiconSanitizer.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

struct AliasCase {
    std::string name;
    SecurityKind kind;
    std::vector<std::string> aliases;
    std::vector<std::string> accepted;
};

} // namespace

TEST(LexiconSanitizer, AcceptsAliasesByTheShareClassLengthAndKindRules) {
    const AliasCase cases[] = {
        // Dual-class stems: only the listed exceptions pass.
        {"万科A", SecurityKind::a, {"万科"}, {"万科"}},
        {"样本A", SecurityKind::a, {"样本", "样本股份"}, {"样本股份"}},
        {"样本B", SecurityKind::b, {"样本"}, {}},
        // The letter must be an upper-case A or B.
        {"样本a", SecurityKind::a, {"样本"}, {"样本"}},
        {"样本C", SecurityKind::a, {"样本"}, {"样本"}},
        // The bare name of a marked share needs three characters.
        {"*ST样本", SecurityKind::a, {"样本"}, {}},
        {"*ST样本乙", SecurityKind::a, {"样本乙"}, {"样本乙"}},
        {"*st样本", SecurityKind::a, {"样本"}, {}},
        {"XD样本", SecurityKind::a, {"样本"}, {}},
        {"DR样本", SecurityKind::a, {"样本", "样本股份"}, {"样本股份"}},
        // The marker goes before the share-class rule sees the name.
        {"*ST样本A", SecurityKind::a, {"样本"}, {}},
        {"ST样A", SecurityKind::a, {"样A"}, {}},
        // Too short, empty, equal to the name, repeated.
        {"贵州茅台", SecurityKind::a, {"茅", "", "贵州茅台", "茅台", "茅台"}, {"茅台"}},
        {"", SecurityKind::a, {"茅台"}, {}},
        // Hong Kong: Chinese, or a Latin name of 3 to 20 characters with a letter.
        {"样本控股",
         SecurityKind::hk,
         {"SAMPLE HOLDINGS", "样本控股集团", "1234", "HK", "ABCDEFGHIJKLMNOPQRSTU", "样本"},
         {"SAMPLE HOLDINGS", "样本控股集团", "样本"}},
        // United States: only Chinese aliases of 3 to 20 characters.
        {"Sample Inc", SecurityKind::us, {"样本公司", "Sample", "样本"}, {"样本公司"}},
        // Other kinds take anything the common rules let through.
        {"样本转债", SecurityKind::bond, {"AB", "12"}, {"AB", "12"}},
    };
    for (const AliasCase& c : cases) {
        EXPECT_EQ(LexiconSanitizer::acceptedAliases(c.name, c.aliases, c.kind), c.accepted)
            << c.name;
    }
}

TEST(LexiconSanitizer, IndexesFullNamesExceptLatinUsAndPlainFunds) {
    const std::tuple<std::string, SecurityKind, bool> cases[] = {
        {"沪深300ETF", SecurityKind::fund, true},
        {"沪深300etf华泰柏瑞", SecurityKind::fund, true},
        {"样本Fund", SecurityKind::fund, true},
        {"样本纯债", SecurityKind::fund, true},
        {"样本成长混合", SecurityKind::fund, false},
        {"样本转债", SecurityKind::bond, true},
        {"样本成长混合", SecurityKind::a, true},
        // A US name is indexed as a Chinese alias would be: 3 to 20 characters, some CJK.
        {"苹果公司", SecurityKind::us, true},
        {"苹果Inc", SecurityKind::us, true},
        {"波音", SecurityKind::us, false},
        {"Apple Inc.", SecurityKind::us, false},
        {"样本控股有限公司样本控股有限公司样本控股有限", SecurityKind::us, false},
        {"", SecurityKind::a, false},
    };
    for (const auto& [name, kind, indexed] : cases) {
        EXPECT_EQ(LexiconSanitizer::indexesFullName(name, kind), indexed) << name;
    }
}

TEST(LexiconSanitizer, FixedTables) {
    EXPECT_EQ(LexiconSanitizer::shortNameExceptions().size(), 31u);
    EXPECT_EQ(LexiconSanitizer::markerPrefixes().front(), u"*ST");
    EXPECT_TRUE(LexiconSanitizer::containsCJK(u"ab中"));
    EXPECT_FALSE(LexiconSanitizer::containsCJK(u"abc\u3400"));
}
