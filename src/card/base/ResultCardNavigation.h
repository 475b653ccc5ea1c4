#pragma once

// The card's paging and keyboard-selection arithmetic. Selections are indexes into the card's
// whole hit list, none when no row is selected; row numbers are positions on the shown page
// from 1, the tenth reached with the key 0. A page size below 2 pages one hit at a time.

#include <optional>
#include <string>

namespace nerevo::ResultCardNavigation {

// The rows of a pinned card's page, and the most a floating card shows on one.
inline constexpr int pageSize = 10;
inline constexpr int maxRowsPerPage = 10;

// A half-open range of hit indexes.
struct Range {
    int start = 0;
    int end = 0;
    int size() const { return end - start; }
    bool empty() const { return end <= start; }
    bool operator==(const Range&) const = default;
};

// At least 1.
int pageCount(int total, int pageSize);
// The page clamped to the pages there are; 0..<0 for no hits.
Range pageRange(int page, int total, int pageSize);
// A step of the selection, never wrapping; with nothing selected a step forward takes the first
// row (of the list, or of the page when paging) and a step back the last.
std::optional<int> nextSelection(std::optional<int> current, int delta, int page, int total,
                                 int pageSize, bool isScroll);
// The selection at its place within its page, moved to the new page (clamped to its last row).
std::optional<int> selectionAfterPageChange(std::optional<int> current, int newPage, int total,
                                            int pageSize);
// 1 to 9 for the digits 1 to 9, 10 for 0; none for anything else.
std::optional<int> rowNumber(int digit);
// "1" to "9" for the rows 1 to 9, "0" for the tenth; none for any other row.
std::optional<std::string> keyLabel(int rowNumber);
// The row number of the hit on a page (or in the ten rows from the first visible one).
std::optional<int> keyNumber(int index, int pageStart, int pageSize);

} // namespace nerevo::ResultCardNavigation
