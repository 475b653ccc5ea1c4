// What showing the floating result card costs: from show() to the card's first frame painted
// and handed to the display, for 1, 10 and 25 hits in pages and in the scrolling list; the first
// show of a process is reported on its own. Run it on a display (xvfb-run) for real windows,
// once with QT_SCALE_FACTOR=1 and once with 2. The resident memory after the first show and
// after 200 shows and dismissals is reported as counters.

#include "CardBench.h"
#include "card/EscapablePanel.h"
#include "card/ResultCardController.h"
#include "core/LogFile.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"
#include "ui/PaperMainQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

using namespace nerevo;
using nerevo::bench::application;
using nerevo::bench::hits;

// Counts the paints of the card's panel.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Rig {
    platform::fake::ManualClock clock;
    std::shared_ptr<platform::fake::ManualMainQueue> main =
        std::make_shared<platform::fake::ManualMainQueue>(&clock);
    platform::fake::FakeWorkspace workspace{*main};
    platform::fake::ManualSerialQueue jobs;
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    PaintCounter counter;
    std::unique_ptr<ResultCardController> controller;

    explicit Rig(ResultCardOverflowMode mode) {
        application();
        PaperMainQueue::setShared(main);
        ResultCardEnvironment env{
            .main = *main, .clock = clock, .workspace = workspace, .jumpQueue = jobs};
        env.log = &log;
        controller = std::make_unique<ResultCardController>(std::move(env));
        AppSettings settings;
        settings.popupKeyboardNav = false;
        settings.resultCardOverflowMode = mode;
        controller->applySettings(settings);
    }
    ~Rig() {
        controller.reset();
        main->runPending();
        PaperMainQueue::setShared(nullptr);
    }

    // Shows the card and waits until its panel has painted.
    void showAndPaint(const std::vector<StockHit>& list) {
        const int before = counter.paints;
        controller->show(list, platform::Rect{400, 500, 120, 18}, false, {460, 500});
        controller->panel()->installEventFilter(&counter);
        main->runPending();
        QElapsedTimer waited;
        waited.start();
        while (counter.paints == before && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    void dismiss() {
        controller->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

void BM_FirstShow(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig(ResultCardOverflowMode::pages);
        const auto list = hits(10);
        const auto start = std::chrono::steady_clock::now();
        rig.showAndPaint(list);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["rss_mb"] = residentMegabytes();
        rig.dismiss();
    }
}
BENCHMARK(BM_FirstShow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Show(benchmark::State& state) {
    const auto mode =
        state.range(1) ? ResultCardOverflowMode::scroll : ResultCardOverflowMode::pages;
    Rig rig(mode);
    const auto list = hits(int(state.range(0)));
    rig.showAndPaint(list);
    rig.dismiss();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.showAndPaint(list);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rig.dismiss();
    }
}
BENCHMARK(BM_Show)
    ->ArgsProduct({{1, 10, 25}, {0, 1}})
    ->ArgNames({"hits", "scroll"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_MemoryOverCycles(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig(ResultCardOverflowMode::pages);
        const auto list = hits(10);
        rig.showAndPaint(list);
        rig.dismiss();
        const double first = residentMegabytes();
        for (int i = 0; i < 200; ++i) {
            rig.showAndPaint(list);
            rig.dismiss();
        }
        state.counters["rss_first_mb"] = first;
        state.counters["rss_after200_mb"] = residentMegabytes();
    }
}
BENCHMARK(BM_MemoryOverCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
