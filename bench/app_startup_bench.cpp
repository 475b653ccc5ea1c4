// The tray program itself: how long from its start until its icon shows in the system tray, and
// what it costs while it waits for the user (resident memory, processor time over a minute).
// Needs a desktop of its own, where it starts Debian's trayer as the tray:
//   scripts/with-test-service.sh desktop -- build/bench/app_startup_bench
// and skips its cases without one.

#include "support/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

// Connection to the display and the tray's panel window, found by its name.
class TrayWatch {
public:
    TrayWatch() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        for (int i = 0; i < 500 && panel_ == XCB_NONE; ++i) {
            panel_ = find(root_, "panel");
            if (panel_ == XCB_NONE) {
                std::this_thread::sleep_for(10ms);
            }
        }
    }
    ~TrayWatch() { xcb_disconnect(connection_); }

    bool ready() const { return panel_ != XCB_NONE; }

    // Some window the tray holds is mapped and viewable: an icon shows.
    bool showsIcon() {
        for (xcb_window_t socket : children(panel_)) {
            for (xcb_window_t icon : children(socket)) {
                auto* attributes = xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, icon), nullptr);
                const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                if (viewable) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::vector<xcb_window_t> children(xcb_window_t window) {
        std::vector<xcb_window_t> found;
        auto* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (tree) {
            const xcb_window_t* list = xcb_query_tree_children(tree);
            found.assign(list, list + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return found;
    }

    xcb_window_t find(xcb_window_t window, const std::string& name) {
        auto* property = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
            nullptr);
        if (property) {
            const std::string value(static_cast<const char*>(xcb_get_property_value(property)),
                                    std::size_t(xcb_get_property_value_length(property)));
            std::free(property);
            if (value == name) {
                return window;
            }
        }
        for (xcb_window_t child : children(window)) {
            if (const xcb_window_t hit = find(child, name); hit != XCB_NONE) {
                return hit;
            }
        }
        return XCB_NONE;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t panel_ = XCB_NONE;
};

struct Desktop {
    nerevo::test::ChildProcess tray{
        {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
        /*quiet=*/true};
    TrayWatch watch;
};

// One tray for every case.
Desktop& desktop() {
    static Desktop* shared = new Desktop;
    return *shared;
}

bool skipWithoutDesktop(benchmark::State& state) {
    if (!std::getenv("NEREVO_TEST_DESKTOP")) {
        state.SkipWithError("needs scripts/with-test-service.sh desktop");
        return true;
    }
    return false;
}

// Waits until the condition holds; false after the time.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Resident set size in MiB, from the kernel's account of the process.
double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// User and system time of the process, in seconds.
double processorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

// From the program's start to its icon shown in the tray; each repetition a fresh process.
static void BM_StartToIconVisible(benchmark::State& state) {
    if (skipWithoutDesktop(state)) {
        return;
    }
    TrayWatch& watch = desktop().watch;
    if (!watch.ready()) {
        state.SkipWithError("trayer did not start");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        nerevo::test::ChildProcess program({NEREVO_PROGRAM}, /*quiet=*/true);
        if (!waitFor([&] { return watch.showsIcon(); }, 10s)) {
            state.SkipWithError("the icon did not show");
            return;
        }
        const auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        ::kill(program.pid(), SIGTERM);
        program.wait(10s);
        waitFor([&] { return !watch.showsIcon(); }, 5s);
    }
}
BENCHMARK(BM_StartToIconVisible)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The program at rest, a minute after start-up: resident memory and the share of one processor
// it used over that minute.
static void BM_IdleResidentMemoryAndProcessor(benchmark::State& state) {
    if (skipWithoutDesktop(state)) {
        return;
    }
    TrayWatch& watch = desktop().watch;
    for (auto _ : state) {
        nerevo::test::ChildProcess program({NEREVO_PROGRAM}, /*quiet=*/true);
        waitFor([&] { return watch.showsIcon(); }, 10s);
        std::this_thread::sleep_for(5s); // start-up's deferred work is done
        const double before = processorSeconds(program.pid());
        std::this_thread::sleep_for(60s);
        const double used = processorSeconds(program.pid()) - before;
        state.counters["rss_MiB"] = residentMiB(program.pid());
        state.counters["idle_cpu_percent"] = 100.0 * used / 60.0;
        ::kill(program.pid(), SIGTERM);
        program.wait(10s);
    }
}
BENCHMARK(BM_IdleResidentMemoryAndProcessor)->Unit(benchmark::kSecond)->Iterations(1);
