#pragma once

// Making sure the target application runs and shows a quote screen before a code is typed:
// a running one is used at once, an installed one is launched and then looked at every half
// second until its quote screen shows, its sign-in page stays past the time-out, or the
// process it started fails. Blocks the calling jump thread; never kills what it launched.

#include "jump/JumpProbe.h"

namespace nerevo::JumpProbe {

// Every wait is bounded by the time-out (seconds; 0 or less: one look); the clock is the one
// the polls are timed on.
LaunchDecision waitForLaunch(const Target& target, const LaunchDependencies& dependencies,
                             double timeoutSeconds = defaultJumpTimeout,
                             const platform::Clock& clock = platform::systemClock());

// The standard launch: the installed application started by its id; returns once its program
// runs.
LaunchResult launchApp(const Desktop& desktop, const Target& target);

// The standard readiness probe: the main window of the target's process, a sign-in page in it,
// or a quote screen, all within one second. A window seen only on the desktop is ready unless
// its title is a sign-in page's.
ReadinessReport probeReadiness(const Desktop& desktop, const Target& target, int processId);

} // namespace nerevo::JumpProbe
