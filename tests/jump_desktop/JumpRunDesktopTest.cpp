// Whole jumps into the fake market application on a desktop of their own, typed through XTest:
// what the application records, in order, with another window in front at the start, a held
// Alt, letters on and off the keyboard map, the focus taken away while typing, two jumps at
// once, and the key monitor's view of the posted keys.

#include "core/SyntheticInput.h"
#include "jump/JumpProbeRun.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "support/ChildProcess.h"
#include "support/FakeApps.h"
#include "support/Files.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::FailureKind;
using JumpProbe::Outcome;
namespace fs = std::filesystem;
namespace x11 = platform::x11;

namespace {

using test::kBrowser;
using test::kMarket;

// Unlike a wait that steps the main queue, this one only sleeps, so callbacks waiting on the queue
// do not run unless the condition runs them. The condition is tried before the clock is looked at,
// so one that already holds succeeds whatever the timeout.
template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout = 10s) {
    const auto limit = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// "press key=6 text=6 mods=none native=15" → "press 6 none"; other lines as they are.
std::vector<std::string> keyEvents(const fs::path& file) {
    std::vector<std::string> out;
    for (const std::string& line : test::readLines(file)) {
        std::istringstream words(line);
        std::string kind, key, text, mods;
        words >> kind >> key >> text >> mods;
        if (kind == "press" || kind == "release") {
            // Cuts off "key=" (4 characters) and "mods=" (5). Only press and release lines may
            // come here, because substr throws when it starts past the end of a missing word.
            out.push_back(kind + " " + key.substr(4) + " " + mods.substr(5));
        } else {
            out.push_back(line);
        }
    }
    return out;
}

// The events of typing the code and (when asked) Return, nothing held.
std::vector<std::string> plainKeys(const std::string& code, bool withReturn) {
    // For "6" with Return this gives press 6, release 6, press Return, return text=6, release
    // Return: the application takes the text on the press, so that line stands between the two
    // Return events.
    std::vector<std::string> out;
    for (const char c : code) {
        out.push_back("press " + std::string(1, c) + " none");
        out.push_back("release " + std::string(1, c) + " none");
    }
    if (withReturn) {
        out.push_back("press Return none");
        out.push_back("return text=" + code);
        out.push_back("release Return none");
    }
    return out;
}

// The events of the digits, the letters and Return, and the other lines, in order: what the
// modifiers did themselves is left out.
std::vector<std::string> typedKeys(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& event : events) {
        std::istringstream words(event);
        std::string kind, key;
        words >> kind >> key;
        const bool keyEvent = kind == "press" || kind == "release";
        // "press A shift" stays and "press Shift_L shift" goes, so the state of the modifiers can
        // still be checked on the typed keys. A "return text=" line is no key event and stays too.
        const bool typed = key == "Return" || (key.size() == 1 && std::isalnum(key[0]));
        if (!keyEvent || typed) {
            out.push_back(event);
        }
    }
    return out;
}

// Posts through another poster, and lets the test act after each posting (counted).
class WrappingPoster final : public platform::KeyPoster {
public:
    // Keeps only a reference, so the inner poster has to outlive this one.
    explicit WrappingPoster(platform::KeyPoster& inner)
        : inner_(inner) {}
    bool post(const platform::KeyEvent& event) override { return after(inner_.post(event)); }
    bool postCharacter(char32_t character, std::uint64_t data) override {
        return after(inner_.postCharacter(character, data));
    }
    // Counts as one posting, however many modifiers were down; the numbers the focus tests wait
    // for rely on that.
    bool releaseHeldModifiers(std::uint64_t data) override {
        return after(inner_.releaseHeldModifiers(data));
    }
    std::function<void(int posts)> hook;

private:
    bool after(bool posted) {
        // Failed postings are not counted, nor are those made while no hook is set. The hook runs
        // before the caller gets its answer, so whatever it changes is in place before the next
        // key.
        if (posted && hook) {
            hook(++posts_);
        }
        return posted;
    }
    platform::KeyPoster& inner_;
    int posts_ = 0;
};

