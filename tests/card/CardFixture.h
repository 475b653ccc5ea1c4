/*
 * Builds sample stock hits, turns them into a sized result card, and gives tests a window, a way
 * to move time and a count of logged events. A test calls cardHits, passes the result to makeCard
 * and, when it needs a window, releases the card into showInPanel. Delayed work on the inherited
 * queue comes due through advance, and logCount reads the file that makeCard has wired into the
 * card's options.
 */
#pragma once

// The card's views on the offscreen platform: the kit's fixture (a manual main queue behind
// every delay, the appearance and the scale put back), hits to show and a log to read.

#include "card/EscapablePanel.h"
#include "card/ResultCardView.h"
#include "card/ResultRowView.h"
#include "core/LogFile.h"
#include "platform/fake/FakePlatform.h"
#include "ui_qt/ControlsFixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nerevo::test {

inline StockHit cardHit(std::string code, std::string name, bool prelisting = false) {
    StockHit h;
    h.entry = StockEntry(std::move(code), std::move(name), QuoteMarket::sh, SecurityKind::a, {}, {},
                         {}, prelisting);
    h.matchKind = MatchKind::name;
    return h;
}

// Hits "股票01" … with codes 600001 ….
inline std::vector<StockHit> cardHits(int count) {
    std::vector<StockHit> hits;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "股票%02d", i);
        hits.push_back(cardHit(std::to_string(600000 + i), name));
    }
    return hits;
}

// Both appearances must match; comparing one alone would confuse two tokens that differ just in
// the other.
inline bool sameToken(const DynamicColor& a, const DynamicColor& b) {
    return a.pair().light == b.pair().light && a.pair().dark == b.pair().dark;
}

class CardTest : public ControlsTest {
protected:
    std::unique_ptr<ResultCardView> makeCard(std::vector<StockHit> hits,
                                             ResultCardView::Options options = {}) {
        options.log = &log;
        auto card =
            std::make_unique<ResultCardView>(std::move(hits), QStringLiteral("同花顺"), options);
        fit(*card);
        return card;
    }
    // The size its owner would give it.
    static void fit(ResultCardView& card) {
        // The height is rounded up so that a fractional last line is not cut, while the width goes
        // to the nearest whole point.
        card.resize(int(std::round(card.cardWidth())),
                    int(std::ceil(card.measuredContentHeight())));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // The card in a shown panel without a compositing manager.
    std::unique_ptr<EscapablePanel> showInPanel(ResultCardView* card) {
        // Callers pass a card already released from its unique_ptr, so no owner on the test's side
        // deletes it as well.
        auto panel = std::make_unique<EscapablePanel>(false);
        const QSize size = card->size();
        panel->setContentView(card);
        panel->setContentFrame(QRect(QPoint(200, 120), size));
        panel->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return panel;
    }
    void advance(double seconds) {
        queue->advance(
            std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
    }
    int logCount(const std::string& event) {
        std::ifstream in(folder.path() / "log.txt");
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        int n = 0;
        // The search resumes one character past each match and checks no word boundary, so a name
        // also counts where it begins a longer one.
        for (std::size_t at = text.find(event); at != std::string::npos;
             at = text.find(event, at + 1)) {
            ++n;
        }
        return n;
    }
    static QPointF windowCentre(QWidget* widget) {
        return QPointF(widget->mapTo(widget->window(), widget->rect().center()));
    }

    platform::fake::TemporaryDirectory folder;
    // Declared after folder because its path comes from it, and members are initialised in
    // declaration order.
    LogFile log{folder.path() / "log.txt"};
};

} // namespace nerevo::test
