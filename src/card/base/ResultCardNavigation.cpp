#include "card/base/ResultCardNavigation.h"

#include <algorithm>

namespace nerevo::ResultCardNavigation {

namespace {

int effectiveSize(int pageSize) {
    return pageSize < 2 ? 1 : pageSize;
}

} // namespace

int pageCount(int total, int pageSize) {
    if (total <= 0) {
        return 1;
    }
    const int size = effectiveSize(pageSize);
    return (total + size - 1) / size;
}

Range pageRange(int page, int total, int pageSize) {
    const int size = effectiveSize(pageSize);
    const int count = std::max(total, 0);
    const int last = pageCount(total, pageSize) - 1;
    const int clamped = std::clamp(page, 0, last);
    const int start = clamped * size;
    return {std::min(start, count), std::min(start + size, count)};
}

std::optional<int> nextSelection(std::optional<int> current, int delta, int page, int total,
                                 int pageSize, bool isScroll) {
    if (total <= 0 || delta == 0) {
        return current;
    }
    if (!current) {
        if (isScroll) {
            return delta > 0 ? 0 : total - 1;
        }
        const Range range = pageRange(page, total, pageSize);
        return delta > 0 ? range.start : std::max(range.start, range.end - 1);
    }
    return std::clamp(*current + delta, 0, total - 1);
}

std::optional<int> selectionAfterPageChange(std::optional<int> current, int newPage, int total,
                                            int pageSize) {
    if (!current || total <= 0) {
        return std::nullopt;
    }
    const int size = effectiveSize(pageSize);
    const int ownStart = pageRange(*current / size, total, pageSize).start;
    const int offset = std::max(*current - ownStart, 0);
    const Range target = pageRange(newPage, total, pageSize);
    if (target.empty()) {
        return std::nullopt;
    }
    return target.start + std::min(offset, target.size() - 1);
}

std::optional<int> rowNumber(int digit) {
    if (digit < 0 || digit >= 10) {
        return std::nullopt;
    }
    return digit == 0 ? 10 : digit;
}

std::optional<std::string> keyLabel(int rowNumber) {
    if (rowNumber < 1 || rowNumber > 10) {
        return std::nullopt;
    }
    return std::to_string(rowNumber % 10);
}

std::optional<int> keyNumber(int index, int pageStart, int pageSize) {
    if (pageSize <= 0) {
        return std::nullopt;
    }
    const int number = index - pageStart + 1;
    if (number < 1 || number > pageSize) {
        return std::nullopt;
    }
    return number;
}

} // namespace nerevo::ResultCardNavigation