// Each test has a fresh market application with a browser in front of it, both logging their keys.
// The jump runs on the real X11 services, except that screen capture and text recognition are
// fakes and the postings pass through the wrapper.
class JumpRunDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs scripts/with-test-service.sh desktop";
        }
        if (!*kMarket) {
            GTEST_SKIP() << "the fake market application is not built here";
        }
        // The coordinator is shared by the whole process, so jumps of an earlier test would
        // otherwise still count in this one.
        JumpCoordinator::shared().reset();
        // Named after the test, so the key logs of different tests do not mix.
        folder = fs::path(std::getenv("XDG_RUNTIME_DIR")) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        market = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            kMarket, "--title", "同花顺", "--keylog", (folder / "market.keys").string()});
        ASSERT_TRUE(market->waitForLine("ready", 20s));
        // Another application in front of it.
        browser = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{kBrowser, "--keylog", (folder / "browser.keys").string()});
        ASSERT_TRUE(browser->waitForLine("ready", 20s));
        // The window manager may leave the focus where it was; asked as a pager, it moves it.
        ASSERT_TRUE(waitUntil([&] {
            // Asked again on every round, since a single request may go unheeded.
            workspace->activate(browser->pid());
            std::this_thread::sleep_for(20ms);
            return workspace->frontmostProcessId() == browser->pid();
        }));
        deps = JumpProbe::standardLaunchDependencies(desktop);
        // Answers with the process started above for whatever target is asked about, so the jump
        // finds this program running and does not launch one. The pid is copied into the function.
        deps.running = [pid = market->pid()](const JumpProbe::Target&) {
            return std::optional<int>(pid);
        };
    }

    void expectMarketRecords(const std::vector<std::string>& expected) {
        // The count takes in modifier events, which the comparison below leaves out, so it is only
        // a lower bound. The pause after it lets in the remaining lines, and any surplus ones that
        // the exact comparison must catch.
        EXPECT_TRUE(waitUntil(
            [&] { return keyEvents(folder / "market.keys").size() >= expected.size(); }, 5s));
        std::this_thread::sleep_for(300ms); // nothing more arrives
        EXPECT_EQ(typedKeys(keyEvents(folder / "market.keys")), expected);
    }

    fs::path folder;
    platform::fake::ManualMainQueue main;
    std::unique_ptr<platform::ProcessLauncher> launcher = platform::ProcessLauncher::create();
    std::unique_ptr<platform::Workspace> workspace = x11::createWorkspace(main, launcher.get());
    std::unique_ptr<platform::Accessibility> accessibility = x11::createAccessibility(main);
    std::unique_ptr<platform::Applications> applications =
        platform::Applications::create(*launcher);
    std::unique_ptr<platform::Screens> screens = x11::createScreens();
    // The fake market application is on the bus: nothing is read from the screen.
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    JumpProbe::LexiconNames names;
    std::unique_ptr<platform::KeyPoster> xtest = x11::createKeyPoster();
    // Declared after the poster it refers to and before the desktop that takes its address; the
    // desktop in turn holds references to the services above, so this order has to stay.
    WrappingPoster keys{*xtest};
    JumpProbe::Desktop desktop{*workspace,
                               *accessibility,
                               *applications,
                               *launcher,
                               *screens,
                               capture,
                               recognizer,
                               names,
                               platform::systemClock(),
                               [](const LogRecord&) {},
                               {},
                               &keys};
    JumpProbe::LaunchDependencies deps;
    std::unique_ptr<test::ChildProcess> market;
    std::unique_ptr<test::ChildProcess> browser;
};

} // namespace

