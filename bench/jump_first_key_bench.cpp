// From a global hot key to the first key of a jump handed to XTest: the hot key pressed
// through XTest from another connection, its handler on the main queue starting the run on a
// queue of its own, the run into the fake market application up to its first digit. Needs a
// desktop of its own:
//   scripts/with-test-service.sh desktop -- build/bench/jump_first_key_bench
// and skips its cases without one. Besides the time of each case's iterations (their median and
// 90th percentile in the counters), the median of each step in milliseconds:
//   hotkey   the press posted → its handler runs on the main queue
//   queue    the handler → the run starts on its queue
//   lookup   the code checked, the application and its process found → its windows asked
//   window   the main window, its title and the sign-in scan → the activation asked
//   front    the activation → the application's window is the active one
//   focus    the focused element and the guard → the baseline starts
//   baseline the page's texts, the keyboard claimed, held modifiers released → the first key

#include "core/SyntheticInput.h"
#include "jump/JumpProbeLaunch.h"
#include "jump/JumpProbeRun.h"
#include "platform/HotkeyModifier.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace nerevo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

enum Stamp { pressed, handled, started, windows, activating, front, baseline, firstKey, kStamps };
constexpr std::array<const char*, kStamps - 1> kSteps{"hotkey", "queue", "lookup",  "window",
                                                      "front",  "focus", "baseline"};

// The moments of one jump, each taken the first time it happens.
struct Stamps {
    std::array<std::atomic<std::int64_t>, kStamps> at{};
    void reset() {
        for (auto& a : at) {
            a = 0;
        }
    }
    void take(Stamp stamp) {
        std::int64_t none = 0;
        at[stamp].compare_exchange_strong(
            none,
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count());
    }
    bool has(Stamp stamp) const { return at[stamp] != 0; }
    double millisecondsBetween(Stamp from, Stamp to) const {
        return double(at[to] - at[from]) / 1e6;
    }
};

class TimedWorkspace final : public platform::Workspace {
public:
    TimedWorkspace(platform::Workspace& inner, Stamps& stamps)
        : inner_(inner)
        , stamps_(stamps) {}
    std::optional<platform::RunningApplication> frontmostApplication() const override {
        return inner_.frontmostApplication();
    }
    std::vector<platform::RunningApplication> runningApplications() const override {
        return inner_.runningApplications();
    }
    platform::RunningApplication currentApplication() const override {
        return inner_.currentApplication();
    }
    bool activate(int processId) override {
        stamps_.take(activating);
        target_ = processId;
        return inner_.activate(processId);
    }
    std::vector<platform::AppWindow> windowsOf(int processId, std::string_view appId) override {
        return inner_.windowsOf(processId, appId);
    }
    std::optional<std::uint32_t> activeWindow() override { return inner_.activeWindow(); }
    bool activateWindow(std::uint32_t window) override { return inner_.activateWindow(window); }
    platform::CancelToken observeActivation(ActivationHandler handler) override {
        return inner_.observeActivation(std::move(handler));
    }
    std::optional<int> frontmostProcessId() override {
        const auto pid = inner_.frontmostProcessId();
        if (stamps_.has(activating) && pid == target_) {
            stamps_.take(front);
        }
        return pid;
    }

private:
    platform::Workspace& inner_;
    Stamps& stamps_;
    std::atomic<int> target_{0};
};

class TimedAccessibility final : public platform::fake::ForwardingAccessibility {
public:
    TimedAccessibility(platform::Accessibility& inner, Stamps& stamps)
        : ForwardingAccessibility(inner)
        , stamps_(stamps) {}
    platform::AXResult copyAttributeValue(const platform::AXElement& element,
                                          std::string_view attribute) override {
        if (element.isApplication() && attribute == platform::ax::windows) {
            stamps_.take(windows);
        }
        if (element.isApplication() && attribute == platform::ax::role) {
            stamps_.take(baseline); // the text collection starts at the application
        }
        return ForwardingAccessibility::copyAttributeValue(element, attribute);
    }

private:
    Stamps& stamps_;
};

// Takes the time of the first key and keeps it: the application's field stays empty for the
// next jump, and the run ends there.
class FirstKeyPoster final : public platform::KeyPoster {
public:
    FirstKeyPoster(platform::KeyPoster& inner, Stamps& stamps)
        : inner_(inner)
        , stamps_(stamps) {}
    bool post(const platform::KeyEvent&) override {
        stamps_.take(firstKey);
        return false;
    }
    bool postCharacter(char32_t, std::uint64_t) override {
        stamps_.take(firstKey);
        return false;
    }
    bool releaseHeldModifiers(std::uint64_t data) override {
        return inner_.releaseHeldModifiers(data);
    }

private:
    platform::KeyPoster& inner_;
    Stamps& stamps_;
};

