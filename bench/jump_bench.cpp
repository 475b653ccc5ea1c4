/*
 * Times four pieces of the jump's processor work against in-memory fakes, so no real desktop, bus
 * or screen adds to the numbers. The status, sign-in and text benchmarks each build their own
 * Fakes and reach the probe through its desktop; the two tree walks also share one window builder.
 * The last benchmark needs no desktop and only turns a launcher entry into arguments.
 */
#include "jump/JumpProbe.h"
#include "jump/JumpProbeInspection.h"
#include "platform/fake/FakeApplications.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/DesktopExec.h"

#include <benchmark/benchmark.h>

using namespace nerevo;
using platform::AXElement;
namespace ax = platform::ax;

namespace {

// Member order matters: main takes the clock's address, workspace and accessibility take main, and
// desktop is built from the members above it, so it has to stay last.
struct Fakes {
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeAccessibility accessibility{main};
    platform::fake::FakeApplications applications;
    platform::fake::FakeProcessLauncher launcher;
    platform::fake::FakeScreens screens;
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    JumpProbe::LexiconNames names;
    JumpProbe::Desktop desktop{
        workspace, accessibility, applications, launcher, screens,
        capture,   recognizer,    names,        clock,    [](const LogRecord&) {}};
};

// A window with rows of static texts, each answering at once.
AXElement wideWindow(platform::fake::FakeAccessibility& fake, int rows) {
    const AXElement window(1, "w");
    platform::AXElements children;
    for (int i = 0; i < rows; ++i) {
        const AXElement row(1, "w/" + std::to_string(i));
        fake.set(row, ax::role, std::string(ax::staticTextRole));
        fake.set(row, ax::value, "600519 贵州茅台 1688.00 +0.52% " + std::to_string(i));
        // An explicit empty list makes each row a leaf, so the tree is one level deep: 400 rows
        // give 401 elements with the window.
        fake.set(row, ax::children, platform::AXElements{});
        children.push_back(row);
    }
    fake.set(window, ax::role, std::string(ax::windowRole));
    fake.set(window, ax::title, std::string("同花顺"));
    fake.set(window, ax::children, children);
    return window;
}

} // namespace

// The console and the dispatch ask the status of every target often: within three seconds
// the answer comes from the cache.
static void BM_AppStatusFromTheCache(benchmark::State& state) {
    Fakes fakes;
    fakes.workspace.setRunning({{7, JumpProbe::thsTarget.bundleIdentifier, "同花顺", false}});
    // Fills the cache before timing starts. Nothing here advances the manual clock, so the entry
    // does not age however long the loop runs.
    JumpProbe::appStatus(fakes.desktop, JumpProbe::thsTarget);
    for (auto _ : state) {
        benchmark::DoNotOptimize(JumpProbe::appStatus(fakes.desktop, JumpProbe::thsTarget));
    }
}
BENCHMARK(BM_AppStatusFromTheCache);

// The walks' own work over a tree that answers at once: the sign-in scan's whole budget of
// 160 elements, and a baseline collection of 300.
static void BM_SignInScanOfAFullBudget(benchmark::State& state) {
    Fakes fakes;
    // More rows than the budget, so the walk ends at its limit and not at the end of the tree.
    const AXElement window = wideWindow(fakes.accessibility, 400);
    const JumpProbe::Inspection in = JumpProbe::inspectionOf(fakes.desktop);
    for (auto _ : state) {
        // Forgets the reads of the previous iteration, so they do not pile up as the iterations go
        // on.
        fakes.accessibility.clearReads();
        benchmark::DoNotOptimize(JumpProbe::signInReason(
            in, window, fakes.clock.monotonicNow() + std::chrono::hours(1)));
    }
}
BENCHMARK(BM_SignInScanOfAFullBudget);

static void BM_CollectTextsOf300Elements(benchmark::State& state) {
    Fakes fakes;
    const AXElement window = wideWindow(fakes.accessibility, 400);
    const JumpProbe::Inspection in = JumpProbe::inspectionOf(fakes.desktop);
    for (auto _ : state) {
        fakes.accessibility.clearReads();
        std::vector<std::string> texts;
        // The deadline is an hour ahead on a clock that stands still, which leaves the 300
        // elements as the limit.
        JumpProbe::collectTexts(in, window, 300, fakes.clock.monotonicNow() + std::chrono::hours(1),
                                texts);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_CollectTextsOf300Elements);

static void BM_ExecArgumentsOfATypicalEntry(benchmark::State& state) {
    platform::DesktopEntry entry;
    entry.file = "/usr/share/applications/cn.com.10jqka.macstockPro.desktop";
    entry.name = "同花顺";
    // Covers a quoted program, a plain flag, quotes opening in mid-argument around a space, and a
    // field code.
    entry.exec = R"("/opt/ths/bin/hexin" --no-sandbox --class="Hexin Stock" %U)";
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::execArguments(entry));
    }
}
BENCHMARK(BM_ExecArgumentsOfATypicalEntry);
