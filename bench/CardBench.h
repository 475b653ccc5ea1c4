#pragma once

// What the card benchmarks share: the application (offscreen unless a display is given) and
// hits to show.

#include "recognition/StockModel.h"

#include <QApplication>
#include <string>
#include <vector>

namespace nerevo::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "card_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static auto* app = new QApplication(argc, argv);
    return *app;
}

inline std::vector<StockHit> hits(int count) {
    std::vector<StockHit> list;
    for (int i = 0; i < count; ++i) {
        StockHit h;
        h.entry = StockEntry(std::to_string(600100 + i), "股票名称" + std::to_string(i),
                             QuoteMarket::sh, SecurityKind::a);
        h.matchKind = MatchKind::name;
        list.push_back(h);
    }
    return list;
}

} // namespace nerevo::bench
