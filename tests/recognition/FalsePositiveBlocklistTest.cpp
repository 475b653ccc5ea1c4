/*
 * Checks the list of false-positive marks, by which a user hides hits that are no real mention of
 * a stock. A mark names a text and a code and has a scope: global hides the pair everywhere,
 * pattern only between the same context signatures. Marks come from hits through addMark, are
 * tidied by normalize, changed by setScope and removeMark, and take effect when activeMarks hands
 * them to partition. The functions return new lists and leave their arguments alone, so the tests
 * compare results with the list they started from.
 */
#include "recognition/FalsePositiveBlocklist.h"

#include <string>

#include <gtest/gtest.h>

using namespace nerevo;
namespace FPB = FalsePositiveBlocklist;

namespace {

constexpr auto pattern = FalsePositiveScope::pattern;
constexpr auto global = FalsePositiveScope::global;

// Market and kind are fixed at sh and a, even for codes such as 000001. The contexts default to
// the middle of a sentence, so a row names them only where they matter.
StockHit hit(std::string text, std::string code, std::string left = "中中",
             std::string right = "中中", std::string name = "贵州茅台") {
    StockHit h;
    h.entry = StockEntry(std::move(code), std::move(name), QuoteMarket::sh, SecurityKind::a);
    h.matchKind = MatchKind::name;
    h.matchedText = std::move(text);
    h.leftContext = std::move(left);
    h.rightContext = std::move(right);
    return h;
}

// Both contexts default to empty, which matters for a pattern mark: without any context it acts
// like a global one. Rows that test the narrow scope must therefore pass at least one.
FalsePositiveMark mark(std::string text, std::string code, FalsePositiveScope scope,
                       std::string left = "", std::string right = "",
                       std::optional<std::string> name = std::nullopt) {
    return {std::move(text), std::move(code), std::move(name),
            scope,           std::move(left), std::move(right)};
}

// Marks 0..n-1 with distinct codes, oldest first.
std::vector<FalsePositiveMark> numberedMarks(int n) {
    std::vector<FalsePositiveMark> marks;
    for (int i = 0; i < n; ++i) {
        // Text, scope and contexts are the same in every mark, so the code alone tells them apart.
        // Were the codes equal, normalize would merge the marks and the tests of the cap would
        // count too few.
        marks.push_back(mark("平安", std::to_string(100000 + i), pattern, "^", "$"));
    }
    return marks;
}

} // namespace

// The option is applied by activeMarks, not by partition: switched off, it yields an empty list,
// and partition then keeps every hit.
TEST(FalsePositiveBlocklist, MarksFilterOnlyWhileTheOptionIsOn) {
    const std::vector<FalsePositiveMark> marks = {mark("茅台", "600519", global)};
    EXPECT_TRUE(FPB::activeMarks(marks, false).empty());
    EXPECT_EQ(FPB::activeMarks(marks, true), marks);

    const std::vector<StockHit> hits = {hit("茅台", "600519")};
    const FPB::Partition off = FPB::partition(hits, FPB::activeMarks(marks, false));
    EXPECT_EQ(off.kept, hits);
    EXPECT_TRUE(off.suppressed.empty());
    const FPB::Partition none = FPB::partition({}, marks);
    EXPECT_TRUE(none.kept.empty());
    EXPECT_TRUE(none.suppressed.empty());
}

