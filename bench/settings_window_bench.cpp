// What opening the settings window costs, from the request to its first paint on an X server of
// its own (Xvfb; skipped without one): cold (the window made, its whole content built and the
// record applied, then shown), warm (the kept window given the record again and shown once more)
// and a rebuild of the shown content at another interface scale. The lexicon is loaded before,
// as the program has it by the time anyone opens the settings.

#include "RecognitionBench.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "platform/fake/FakePlatform.h"
#include "settings/SettingsWindow.h"
#include "support/ChildProcess.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

// Ends the loop at the first paint of the watched window.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QEventLoop& loop)
        : loop_(loop) {}
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            loop_.quit();
        }
        return false;
    }

private:
    QEventLoop& loop_;
};

struct Desktop {
    std::unique_ptr<test::ChildProcess> xvfb;
    std::unique_ptr<QApplication> application;
    platform::fake::TemporaryDirectory folder;
    std::unique_ptr<LogFile> log;
    platform::fake::MemoryPreferences defaults;
    std::unique_ptr<AppSettingsStore> store;
    std::unique_ptr<RecognitionService> recognition;
};

// One X server and application for every benchmark of the run; none when Xvfb cannot start.
Desktop* desktop() {
    static Desktop* shared = []() -> Desktop* {
        auto* d = new Desktop;
        d->xvfb = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1680x1560x24",
                                     "-nolisten", "tcp"},
            true);
        const auto display = d->xvfb->started() ? d->xvfb->readLine(10s) : std::nullopt;
        if (!display) {
            return nullptr;
        }
        ::setenv("DISPLAY", (":" + *display).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "settings_window_bench";
        static char* argv[] = {name, nullptr};
        d->application = std::make_unique<QApplication>(argc, argv);
        d->log = std::make_unique<LogFile>(d->folder.path() / "log.txt");
        d->store = std::make_unique<AppSettingsStore>(d->defaults, *d->log);
        d->recognition = std::make_unique<RecognitionService>(bench::benchEnvironment());
        d->recognition->ensureLoaded();
        return d;
    }();
    return shared;
}

std::unique_ptr<SettingsWindow> makeWindow(Desktop& d) {
    SettingsWindowServices services;
    services.recognition = d.recognition.get();
    services.appStatus = [](const JumpProbe::Target& target) {
        return JumpProbe::AppStatus{target.title, target.bundleIdentifier, true, false};
    };
    return std::make_unique<SettingsWindow>(*d.store, test::settingsCallbacks(), services);
}

// Runs the request, which returns the window it opens or changes, and waits for that window's
// next paint; reports the time in between, or skips when nothing was painted within 5 s.
bool timeUntilPainted(benchmark::State& state, const std::function<QWidget*()>& request) {
    QElapsedTimer timer;
    timer.start();
    QWidget* window = request();
    QEventLoop loop;
    FirstPaint watch(loop);
    window->installEventFilter(&watch);
    window->update();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!watch.painted) {
        loop.exec();
    }
    window->removeEventFilter(&watch);
    if (!watch.painted) {
        state.SkipWithError("the window was never painted");
        return false;
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    return true;
}

// Lets the window's hide and the rest of the last round settle.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
}

// The shared desktop with the stored record at the scale step; none, and the benchmark
// skipped, without an X server.
Desktop* desktopAt(benchmark::State& state, std::int64_t index) {
    Desktop* d = desktop();
    if (!d) {
        state.SkipWithError("needs Xvfb (package xvfb) to run an X server of its own");
        return nullptr;
    }
    d->store->update([index](AppSettings& r) { r.uiScale = index; });
    return d;
}

} // namespace

static void BM_OpenCold(benchmark::State& state) {
    Desktop* d = desktopAt(state, state.range(0));
    if (!d) {
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<SettingsWindow> window;
        const bool painted = timeUntilPainted(state, [&] {
            window = makeWindow(*d);
            window->applySettings(d->store->current());
            window->showWindow();
            return window->controller().window();
        });
        window.reset();
        settle();
        if (!painted) {
            break;
        }
    }
}
BENCHMARK(BM_OpenCold)
    ->Arg(0)
    ->Arg(5)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

static void BM_OpenWarm(benchmark::State& state) {
    Desktop* d = desktopAt(state, 0);
    if (!d) {
        return;
    }
    auto window = makeWindow(*d);
    for (auto _ : state) {
        window->controller().closeWindow();
        settle();
        if (!timeUntilPainted(state, [&] {
                window->applySettings(d->store->current());
                window->showWindow();
                return window->controller().window();
            })) {
            break;
        }
    }
}
BENCHMARK(BM_OpenWarm)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_ScaleRebuild(benchmark::State& state) {
    Desktop* d = desktopAt(state, 0);
    if (!d) {
        return;
    }
    auto window = makeWindow(*d);
    window->showWindow();
    settle();
    std::int64_t index = 0;
    for (auto _ : state) {
        settle();
        AppSettings record = d->store->current();
        record.uiScale = index = index == 0 ? 3 : 0;
        if (!timeUntilPainted(state, [&] {
                window->applySettings(record);
                return window->controller().window();
            })) {
            break;
        }
    }
}
BENCHMARK(BM_ScaleRebuild)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