TEST_F(JumpRunDesktopTest, TheCodeAndReturnArriveAsPlainKeysThatTheMonitorKnowsAsOwn) {
    auto monitor = x11::createKeyMonitor(main);
    std::vector<std::pair<std::uint32_t, bool>> seen; // key code, own
    ASSERT_TRUE(monitor->start([&](const platform::ReceivedKeyEvent& event) {
        seen.emplace_back(event.keyCode.value_or(0), SyntheticInput::isOwnEvent(event));
    }));

    // A code the quote table does not show: only the label shows it, once Return is in.
    const Outcome outcome = JumpProbe::runJump("601318", JumpProbe::thsTarget, deps, 30);
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    EXPECT_EQ(outcome.steps.back(), "校验：页面里出现 601318");
    EXPECT_EQ(outcome.road, "atspi") << "a program on the bus is read over it";
    // Shows that the page was really not read from the screen.
    EXPECT_TRUE(recognizer.runs().empty());
    expectMarketRecords(plainKeys("601318", true));
    // The browser was in front when the jump began, so a key sent before the switch would be in
    // its log.
    EXPECT_TRUE(test::readLines(folder / "browser.keys").empty());

    // The jump ran on this thread, and the monitor's events waited on the queue until now.
    main.runPending();
    // Six digits and Return are seven keys, each with a press and a release: 7 × 2 = 14.
    ASSERT_EQ(seen.size(), 14u);
    for (const auto& [key, own] : seen) {
        EXPECT_TRUE(own) << key;
    }
    seen.clear();
    // xdotool goes through XTest as the jump's poster does, so the monitor has to tell own keys by
    // more than the way they came.
    ASSERT_EQ(test::runProgram({"xdotool", "key", "6"}), 0);
    ASSERT_TRUE(waitUntil([&] {
        main.runPending();
        return seen.size() == 2;
    }));
    // The press and the release of the 6 key, both with key code 22 and neither marked as own.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, bool>>{{22, false}, {22, false}}));
    // The vector is declared after the monitor and so destroyed before it; the monitor is stopped
    // while the vector its callback fills still exists.
    monitor->stop();
}

TEST_F(JumpRunDesktopTest, AnAltHeldBeforehandIsReleasedFirst) {
    // With Alt still down the digits would arrive as Alt combinations, while the expected events
    // below have no modifier at all.
    ASSERT_EQ(test::runProgram({"xdotool", "keydown", "Alt_L"}), 0); // through XTest
    const Outcome outcome = JumpProbe::runJump("600519", JumpProbe::thsTarget, deps, 30);
    // Leaves no Alt down for the tests that follow, whatever the jump did with it.
    test::runProgram({"xdotool", "keyup", "Alt_L"});
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    expectMarketRecords(plainKeys("600519", true));
}

TEST_F(JumpRunDesktopTest, LettersArriveByTheirKeysWithShift) {
    const Outcome outcome = JumpProbe::runJump("AAPL", JumpProbe::thsTarget, deps, 30);
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    // The events of Shift itself are filtered out, but its state shows on every letter. Return has
    // none, so Shift must be up again by then.
    expectMarketRecords({"press A shift", "release A shift", "press A shift", "release A shift",
                         "press P shift", "release P shift", "press L shift", "release L shift",
                         "press Return none", "return text=AAPL", "release Return none"});
}

TEST_F(JumpRunDesktopTest, LettersOffTheKeyboardMapArriveOnASpareKey) {
    // The keys of a, p and l, to be given back afterwards (only they: a window manager may
    // take a while over every key of the map changed).
    std::vector<std::string> restore{"xmodmap"};
    test::ChildProcess dump({"xmodmap", "-pke"});
    while (auto line = dump.readLine(5s)) {
        std::istringstream words(*line);
        std::string keycode, number, equals, first;
        words >> keycode >> number >> equals >> first;
        // A line reads like "keycode  38 = a A a A", so the fourth word is the key's plain symbol.
        // The whole line is itself a valid xmodmap expression and serves to put the key back.
        if (first == "a" || first == "p" || first == "l") {
            restore.insert(restore.end(), {"-e", *line});
        }
    }
    // The program name and "-e" with a line for each of three keys: 1 + 3 × 2 = 7. A map with one
    // of the letters missing or on two keys stops the test before anything is changed.
    ASSERT_EQ(restore.size(), 7u);
    ASSERT_EQ(
        test::runProgram({"xmodmap", "-e", "keysym a =", "-e", "keysym p =", "-e", "keysym l ="}),
        0);
    const Outcome outcome = JumpProbe::runJump("AAPL", JumpProbe::thsTarget, deps, 30);
    // Put back before the results are checked, so that a failed check does not leave the map
    // without these letters.
    EXPECT_EQ(test::runProgram(restore), 0);
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    // No Shift this time: the spare key yields the capital letter by itself.
    expectMarketRecords({"press A none", "release A none", "press A none", "release A none",
                         "press P none", "release P none", "press L none", "release L none",
                         "press Return none", "return text=AAPL", "release Return none"});
}

