/*
 * Runs a SelectionObserver against fake desktop services and a clock moved by hand, and checks
 * which selections become events, when and from which source. A test changes the accessibility
 * tree or the front application through Rig, settle drains the accessibility and main queues, and
 * runFor moves the time. The expected times rest on a poll every 0.4 s, a quiet period of 0.8 s
 * after an application comes to the front and a settle delay of 250 ms. The order of selecting,
 * advancing and settling therefore decides the outcome.
 */
#include "capture/SelectionObserver.h"

#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::AXElement;
using platform::AXError;
using platform::AXResult;
using Event = SelectionObserver::Event;
namespace ax = platform::ax;

namespace {

const platform::RunningApplication kEditor{100, "org.example.Editor", "编辑器", false, false};
const platform::RunningApplication kOther{200, "org.example.Other", "别的程序", false, false};
// Belongs to the editor's process id. Rig makes it the editor's focused element and gives the
// other application none.
const AXElement kField(100, "field");

// The order of the members matters: the main queue takes the clock's address, and the observer is
// declared after the fakes it refers to, so the rig lets go of it before they are destroyed. The
// event callback captures this, so a Rig must stay where it was built.
struct Rig {
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::ManualSerialQueue axQueue;
    platform::fake::FakeAccessibility accessibility{main};
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeScreens screens;
    platform::fake::FakeInputActivity input{main};
    std::shared_ptr<SelectionObserver> observer;
    std::vector<Event> events;
    std::vector<std::chrono::milliseconds> eventTimes; // since the rig began
    const std::chrono::steady_clock::time_point began = clock.monotonicNow();

    // With tellsInput the desktop tells of the user's keys and buttons.
    explicit Rig(bool tellsInput = false)
        : observer(SelectionObserver::create({accessibility, workspace, screens, main, clock,
                                              &axQueue, tellsInput ? &input : nullptr})) {
        workspace.setRunning({kEditor, kOther});
        accessibility.set(AXElement::application(kEditor.processId), ax::focusedUIElement,
                          AXResult{AXError::success, kField});
        observer->onEvent = [this](const Event& event) {
            events.push_back(event);
            eventTimes.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                clock.monotonicNow() - began));
        };
    }
    // Both queues until neither has anything left to run.
    void settle() {
        // The two calls may run in either order, and either queue can put work on the other. The
        // loop therefore ends only after a round in which both ran nothing. No time is advanced
        // here.
        while (axQueue.runAll() + main.runPending() > 0) {
        }
    }
    // Moves in steps of 10 ms and settles after each, so work started by a timer finishes at the
    // time the timer fired, to within a step. A single large advance would leave reads on the
    // queue, which some tests below want.
    void runFor(platform::Duration duration) {
        const auto end = main.elapsed() + duration;
        while (main.elapsed() < end) {
            main.advance(10ms);
            settle();
        }
    }
    // The field's selection; with notify, the application announces it.
    void select(const std::string& text, bool notify) {
        // The text has to be in place before the notification is posted, since the observer
        // answers it by reading the field. Without notify, a poll has to find the change.
        accessibility.set(kField, ax::selectedText, AXResult{AXError::success, text});
        if (notify) {
            accessibility.post(kEditor.processId, ax::selectedTextChanged, kField);
        }
        settle();
    }
    // The application is brought to the front before the start, so whatever is selected then
    // counts as already there. The quiet period begins here too, which is why many tests run for 1
    // s next.
    void startInFront(const platform::RunningApplication& app = kEditor) {
        workspace.bringToFront(app);
        observer->start();
        settle();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Event& e : events) {
            out.push_back(e.text);
        }
        return out;
    }
};

} // namespace

