// The tray program while nothing happens: its processor time and wake-ups (context switches of
// every thread, from /proc/PID/task/*/status) over a minute of rest, once start-up has settled
// and again after 20 cards were shown and closed. The selecting client of the popup bench stays
// in front all the while, as the program a user works in would. Each thread that woke is
// listed with its name. Needs a desktop of its own, where it starts Debian's trayer as the tray:
//   bench/idle-wakeups.sh          (builds nothing; runs this under the desktop service)
// and skips its cases without one.

#include "DesktopBench.h"

#include <iostream>

#include <benchmark/benchmark.h>

using namespace nerevo;
using namespace nerevo::bench;

namespace {

constexpr auto kSettle = 10s;
constexpr auto kIdle = 60s;

bool skipWithoutDesktop(benchmark::State& state) {
    if (!std::getenv("NEREVO_TEST_DESKTOP")) {
        state.SkipWithError("needs scripts/with-test-service.sh desktop");
        return true;
    }
    return false;
}

// The program at rest for a minute: the figures into the counters, the threads to stderr.
void measureIdle(benchmark::State& state, pid_t program, const char* title) {
    const auto before = threadCounts(program);
    std::this_thread::sleep_for(kIdle);
    const auto after = threadCounts(program);
    const double seconds = std::chrono::duration<double>(kIdle).count();
    const IdleFigures figures = idleFigures(before, after, seconds);
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    state.counters["cpu_ms_per_60s"] = figures.cpuMilliseconds * 60 / seconds;
    state.counters["wakeups_per_s"] = double(figures.switches) / seconds;
    state.counters["threads"] = double(figures.threads);
    state.counters["load"] = load;
    std::cerr << title << ": " << figures.threads << " threads, " << figures.cpuMilliseconds
              << " ms, " << figures.switches << " switches in " << seconds << " s\n"
              << figures.perThread;
}

struct Desktop {
    test::ChildProcess tray{
        {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
        /*quiet=*/true};
};

} // namespace

// After start-up has settled (argument 0), or after that many cards were shown and closed.
static void BM_Idle(benchmark::State& state) {
    if (skipWithoutDesktop(state)) {
        return;
    }
    Desktop desktop;
    const int cards = int(state.range(0));
    for (auto _ : state) {
        Program program(R"({"notifyOnJump":false})");
        SelectClient client;
        Display display;
        if (!program.started() || !client.ready() || !display.ok()) {
            state.SkipWithError("the program or the selecting client did not start");
            return;
        }
        if (cards > 0) {
            std::this_thread::sleep_for(1500ms); // attached, past the quiet period
            const auto card = firstCard(display, program.pid());
            if (!card) {
                state.SkipWithError("no card came for the first selection");
                return;
            }
            for (int i = 1; i < cards; ++i) {
                std::this_thread::sleep_for(300ms);
                if (!selectOnce(display, *card, 150 + 20 * i)) {
                    state.SkipWithError("a card did not show within 3 s");
                    return;
                }
            }
            if (!closeCard(display, client, *card)) {
                state.SkipWithError("the last card did not close");
                return;
            }
        }
        std::this_thread::sleep_for(kSettle);
        measureIdle(state, program.pid(), cards ? "idle after the cards" : "idle after start-up");
    }
}
BENCHMARK(BM_Idle)->ArgName("cards")->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    return nerevo::bench::benchMain(argc, argv);
}
