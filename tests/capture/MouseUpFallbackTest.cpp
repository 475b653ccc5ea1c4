#include "capture/MouseUpFallback.h"

#include "core/KeyNames.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <deque>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::AXElement;
using platform::AXError;
using platform::AXResult;
using platform::Point;
using platform::fake::FakePasteboard;
using Copy = std::optional<ClipboardFallback::Result>;
using Event = SelectionObserver::Event;
namespace ax = platform::ax;

namespace {

// The desk as a script: each wait and copy takes the next answer (none when the script ran out)
// and is noted.
struct ScriptedDesk final : MouseUpCapture::Desk {
    bool readable = false;
    std::optional<std::string> pointerText;
    bool tool = false;
    std::deque<Copy> waits, copies;
    std::vector<std::string> calls;

    bool hasReadableSelection(int) override { return readable; }
    std::optional<std::string> textAtPointer() override { return pointerText; }
    bool isSelectionToolRunning() override { return tool; }
    Copy waitForCopy(std::int64_t count, platform::Duration timeout) override {
        calls.push_back(
            "wait " + std::to_string(count) + " " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
        return next(waits);
    }
    Copy copySelection(bool keep) override {
        calls.push_back(keep ? "copy keep" : "copy restore");
        return next(copies);
    }
    std::int64_t changeCount() override { return 9; }

    static Copy next(std::deque<Copy>& answers) {
        if (answers.empty()) {
            return std::nullopt;
        }
        Copy answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct Notes final : MouseUpCapture::Recorder {
    std::vector<std::string> lines;
    void skipped(std::string_view code) override { lines.push_back("skip " + std::string(code)); }
    void succeeded() override { lines.push_back("success"); }
    void failed() override { lines.push_back("failure"); }
    void learned(const std::set<std::string, std::less<>>& learned) override {
        lines.push_back("learned " + std::to_string(learned.size()));
    }
    void found(const std::string& text, std::string_view method, std::string_view source) override {
        lines.push_back(text + " | " + std::string(method) + " | " + std::string(source));
    }
};

Copy otherProgram(std::string text) {
    return ClipboardFallback::Result{std::move(text), 30, true};
}
Copy synthetic(std::string text) {
    return ClipboardFallback::Result{std::move(text), 60, false};
}

constexpr const char* kViaCopy = " | Ctrl+C + 剪贴板（回退） | 鼠标抬起 · Ctrl+C 回退";
constexpr const char* kViaTool = " | 剪贴板（外部工具复制） | 鼠标抬起 · Ctrl+C 回退";
constexpr const char* kViaPointer = " | AXSelectedText（光标处元素） | 鼠标抬起 · AX 光标处";

} // namespace

TEST(MouseUpCapture, DecisionTree) {
    struct Case {
        const char* name = "";
        std::string app = "org.example.Blind";
        bool copyEnabled = true;
        bool silenced = false;
        std::string before = {}; // the clipboard's text at the press
        bool learned = false, tried = false;
        std::function<void(ScriptedDesk&)> script = {};
        std::vector<std::string> calls = {};
        std::vector<std::string> notes = {};
        bool triedAfter = false, learnedAfter = false;
    };
    const std::string known = "com.tencent.xinWeChat";
    const Case cases[] = {
        {.name = "the observer reads it", .script = [](ScriptedDesk& d) { d.readable = true; }},
        {.name = "copy fallback off: not even tried", .copyEnabled = false},
        {.name = "the built-in blind app without the copy fallback: the pointer",
         .app = known,
         .copyEnabled = false,
         .script = [](ScriptedDesk& d) { d.pointerText = "  指针下的字\n"; },
         .notes = {"success", std::string("指针下的字") + kViaPointer}},
        {.name = "the built-in blind app without the copy fallback: the clipboard, unlearned",
         .app = known,
         .copyEnabled = false,
         .script = [](ScriptedDesk& d) { d.copies = {synthetic("复制出的字")}; },
         .calls = {"wait 7 100", "copy restore"},
         .notes = {"success", std::string("复制出的字") + kViaCopy}},
        {.name = "a synthetic copy teaches that the app is blind",
         .script = [](ScriptedDesk& d) { d.copies = {synthetic(" 新选的字 ")}; },
         .calls = {"wait 7 100", "copy restore"},
         .notes = {"success", "learned 1", std::string("新选的字") + kViaCopy},
         .triedAfter = true,
         .learnedAfter = true},
        {.name = "nothing works: one failure",
         .calls = {"wait 7 100", "copy restore"},
         .notes = {"failure"},
         .triedAfter = true},
        {.name = "tried before in this run", .tried = true, .triedAfter = true},
        {.name = "a learned app is tried every time",
         .learned = true,
         .tried = true,
         .script = [](ScriptedDesk& d) { d.copies = {synthetic("又一次")}; },
         .calls = {"wait 7 100", "copy restore"},
         .notes = {"success", std::string("又一次") + kViaCopy},
         .triedAfter = true,
         .learnedAfter = true},
        {.name = "the copy is what the clipboard held",
         .before = "旧的文字",
         .script = [](ScriptedDesk& d) { d.copies = {synthetic("旧的文字\n")}; },
         .calls = {"wait 7 100", "copy restore"},
         .notes = {"skip cap_stale_content"},
         .triedAfter = true},
        {.name = "a selection tool copies within 0.3 s",
         .script =
             [](ScriptedDesk& d) {
                 d.tool = true;
                 d.waits = {otherProgram("工具复制的")};
             },
         .calls = {"wait 7 300"},
         .notes = {"success", "learned 1", std::string("工具复制的") + kViaTool},
         .triedAfter = true,
         .learnedAfter = true},
        {.name = "a selection tool that copies nothing: quiet",
         .script = [](ScriptedDesk& d) { d.tool = true; },
         .calls = {"wait 7 300", "copy keep"},
         .triedAfter = true},
        {.name = "the built-in blind app with a selection tool copies itself",
         .app = known,
         .script =
             [](ScriptedDesk& d) {
                 d.tool = true;
                 d.copies = {synthetic("微信里的")};
             },
         .calls = {"copy keep"},
         .notes = {"success", std::string("微信里的") + kViaCopy}},
        {.name = "silenced: the pointer still",
         .silenced = true,
         .script = [](ScriptedDesk& d) { d.pointerText = "指针下"; },
         .notes = {"success", std::string("指针下") + kViaPointer}},
        {.name = "silenced: no clipboard", .silenced = true},
        {.name = "stale clipboard, then another program's newer copy",
         .before = "旧的",
         .script =
             [](ScriptedDesk& d) {
                 d.waits = {otherProgram("旧的"), otherProgram("新的")};
             },
         .calls = {"wait 7 100", "wait 9 1000"},
         .notes = {"skip cap_stale_clipboard", "success", "learned 1",
                   std::string("新的") + kViaTool},
         .triedAfter = true,
         .learnedAfter = true},
        {.name = "stale clipboard, the copy changes nothing, the last wait finds it",
         .before = "旧的",
         .script =
             [](ScriptedDesk& d) {
                 d.waits = {otherProgram("旧的"), std::nullopt, otherProgram("终于")};
                 d.copies = {synthetic("旧的")};
             },
         .calls = {"wait 7 100", "wait 9 1000", "copy restore", "wait 9 600"},
         .notes = {"skip cap_stale_clipboard", "success", "learned 1",
                   std::string("终于") + kViaTool},
         .triedAfter = true,
         .learnedAfter = true},
        {.name = "stale clipboard and nothing newer: a failure",
         .before = "旧的",
         .script =
             [](ScriptedDesk& d) {
                 d.waits = {otherProgram("旧的")};
                 d.copies = {synthetic("旧的")};
             },
         .calls = {"wait 7 100", "wait 9 1000", "copy restore", "wait 9 600"},
         .notes = {"skip cap_stale_clipboard", "failure"},
         .triedAfter = true},
        {.name = "stale clipboard with a selection tool: its copy, else quiet",
         .before = "旧的",
         .script =
             [](ScriptedDesk& d) {
                 d.tool = true;
                 d.waits = {otherProgram("旧的")};
                 d.copies = {synthetic("旧的")};
             },
         .calls = {"wait 7 300", "wait 9 250", "copy keep"},
         .notes = {"skip cap_stale_clipboard"},
         .triedAfter = true},
        {.name = "another program copied only blanks",
         .script = [](ScriptedDesk& d) { d.waits = {otherProgram(" \n")}; },
         .calls = {"wait 7 100"},
         .notes = {"failure"},
         .triedAfter = true},
    };
    for (const Case& c : cases) {
        MouseUpCapture::Request request;
        request.bundleId = c.app;
        request.appName = "应用";
        request.processId = 300;
        request.changeCount = 7;
        request.clipboardText = c.before;
        request.copyEnabled = c.copyEnabled;
        request.silenceEnabled = true;
        request.silenced = c.silenced;
        MouseUpCapture::BlindApps apps;
        if (c.learned) {
            apps.learned.insert(c.app);
        }
        if (c.tried) {
            apps.tried.insert(c.app);
        }
        ScriptedDesk desk;
        if (c.script) {
            c.script(desk);
        }
        Notes notes;
        MouseUpCapture::run(request, apps, desk, notes);
        EXPECT_EQ(desk.calls, c.calls) << c.name;
        EXPECT_EQ(notes.lines, c.notes) << c.name;
        EXPECT_EQ(apps.tried.contains(c.app), c.triedAfter) << c.name;
        EXPECT_EQ(apps.learned.contains(c.app), c.learnedAfter) << c.name;
    }
}

namespace {

const platform::RunningApplication kBlind{300, "org.example.Blind", "盲应用", false, false};
const platform::RunningApplication kWeChat{400, "com.tencent.xinWeChat", "微信", false, false};
const AXElement kLabel(300, "label");

// The application in front copies its selection on Ctrl+C when it has one.
class CopyingApp final : public platform::KeyPoster {
public:
    explicit CopyingApp(FakePasteboard& pasteboard)
        : pasteboard_(pasteboard) {}
    bool post(const platform::KeyEvent& event) override {
        if (event.keyDown && event.keyCode == KeyNames::copyKeyCode) {
            ++copies;
            if (selection) {
                pasteboard_.copy({FakePasteboard::textItem(*selection)});
            }
        }
        return true;
    }
    std::optional<std::string> selection;
    int copies = 0;

private:
    FakePasteboard& pasteboard_;
};

struct Watcher {
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log/log.txt"};
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::ManualSerialQueue captureQueue;
    platform::fake::FakeAccessibility accessibility{main};
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeScreens screens;
    platform::fake::FakePointerMonitor pointer{main};
    FakePasteboard pasteboard{&clock};
    CopyingApp app{pasteboard};
    ClipboardFallback fallback{pasteboard, app, workspace, clock,
                               [this](platform::Duration d) { clock.advance(d); }};
    platform::fake::MemoryPreferences defaults;
    AutoSilenceList silences{defaults, clock};
    std::vector<Event> events;
    std::vector<std::string> silenced;
    std::shared_ptr<MouseUpFallback> watcher;

    Watcher() {
        workspace.setRunning({kBlind, kWeChat});
        workspace.bringToFront(kBlind);
        pasteboard.copy({FakePasteboard::textItem("剪贴板原来的")});
        restart();
    }
    // A new run of the program: the sets it learned in memory are gone.
    void restart() {
        if (watcher) {
            watcher->stop();
        }
        watcher = MouseUpFallback::create({pointer, accessibility, workspace, screens, pasteboard,
                                           fallback, defaults, main, clock, &captureQueue, &log});
        watcher->isAllowed = [] { return true; };
        watcher->isCopyFallbackEnabled = [] { return true; };
        watcher->isAutoSilenceEnabled = [] { return true; };
        watcher->autoSilence = &silences;
        watcher->onEvent = [this](const Event& event) { events.push_back(event); };
        watcher->onAutoSilenced = [this](const std::string& name) { silenced.push_back(name); };
        watcher->start();
        main.runPending();
    }
    void settle() {
        while (captureQueue.runAll() + main.runPending() > 0) {
        }
    }
    void gesture(Point from, int downCount, Point to, int upCount) {
        pointer.down(from, downCount);
        settle();
        pointer.up(to, upCount);
        settle();
        main.advance(MouseUpFallback::settleDelay);
        settle();
    }
    void drag() { gesture({100, 100}, 1, {180, 100}, 1); }
    std::string logText() const {
        std::ifstream in(log.logURL());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

} // namespace

TEST(MouseUpFallback, ADragOrAMultipleClickStartsACaptureAPlainClickDoesNot) {
    struct Case {
        const char* name;
        Point from;
        int downCount;
        Point to;
        int upCount;
        bool captures;
    };
    const Case cases[] = {
        {"click", {100, 100}, 1, {100, 100}, 1, false},
        {"5.9 points", {100, 100}, 1, {105.9, 100}, 1, false},
        {"6 points", {100, 100}, 1, {100, 106}, 1, true},
        {"diagonal under 6", {100, 100}, 1, {104, 104}, 1, false},
        {"double click", {100, 100}, 2, {100, 100}, 2, true},
        {"triple click", {100, 100}, 3, {101, 100}, 3, true},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.accessibility.setElementAtPosition(AXResult{AXError::success, kLabel});
        w.accessibility.set(kLabel, ax::selectedText, std::string("指针下的字"));
        w.screens.setPointer(c.to);
        w.gesture(c.from, c.downCount, c.to, c.upCount);
        ASSERT_EQ(w.events.size(), c.captures ? 1u : 0u) << c.name;
        if (c.captures) {
            const Event& event = w.events[0];
            EXPECT_EQ(event.text, "指针下的字") << c.name;
            EXPECT_EQ(event.method, "AXSelectedText（光标处元素）") << c.name;
            EXPECT_EQ(event.source, "鼠标抬起 · AX 光标处") << c.name;
            EXPECT_EQ(event.appName, "盲应用") << c.name;
            EXPECT_EQ(event.bundleIdentifier, "org.example.Blind") << c.name;
            EXPECT_FALSE(event.selectionRect) << c.name;
            EXPECT_FALSE(event.isEditableField) << c.name;
        }
    }
}

TEST(MouseUpFallback, NothingIsCapturedWhenCaptureMayNotLook) {
    struct Case {
        const char* name;
        std::function<void(Watcher&)> arrange;
    };
    const Case cases[] = {
        {"allowed", [](Watcher&) {}},
        {"paused", [](Watcher& w) { w.watcher->isAllowed = [] { return false; }; }},
        {"no answer whether paused", [](Watcher& w) { w.watcher->isAllowed = nullptr; }},
        {"no access", [](Watcher& w) { w.accessibility.setTrusted(false); }},
        {"a password field has the keyboard",
         [](Watcher& w) { w.accessibility.setSecureInput(true); }},
        {"this program in front",
         [](Watcher& w) { w.workspace.bringToFront(w.workspace.currentApplication()); }},
        {"excluded",
         [](Watcher& w) {
             w.watcher->isExcluded = [](const std::optional<std::string>& id) {
                 return id == kBlind.appId;
             };
         }},
        {"no application id",
         [](Watcher& w) {
             w.workspace.bringToFront({500, "", "无名", false, false});
         }},
        {"nothing in front", [](Watcher& w) { w.workspace.clearFrontmost(); }},
        {"stopped", [](Watcher& w) { w.watcher->stop(); }},
    };
    for (const Case& c : cases) {
        Watcher w;
        w.app.selection = "选中的字";
        c.arrange(w);
        w.settle();
        w.drag();
        EXPECT_EQ(w.events.size(), std::string(c.name) == "allowed" ? 1u : 0u) << c.name;
        EXPECT_EQ(w.app.copies, std::string(c.name) == "allowed" ? 1 : 0) << c.name;
    }
}

TEST(MouseUpFallback, ABlindAppIsLearnedForGoodAndTheClipboardPutBack) {
    Watcher w;
    w.app.selection = "盲应用里选中的";
    w.drag();
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].text, "盲应用里选中的");
    EXPECT_EQ(w.events[0].method, "Ctrl+C + 剪贴板（回退）");
    EXPECT_EQ(w.events[0].source, "鼠标抬起 · Ctrl+C 回退");
    EXPECT_GT(w.events[0].elapsedMilliseconds, 100) << "the waits took the clock's time";
    EXPECT_EQ(w.defaults.stringList("Nerevo.axBlindApps"),
              std::vector<std::string>{"org.example.Blind"});
    EXPECT_EQ(w.pasteboard.items(),
              std::vector<platform::PasteboardItem>{FakePasteboard::textItem("剪贴板原来的")});

    // Every later mouse-up tries again, also in the next run.
    w.restart();
    w.app.selection = "第二次";
    w.drag();
    ASSERT_EQ(w.events.size(), 2u);
    EXPECT_EQ(w.events[1].text, "第二次");
    EXPECT_EQ(w.app.copies, 2);
}

TEST(MouseUpFallback, AnAppWhereNothingWorksIsTriedOncePerRun) {
    Watcher w;
    w.drag();
    w.drag();
    EXPECT_EQ(w.app.copies, 1);
    EXPECT_TRUE(w.events.empty());
    EXPECT_FALSE(w.defaults.contains("Nerevo.axBlindApps"));
    w.restart();
    w.drag();
    EXPECT_EQ(w.app.copies, 2);
}

TEST(MouseUpFallback, FailuresSilenceAnAppAndASilencedAppKeepsOnlyThePointer) {
    Watcher w;
    w.workspace.bringToFront(kWeChat); // blind from the start: tried on every mouse-up
    w.settle();
    for (int i = 0; i < 3; ++i) {
        w.drag();
    }
    EXPECT_EQ(w.app.copies, 3);
    EXPECT_EQ(w.silenced, std::vector<std::string>{"微信"});
    EXPECT_TRUE(w.silences.isSilenced(kWeChat.appId));

    w.drag();
    EXPECT_EQ(w.app.copies, 3) << "no synthetic copy in a silenced app";
    w.accessibility.setElementAtPosition(AXResult{AXError::success, AXElement(400, "label")});
    w.accessibility.set(AXElement(400, "label"), ax::selectedText, std::string("指针下"));
    w.screens.setPointer(Point{180, 100});
    w.drag();
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].method, "AXSelectedText（光标处元素）");
    EXPECT_FALSE(w.silences.isSilenced(kWeChat.appId)) << "its success lifts the silence";
    EXPECT_TRUE(
        w.defaults.stringList("Nerevo.axBlindApps").value_or(std::vector<std::string>{}).empty())
        << "the built-in blind app is never learned";
}

TEST(MouseUpFallback, AutoSilenceSwitchedOffRecordsNothing) {
    Watcher w;
    w.watcher->isAutoSilenceEnabled = [] { return false; };
    w.workspace.bringToFront(kWeChat);
    w.settle();
    for (int i = 0; i < 4; ++i) {
        w.drag();
    }
    EXPECT_EQ(w.app.copies, 4);
    EXPECT_TRUE(w.silenced.empty());
    EXPECT_FALSE(w.silences.isSilenced(kWeChat.appId));
}

TEST(MouseUpFallback, TheClipboardsOwnTextIsRefusedAndLogged) {
    Watcher w;
    w.app.selection = " 剪贴板原来的 ";
    w.drag();
    EXPECT_TRUE(w.events.empty());
    const std::string log = w.logText();
    EXPECT_NE(log.find("nv.cap.skip  code=cap_stale_content  app=盲应用"), std::string::npos)
        << log;
}

TEST(MouseUpFallback, StopDropsTheWaitingCaptureAndItsLateResult) {
    for (bool whileCapturing : {false, true}) {
        Watcher w;
        w.app.selection = "选中的";
        w.pointer.down({100, 100});
        w.settle();
        w.pointer.up({200, 100});
        w.settle();
        if (whileCapturing) {
            w.main.advance(MouseUpFallback::settleDelay); // the capture is queued
        }
        w.watcher->stop();
        w.watcher->start();
        w.settle();
        w.main.advance(1s);
        w.settle();
        EXPECT_TRUE(w.events.empty()) << whileCapturing;
        EXPECT_EQ(w.app.copies, whileCapturing ? 1 : 0) << whileCapturing;
    }
}