// The selection at 0.3 s falls into the quiet period, which lasts until 0.9 s. Polls are due at
// 0.4, 0.8 and 1.2 s; the one at 1.2 s is the first that may accept the text, and the settle delay
// puts the event at 1.45 s.
TEST(SelectionObserver, ASelectionShownOnArrivalIsNoEventAndANewOneWaitsForTheQuietPeriod) {
    Rig rig;
    rig.startInFront(kOther);
    rig.select("已经选中的", false);
    rig.runFor(100ms);
    rig.workspace.bringToFront(kEditor); // at 0.1 s: quiet until 0.9 s
    rig.settle();
    EXPECT_EQ(rig.observer->observedPID(), kEditor.processId);
    rig.runFor(200ms);
    rig.select("新选的文字", true);
    rig.runFor(800ms);
    EXPECT_TRUE(rig.events.empty()) << "nothing before the quiet period is over";
    rig.runFor(1s);
    ASSERT_EQ(rig.texts(), std::vector<std::string>{"新选的文字"});
    const Event& event = rig.events[0];
    EXPECT_EQ(event.source, "轮询") << "the first poll after the quiet period confirms it";
    EXPECT_EQ(event.method, "AXSelectedText");
    EXPECT_EQ(event.appName, "编辑器");
    EXPECT_EQ(event.bundleIdentifier, "org.example.Editor");
    EXPECT_DOUBLE_EQ(event.elapsedMilliseconds, 250) << "from the poll's read to the emit";
    EXPECT_EQ(rig.eventTimes[0], 1200ms + 250ms) << "polls run every 0.4 s from the start";
    // Counts the selections accepted from polls, not the polls themselves: several have run by
    // now.
    EXPECT_EQ(rig.observer->pollCount(), 1);
}

TEST(SelectionObserver, WhereInputIsToldThePollRestsWhileTheUserDoesNothing) {
    Rig rig(true);
    rig.startInFront(); // an application that tells of nothing: the poll sees everything
    rig.runFor(1s);
    rig.select("600519", false);
    rig.runFor(1s);
    EXPECT_EQ(rig.texts(), std::vector<std::string>{"600519"});
    // At 5.3 s the poll is at rest although it found a text after 1 s: a new selection does not
    // count as activity, or the poll would still be running until about 6 s.
    rig.runFor(3300ms); // past 5 s since the start, and no key or button
    EXPECT_FALSE(rig.observer->isPolling());
    EXPECT_EQ(rig.main.activeTimers(), 0u);
    EXPECT_TRUE(rig.input.isWaiting());

    // The user's next key or button: the poll reads what it did.
    rig.input.input();
    rig.select("000001", false);
    rig.runFor(700ms);
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"600519", "000001"}));
    EXPECT_TRUE(rig.observer->isPolling());
    // Keys typed on in the meantime keep it going, each one told at most once a poll.
    rig.runFor(4s);
    // This key comes at 10 s, so the poll should rest at about 15 s: it still runs at 14 s and has
    // stopped by 15.5 s. One key ends the wait, and the observer has to ask again before it can be
    // told of another.
    rig.input.input();
    EXPECT_FALSE(rig.input.isWaiting());
    rig.runFor(4s);
    EXPECT_TRUE(rig.observer->isPolling()) << "4 s after the last key";
    rig.runFor(1500ms);
    EXPECT_FALSE(rig.observer->isPolling());

    // A switch of application is activity too; a stop ends the wait.
    rig.workspace.bringToFront(kOther);
    rig.settle();
    EXPECT_TRUE(rig.observer->isPolling());
    rig.observer->stop();
    EXPECT_FALSE(rig.input.isWaiting());
}

// The selections come 100 ms apart, less than the settle delay of 250 ms, so each new one puts the
// emit off. The third lands at 1.21 s, between the polls at 1.2 and 1.6 s, so the notification is
// what reports it.
TEST(SelectionObserver, EmitsOnceTheSelectionSettledWithWhatIsSelectedThen) {
    Rig rig;
    rig.startInFront();
    rig.runFor(1010ms); // past the quiet period
    rig.select("一", true);
    rig.runFor(100ms);
    rig.select("一二", true);
    rig.runFor(100ms);
    rig.select("一二三", true);
    rig.runFor(1s);
    EXPECT_EQ(rig.texts(), std::vector<std::string>{"一二三"});
    EXPECT_EQ(rig.events[0].source, "AX 通知");
    EXPECT_EQ(rig.observer->notificationCount(), 3) << "each was accepted, the last one emitted";
}

