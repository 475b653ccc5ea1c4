#pragma once

// The result card's size rules: how wide a card must be for its rows, header and footer, how
// tall any card may get on its screen, how many rows a page holds, the name of the jump target
// in its footer, and the arithmetic of its scrolling list. Lengths are points; s is the card's
// interface scale.

#include "appsettings/AppSettings.h"
#include "platform/Geometry.h"
#include "recognition/StockModel.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nerevo::ResultCardLayout {

// At scale 1.
inline constexpr double cardWidth = 302;
inline constexpr double minCardWidth = 220;
inline constexpr double maxCardHeight = 560;
inline constexpr double leastCardHeight = 60;
// The gap between the rows of the scrolling list, times s.
inline constexpr double rowGap = 2;

// The texts the width rule measures, each in the font its view paints it with.
enum class TextRole { name, code, badge, header, footer };
using TextWidth = std::function<double(TextRole role, std::string_view text)>;

// The card width for the rows of its first page (at most ten), the number of hits, whether rows
// carry number keys, at scale s: wide enough for every name, code line, badge and not-this
// button, for the header with the pin button and the later pages' range headers, and for the
// footer; between rounded(220 × s) and rounded(302 × s). No rows: rounded(302 × s).
double fittedCardWidth(std::span<const StockHit> rows, int totalCount, bool keyboardNav,
                       double scale, const AppSettings& settings, std::string_view target,
                       const TextWidth& width);
// The greatest card height on a screen with this visible frame (none: no screen).
double cardHeightLimit(const std::optional<platform::Rect>& visibleFrame, double scale);
// The height a card is shown at for its measured content: at least 60 × s and at most the cap
// (but never below 60 × s); 60 × s when the measure is no finite number above 0.
double shownCardHeight(double measured, double heightCap, double scale);
// Where a jump from the card goes now: the quote site by name, else the market application a
// local jump would use (asked only then), else the settings' quote site and "（浏览器）".
std::string targetLabel(const AppSettings& settings,
                        const std::function<std::optional<std::string>()>& runningLocalTarget);

// A floating card's row: both lines and 4 × s, on the grid of 4 × s.
double floatingRowHeight(double nameLineHeight, double codeLineHeight, double scale);
// A pinned card's row: the settings row of the name's line height.
double pinnedRowHeight(double nameLineHeight, double scale);
// Ten on a pinned card; on a floating card the rows that fit the height cap after 94 × s of
// header, footer and insets, at least 1 and at most 10.
int rowsPerPage(bool pinned, double heightCap, double rowHeight, double scale);
// The page that shows the selected hit (0 without one).
int pageShowing(std::optional<int> selected, int total, int rowsPerPage);

// The scrolling list, from the top of its visible part.
struct ListMetrics {
    double rowHeight = 0;
    double scale = 1;
    int count = 0;

    double pitch() const { return rowHeight + rowGap * scale; }
    // rows × height + the gaps between them: the height the list is laid out with.
    double documentHeight() const;
    // The first row in view.
    int firstVisibleRow(double top) const;
    // The rows the range line names: from the first visible one, as many as fit the viewport.
    int lastVisibleRow(double top, double viewportHeight) const;
    // A scroll by one viewport less 40 × s (at least 40 × s), kept inside the document.
    double pageScrollTop(double top, int direction, double viewportHeight,
                         double documentHeight) const;
    // The top of the nearest whole row (halves away from zero), kept inside the document; none
    // when the list is within half a point of it.
    std::optional<double> snappedTop(double top, double viewportHeight,
                                     double documentHeight) const;
};

} // namespace nerevo::ResultCardLayout
