// The selection observer and the mouse-up fallback over the real X11 backends, on a desktop of
// their own: a Qt text application whose selection PRIMARY carries, and a blind window that
// shows its selection to nobody and copies on Ctrl+C. xdotool drags and activates; xclip sets
// and reads the clipboard.

#include "capture/MouseUpFallback.h"
#include "capture/SelectionObserver.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "support/ChildProcess.h"
#include "support/TextAppProcess.h"
#include "support/Tools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::runProgram;
using test::TextApp;
using Event = SelectionObserver::Event;
namespace x11 = platform::x11;
namespace fs = std::filesystem;

namespace {

// The blind window, started and shown.
struct BlindApp {
    std::unique_ptr<ChildProcess> process;
    std::string window;

    static std::unique_ptr<BlindApp> start(const std::string& windowClass) {
        auto app = std::make_unique<BlindApp>();
        app->process = std::make_unique<ChildProcess>(std::vector<std::string>{
            NEREVO_TEST_BLINDAPP, "--class", windowClass, "--text", "blind 600519 贵州茅台"});
        const auto line = app->process->waitForLine("window ", 10s);
        if (!line || !app->process->waitForLine("ready", 5s)) {
            return nullptr;
        }
        app->window = line->substr(7);
        return app;
    }
    int pid() const { return process->pid(); }
};

std::string xclipOut(const std::string& selection) {
    return test::runTool({"xclip", "-o", "-selection", selection}).output;
}

class CaptureDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop of scripts/with-test-service.sh desktop";
        }
        // The entries are read when the workspace starts.
        const fs::path entries = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
        fs::create_directories(entries);
        std::ofstream(entries / "nerevo-test-text.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Text\nName[zh_CN]=文本测试\n"
               "Exec=nerevo_test_textapp\nStartupWMClass=nerevo-test-textapp\n";
        std::ofstream(entries / "nerevo-test-terminal.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Terminal\n"
               "Exec=nerevo_test_blindapp\nStartupWMClass=nerevo-blind-term\n"
               "Categories=System;TerminalEmulator;\n";
        workspace = x11::createWorkspace(main);
        fallback.emplace(*pasteboard, *keys, *workspace);
        observer = SelectionObserver::create({*accessibility, *workspace, *screens, main});
        observer->onEvent = [this](const Event& event) { events.push_back(event); };
        mouseUp = MouseUpFallback::create({*pointer, *accessibility, *workspace, *screens,
                                           *pasteboard, *fallback, *defaults, main});
        mouseUp->isAllowed = [] { return true; };
        mouseUp->isCopyFallbackEnabled = [] { return true; };
        mouseUp->onEvent = [this](const Event& event) { events.push_back(event); };
    }
    void TearDown() override {
        if (observer) {
            observer->stop();
            mouseUp->stop();
        }
    }

    // Runs the hand-stepped main queue in real time: its timers fall due as the clock moves.
    template <typename Done>
    bool run(Done done, std::chrono::milliseconds timeout) {
        const auto limit = std::chrono::steady_clock::now() + timeout;
        auto last = std::chrono::steady_clock::now();
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > limit) {
                return false;
            }
            main.advance(now - last);
            last = now;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    void runFor(std::chrono::milliseconds duration) {
        run([] { return false; }, duration);
    }
    bool inFront(int pid) {
        return run(
            [&] {
                const auto front = workspace->frontmostApplication();
                return front && front->processId == pid;
            },
            5s);
    }
    void startCapture() {
        observer->start();
        mouseUp->start();
        runFor(1s); // past the quiet period after attaching
    }
    static int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return runProgram(std::move(arguments));
    }
    // At a hand's pace: where a press was is asked of the display when it arrives, and a
    // pointer that has moved on by then makes the drag look shorter.
    static int drag(const std::string& window, int fromX, int toX, int y) {
        return xdotool({"mousemove", "--window", window, std::to_string(fromX), std::to_string(y),
                        "mousedown", "1", "sleep", "0.1", "mousemove", "--window", window,
                        std::to_string(toX), std::to_string(y), "sleep", "0.1", "mouseup", "1"});
    }

    platform::fake::TemporaryDirectory folder;
    platform::fake::ManualMainQueue main;
    std::shared_ptr<x11::PostedKeyJournal> journal = std::make_shared<x11::PostedKeyJournal>();
    std::unique_ptr<platform::Accessibility> accessibility = x11::createAccessibility(main);
    std::unique_ptr<platform::Screens> screens = x11::createScreens();
    std::unique_ptr<platform::Pasteboard> pasteboard = x11::createPasteboard();
    std::unique_ptr<platform::KeyPoster> keys = x11::createKeyPoster(journal);
    std::unique_ptr<platform::PointerMonitor> pointer = x11::createPointerMonitor(main, *screens);
    std::unique_ptr<platform::Preferences> defaults =
        platform::Preferences::openFile(folder.path() / "preferences.json");
    std::unique_ptr<platform::Workspace> workspace;
    std::optional<ClipboardFallback> fallback;
    std::shared_ptr<SelectionObserver> observer;
    std::shared_ptr<MouseUpFallback> mouseUp;
    std::vector<Event> events;
};

} // namespace

