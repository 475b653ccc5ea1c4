#include "maintenance/AutoUpdatePolicy.h"

namespace nerevo {

bool AutoUpdatePolicy::isDue(double lastCheckAt, double now, double runTime) {
    if (!(runTime >= minimumRunTime)) {
        return false;
    }
    // Written as "not greater than" so that an unreadable stored value counts as never updated.
    if (!(lastCheckAt > 0)) {
        return true;
    }
    const double since = now - lastCheckAt;
    return since < 0 || since >= interval;
}

} // namespace nerevo
