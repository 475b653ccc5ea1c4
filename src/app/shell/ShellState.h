#pragma once

// The little state the shell's flows share: what the console shows of the last capture and the
// last jump, the jump history and the pause switch. Owned by the delegate; main thread only.

#include "jump/JumpHistory.h"

#include <string>
#include <vector>

namespace nerevo {

struct ShellState {
    // Newest first.
    std::vector<JumpHistoryEntry> history;
    std::string lastJumpSummary = "还没有跳转过";
    std::string lastSelectionSummary = "还没有读取过选区";
    // Not kept across launches.
    bool isPaused = false;
};

} // namespace nerevo
