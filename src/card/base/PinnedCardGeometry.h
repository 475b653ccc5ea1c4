#pragma once

namespace nerevo::PinnedCardGeometry {

// The height of a scrolling list that shows up to maxRows rows: n × rowHeight + (n − 1) ×
// spacing with n = min(count, maxRows), or one row for fewer than two rows or maxRows < 2.
double listViewportHeight(int count, int maxRows, double rowHeight, double spacing);

} // namespace nerevo::PinnedCardGeometry