// Text and code are compared after trimming and case folding, and the folding reaches beyond
// ASCII, but full-width letters stay different from plain ones. Contexts are trimmed yet keep
// their case, because there a letter is a class or a literal character. A mark for 茅台 does not
// hide a hit on 贵州茅台: the whole matched text has to agree, not a part of it.
TEST(FalsePositiveBlocklist, WhichHitsAMarkSuppresses) {
    struct Case {
        const char* name;
        FalsePositiveMark mark;
        StockHit hit;
        bool suppressed;
    };
    const Case cases[] = {
        {"global, any context", mark("茅台", "600519", global, "^", "中中"),
         hit("茅台", "600519", "9", "$"), true},
        {"global, longer text", mark("茅台", "600519", global), hit("贵州茅台", "600519"), false},
        {"global, another code", mark("茅台", "600519", global), hit("茅台", "000001"), false},
        {"pattern, same signatures", mark("茅台", "600519", pattern, "^", "中中"),
         hit("茅台", "600519", "^", "中中"), true},
        {"pattern, mid-sentence", mark("茅台", "600519", pattern, "^", "中中"),
         hit("茅台", "600519", "中中", "中中"), false},
        {"pattern, one side differs", mark("茅台", "600519", pattern, "^", "中中"),
         hit("茅台", "600519", "^", "中9"), false},
        {"pattern without contexts acts globally", mark("茅台", "600519", pattern),
         hit("茅台", "600519", "A9", "$"), true},
        {"pattern with one context is not global", mark("茅台", "600519", pattern, "^", ""),
         hit("茅台", "600519", "^", "中中"), false},
        {"case and white space of text and code", mark(" aapl\n", "AAPL", pattern, " ^", "$"),
         hit("AAPL", "aapl\t", "^", "$ "), true},
        {"contexts compare exactly", mark("AAPL", "AAPL", pattern, "A", "$"),
         hit("AAPL", "AAPL", "a", "$"), false},
        {"widths still count", mark("ＡＡＰＬ", "AAPL", global), hit("AAPL", "AAPL"), false},
        {"case folding beyond ASCII", mark("ΣΊΣΥΦΟΣ", "X", global), hit("σίσυφος", "x"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs one hit against one mark, so the hit must land in exactly one of the two
        // lists. Both sizes are checked, which also catches a hit that is lost or doubled.
        const FPB::Partition result = FPB::partition({c.hit}, {c.mark});
        EXPECT_EQ(result.suppressed.size(), c.suppressed ? 1u : 0u);
        EXPECT_EQ(result.kept.size(), c.suppressed ? 0u : 1u);
    }
}

TEST(FalsePositiveBlocklist, PartitionKeepsHitOrderInBothLists) {
    const std::vector<StockHit> hits = {hit("茅台", "600519"), hit("平安", "000001"),
                                        hit("茅台", "600519", "^", "$"), hit("万科", "000002")};
    const FPB::Partition result =
        FPB::partition(hits, {mark("茅台", "600519", global), mark("  ", "000002", global)});
    // The first and third hits differ in their contexts, yet the one global mark takes both, and
    // they keep their order.
    EXPECT_EQ(result.suppressed, (std::vector<StockHit>{hits[0], hits[2]}));
    EXPECT_EQ(result.kept, (std::vector<StockHit>{hits[1], hits[3]}))
        << "a mark with a blank text is dropped, not matched";
}

// Two marks are the same when text, code, scope and both contexts agree after trimming. The stored
// name plays no part, so a renamed stock does not give a second mark.
TEST(FalsePositiveBlocklist, SameMark) {
    const FalsePositiveMark base = mark("茅台", "600519", pattern, "^", "中中", "贵州茅台");
    struct Case {
        FalsePositiveMark other;
        bool same;
    };
    const Case cases[] = {
        {mark(" 茅台 ", "600519\n", pattern, "^ ", " 中中"), true}, // name and spaces ignored
        {mark("茅台", "600519", global, "^", "中中"), false},
        {mark("茅台", "600519", pattern, "中中", "中中"), false},
        {mark("贵州茅台", "600519", pattern, "^", "中中"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FPB::isSameMark(base, c.other), c.same) << c.other.text << c.other.leftContext;
    }
    // Text and code ignore case here too, while the contexts "A" and "a" in the next check keep
    // two marks apart.
    EXPECT_TRUE(FPB::isSameMark(mark("Aapl", "aapl", global), mark("aAPL", "AAPL", global)));
    EXPECT_FALSE(
        FPB::isSameMark(mark("AAPL", "AAPL", pattern, "A"), mark("AAPL", "AAPL", pattern, "a")));
}

// A mark needs both a text and a code; white space alone, the ideographic space included, counts
// as empty. Of two equal marks the first stays, with its name, and a blank name becomes no name.
TEST(FalsePositiveBlocklist, NormalizeTrimsDropsAndCaps) {
    const std::vector<FalsePositiveMark> marks = {
        mark(" 茅台\n", " 600519 ", pattern, " ^ ", "中中\t", "  贵州茅台 "),
        mark("", "600519", global),
        mark("平安", "\u3000", global),
        mark("茅台", "600519", pattern, "^", "中中", "别的名字"), // same as the first
        mark("万科", "000002", global, "", "", " \n "),
    };
    EXPECT_EQ(FPB::normalize(marks), (std::vector<FalsePositiveMark>{
                                         mark("茅台", "600519", pattern, "^", "中中", "贵州茅台"),
                                         mark("万科", "000002", global),
                                     }));

    // 205 marks are five over the cap of 200, so numbers 0 to 4 are dropped and number 5 comes
    // first. The order of the list stands for age.
    const std::vector<FalsePositiveMark> many = numberedMarks(205);
    const std::vector<FalsePositiveMark> capped = FPB::normalize(many);
    ASSERT_EQ(capped.size(), FPB::maxMarks);
    EXPECT_EQ(capped.front(), many[5]) << "the oldest go first";
    EXPECT_EQ(capped.back(), many.back());
}

// A mark made from a hit starts with the pattern scope and takes over the contexts of the hit, so
// it hides no more than the user pointed at. Widening it to global is a separate step through
// setScope.
TEST(FalsePositiveBlocklist, AddMark) {
    const StockHit maotai = hit(" 茅台", "600519 ", "^", "中中", " 贵州茅台\n");
    std::vector<FalsePositiveMark> marks = FPB::addMark({}, maotai);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], mark("茅台", "600519", pattern, "^", "中中", "贵州茅台\n"))
        << "the name loses its spaces, not its line break";

    // The same hit again leaves one mark, moved to the end.
    marks = FPB::addMark(marks, hit("平安", "000001"));
    marks = FPB::addMark(marks, maotai);
    // Adding an existing mark renews its age: 茅台 was first and is now last, behind 平安, so it would
    // be among the last to go at the cap.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].text, "平安");
    EXPECT_EQ(marks[1].text, "茅台");

    // A widened mark is another mark: the new narrow one joins it.
    marks = FPB::setScope(marks, marks[1], global);
    marks = FPB::addMark(marks, maotai);
    // The scope is part of what makes a mark, so the global 茅台 at index 1 and the new pattern one
    // at index 2 stand side by side.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].scope, global);
    EXPECT_EQ(marks[2].scope, pattern);

    // A hit without a text or code adds nothing but still normalises.
    EXPECT_EQ(FPB::addMark({mark(" 万科 ", "000002", global)}, hit(" ", "600519")),
              (std::vector<FalsePositiveMark>{mark("万科", "000002", global)}));
    // Without a code nothing is added, although the text and the contexts are present.
    EXPECT_EQ(FPB::addMark({}, hit("茅台", "", "^", "$")), std::vector<FalsePositiveMark>{});

    // At the cap the oldest goes and the new one is last.
    const std::vector<FalsePositiveMark> full = numberedMarks(200);
    const std::vector<FalsePositiveMark> added = FPB::addMark(full, maotai);
    // The list was full with 200, so the size stays as it is: number 0 leaves, number 1 becomes
    // the front and the new mark takes the last place.
    ASSERT_EQ(added.size(), FPB::maxMarks);
    EXPECT_EQ(added.front(), full[1]);
    EXPECT_EQ(added.back().text, "茅台");
}

TEST(FalsePositiveBlocklist, SetScopeAndRemove) {
    const std::vector<FalsePositiveMark> marks = {
        mark("茅台", "600519", pattern, "^", "中中"),
        mark("茅台", "600519", pattern, "中中", "$"),
        mark("平安", "000001", global),
    };
    // No mark given means no change, so a caller without a selection can pass it on as it is.
    EXPECT_EQ(FPB::setScope(marks, std::nullopt, global), marks);
    EXPECT_EQ(FPB::setScope(marks, mark("茅台", "600519", global, "^", "中中"), global), marks)
        << "the given mark must carry the current scope";

    // Widening both narrow marks makes them the same; the next normalisation merges them.
    std::vector<FalsePositiveMark> widened = FPB::setScope(marks, marks[0], global);
    // Only the mark that was given changes; its neighbour has the same text and code but other
    // contexts and stays narrow.
    EXPECT_EQ(widened[0].scope, global);
    EXPECT_EQ(widened[1].scope, pattern);
    widened = FPB::setScope(widened, mark("茅台", "600519", pattern, "中中", "$"), global);
    EXPECT_EQ(widened.size(), 3u);
    EXPECT_EQ(FPB::normalize(widened).size(), 3u) << "contexts still tell them apart";
    // The contexts are made equal by hand, so that the first two marks agree in everything and
    // normalize leaves one of them: three become two. setScope itself merges nothing.
    widened[1].leftContext = "^";
    widened[1].rightContext = "中中";
    EXPECT_EQ(FPB::normalize(widened).size(), 2u);

    EXPECT_EQ(FPB::removeMark(marks, std::nullopt), marks);
    // The mark to remove is found by the same loose comparison as above, so stray spaces do no
    // harm, but the wrong scope in the last check removes nothing.
    EXPECT_EQ(FPB::removeMark(marks, mark(" 平安", "000001 ", global)),
              (std::vector<FalsePositiveMark>{marks[0], marks[1]}));
    EXPECT_EQ(FPB::removeMark(marks, mark("平安", "000001", pattern)), marks);
}

// The detail line joins name and code with the scope. A missing name leaves the bare code, and a
// missing code drops the name as well, so that only the scope remains. A mark with a blank text,
// or none at all, gets the title for an invalid entry and no detail.
TEST(FalsePositiveBlocklist, DescribeForTheSettingsList) {
    struct Case {
        std::optional<FalsePositiveMark> mark;
        const char* title;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {mark("茅台", "600519", pattern, "^", "中中", "贵州茅台"), "「茅台」",
         "贵州茅台（600519）　·　这种写法 ^…中中"},
        {mark(" 茅台 ", " 600519", global, "", "", " "), "「茅台」", "600519　·　整只屏蔽"},
        {mark("茅台", "", pattern), "「茅台」", "这种写法 ………"},
        {mark("茅台", " ", global, "", "", "贵州茅台"), "「茅台」", "整只屏蔽"},
        {mark(" \n", "600519", global), "（无效条目）", std::nullopt},
        {std::nullopt, "（无效条目）", std::nullopt},
    };
    for (const Case& c : cases) {
        const FPB::MarkDescription description = FPB::describe(c.mark);
        EXPECT_EQ(description.title, c.title);
        EXPECT_EQ(description.detail, c.detail) << c.title;
    }

    EXPECT_EQ(FPB::contextLabel("中中", "99"), "中中…99");
    // A side without a context shows as one ellipsis and another stands between the sides, which
    // makes three. With "$" on the right, trimmed of its white space, two remain in front of it.
    EXPECT_EQ(FPB::contextLabel(std::nullopt, std::nullopt), "………");
    EXPECT_EQ(FPB::contextLabel(" ", " $\n"), "……$");
}
