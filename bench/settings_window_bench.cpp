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
#include "ui/PaperMainQueue.h"
#include "ui/PaperWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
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
    return std::make_unique<SettingsWindow>(
        *d.store, [](const AppSettings&) {}, [] {}, [] {}, services);
}

// Milliseconds from the start of the request to the first paint of the window that follows.
double untilFirstPaint(QWidget* window, const QElapsedTimer& since) {
    QEventLoop loop;
    FirstPaint watch(loop);
    window->installEventFilter(&watch);
    window->update();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!watch.painted) {
        loop.exec();
    }
    window->removeEventFilter(&watch);
    return watch.painted ? double(since.nsecsElapsed()) / 1e6 : -1;
}

// Lets the window's hide and the rest of the last round settle.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
}

void setScale(Desktop& d, std::int64_t index) {
    d.store->update([index](AppSettings& r) { r.uiScale = index; });
}

} // namespace

static void BM_OpenCold(benchmark::State& state) {
    Desktop* d = desktop();
    if (!d) {
        state.SkipWithError("needs Xvfb (package xvfb) to run an X server of its own");
        return;
    }
    setScale(*d, state.range(0));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = makeWindow(*d);
        window->applySettings(d->store->current());
        window->showWindow();
        const double ms = untilFirstPaint(window->controller().window(), timer);
        if (ms < 0) {
            state.SkipWithError("the window was never painted");
            break;
        }
        state.SetIterationTime(ms / 1000);
        window.reset();
        settle();
    }
}
BENCHMARK(BM_OpenCold)
    ->Arg(0)
    ->Arg(5)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

static void BM_OpenWarm(benchmark::State& state) {
    Desktop* d = desktop();
    if (!d) {
        state.SkipWithError("needs Xvfb (package xvfb) to run an X server of its own");
        return;
    }
    setScale(*d, 0);
    auto window = makeWindow(*d);
    for (auto _ : state) {
        window->controller().closeWindow();
        settle();
        QElapsedTimer timer;
        timer.start();
        window->applySettings(d->store->current());
        window->showWindow();
        const double ms = untilFirstPaint(window->controller().window(), timer);
        if (ms < 0) {
            state.SkipWithError("the window was never painted");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_OpenWarm)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_ScaleRebuild(benchmark::State& state) {
    Desktop* d = desktop();
    if (!d) {
        state.SkipWithError("needs Xvfb (package xvfb) to run an X server of its own");
        return;
    }
    setScale(*d, 0);
    auto window = makeWindow(*d);
    QElapsedTimer shown;
    shown.start();
    window->showWindow();
    untilFirstPaint(window->controller().window(), shown);
    std::int64_t index = 0;
    for (auto _ : state) {
        settle();
        index = index == 0 ? 3 : 0;
        AppSettings record = d->store->current();
        record.uiScale = index;
        QElapsedTimer timer;
        timer.start();
        window->applySettings(record);
        const double ms = untilFirstPaint(window->controller().window(), timer);
        if (ms < 0) {
            state.SkipWithError("the window was never painted");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_ScaleRebuild)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
