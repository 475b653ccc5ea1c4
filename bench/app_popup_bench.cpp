// From the release of the mouse button over a selection in another program to the map of the
// card's window, measured from outside the program: the bench clicks with XTEST in a second
// client, which takes PRIMARY on the release, and reads the card window's MapNotify on a
// connection of its own. Beside it the floor of the same measurement: a client that only
// fetches PRIMARY and maps a blank window. Each case runs 20 selections (each a new text); the
// press of the next one closes the card. Needs a desktop of its own:
//   scripts/with-test-service.sh desktop -- build/bench/app_popup_bench
// and skips its cases without one. The machine's load is reported with the figures: compare
// cases of one run only.

#include "DesktopBench.h"

#include <benchmark/benchmark.h>

using namespace nerevo;
using namespace nerevo::bench;

namespace {

constexpr int kRuns = 20;

bool skipWithoutDesktop(benchmark::State& state) {
    if (!std::getenv("NEREVO_TEST_DESKTOP")) {
        state.SkipWithError("needs scripts/with-test-service.sh desktop");
        return true;
    }
    return false;
}

double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

void report(benchmark::State& state, const std::vector<double>& milliseconds) {
    state.counters["median_ms"] = median(milliseconds);
    state.counters["p90_ms"] = percentile(milliseconds, 0.9);
    state.counters["min_ms"] = *std::min_element(milliseconds.begin(), milliseconds.end());
    state.counters["max_ms"] = *std::max_element(milliseconds.begin(), milliseconds.end());
    state.counters["runs"] = double(milliseconds.size());
    state.counters["load"] = loadAverage();
}

} // namespace

// The card, with the settle delay of the argument in milliseconds.
static void BM_ReleaseToCardMap(benchmark::State& state) {
    if (skipWithoutDesktop(state)) {
        return;
    }
    const double delay = double(state.range(0)) / 1000;
    for (auto _ : state) {
        Program program(R"({"selectionDelay":)" + std::to_string(delay) +
                        R"(,"notifyOnJump":false})");
        if (!program.started()) {
            state.SkipWithError("the program did not start");
            return;
        }
        SelectClient client;
        Display display;
        if (!client.ready() || !display.ok()) {
            state.SkipWithError("the selecting client did not come to the front");
            return;
        }
        std::this_thread::sleep_for(1500ms); // attached, past the quiet period
        const auto card = firstCard(display, program.pid());
        if (!card) {
            state.SkipWithError("no card came for the first selection");
            return;
        }
        std::vector<double> milliseconds;
        for (int i = 0; i < kRuns; ++i) {
            std::this_thread::sleep_for(300ms);
            const auto ms = selectOnce(display, *card, 150 + 20 * i);
            if (!ms) {
                state.SkipWithError("a card did not show within 3 s");
                return;
            }
            milliseconds.push_back(*ms);
        }
        state.SetIterationTime(median(milliseconds) / 1000);
        report(state, milliseconds);
    }
}
BENCHMARK(BM_ReleaseToCardMap)
    ->Arg(0)
    ->Arg(250)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor: release to the map of a blank window by a client that fetches PRIMARY first.
static void BM_ReleaseToBlankWindowMap(benchmark::State& state) {
    if (skipWithoutDesktop(state)) {
        return;
    }
    for (auto _ : state) {
        SelectClient client;
        test::ChildProcess floor({selfPath(), "--floor-client"});
        const auto line = floor.waitForLine("window ", 10s);
        Display display;
        if (!client.ready() || !line || !display.ok()) {
            state.SkipWithError("the clients did not start");
            return;
        }
        const auto blank = xcb_window_t(std::stoul(line->substr(7)));
        display.watch(blank);
        std::vector<double> milliseconds;
        for (int i = 0; i < kRuns; ++i) {
            std::this_thread::sleep_for(300ms);
            const auto ms = selectOnce(display, blank, 150 + 20 * i);
            if (!ms) {
                state.SkipWithError("the blank window did not show within 3 s");
                return;
            }
            milliseconds.push_back(*ms);
            floor.write("hide\n");
            display.waitForUnmap(blank, 3s);
        }
        state.SetIterationTime(median(milliseconds) / 1000);
        report(state, milliseconds);
    }
}
BENCHMARK(BM_ReleaseToBlankWindowMap)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return nerevo::bench::benchMain(argc, argv);
}