TEST(SelectionObserver, WithoutASettleDelayTheReadThatAcceptedASelectionIsNotRepeated) {
    for (const bool textInput : {false, true}) {
        SCOPED_TRACE(textInput ? "a text field: its guards read it again" : "static text");
        Rig rig;
        rig.observer->debounceInterval = platform::Duration::zero();
        if (textInput) {
            rig.accessibility.set(kField, ax::role, std::string(ax::textFieldRole));
        }
        rig.startInFront();
        rig.runFor(1s);
        // Drops the reads made by the start and the polls, so that the count below covers just
        // this selection. No time is advanced after it either, which keeps further polls out.
        rig.accessibility.clearReads();
        rig.select("贵州茅台", true);
        ASSERT_EQ(rig.texts(), std::vector<std::string>{"贵州茅台"});
        EXPECT_EQ(rig.events[0].method, "AXSelectedText");
        EXPECT_EQ(rig.events[0].isEditableField, textInput);
        int textReads = 0;
        for (const auto& read : rig.accessibility.reads()) {
            textReads += read.element == kField && read.attribute == ax::selectedText;
        }
        EXPECT_EQ(textReads, textInput ? 2 : 1);
    }
}

// 1 s lies inside and 2 s outside the duplicate window of 1.5 s that the gate's sequences show.
// The polls in between read the same text and add no event.
TEST(SelectionObserver, TheSameSelectionAnnouncedAgainCountsOnlyAfterTheDuplicateWindow) {
    for (const auto& [gap, expected] : {std::pair{1s, 1}, std::pair{2s, 2}}) {
        Rig rig;
        rig.startInFront();
        rig.runFor(1s);
        rig.select("贵州茅台", true);
        rig.runFor(gap);
        rig.select("贵州茅台", true);
        rig.runFor(1s);
        EXPECT_EQ(int(rig.events.size()), expected) << gap.count() << " s apart";
    }
}

TEST(SelectionObserver, ClearingAndSelectingTheSameTextAgainIsASecondEvent) {
    Rig rig; // an application that tells of nothing: the poll sees everything
    rig.startInFront();
    rig.runFor(1s);
    rig.select("600519", false);
    rig.runFor(1s);
    rig.accessibility.set(kField, ax::selectedText, AXResult{AXError::noValue, std::nullopt});
    // Longer than the 0.4 s between polls, so at least one poll reads the empty selection. That
    // read makes the gate forget the last text; without it the second 600519 would be unchanged
    // and give no event.
    rig.runFor(500ms);
    rig.select("600519", false);
    rig.runFor(1s);
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"600519", "600519"}));
    EXPECT_EQ(rig.observer->lastAXError(), AXError::success);
}

// The streak counts failed reads in a row, and the hint appears with the fifth. It is worked out
// when asked for: taking access away hides it at once, without another read. One successful read
// sets the streak back to 0.
TEST(SelectionObserver, HintAfterFiveFailedReadsWhileAccessIsGranted) {
    Rig rig;
    rig.startInFront();
    rig.accessibility.set(kField, ax::selectedText, AXResult{AXError::noValue, std::nullopt});
    for (int read = 1; read <= 5; ++read) {
        // Notifications without time passing: no poll reads in between.
        rig.accessibility.post(kEditor.processId, ax::selectedTextChanged, kField);
        rig.settle();
        EXPECT_EQ(rig.observer->axFailureStreak(), read);
        EXPECT_EQ(rig.observer->staleAuthorizationHint().has_value(), read == 5) << read;
    }
    EXPECT_EQ(*rig.observer->staleAuthorizationHint(),
              "辅助功能显示已授权，但连续 5 次读不到选区（noValue（无选区））。"
              "可能是授权条目失效：在系统设置里先删掉列表中的旧「禾鸢」，"
              "再添加并勾选当前的 app（路径见诊断包），然后重新打开禾鸢。");
    rig.accessibility.setTrusted(false);
    EXPECT_FALSE(rig.observer->staleAuthorizationHint()) << "no hint without access";
    rig.accessibility.setTrusted(true);
    rig.select("读到了", true);
    EXPECT_EQ(rig.observer->axFailureStreak(), 0);
    EXPECT_FALSE(rig.observer->staleAuthorizationHint());
}