TEST_F(CaptureDesktop, DraggingOverTextIsOneEventAndComingBackToTheSelectionNone) {
    if (!*test::kTextAppProgram) {
        GTEST_SKIP() << "the Qt text application is not built here";
    }
    auto app = TextApp::start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(inFront(app->pid()));
    startCapture();

    // From the start of the line edit's text to the middle of its code.
    ASSERT_EQ(xdotool({"mousemove", std::to_string(int(app->line.x) + 6),
                       std::to_string(int(app->word.y)), "mousedown", "1", "sleep", "0.1",
                       "mousemove", std::to_string(int(app->word.x)),
                       std::to_string(int(app->word.y)), "sleep", "0.1", "mouseup", "1"}),
              0);
    ASSERT_TRUE(run([&] { return !events.empty(); }, 5s));
    runFor(1500ms);
    ASSERT_EQ(events.size(), 1u) << "neither the poll nor the mouse-up fallback adds one";
    const Event& event = events[0];
    EXPECT_EQ(event.text, xclipOut("primary"));
    EXPECT_TRUE(event.text.starts_with("今天买了")) << event.text;
    EXPECT_EQ(event.method, "AXSelectedText");
    EXPECT_EQ(event.source, "AX 通知");
    EXPECT_EQ(event.appName, "文本测试");
    EXPECT_EQ(event.bundleIdentifier, "nerevo-test-text");
    EXPECT_GT(event.elapsedMilliseconds, 0);

    // Away to another window and back, while the application still shows its selection.
    auto blind = BlindApp::start("nerevo-blind");
    ASSERT_TRUE(blind);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", blind->window}), 0);
    ASSERT_TRUE(inFront(blind->pid()));
    runFor(1s);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", app->window}), 0);
    ASSERT_TRUE(inFront(app->pid()));
    runFor(2s);
    EXPECT_EQ(xclipOut("primary"), event.text) << "the selection is still there";
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(CaptureDesktop, ABlindWindowIsReadThroughTheClipboardWhichComesBack) {
    ChildProcess xclip({"xclip", "-quiet", "-selection", "clipboard"}, true);
    xclip.write("剪贴板原来的内容");
    xclip.closeInput();
    ASSERT_TRUE(run([] { return xclipOut("clipboard") == "剪贴板原来的内容"; }, 5s));
    auto blind = BlindApp::start("nerevo-blind");
    ASSERT_TRUE(blind);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", blind->window}), 0);
    ASSERT_TRUE(inFront(blind->pid()));
    const std::string appId = workspace->frontmostApplication()->appId;
    EXPECT_EQ(appId, "nerevo-blind");
    startCapture();

    ASSERT_EQ(drag(blind->window, 20, 220, 60), 0);
    ASSERT_TRUE(run([&] { return !events.empty(); }, 5s));
    runFor(1s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "blind 600519 贵州茅台");
    EXPECT_EQ(events[0].method, "Ctrl+C + 剪贴板（回退）");
    EXPECT_EQ(events[0].source, "鼠标抬起 · Ctrl+C 回退");
    EXPECT_EQ(events[0].bundleIdentifier, appId);
    EXPECT_TRUE(blind->process->waitForLine("copied", 1s)) << "it took the Ctrl+C";
    EXPECT_EQ(xclipOut("clipboard"), "剪贴板原来的内容");
    // Written to the file: a new run reads it back.
    const auto stored = platform::Preferences::openFile(folder.path() / "preferences.json");
    EXPECT_EQ(stored->stringList("Nerevo.axBlindApps"), std::vector<std::string>{appId});
}

TEST_F(CaptureDesktop, NoCtrlCGoesToATerminal) {
    auto terminal = BlindApp::start("nerevo-blind-term");
    ASSERT_TRUE(terminal);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", terminal->window}), 0);
    ASSERT_TRUE(inFront(terminal->pid()));
    EXPECT_TRUE(workspace->frontmostApplication()->isTerminalEmulator);
    startCapture();

    ASSERT_EQ(drag(terminal->window, 20, 220, 60), 0);
    runFor(1500ms);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(journal->recorded(), 0u) << "no key was posted";
    EXPECT_FALSE(terminal->process->waitForLine("copied", 100ms));
    EXPECT_FALSE(defaults->contains("Nerevo.axBlindApps"));
}
