#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace nerevo {

// Decides for each selection text the observer reads whether it is a new selection worth
// passing on: the selection that was there when the observer attached or the focus moved (the
// baseline) is not, selections read in the quiet period right after attaching are held back
// until a poll confirms them, and a text read again (unchanged by the poll, or announced twice
// within the duplicate window) is not. Texts are compared trimmed of Unicode white space.
// A plain value used on the main thread only; times are monotonic.
struct SelectionEventGate {
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Seconds = std::chrono::duration<double>;

    enum class Decision { ignore, suppressed, baseline, unchanged, duplicate, emit };

    struct Pending {
        std::string text;
        std::string source;
        bool operator==(const Pending&) const = default;
    };

    static constexpr TimePoint distantPast() { return TimePoint::min(); }

    Seconds settleInterval{0.8};
    Seconds dedupeInterval{1.5};
    std::string baselineText;
    std::string lastText;
    bool awaitingBaseline = false;
    TimePoint quietUntil = distantPast();
    std::optional<Pending> pending;
    std::string lastEmitText;
    std::string lastEmitSource;
    TimePoint lastEmitAt = distantPast();

    // Right after attaching to an application: the selection read then is the baseline and a
    // quiet period begins.
    void beginQuietPeriod(const std::optional<std::string>& baseline, TimePoint now);
    // After the focus moved to another control; the quiet period stays as it is.
    void setBaseline(const std::optional<std::string>& baseline);
    // eventDriven: read because of a notification or a copy, not by the periodic poll.
    Decision evaluate(const std::string& text, const std::string& source, bool eventDriven,
                      TimePoint now);

private:
    void report(const std::string& text, const std::string& source, TimePoint now);
};

} // namespace nerevo
