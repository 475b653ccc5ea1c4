#pragma once

namespace nerevo {

// The schedule shared by the lexicon scheduler and the application updater, both of which look
// at it at the ticks of the program's one coarse ticker (platform::CoarseTicker, 30 s). Times
// are seconds, as the settings record stores them (dates as seconds since 1970).
struct AutoUpdatePolicy {
    static constexpr double minimumRunTime = 60;
    static constexpr double interval = 86400;
    static constexpr double idleInstallSeconds = 300;

    // Due once the scheduler has run a minute, when the last success is missing, a day old,
    // or in the future (the clock went back).
    static bool isDue(double lastCheckAt, double now, double runTime);
    // The updater checks and downloads by itself while either switch is on.
    static constexpr bool appUpdaterEnabled(bool check, bool install) { return check || install; }
};

} // namespace nerevo
