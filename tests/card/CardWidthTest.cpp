/*
 * Asks ResultCardFonts for a card width, builds a real card at that width and compares what each
 * label got with what its text needs. It does so for four lists of hits under every mix of scale,
 * keyboard numbers, not-this button and overflow mode. Widths that reach the cap are counted and
 * skipped, and a final count makes sure that the skipped cases stay the minority.
 */
#include "CardFixture.h"
#include "card/ResultCardFonts.h"
#include "card/base/ResultCardLabels.h"

using namespace nerevo;
using namespace nerevo::test;

// The width rule measured with the fonts the rows paint with: at the width it gives, no row's
// name, code line or badge is cut.
TEST_F(CardTest, AtItsFittedWidthNothingIsCut) {
    std::vector<StockHit> hits{cardHit("601857", "中国石油天然气"), cardHit("600519", "贵州茅台"),
                               cardHit("000001", "平安银行"), cardHit("300750", "宁德时代")};
    // The entries are replaced after cardHit because that helper fixes the market and the kind;
    // these two need another market, another kind or a status.
    hits[2].entry = StockEntry("000001", "平安银行", QuoteMarket::sz, SecurityKind::a);
    hits[3].entry =
        StockEntry("300750", "宁德时代", QuoteMarket::sh, SecurityKind::fund, {}, {}, "active");
    StockHit fresh = cardHit("688999", "新股上市", true);
    fresh.entry = StockEntry("688999", "新股上市", QuoteMarket::sh, SecurityKind::a, {}, {}, {},
                             true, "787999");
    // A name longer than its code line and badge.
    const StockHit longName = cardHit("601398", "中国工商银行股份有限");
    int checked = 0, capped = 0;
    for (double scale : {1.0, 1.25, 2.0}) {
        for (bool keyboard : {false, true}) {
            for (bool notThis : {false, true}) {
                for (auto mode : {ResultCardOverflowMode::pages, ResultCardOverflowMode::scroll}) {
                    AppSettings settings;
                    settings.showNotThis = notThis;
                    settings.resultCardOverflowMode = mode;
                    // The lists run from several rows to a single one, since the widest row
                    // decides the width and a different part is widest in each.
                    for (const auto& shown : {hits, std::vector<StockHit>{hits[0]},
                                              std::vector<StockHit>{fresh, hits[1]},
                                              std::vector<StockHit>{longName, hits[1]}}) {
                        const double width = ResultCardFonts::fittedCardWidth(
                            shown, int(shown.size()), keyboard, scale, settings, "同花顺");
                        // The cap is 302 at scale 1, 378 at 1.25 (377.5 rounded) and 604 at 2.
                        if (width >= std::round(302 * scale)) {
                            ++capped; // the widest card may cut what does not fit
                            continue;
                        }
                        ++checked;
                        auto* card = makeCard(shown, {.showNotThis = notThis,
                                                      .keyboardNav = keyboard,
                                                      .overflowMode = mode,
                                                      .width = width,
                                                      .scale = scale})
                                         .release();
                        auto panel = showInPanel(card);
                        const std::string where =
                            "scale " + std::to_string(scale) + (keyboard ? " keys" : "") +
                            (notThis ? " not-this" : "") +
                            (mode == ResultCardOverflowMode::scroll ? " scroll" : " pages");
                        for (const ResultRowView* row : card->rows()) {
                            // sizeHint is the width the whole text asks for, so a label narrower
                            // than that would have to shorten it.
                            EXPECT_GE(row->nameLabel()->width(),
                                      row->nameLabel()->sizeHint().width())
                                << row->hit().entry->name << " " << where;
                            EXPECT_GE(row->detailLabel()->width(),
                                      row->detailLabel()->sizeHint().width())
                                << ResultCardLabels::codeLine(row->hit()) << " " << where;
                            // With the not-this button on, the badge must end before a strip of 20
                            // points times the scale, which is 25 at 1.25; without it the row's
                            // own edge is the limit.
                            EXPECT_LE(row->badge()->geometry().right(),
                                      row->width() - (notThis ? 20 * scale : 0))
                                << where;
                        }
                        EXPECT_GE(card->footerLabel()->width(),
                                  card->footerLabel()->sizeHint().width())
                            << where;
                        EXPECT_GE(card->headerLabel()->width(),
                                  card->headerLabel()->sizeHint().width())
                            << where;
                    }
                }
            }
        }
    }
    // The loops make 3 × 2 × 2 × 2 × 4 = 96 combinations, so at least 49 have to be measured for
    // real. Without this the test could pass by skipping everything.
    EXPECT_GT(checked, capped) << checked << " checked, " << capped << " at the cap";
}
