#include "card/base/ResultCardLayout.h"

#include "card/base/ResultCardLabels.h"
#include "card/base/ResultCardNavigation.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace nerevo::ResultCardLayout {

namespace M = SettingsLayoutMetrics;

double fittedCardWidth(std::span<const StockHit> rows, int totalCount, bool keyboardNav, double s,
                       const AppSettings& settings, std::string_view target,
                       const TextWidth& width) {
    if (rows.empty()) {
        return std::round(cardWidth * s);
    }
    const double trailing =
        settings.resultCardOverflowMode == ResultCardOverflowMode::scroll ? 18 : 6;
    // The row's own lengths: the number badge's column (6 + 18 + 6) × s before the name, the
    // 6 × s gap before the kind badge and its 4 × s padding on each side, and the not-this
    // button's 20 × s, which the row keeps free beside the name too.
    const double numberColumn = totalCount >= 2 && keyboardNav ? 30 * s : 8;
    const double notThisBeside = settings.showNotThis ? 20 * s : 0;
    const double notThisRoom = settings.showNotThis ? 12 * s + 20 * s : 2;
    double rowWidth = 0;
    for (const StockHit& hit : rows) {
        const double first =
            numberColumn + width(TextRole::name, hit.entry->name) + 2 + trailing + notThisBeside;
        const double second =
            numberColumn + width(TextRole::code, ResultCardLabels::codeLine(hit)) + 6 * s +
            width(TextRole::badge, ResultCardLabels::detail(hit)) + 8 * s + notThisRoom + trailing;
        rowWidth = std::max({rowWidth, first, second});
    }
    double header = 8 * s + 22 * s + width(TextRole::header, ResultCardLabels::header(totalCount));
    const int pages = ResultCardNavigation::pageCount(totalCount, ResultCardNavigation::pageSize);
    for (int page = 1; page < pages; ++page) {
        const auto range =
            ResultCardNavigation::pageRange(page, totalCount, ResultCardNavigation::pageSize);
        header = std::max(header, width(TextRole::header,
                                        ResultCardLabels::pageRangeHeader(range.start, range.end)));
    }
    const double footer = width(
        TextRole::footer, ResultCardLabels::footerHint(rows, totalCount, keyboardNav, target));
    const double content = std::ceil(36 * s + std::max(rowWidth, std::max(header, footer) + 8));
    return std::min(std::max(content, std::round(minCardWidth * s)), std::round(cardWidth * s));
}

double cardHeightLimit(const std::optional<platform::Rect>& visibleFrame, double s) {
    if (!visibleFrame) {
        return maxCardHeight * s;
    }
    return std::min(maxCardHeight * s,
                    std::max(leastCardHeight * s, visibleFrame->height - 48 * s));
}

std::string targetLabel(const AppSettings& settings,
                        const std::function<std::optional<std::string>()>& runningLocalTarget) {
    switch (settings.jumpPreference) {
    case JumpPreference::xueqiu:
        return std::string(displayName(QuoteSite::xueqiu));
    case JumpPreference::tencent:
        return std::string(displayName(QuoteSite::tencent));
    default:
        break;
    }
    if (runningLocalTarget) {
        if (std::optional<std::string> title = runningLocalTarget()) {
            return *title;
        }
    }
    return std::string(displayName(settings.quoteSite())) + "（浏览器）";
}

double floatingRowHeight(double nameLineHeight, double codeLineHeight, double s) {
    return M::gridHeight(nameLineHeight, codeLineHeight, s);
}

double pinnedRowHeight(double nameLineHeight, double s) {
    return M::rowHeight(nameLineHeight, s);
}

int rowsPerPage(bool pinned, double heightCap, double rowHeight, double s) {
    if (pinned) {
        return ResultCardNavigation::maxRowsPerPage;
    }
    if (!(rowHeight > 0)) {
        return 1;
    }
    const double n = std::floor(std::max(heightCap - 94 * s, 0.0) / rowHeight);
    if (!(n > 0)) {
        return 1;
    }
    return int(std::min<double>(ResultCardNavigation::maxRowsPerPage, n));
}

int pageShowing(std::optional<int> selected, int total, int rowsPerPage) {
    if (!selected) {
        return 0;
    }
    const int size = std::max(rowsPerPage, 1);
    const int pages = std::max((total + size - 1) / size, 1);
    return std::min(pages - 1, std::max(0, *selected / size));
}

double ListMetrics::documentHeight() const {
    return std::max(count * pitch() - rowGap * scale, 0.0);
}

int ListMetrics::firstVisibleRow(double top) const {
    if (!(pitch() > 0)) {
        return 0;
    }
    const int row = int(std::floor(std::max(top, 0.0) / pitch()));
    return std::clamp(row, 0, std::max(count - 1, 0));
}

int ListMetrics::lastVisibleRow(double top, double viewportHeight) const {
    const int first = std::min(count - 1, firstVisibleRow(top));
    const int visible =
        pitch() > 0 ? std::max(int(std::floor((viewportHeight + rowGap * scale) / pitch())), 1) : 1;
    return std::min(count, first + visible);
}

double ListMetrics::pageScrollTop(double top, int direction, double viewportHeight,
                                  double document) const {
    const double step = std::max(viewportHeight - 40 * scale, 40 * scale);
    return std::min(std::max(document - viewportHeight, 0.0),
                    std::max(top + direction * step, 0.0));
}

std::optional<double> ListMetrics::snappedTop(double top, double viewportHeight,
                                              double document) const {
    if (!(pitch() > 0)) {
        return std::nullopt;
    }
    const double snapped = std::max(std::round(top / pitch()) * pitch(), 0.0);
    const double limit = std::max(document - viewportHeight, 0.0);
    const double target = std::min(snapped, limit);
    if (std::abs(target - top) <= 0.5) {
        return std::nullopt;
    }
    return target;
}

double shownCardHeight(double measured, double heightCap, double scale) {
    const double least = leastCardHeight * scale;
    if (!std::isfinite(measured) || measured <= 0) {
        return least;
    }
    return std::min(std::max(measured, least), std::max(heightCap, least));
}

} // namespace nerevo::ResultCardLayout
