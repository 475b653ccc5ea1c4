#pragma once

// Who has the keyboard on the test's display, as xdotool sees it.

#include "support/Tools.h"

#include <string>

namespace nerevo::test {

inline std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

inline std::string focusedWindow() {
    return trimmed(runTool({"xdotool", "getwindowfocus"}).output);
}

} // namespace nerevo::test