TEST_F(JumpRunDesktopTest, TheFocusTakenAfterTheThirdKeyStopsTheTyping) {
    keys.hook = [&](int posts) {
        // Posting 1 releases the modifiers and each digit takes two, down and up: 1 + 3 × 2 = 7,
        // so the focus moves right after the third digit is released.
        if (posts == 7) { // the held modifiers, then three digits
            workspace->activate(browser->pid());
            // Holds the typing up until the browser is really in front; otherwise the fourth digit
            // could go out before the focus had moved.
            waitUntil([&] { return workspace->frontmostProcessId() == browser->pid(); }, 3s);
        }
    };
    const Outcome outcome = JumpProbe::runJump("600519", JumpProbe::thsTarget, deps, 30);
    EXPECT_EQ(outcome.failure, FailureKind::activationFailed);
    EXPECT_EQ(outcome.problem, "同花顺已不在前台，已停止键入，部分按键已发送，没有按回车。");
    EXPECT_EQ(outcome.steps.back(), "焦点已离开同花顺");
    expectMarketRecords(plainKeys("600", false));
    // Modifier events are left out here, so this shows that no digit, letter or Return reached the
    // browser.
    EXPECT_EQ(typedKeys(keyEvents(folder / "browser.keys")), std::vector<std::string>{});
}

TEST_F(JumpRunDesktopTest, TheFocusTakenInThePauseKeepsReturnBack) {
    keys.hook = [&](int posts) {
        // 1 + 6 × 2 = 13: all six digits are in and Return is not yet sent, so the log must hold
        // the whole code and no Return.
        if (posts == 13) {
            workspace->activate(browser->pid());
            waitUntil([&] { return workspace->frontmostProcessId() == browser->pid(); }, 3s);
        }
    };
    const Outcome outcome = JumpProbe::runJump("600519", JumpProbe::thsTarget, deps, 30);
    EXPECT_EQ(outcome.failure, FailureKind::activationFailed);
    expectMarketRecords(plainKeys("600519", false));
    EXPECT_EQ(typedKeys(keyEvents(folder / "browser.keys")), std::vector<std::string>{});
}

TEST_F(JumpRunDesktopTest, OfTwoJumpsStartedTogetherOnlyTheNewerTypes) {
    // Both threads wait here for each other, so neither jump gets a head start from being launched
    // first.
    std::latch start(2);
    auto jump = [&](const char* code) {
        // The code is copied, because the parameter is gone when this function returns, perhaps
        // before the thread has started. What is taken by reference lives until both results are
        // fetched.
        return std::async(std::launch::async, [&, code] {
            start.arrive_and_wait();
            return JumpProbe::runJump(code, JumpProbe::thsTarget, deps, 30);
        });
    };
    auto first = jump("000001");
    auto second = jump("600519");
    const Outcome a = first.get();
    const Outcome b = second.get();
    // Either thread may win, so the generation in the outcome decides which jump counts as the
    // newer.
    const Outcome& newer = a.generation > b.generation ? a : b;
    const Outcome& older = a.generation > b.generation ? b : a;
    EXPECT_TRUE(newer.success) << newer.problem.value_or("");
    EXPECT_EQ(older.failure, FailureKind::cancelled);
    // Only the newer code and one Return are in the log, so the cancelled jump typed nothing.
    expectMarketRecords(plainKeys(newer.code, true));
}
