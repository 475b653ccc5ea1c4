#include "card/base/PinnedCardGeometry.h"

#include <algorithm>

namespace nerevo::PinnedCardGeometry {

double listViewportHeight(int count, int maxRows, double rowHeight, double spacing) {
    const int n = (count < 2 || maxRows < 2) ? 1 : std::min(count, maxRows);
    return n * rowHeight + (n - 1) * spacing;
}

} // namespace nerevo::PinnedCardGeometry
