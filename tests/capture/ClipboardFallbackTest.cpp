#include "capture/ClipboardFallback.h"

#include "core/SyntheticInput.h"
#include "platform/HotkeyModifier.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"

#include <functional>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::PasteboardItem;
using platform::fake::FakePasteboard;

namespace {

// Keys as posted, with the time of the manual clock.
class RecordingKeys final : public platform::KeyPoster {
public:
    explicit RecordingKeys(const platform::Clock& clock)
        : clock_(clock) {}
    bool post(const platform::KeyEvent& event) override {
        posted.push_back({event, clock_.monotonicNow()});
        return true;
    }
    std::vector<std::pair<platform::KeyEvent, std::chrono::steady_clock::time_point>> posted;

private:
    const platform::Clock& clock_;
};

struct Rig {
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::FakeWorkspace workspace{main};
    FakePasteboard pasteboard{&clock};
    RecordingKeys keys{clock};
    std::function<void()> onSleep; // runs once, at the first sleep
    ClipboardFallback fallback{pasteboard, keys, workspace, clock, [this](platform::Duration d) {
                                   if (auto hook = std::exchange(onSleep, nullptr)) {
                                       hook();
                                   }
                                   clock.advance(d);
                               }};
    std::chrono::steady_clock::time_point t0 = clock.monotonicNow();
};

const PasteboardItem kOld =
    FakePasteboard::item({{"public.utf8-plain-text", "old"}, {"public.html", "<b>old</b>"}});
const PasteboardItem kImage = FakePasteboard::item({{"public.png", "PNG"}});
const PasteboardItem kCopied = FakePasteboard::textItem("selected words");

} // namespace

TEST(ClipboardFallback, CopySelectionPutsTheClipboardBackOnlyWhenItShould) {
    struct Case {
        const char* name;
        std::vector<PasteboardItem> before;
        std::function<void(Rig&)> script; // what the application and the user do
        bool keep;
        std::optional<std::string> text;
        std::vector<PasteboardItem> after;
        int writes, clears;
    };
    const Case cases[] = {
        {"Ctrl+C ignored", {kOld}, [](Rig&) {}, false, std::nullopt, {kOld}, 0, 0},
        {"image only",
         {kOld},
         [](Rig& r) { r.pasteboard.copyAt(r.t0 + 30ms, {kImage}); },
         false,
         std::nullopt,
         {kOld},
         1,
         0},
        {"the user copies before the restore",
         {kImage}, // so that only the copy's text is read as text
         [](Rig& r) {
             r.pasteboard.copyAt(r.t0 + 30ms, {kCopied});
             r.pasteboard.copyAfterNextRead("public.utf8-plain-text",
                                            {FakePasteboard::textItem("newer")});
         },
         false,
         "selected words",
         {FakePasteboard::textItem("newer")},
         0,
         0},
        {"same as before",
         {kCopied},
         [](Rig& r) { r.pasteboard.copyAt(r.t0 + 30ms, {kCopied}); },
         false,
         "selected words",
         {kCopied},
         0,
         0},
        {"empty before",
         {},
         [](Rig& r) { r.pasteboard.copyAt(r.t0 + 30ms, {kCopied}); },
         false,
         "selected words",
         {},
         0,
         1},
        {"text 100 ms after the change",
         {kOld},
         [](Rig& r) {
             r.pasteboard.copyAt(r.t0 + 30ms, {kImage});
             r.pasteboard.copyAt(r.t0 + 130ms, {kCopied}, false);
         },
         false,
         "selected words",
         {kOld},
         1,
         0},
        {"keep the pasteboard",
         {kOld},
         [](Rig& r) { r.pasteboard.copyAt(r.t0 + 30ms, {kCopied}); },
         true,
         "selected words",
         {kCopied},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pasteboard.copy(c.before);
        const std::int64_t countBefore = rig.pasteboard.changeCount();
        c.script(rig);

        const auto result = rig.fallback.copySelection(c.keep);

        ASSERT_EQ(result.has_value(), c.text.has_value());
        if (result) {
            EXPECT_EQ(result->text, *c.text);
            EXPECT_FALSE(result->didAutoCopy);
            EXPECT_GT(result->elapsedMilliseconds, 30);
        }
        EXPECT_EQ(rig.pasteboard.items(), c.after);
        EXPECT_EQ(rig.pasteboard.writes(), c.writes);
        EXPECT_EQ(rig.pasteboard.clears(), c.clears);
        if (!result && c.after == c.before && c.writes == 0) {
            EXPECT_EQ(rig.pasteboard.changeCount(), countBefore);
        }
        // Ctrl+C: C down and up with Control, 15 ms apart, both marked as this program's.
        ASSERT_EQ(rig.keys.posted.size(), 2u);
        const auto& [down, downAt] = rig.keys.posted[0];
        const auto& [up, upAt] = rig.keys.posted[1];
        EXPECT_EQ(down.keyCode, 8u); // C
        EXPECT_EQ(up.keyCode, 8u);
        EXPECT_TRUE(down.keyDown);
        EXPECT_FALSE(up.keyDown);
        EXPECT_EQ(down.modifiers, platform::HotkeyModifier::control);
        EXPECT_EQ(down.sourceUserData, SyntheticInput::marker);
        EXPECT_EQ(up.sourceUserData, SyntheticInput::marker);
        EXPECT_EQ(upAt - downAt, 15ms);
        EXPECT_FALSE(rig.fallback.isOwnCopyInFlight());
        EXPECT_TRUE(rig.fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace));
    }
}

