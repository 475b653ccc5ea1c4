/*
 * Drives SelectionEventGate through scripted sequences of reads and checks the decision on each.
 * The gate takes the time as an argument, so no test has to wait. A sequence begins with a fresh
 * gate and its steps build on one another through the baseline, the last text and the pending
 * text; moving or removing a step changes what the later ones should give.
 */
#include "capture/SelectionEventGate.h"

#include <gtest/gtest.h>

using namespace nerevo;
using Decision = SelectionEventGate::Decision;

namespace {

enum class Op { quiet, baseline, poll, event };

// One call on the gate. The time t is in seconds from the start of the sequence, not from the
// previous step; baseline steps do not use it, and quiet and baseline steps do not use source or
// expected.
struct Step {
    Op op;
    const char* text; // nullptr: no text (for quiet and baseline)
    const char* source = "";
    double t = 0;
    Decision expected = Decision::ignore;
    const char* emittedSource = nullptr; // checked after an emit
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

constexpr const char* kPoll = "轮询";
constexpr const char* kNote = "AX 通知";
constexpr const char* kCopy = "Ctrl+C";

// The quiet period ends between 0.5 and 0.9 s. A duplicate does not restart its window: the event
// at 1.6 s is 0.4 s after the duplicate but 1.6 s after the emit, so it is emitted. With an empty
// baseline a poll after the quiet period becomes the baseline, while an event is emitted. The
// source shows whether a pending text survived: B comes out under the poll's source after an empty
// read, but under the notification's where it was still pending.
const Sequence kSequences[] = {
    {"fresh gate: first poll emits, the same text is unchanged, another emits",
     {{Op::poll, "A", kPoll, 0.0, Decision::emit, kPoll},
      {Op::poll, "A", kPoll, 0.4, Decision::unchanged},
      {Op::poll, "B", kPoll, 0.8, Decision::emit, kPoll}}},
    {"a text read in the quiet period is held and emitted by the next poll under its own source",
     {{Op::quiet, "A", "", 0.0},
      {Op::poll, "A", kPoll, 0.3, Decision::baseline},
      {Op::event, "B", kNote, 0.5, Decision::suppressed},
      {Op::poll, "A", kPoll, 0.9, Decision::baseline},
      {Op::poll, "B", kPoll, 1.3, Decision::emit, kNote},
      {Op::poll, "B", kPoll, 1.7, Decision::unchanged}}},
    {"an empty baseline: the first poll read after the quiet period becomes it",
     {{Op::quiet, nullptr, "", 0.0},
      {Op::poll, "X", kPoll, 1.0, Decision::baseline},
      {Op::poll, "X", kPoll, 1.4, Decision::baseline},
      {Op::poll, "Y", kPoll, 1.8, Decision::emit, kPoll},
      {Op::quiet, "", "", 2.0},
      {Op::event, "X", kNote, 3.0, Decision::emit, kNote}}},
    {"event-driven duplicates within 1.5 s of the same source only",
     {{Op::event, "A", kNote, 0.0, Decision::emit, kNote},
      {Op::event, "A", kNote, 1.2, Decision::duplicate},
      {Op::event, "A", kNote, 1.6, Decision::emit, kNote},
      {Op::event, "A", kCopy, 1.7, Decision::emit, kCopy}}},
    {"white space around the baseline does not make it new",
     {{Op::quiet, " \tA\n", "", 0.0},
      {Op::event, "A\u3000", kNote, 0.2, Decision::baseline},
      {Op::poll, "\nA ", kPoll, 1.0, Decision::baseline},
      {Op::baseline, "  B\r\n", "", 1.1},
      {Op::event, "B", kNote, 1.2, Decision::baseline}}},
    {"an empty read forgets baseline, last text and pending text, not the quiet period",
     {{Op::quiet, "A", "", 0.0},
      {Op::event, "B", kNote, 0.1, Decision::suppressed},
      {Op::poll, " \n", kPoll, 0.2, Decision::ignore},
      {Op::poll, "C", kPoll, 0.4, Decision::suppressed},
      {Op::poll, "C", kPoll, 0.9, Decision::emit, kPoll},
      {Op::poll, "A", kPoll, 1.3, Decision::emit, kPoll},
      {Op::poll, "B", kPoll, 1.7, Decision::emit, kPoll}}},
    {"a pending text stays pending while other texts are emitted",
     {{Op::quiet, "A", "", 0.0},
      {Op::event, "B", kNote, 0.5, Decision::suppressed},
      {Op::poll, "C", kPoll, 0.9, Decision::emit, kPoll},
      {Op::poll, "B", kPoll, 1.3, Decision::emit, kNote}}},
};

} // namespace

TEST(SelectionEventGate, Sequences) {
    // An hour past the clock's epoch, so that t = 0 is not the same as a default time_point.
    const auto start = SelectionEventGate::Clock::time_point(std::chrono::hours(1));
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        SelectionEventGate gate;
        int index = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(index++);
            const auto now = start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::duration<double>(step.t));
            // Keeps no text apart from an empty text; the sequences use both to begin a quiet
            // period.
            std::optional<std::string> text;
            if (step.text) {
                text = step.text;
            }
            switch (step.op) {
            case Op::quiet:
                gate.beginQuietPeriod(text, now);
                break;
            case Op::baseline:
                gate.setBaseline(text);
                break;
            case Op::poll:
            case Op::event:
                EXPECT_EQ(gate.evaluate(step.text, step.source, step.op == Op::event, now),
                          step.expected);
                // For a held text this is the source that first read it, which can differ from the
                // source of this step.
                if (step.emittedSource) {
                    EXPECT_EQ(gate.lastEmitSource, step.emittedSource);
                    EXPECT_EQ(gate.lastEmitAt, now);
                }
                break;
            }
        }
    }
}

// Trimming happens before the text is stored. The baseline has to go with the emit, or going back
// to A would be taken for the selection that was there at the start and not be reported.
TEST(SelectionEventGate, EmittedTextIsTrimmedAndClearsTheBaseline) {
    SelectionEventGate gate;
    const auto now = SelectionEventGate::Clock::now();
    gate.setBaseline(std::string("A"));
    EXPECT_EQ(gate.evaluate(" 贵州茅台\n", kNote, true, now), Decision::emit);
    EXPECT_EQ(gate.lastEmitText, "贵州茅台");
    EXPECT_EQ(gate.baselineText, "");
    // Once anything was reported the old baseline no longer holds.
    EXPECT_EQ(gate.evaluate("A", kPoll, false, now), Decision::emit);
}