pid_t spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto limit = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void measureFirstKey(benchmark::State& state, bool behindAnotherWindow) {
    if (!std::getenv("NEREVO_TEST_DESKTOP")) {
        state.SkipWithError("needs scripts/with-test-service.sh desktop");
        return;
    }
    platform::fake::ManualMainQueue main;
    Stamps stamps;
    auto launcher = platform::ProcessLauncher::create();
    auto x11Workspace = platform::x11::createWorkspace(main, launcher.get());
    auto x11Accessibility = platform::x11::createAccessibility(main);
    auto applications = platform::Applications::create(*launcher);
    auto screens = platform::x11::createScreens();
    auto xtest = platform::x11::createKeyPoster();
    TimedWorkspace workspace(*x11Workspace, stamps);
    TimedAccessibility accessibility(*x11Accessibility, stamps);
    FirstKeyPoster keys(*xtest, stamps);
    // The fake market application is on the bus: nothing is read from the screen.
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    JumpProbe::LexiconNames names;
    JumpProbe::Desktop desktop{workspace,
                               accessibility,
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

    const pid_t market = spawn({NEREVO_FAKE_MARKET, "--title", "同花顺"});
    const pid_t other = spawn({NEREVO_FAKE_BROWSER});
    auto bringToFront = [&](pid_t pid) {
        return waitUntil(
            [&] {
                x11Workspace->activate(pid);
                std::this_thread::sleep_for(20ms);
                return x11Workspace->frontmostProcessId() == pid;
            },
            10s);
    };
    // Ready once its quote page can be read over the accessibility bus.
    const bool ready = waitUntil(
        [&] {
            return JumpProbe::probeReadiness(desktop, JumpProbe::thsTarget, market).state ==
                   JumpProbe::Readiness::ready;
        },
        20s);
    auto deps = JumpProbe::standardLaunchDependencies(desktop);
    deps.running = [market](const JumpProbe::Target&) { return std::optional<int>(market); };

    auto hotkeys = platform::x11::createGlobalHotkeys(main);
    auto pool = platform::SerialQueue::create("dev.nerevo.jump");
    std::atomic<bool> done{false};
    JumpProbe::Outcome outcome;
    const std::uint32_t combination =
        platform::HotkeyModifier::control | platform::HotkeyModifier::shift;
    const auto registered =
        hotkeys->registerHotkey(103, combination, {platform::kHotkeySignature, 3}, [&] {
            stamps.take(handled);
            pool->async([&] {
                stamps.take(started);
                outcome = JumpProbe::runJump("600519", JumpProbe::thsTarget, deps, 30);
                done = true;
            });
        });
    // Another client presses it.
    auto presser =
        platform::x11::createKeyPoster(std::make_shared<platform::x11::PostedKeyJournal>());

    auto jump = [&]() -> bool {
        if (!bringToFront(behindAnotherWindow ? other : market)) {
            return false;
        }
        // As before a user's next hot key, nothing the previous jump asked is still remembered.
        std::this_thread::sleep_for(600ms);
        stamps.reset();
        done = false;
        stamps.take(pressed);
        presser->post({103, true, combination});
        presser->post({103, false, combination});
        const auto limit = Clock::now() + 10s;
        while (!done && Clock::now() < limit) {
            main.runPending();
            std::this_thread::sleep_for(50us);
        }
        return done && stamps.has(firstKey) && outcome.steps.back() == "按键发送失败";
    };

    if (!ready || market <= 0 || other <= 0) {
        state.SkipWithError("the fake applications did not start");
    } else if (registered != platform::HotkeyStatus::ok) {
        state.SkipWithError("the hot key could not be registered");
    } else if (!jump()) { // the first one opens the accessibility bus's connections
        state.SkipWithError(("no first key: " + outcome.steps.back()).c_str());
    } else {
        std::vector<double> totals;
        std::array<std::vector<double>, kStamps - 1> steps;
        for (auto _ : state) {
            if (!jump()) {
                state.SkipWithError(("no first key: " + outcome.steps.back()).c_str());
                break;
            }
            const double total = stamps.millisecondsBetween(pressed, firstKey);
            state.SetIterationTime(total / 1e3);
            totals.push_back(total);
            for (int s = 0; s + 1 < kStamps; ++s) {
                steps[std::size_t(s)].push_back(stamps.millisecondsBetween(Stamp(s), Stamp(s + 1)));
            }
        }
        state.counters["median_ms"] = percentile(totals, 0.5);
        state.counters["p90_ms"] = percentile(totals, 0.9);
        for (int s = 0; s + 1 < kStamps; ++s) {
            state.counters[kSteps[std::size_t(s)]] = percentile(steps[std::size_t(s)], 0.5);
        }
    }
    pool.reset();
    hotkeys.reset();
    end(market);
    end(other);
}

} // namespace

static void BM_FirstKeyBehindAnotherWindow(benchmark::State& state) {
    measureFirstKey(state, true);
}
static void BM_FirstKeyFrontmost(benchmark::State& state) {
    measureFirstKey(state, false);
}
BENCHMARK(BM_FirstKeyBehindAnotherWindow)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstKeyFrontmost)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
