#include "capture/SelectionEventGate.h"

#include "core/Utf8Text.h"

namespace nerevo {

namespace {

SelectionEventGate::Clock::duration ticks(SelectionEventGate::Seconds seconds) {
    return std::chrono::duration_cast<SelectionEventGate::Clock::duration>(seconds);
}

} // namespace

void SelectionEventGate::setBaseline(const std::optional<std::string>& baseline) {
    const std::string t = baseline ? Utf8Text::trimWhiteSpace(*baseline) : std::string();
    baselineText = t;
    lastText = t;
    awaitingBaseline = t.empty();
    pending.reset();
}

void SelectionEventGate::beginQuietPeriod(const std::optional<std::string>& baseline,
                                          TimePoint now) {
    setBaseline(baseline);
    quietUntil = now + ticks(settleInterval);
}

void SelectionEventGate::report(const std::string& text, const std::string& source, TimePoint now) {
    lastText = text;
    awaitingBaseline = false;
    lastEmitText = text;
    lastEmitSource = source;
    lastEmitAt = now;
    baselineText.clear();
}

SelectionEventGate::Decision SelectionEventGate::evaluate(const std::string& text,
                                                          const std::string& source,
                                                          bool eventDriven, TimePoint now) {
    const std::string t = Utf8Text::trimWhiteSpace(text);
    if (t.empty()) {
        lastText.clear();
        baselineText.clear();
        awaitingBaseline = false;
        pending.reset();
        return Decision::ignore;
    }
    const bool isBaseline = !baselineText.empty() && t == baselineText;
    if (now < quietUntil) {
        if (isBaseline) {
            return Decision::baseline;
        }
        if (t == lastText) {
            return Decision::unchanged;
        }
        pending = Pending{t, source};
        return Decision::suppressed;
    }
    if (isBaseline) {
        lastText = t;
        return Decision::baseline;
    }
    if (eventDriven) {
        // lastEmitAt + window rather than now - lastEmitAt: the distant past must not overflow.
        if (t == lastEmitText && source == lastEmitSource &&
            now < lastEmitAt + ticks(dedupeInterval)) {
            return Decision::duplicate;
        }
        report(t, source, now);
        return Decision::emit;
    }
    if (pending && pending->text == t) {
        const std::string pendingSource = pending->source;
        pending.reset();
        report(t, pendingSource, now);
        return Decision::emit;
    }
    if (awaitingBaseline) {
        awaitingBaseline = false;
        baselineText = t;
        lastText = t;
        return Decision::baseline;
    }
    if (t == lastText) {
        return Decision::unchanged;
    }
    report(t, source, now);
    return Decision::emit;
}

} // namespace nerevo
