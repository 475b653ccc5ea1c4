#pragma once

// Readable test failures for the jump records.

#include "jump/JumpProbe.h"

#include <ostream>

namespace nerevo::JumpProbe {

inline void PrintTo(const ReadinessReport& report, std::ostream* out) {
    *out << toRaw(report.state) << " \"" << report.detail << "\"";
}

inline void PrintTo(const LaunchDecision& decision, std::ostream* out) {
    const char* kinds[] = {"ready", "launchFailed", "notInstalled", "notReady", "signInTimeout"};
    *out << kinds[int(decision.kind)] << " pid=" << decision.processId << " \"" << decision.message
         << "\"";
}

inline void PrintTo(const LaunchResult& result, std::ostream* out) {
    if (const auto* failure = std::get_if<LaunchFailure>(&result)) {
        *out << "failure \"" << failure->message << "\"";
    } else {
        *out << "started pid=" << std::get<LaunchStarted>(result).processId;
    }
}

} // namespace nerevo::JumpProbe
