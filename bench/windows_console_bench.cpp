// What the console costs the main thread: building it, a refresh that changes only texts and
// states (the recognitions' road, at most twice a second), a refresh whose target list changed
// (the chips built anew), and writing eight pinned cards into the deck as an opening does.

#include "windows/ConsolePinnedDeck.h"
#include "windows/ConsoleWindowController.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace nerevo;

QApplication& application() {
    static int argc = 1;
    static char name[] = "windows_console_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static auto* app = new QApplication(argc, argv);
    return *app;
}

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ConsoleModel model(int pinned) {
    ConsoleModelInputs inputs;
    inputs.trusted = true;
    inputs.week = {"12-28 → 01-03", 12, 3, 1};
    inputs.targetStatus = [](const JumpProbe::Target& target) {
        return JumpProbe::AppStatus{target.title, target.id, true, target.id == "ths"};
    };
    for (int i = 0; i < pinned; ++i) {
        QImage picture(264, 200, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        inputs.pinnedCards.push_back(
            {"card-" + std::to_string(i), "贵州茅台", "600519", i == 0, picture});
    }
    return makeConsoleModel(inputs);
}

void BM_ConsoleBuild(benchmark::State& state) {
    application();
    for (auto _ : state) {
        ConsoleWindowController console(1);
        benchmark::DoNotOptimize(&console);
    }
    settle();
}
BENCHMARK(BM_ConsoleBuild)->Unit(benchmark::kMillisecond);

void BM_ConsoleRefreshSameTargets(benchmark::State& state) {
    application();
    ConsoleWindowController console(1);
    ConsoleModel next = model(int(state.range(0)));
    console.update(next);
    std::int64_t jumps = 0;
    for (auto _ : state) {
        next.week.jumps = ++jumps;
        console.update(next);
    }
    settle();
}
BENCHMARK(BM_ConsoleRefreshSameTargets)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_ConsoleRefreshNewTargets(benchmark::State& state) {
    application();
    ConsoleWindowController console(1);
    ConsoleModel next = model(0);
    int round = 0;
    for (auto _ : state) {
        next.targets.front().hint = "当前：" + std::to_string(++round);
        console.update(next);
        settle();
    }
}
BENCHMARK(BM_ConsoleRefreshNewTargets)->Unit(benchmark::kMicrosecond);

void BM_ConsoleDeckRebuild(benchmark::State& state) {
    application();
    ConsoleWindowController console(1);
    const ConsoleModel next = model(8);
    for (auto _ : state) {
        console.pinnedDeck()->clearSignature();
        console.update(next);
        settle();
    }
}
BENCHMARK(BM_ConsoleDeckRebuild)->Unit(benchmark::kMicrosecond);

} // namespace