TEST(ClipboardFallback, NothingIsPostedWhenTheClipboardCannotBeSavedOrTheAppIsATerminal) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> setup;
        bool keep;
    };
    const Case cases[] = {
        {"owner silent", [](Rig& r) { r.pasteboard.setSilent(true); }, false},
        {"a type over 32 MiB",
         [](Rig& r) {
             r.pasteboard.copy(
                 {FakePasteboard::item({{"public.utf8-plain-text", "old"},
                                        {"public.png", std::string(32 * 1024 * 1024 + 1, 'p')}})});
         },
         false},
        {"more than 64 types",
         [](Rig& r) {
             PasteboardItem item;
             for (int i = 0; i < 65; ++i) {
                 item.data.emplace_back("type" + std::to_string(i), "x");
             }
             r.pasteboard.copy({item});
         },
         false},
        {"terminal emulator",
         [](Rig& r) {
             r.workspace.bringToFront({77, "org.example.Term", "Term", false, true});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setup(rig);
        rig.pasteboard.copyAt(rig.t0 + 30ms, {kCopied});
        EXPECT_FALSE(rig.fallback.copySelection(c.keep));
        EXPECT_TRUE(rig.keys.posted.empty());
        EXPECT_EQ(rig.pasteboard.writes() + rig.pasteboard.clears(), 0);
    }
}

TEST(ClipboardFallback, OverlappingCopiesKeepTheGraceClosedUntilTheLastEnds) {
    Rig rig;
    rig.pasteboard.copy({kOld});
    bool inFlightAfterInner = false;
    rig.onSleep = [&] {
        // A second fallback on another queue starts and ends while the first still runs.
        EXPECT_FALSE(rig.fallback.waitForCopy(rig.pasteboard.changeCount(), 100ms));
        inFlightAfterInner = rig.fallback.isOwnCopyInFlight();
    };
    rig.pasteboard.copyAt(rig.t0 + 200ms, {kCopied});
    ASSERT_TRUE(rig.fallback.copySelection(false));
    EXPECT_TRUE(inFlightAfterInner);
    EXPECT_FALSE(rig.fallback.isOwnCopyInFlight());

    EXPECT_TRUE(rig.fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace));
    rig.clock.advance(500ms);
    EXPECT_TRUE(rig.fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace));
    rig.clock.advance(300ms); // 0.8 s after: over
    EXPECT_FALSE(rig.fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace));
    rig.clock.advance(100ms);
    EXPECT_FALSE(rig.fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace));
}

TEST(ClipboardFallback, WaitForCopyTakesAnotherProgramsCopyAndLeavesIt) {
    // Before any own copy the grace is closed.
    {
        Rig rig;
        EXPECT_FALSE(rig.fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace));
    }
    // A count already stale: at once, after the first read's pause and the settle.
    {
        Rig rig;
        const std::int64_t seen = rig.pasteboard.changeCount();
        rig.pasteboard.copy({kCopied});
        const auto result = rig.fallback.waitForCopy(seen, 1s);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "selected words");
        EXPECT_TRUE(result->didAutoCopy);
        EXPECT_DOUBLE_EQ(result->elapsedMilliseconds, 70);
        EXPECT_EQ(rig.pasteboard.items(), std::vector{kCopied});
    }
    // A copy within the wait; a copy with no text ends the wait with none; none at all times out.
    {
        Rig rig;
        rig.pasteboard.copyAt(rig.t0 + 250ms, {kCopied});
        const auto result = rig.fallback.waitForCopy(rig.pasteboard.changeCount(), 500ms);
        ASSERT_TRUE(result);
        EXPECT_GE(result->elapsedMilliseconds, 250);
    }
    {
        Rig rig;
        rig.pasteboard.copyAt(rig.t0 + 100ms, {kImage});
        rig.pasteboard.copyAt(rig.t0 + 400ms, {kCopied});
        EXPECT_FALSE(rig.fallback.waitForCopy(rig.pasteboard.changeCount(), 1s));
        EXPECT_LT(rig.clock.monotonicNow() - rig.t0, 400ms);
    }
    {
        Rig rig;
        EXPECT_FALSE(rig.fallback.waitForCopy(rig.pasteboard.changeCount(), 500ms));
        EXPECT_GE(rig.clock.monotonicNow() - rig.t0, 500ms);
        EXPECT_TRUE(rig.keys.posted.empty());
    }
}
