/*
 * Makes the fonts of the result card and its notices at scale s, and measures text with those same
 * fonts. The measuring functions call the font functions instead of repeating sizes, so a size
 * changed there also moves the card width and the row heights.
 */
#include "card/ResultCardFonts.h"

#include "ui/SettingsTheme.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>

namespace nerevo::ResultCardFonts {

namespace T = SettingsTheme;

QFont name(double s) {
    return T::font(T::bodySize * s, QFont::DemiBold);
}
QFont code(double s) {
    return T::digitFont(T::captionSize * s, T::regularWeight);
}
QFont badge(double s) {
    return T::font(9 * s, QFont::Medium);
}
QFont number(double s) {
    return T::digitFont(9 * s, QFont::Medium);
}
QFont header(double s) {
    return T::font(11 * s, QFont::Medium);
}
QFont footer(double s) {
    return T::font(10 * s);
}
QFont pageLine(double s) {
    return T::digitFont(9 * s, T::regularWeight);
}
QFont textButton(double s) {
    return T::font(10 * s);
}
QFont bubble(double s) {
    return T::font(11 * s);
}
QFont noticeTitle(double s) {
    return T::font(T::bodySize * s, QFont::DemiBold);
}
QFont noticeMessage(double s) {
    return T::font(T::smallSize * s);
}
QFont noticeButton(double s) {
    return T::font(11.5 * s);
}

ResultCardLayout::TextWidth textWidths(double s) {
    using Role = ResultCardLayout::TextRole;
    // Metrics are made once per measure and reused for every text of its role.
    struct Measure {
        QFontMetricsF name, code, badge, header, footer;
    };
    // Held by a shared_ptr so that copies of the returned lambda share one set of metrics and none
    // refers to this call's locals.
    auto metrics = std::make_shared<Measure>(
        Measure{QFontMetricsF(ResultCardFonts::name(s)), QFontMetricsF(code(s)),
                QFontMetricsF(badge(s)), QFontMetricsF(header(s)), QFontMetricsF(footer(s))});
    return [metrics](Role role, std::string_view text) {
        // A string_view need not end in a zero byte, so its length is passed along.
        const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
        switch (role) {
        case Role::name:
            return metrics->name.horizontalAdvance(string);
        case Role::code:
            return metrics->code.horizontalAdvance(string);
        case Role::badge:
            return metrics->badge.horizontalAdvance(string);
        case Role::header:
            return metrics->header.horizontalAdvance(string);
        case Role::footer:
            return metrics->footer.horizontalAdvance(string);
        }
        // For a role without a case. It is 0.0 and not 0 because the lambda's deduced return type
        // must agree with the other returns.
        return 0.0;
    };
}

double fittedCardWidth(std::span<const StockHit> rows, int totalCount, bool keyboardNav, double s,
                       const AppSettings& settings, std::string_view target) {
    // span::first must not be asked for more than the span holds: 4 rows give 4, 23 give 10.
    // totalCount is passed on uncut.
    return ResultCardLayout::fittedCardWidth(rows.first(std::min<std::size_t>(rows.size(), 10)),
                                             totalCount, keyboardNav, s, settings, target,
                                             textWidths(s));
}

// Only the floating height takes in the code line; a pinned row is sized from the name line alone.
double rowHeight(bool pinned, double s) {
    const double nameLine = T::lineHeight(name(s));
    return pinned ? ResultCardLayout::pinnedRowHeight(nameLine, s)
                  : ResultCardLayout::floatingRowHeight(nameLine, T::lineHeight(code(s)), s);
}

} // namespace nerevo::ResultCardFonts