// An application that does not offer the notification is no error, as polling still reads its
// selection. Other codes are reported with the application's name.
TEST(SelectionObserver, OnlyRealFailuresToAddTheSelectionNotificationAreErrors) {
    const std::pair<AXError, std::string> cases[] = {
        {AXError::notificationUnsupported, ""},
        {AXError::notImplemented, ""},
        {AXError::cannotComplete, "挂选区通知到 编辑器 失败：cannotComplete"},
    };
    for (const auto& [code, error] : cases) {
        Rig rig;
        rig.accessibility.setNotificationResult(ax::selectedTextChanged, code);
        rig.workspace.bringToFront(kEditor);
        rig.observer->start(); // attaches at once; the focused element is read later
        EXPECT_EQ(rig.observer->lastError(), error) << platform::code(code);
    }
}

TEST(SelectionObserver, NothingIsReadWhileThisProgramIsInFront) {
    Rig rig;
    rig.startInFront(rig.workspace.currentApplication());
    rig.runFor(2s);
    EXPECT_EQ(rig.observer->lastError(), "前台是禾鸢自身，暂不取词");
    // Polls would have been due for 2 s, so the check for the front application comes before any
    // read. The list of reads is not cleared below, so the second check covers both halves of the
    // test.
    EXPECT_TRUE(rig.accessibility.reads().empty());

    rig.observer->isExcluded = [](const std::optional<std::string>& id) {
        return id == kEditor.appId;
    };
    // The exclusion is set while the observer runs and takes effect with this switch, without a
    // restart.
    rig.workspace.bringToFront(kEditor);
    rig.runFor(1s);
    EXPECT_EQ(rig.observer->lastError(), "编辑器 已在例外列表");
    EXPECT_TRUE(rig.accessibility.reads().empty());
}

TEST(SelectionObserver, CopyTriggerPrefersTheSelectionThenTheCopiedTextThenTheHook) {
    using Copy = ClipboardFallback::Result;
    struct Case {
        const char* name;
        std::optional<std::string> selection; // none: no focused element
        std::optional<std::string> copied;
        std::optional<Copy> hook;
        bool secureInput;
        std::optional<std::string> text, method;
    };
    // The first source with text that is not blank wins, and the method tells which one it was.
    // The flag in the hook's result chooses between the two clipboard labels: false for a copy
    // made by the hook, true for one made by the program itself. With secure input the hook must
    // not even be called, which the count of calls checks.
    const Case cases[] = {
        {"selection", "选中的", "复制的", std::nullopt, false, "选中的", "AXSelectedText"},
        {"no element", std::nullopt, "  复制的\n", std::nullopt, false, "复制的",
         "Ctrl+C + 剪贴板"},
        {"empty selection", "", "复制的", std::nullopt, false, "复制的", "Ctrl+C + 剪贴板"},
        {"synthetic copy", std::nullopt, std::nullopt, Copy{"兼容", 10, false}, false, "兼容",
         "兼容模式 + 剪贴板"},
        {"another program copied", std::nullopt, "", Copy{"工具", 10, true}, false, "工具",
         "剪贴板（App 自己复制）"},
        {"password field", std::nullopt, std::nullopt, Copy{"密码", 10, false}, true, std::nullopt,
         std::nullopt},
        {"blank", std::nullopt, " \n ", std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.selection) {
            rig.accessibility.set(kField, ax::selectedText, *c.selection);
        } else {
            rig.accessibility.set(AXElement::application(kEditor.processId), ax::focusedUIElement,
                                  AXResult{AXError::noValue, std::nullopt});
        }
        rig.accessibility.setSecureInput(c.secureInput);
        int hookCalls = 0;
        if (c.hook) {
            rig.observer->copyFallback = [&] {
                ++hookCalls;
                return c.hook;
            };
        }
        rig.startInFront();
        rig.runFor(1s);
        // An explicit request reports the selection even when it was there on arrival: in the
        // first case the text is already selected at the start, and a poll would take it for the
        // baseline.
        rig.observer->readFrontmostSelection("Ctrl+C", c.copied);
        rig.settle(); // the read takes no time here: the settle delay is all
        rig.runFor(1s);
        if (!c.text) {
            EXPECT_TRUE(rig.events.empty()) << c.name;
            EXPECT_EQ(hookCalls, 0) << c.name;
            continue;
        }
        ASSERT_EQ(rig.events.size(), 1u) << c.name;
        EXPECT_EQ(rig.events[0].text, *c.text) << c.name;
        EXPECT_EQ(rig.events[0].method, *c.method) << c.name;
        EXPECT_EQ(rig.events[0].source, "Ctrl+C") << c.name;
        EXPECT_DOUBLE_EQ(rig.events[0].elapsedMilliseconds, 250) << c.name;
    }
}

