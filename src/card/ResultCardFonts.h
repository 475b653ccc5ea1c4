#pragma once

// The fonts of the result card and its small views at the card's scale s, and the text widths
// the card's width rule measures in them: each text is measured in the font that paints it.

#include "card/base/ResultCardLayout.h"

#include <QFont>

namespace nerevo::ResultCardFonts {

QFont name(double s);        // a row's first line: 13 × s semibold
QFont code(double s);        // a row's code line: monospaced 11 × s
QFont badge(double s);       // the kind badge: 9 × s medium
QFont number(double s);      // the number badge: monospaced 9 × s medium
QFont header(double s);      // the header and its range lines: 11 × s medium
QFont footer(double s);      // the footer: 10 × s
QFont pageLine(double s);    // the page and range lines: monospaced 9 × s
QFont textButton(double s);  // the card's text buttons: 10 × s
QFont bubble(double s);      // the not-this bubble: 11 × s
QFont noticeTitle(double s); // 13 × s semibold
QFont noticeMessage(double s);
QFont noticeButton(double s); // 11.5 × s

ResultCardLayout::TextWidth textWidths(double s);

// The card width for the hits of a first page (the first ten are measured), with real fonts.
double fittedCardWidth(std::span<const StockHit> rows, int totalCount, bool keyboardNav, double s,
                       const AppSettings& settings, std::string_view target);

// The height of a row of a floating or a pinned card at s.
double rowHeight(bool pinned, double s);

} // namespace nerevo::ResultCardFonts
