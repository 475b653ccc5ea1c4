// From another program taking PRIMARY with a new selection to the recognition of that text in
// the capture handler: the X11 accessibility backend's owner event, the observer's read on its
// queue, the gate, the emit with its read again, Qt's main queue in between. The settle delay is
// a deliberate wait, not work, so it is 0 here. Runs on an X server of its own (Xvfb) and skips
// without one. The other program is this one, started again as "--primary-client".

#include "RecognitionBench.h"
#include "capture/SelectionObserver.h"
#include "core/Utf8Text.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/qt/QtMainQueue.h"
#include "recognition/Utf16.h"
#include "support/ChildProcess.h"
#include "support/SelectionAnswer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

std::int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The i-th selection: 200 characters, each one different from the last.
std::string selectionText(int i) {
    std::string text = "第" + std::to_string(i) + "次 " + utf16::toUtf8(bench::kCodeDenseSample);
    while (utf16::graphemeCount(utf16::fromUtf8(text)) < 200) {
        text += "。";
    }
    return Utf8Text::prefixCharacters(text, 200);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::char_traits<char>::length(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The other program: a focused window that takes PRIMARY with selection i on "own <i>", answers
// for it, and says on stdout when it asked for the ownership (monotonic nanoseconds).
int primaryClient() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const std::string classes = std::string("nerevo-bench\0nerevo-bench\0", 26);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(classes.size()), classes.data());
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_map_window(c, window);
    xcb_flush(c);
    bool focused = false;
    std::string text;
    std::string input;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && !focused) {
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
                focused = true;
                std::printf("ready\n");
                std::fflush(stdout);
            } else if (type == XCB_SELECTION_REQUEST) {
                test::answerWithText(c, *reinterpret_cast<xcb_selection_request_event_t*>(event),
                                     targets, utf8, text);
            }
            std::free(event);
        }
        xcb_flush(c);
        if (::poll(fds, 2, -1) < 0 || xcb_connection_has_error(c)) {
            return 1;
        }
        if (!fds[1].revents) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            return 0;
        }
        input.append(buffer, std::size_t(n));
        for (std::size_t end; (end = input.find('\n')) != std::string::npos;
             input.erase(0, end + 1)) {
            const std::string line = input.substr(0, end);
            if (line.starts_with("own ")) {
                text = selectionText(std::atoi(line.c_str() + 4));
                const std::int64_t at = monotonicNanoseconds();
                xcb_set_selection_owner(c, window, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
                xcb_flush(c);
                std::printf("%lld\n", static_cast<long long>(at));
                std::fflush(stdout);
            }
        }
    }
}

std::string selfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
    return values[at];
}

} // namespace

static void BM_SelectionToRecognition(benchmark::State& state) {
    // An X server of its own; it says which display it took.
    test::ChildProcess xvfb(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, true);
    const auto display = xvfb.started() ? xvfb.readLine(10s) : std::nullopt;
    if (!display) {
        state.SkipWithError("needs Xvfb (package xvfb) to run an X server of its own");
        return;
    }
    ::setenv("DISPLAY", (":" + *display).c_str(), 1);
    test::ChildProcess client({selfPath(), "--primary-client"});
    if (!client.waitForLine("ready", 10s)) {
        state.SkipWithError("the PRIMARY client did not start");
        return;
    }

    int argc = 1;
    char name[] = "capture_selection_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    platform::qt::QtMainQueue main;
    auto accessibility = platform::x11::createAccessibility(main, false);
    auto workspace = platform::x11::createWorkspace(main);
    auto screens = platform::x11::createScreens();
    RecognitionService recognition(bench::benchEnvironment());
    recognition.ensureLoaded();

    auto observer = SelectionObserver::create({*accessibility, *workspace, *screens, main});
    observer->debounceInterval = platform::Duration(0);
    QEventLoop loop;
    std::string expected;
    std::int64_t recognizedAt = 0;
    std::size_t hits = 0;
    observer->onEvent = [&](const SelectionObserver::Event& event) {
        if (event.text != expected) {
            return;
        }
        hits += recognition.recognize(event.text).size();
        recognizedAt = monotonicNanoseconds();
        loop.quit();
    };
    auto runFor = [&](std::chrono::milliseconds limit) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto clientInFront = [&] {
        const auto front = workspace->frontmostApplication();
        return front && front->processId == client.pid();
    };
    for (int wait = 0; wait < 200 && !clientInFront(); ++wait) {
        runFor(25ms);
    }
    if (!clientInFront()) {
        state.SkipWithError("the PRIMARY client never came to the front");
        return;
    }
    observer->start();
    runFor(1s); // the quiet period after attaching

    std::vector<double> milliseconds;
    int i = 0;
    for (auto _ : state) {
        expected = selectionText(++i);
        recognizedAt = 0;
        client.write("own " + std::to_string(i) + "\n");
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(2000);
        loop.exec();
        const auto owned = client.readLine(1s);
        if (!recognizedAt || !owned) {
            state.SkipWithError("a selection was not recognised within 2 s");
            break;
        }
        const double ms = double(recognizedAt - std::stoll(*owned)) / 1e6;
        milliseconds.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    observer->stop();
    if (!milliseconds.empty()) {
        state.counters["p50_ms"] = percentile(milliseconds, 0.50);
        state.counters["p99_ms"] = percentile(milliseconds, 0.99);
        state.counters["hits"] = double(hits) / double(milliseconds.size());
    }
}
BENCHMARK(BM_SelectionToRecognition)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--primary-client") {
        return primaryClient();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