// The text is trimmed before it is cut, so the two leading spaces do not use up any of the 200
// characters. A character here is what the user sees as one: 200 of them are 400 code points, and
// a cut by code points would keep only 100.
TEST(SelectionObserver, CopiedTextIsCutAtTwoHundredCharactersNeverInsideOne) {
    std::string copied = "  ";
    for (int i = 0; i < 300; ++i) {
        copied += "e\u0301"; // one character of two code points
    }
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "e\u0301";
    }
    Rig rig;
    rig.accessibility.set(AXElement::application(kEditor.processId), ax::focusedUIElement,
                          AXResult{AXError::apiDisabled, std::nullopt});
    rig.startInFront();
    // Called within the quiet period, which does not hold back an explicit request. No element can
    // be read, so the event carries the copied text without a rectangle and is not marked
    // editable.
    rig.observer->readFrontmostSelection("Ctrl+C", copied);
    rig.runFor(1s);
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].text, expected);
    EXPECT_FALSE(rig.events[0].selectionRect);
    EXPECT_FALSE(rig.events[0].isEditableField);
}

TEST(SelectionObserver, StopDropsTheScheduledEmitAndEveryLateResult) {
    // Stopped while the emit waits, while its read is on the queue, and started again before
    // the read's result comes back.
    for (int when = 0; when < 3; ++when) {
        Rig rig;
        rig.startInFront();
        rig.runFor(1s);
        rig.select("选中", true);
        if (when == 0) {
            rig.runFor(100ms);
        } else {
            // Advances without settling: the settle timer fires, but the read it asks for stays on
            // the accessibility queue. With runFor the read would be done and the event emitted
            // before the stop.
            rig.main.advance(SelectionObserver::defaultDebounceInterval); // the re-read is queued
        }
        rig.observer->stop();
        if (when == 2) {
            // Running again is not enough to accept the old read; its result belongs to the run
            // that was stopped. The text still selected now counts as there on arrival, so the new
            // run gives no event either.
            rig.observer->start();
        }
        rig.runFor(2s);
        EXPECT_TRUE(rig.events.empty()) << when;
    }
}

TEST(SelectionObserver, ReleasedObserverLeavesNothingBehind) {
    Rig rig;
    rig.startInFront();
    rig.runFor(1s);
    rig.select("选中", true);
    rig.main.advance(SelectionObserver::defaultDebounceInterval);
    // The queued read still runs in the runFor below and has to cope with the observer being gone.
    // The release must also end the poll timer, which is what the count of active timers checks.
    rig.observer.reset(); // with its read still on the queue
    rig.runFor(1s);
    EXPECT_TRUE(rig.events.empty());
    EXPECT_EQ(rig.main.activeTimers(), 0u);
}
