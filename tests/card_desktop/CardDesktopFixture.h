#pragma once

// What the card's desktop tests share: the window with the keyboard and what a window tells the
// window manager, hits to show, and a window standing in for the program the user reads in.

#include "FocusTools.h"
#include "card/ResultCardView.h"
#include "card/ResultRowView.h"
#include "recognition/StockModel.h"
#include "support/QtTestApp.h"
#include "support/Tools.h"
#include "ui/AppAppearance.h"
#include "ui/SettingsTheme.h"

#include <QPainter>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

namespace nerevo::test {

// Moves the pointer along a row of the card onto its not-this button, as a hand would, and
// waits for the bubble; pointAt is the test's own (DesktopTest::pointAt).
inline bool pointToNotThis(ResultCardView& card, std::size_t row,
                           int (*pointAt)(const QWidget*, QPoint)) {
    ResultRowView* view = card.rows()[row];
    NotThisButton* button = view->notThisButton();
    if (!button) {
        return false;
    }
    pointAt(view, QPoint(40, view->height() / 2));
    for (int step = 6; step >= 0; step -= 3) {
        pointAt(button, button->rect().center() - QPoint(step, 0));
        QTest::qWait(30);
    }
    return waitUntil([&] { return card.isNotThisBubbleShown(); }, 3000);
}

inline std::string xprop(const QWidget* window, const char* property) {
    return runTool({"xprop", "-id", std::to_string(window->winId()), property}).output;
}

inline StockHit stock(std::string code, std::string name, QuoteMarket market = QuoteMarket::sh,
                      SecurityKind kind = SecurityKind::a) {
    StockHit h;
    h.entry = StockEntry(std::move(code), std::move(name), market, kind);
    h.matchKind = MatchKind::name;
    return h;
}

inline std::vector<StockHit> manyStocks(int count) {
    static const char* const names[] = {"贵州茅台", "五粮液",   "宁德时代", "招商银行", "中国平安",
                                        "比亚迪",   "隆基绿能", "东方财富", "中信证券", "海天味业",
                                        "泸州老窖", "美的集团", "格力电器", "万科A",    "恒瑞医药",
                                        "伊利股份", "中国中免", "长江电力", "紫金矿业", "工商银行",
                                        "农业银行", "中国石油", "中芯国际", "海康威视", "迈瑞医疗"};
    std::vector<StockHit> hits;
    for (int i = 0; i < count; ++i) {
        hits.push_back(stock(std::to_string(600100 + i * 37), names[i % 25]));
    }
    return hits;
}

// A plain window standing in for the program the user reads in: a page of text with the
// selected words marked.
class Backdrop final : public QWidget {
public:
    Backdrop() {
        setWindowTitle(QStringLiteral("行情笔记"));
        resize(720, 700);
    }
    // The selected words "五粮液", in the window's coordinates.
    QRect selection() const {
        const QFontMetrics metrics(SettingsTheme::font(14));
        const int x = 40 + metrics.horizontalAdvance(QStringLiteral("贵州茅台 "));
        return {x - 2, 100 - metrics.ascent() - 3,
                metrics.horizontalAdvance(QStringLiteral("五粮液")) + 4, metrics.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const bool dark = AppAppearance::shared().effective() == Appearance::dark;
        QPainter painter(this);
        painter.fillRect(rect(), dark ? QColor(0x26, 0x26, 0x28) : QColor(0xfd, 0xfd, 0xfb));
        painter.fillRect(selection(), dark ? QColor(0x3b, 0x5b, 0x8a) : QColor(0xb7, 0xd3, 0xf5));
        painter.setPen(dark ? QColor(0xd8, 0xd8, 0xd8) : QColor(0x30, 0x30, 0x30));
        painter.setFont(SettingsTheme::font(14));
        const QString lines[] = {
            QStringLiteral("今日复盘：白酒板块午后走强，"),
            QStringLiteral("贵州茅台 五粮液 泸州老窖 均收涨，成交放大。"),
            QStringLiteral("新能源方面宁德时代、比亚迪震荡，隆基绿能小幅回落。"),
            QStringLiteral("券商午后异动，东方财富、中信证券冲高。"),
            QStringLiteral("明日关注：招商银行、中国平安的年报披露。")};
        int y = 60;
        for (const QString& line : lines) {
            painter.drawText(QPoint(40, y), line);
            y += 40;
        }
    }
};

} // namespace nerevo::test
