#pragma once

// What the benches of the running program share (app_popup_bench, app_idle_bench): the program
// started with stored settings in the desktop service's private HOME, a second X client in
// which the user selects (a click in its window makes it take PRIMARY, as xterm does on a
// release), the minimal client that only fetches PRIMARY and maps a blank window (the floor of
// the popup's figure), the display as the bench sees it (XTEST for the mouse, the card's map
// and unmap), and each thread's processor time and context switches from /proc.
// The two clients are the bench program itself, started again as "--select-client" or
// "--floor-client"; its main() is benchMain().

#include "appsettings/AppSettingsStore.h"
#include "platform/Preferences.h"
#include "support/ChildProcess.h"
#include "support/SelectionAnswer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

namespace nerevo::bench {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline fs::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

inline std::string selfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

inline std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window,
                                             xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
}

// A top-level window named for the bench: class, process and the window manager's hints.
inline xcb_window_t createClientWindow(xcb_connection_t* c, const xcb_screen_t* screen,
                                       std::int16_t x, std::int16_t y, std::uint16_t width,
                                       std::uint16_t height, std::uint32_t events) {
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string classes("nerevo-bench\0nerevo-bench\0", 26);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(classes.size()), classes.data());
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Where it was put, not where the window manager would like it.
    const std::uint32_t sizeHints[18] = {1u | 4u, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
    return window;
}

// Reads lines from standard input without blocking; calls the handler for each.
template <typename Handler>
bool readCommands(std::string& input, Handler handler) {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    input.append(buffer, std::size_t(n));
    for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        handler(input.substr(0, end));
    }
    return true;
}

// The program the user selects in: a window at 100,100 (600 x 120). Each release of the left
// button on it takes PRIMARY with a new text naming a security ("第 n 次：今天买了贵州茅台
// 600519"), as xterm takes it at the end of a selection. It prints "window <id>" once shown;
// after "skip" (answered "ok") the next release selects nothing.
inline int selectClient() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const xcb_atom_t targets = internAtom(c, "TARGETS");
    const xcb_window_t window =
        createClientWindow(c, screen, 100, 100, 600, 120,
                           XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_map_window(c, window);
    xcb_flush(c);
    int selections = 0;
    std::string text;
    std::string input;
    bool announced = false;
    bool skip = false;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && !announced) {
                announced = true;
                std::printf("window %u\n", window);
                std::fflush(stdout);
            } else if (type == XCB_BUTTON_RELEASE) {
                const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
                if (release->detail == 1 && !std::exchange(skip, false)) {
                    text = "第 " + std::to_string(++selections) + " 次：今天买了贵州茅台 600519";
                    xcb_set_selection_owner(c, window, XCB_ATOM_PRIMARY, release->time);
                }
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
        if (fds[1].revents && !readCommands(input, [&](const std::string& line) {
                if (line == "skip") {
                    skip = true;
                    std::printf("ok\n");
                    std::fflush(stdout);
                }
            })) {
            return 0; // the bench is gone
        }
    }
}

// The floor: a client that hears of the new PRIMARY owner, fetches its text and maps a blank
// window made beforehand, with the card's hints (a utility window above the others, out of the
// taskbar, without a frame, not taking the keyboard); nothing more. It prints "window <id>" at
// once; "hide" unmaps the window.
inline int floorClient() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        return 1;
    }
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    const xcb_atom_t property = internAtom(c, "_NEREVO_BENCH_TEXT");
    const xcb_window_t window = createClientWindow(c, screen, 700, 300, 300, 120, 0);
    const xcb_atom_t types[] = {internAtom(c, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, types);
    const xcb_atom_t states[] = {internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(c, "_NET_WM_STATE_ABOVE")};
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    // The window manager takes the state away when the window is unmapped.
    const auto map = [&] {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 2, states);
        xcb_map_window(c, window);
    };
    // No frame to draw, and no keyboard to take, as the card.
    const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motifHints = internAtom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32, 5, motif);
    const std::uint32_t wmHints[9] = {1, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, wmHints);
    xcb_xfixes_select_selection_input(c, window, XCB_ATOM_PRIMARY,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    xcb_flush(c);
    std::printf("window %u\n", window);
    std::fflush(stdout);
    std::string input;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto type = event->response_type & 0x7f;
            if (type == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                xcb_convert_selection(c, window, XCB_ATOM_PRIMARY, utf8, property,
                                      notify->selection_timestamp);
            } else if (type == XCB_SELECTION_NOTIFY) {
                std::free(xcb_get_property_reply(
                    c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                    nullptr));
                map();
            }
            std::free(event);
        }
        xcb_flush(c);
        if (::poll(fds, 2, -1) < 0 || xcb_connection_has_error(c)) {
            return 1;
        }
        if (fds[1].revents && !readCommands(input, [&](const std::string& line) {
                if (line == "hide") {
                    xcb_unmap_window(c, window);
                    xcb_flush(c);
                }
            })) {
            return 0;
        }
    }
}

// The benches' main(): one of the client modes, else the benchmarks.
inline int benchMain(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--select-client") {
        return selectClient();
    }
    if (argc > 1 && std::string(argv[1]) == "--floor-client") {
        return floorClient();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The display as the bench sees it: the mouse through XTEST, and the map and unmap of windows
// it watches, each stamped with the moment the bench read it.
class Display {
public:
    Display()
        : c_(xcb_connect(nullptr, nullptr)) {
        if (ok()) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
            clientList_ = internAtom(c_, "_NET_CLIENT_LIST");
            pidAtom_ = internAtom(c_, "_NET_WM_PID");
        }
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return xcb_connection_has_error(c_) == 0; }

    void moveTo(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x),
                            std::int16_t(y), 0);
        sync();
    }
    void press() {
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    // The moment the release went to the server.
    std::int64_t release() {
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        const std::int64_t at = monotonicNanoseconds();
        xcb_flush(c_);
        return at;
    }

    // The mapped window of the process the window manager manages, if any.
    std::optional<xcb_window_t> shownWindowOf(pid_t pid) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::optional<xcb_window_t> found;
        if (reply) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count && !found; ++i) {
                if (cardinal(c_, windows[i], pidAtom_) == std::uint32_t(pid) &&
                    isViewable(windows[i])) {
                    found = windows[i];
                }
            }
            std::free(reply);
        }
        return found;
    }
    bool isViewable(xcb_window_t window) {
        auto* attributes =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // From now on the window's maps and unmaps reach the bench.
    void watch(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        sync();
        events_.clear();
    }
    // When the next MapNotify (or UnmapNotify) of the window was read; none after the time.
    std::optional<std::int64_t> waitForMap(xcb_window_t window, std::chrono::milliseconds limit) {
        return waitFor(XCB_MAP_NOTIFY, window, limit);
    }
    std::optional<std::int64_t> waitForUnmap(xcb_window_t window, std::chrono::milliseconds limit) {
        return waitFor(XCB_UNMAP_NOTIFY, window, limit);
    }
    // Events read so far are forgotten.
    void drain() {
        sync();
        readEvents();
        events_.clear();
    }

    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    struct Seen {
        std::uint8_t type;
        xcb_window_t window;
        std::int64_t at;
    };

    void readEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            const std::int64_t at = monotonicNanoseconds();
            const auto type = std::uint8_t(event->response_type & 0x7f);
            if (type == XCB_MAP_NOTIFY) {
                events_.push_back(
                    {type, reinterpret_cast<xcb_map_notify_event_t*>(event)->window, at});
            } else if (type == XCB_UNMAP_NOTIFY) {
                events_.push_back(
                    {type, reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window, at});
            }
            std::free(event);
        }
    }

    std::optional<std::int64_t> waitFor(std::uint8_t type, xcb_window_t window,
                                        std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            readEvents();
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if (it->type == type && it->window == window) {
                    const std::int64_t at = it->at;
                    events_.erase(events_.begin(), it + 1);
                    return at;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()));
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    std::vector<Seen> events_;
};

// The program with the settings record given as JSON (fields left out keep their defaults),
// the welcome window already seen; started in the desktop service's private HOME and waited
// for until its start-up is logged. NEREVO_BENCH_PROGRAM names another build of it to measure
// (the figures before a change).
class Program {
public:
    explicit Program(const std::string& settingsJSON) {
        const fs::path preferences =
            environmentPath("XDG_CONFIG_HOME") / "Nerevo" / "preferences.json";
        fs::create_directories(preferences.parent_path());
        {
            auto defaults = platform::Preferences::openFile(preferences);
            defaults->setData(AppSettingsStore::kDefaultsKey, settingsJSON);
            defaults->setFlag("Nerevo.welcomeSeen", true);
        }
        log_ = environmentPath("XDG_DATA_HOME") / "Nerevo" / "log.txt";
        const std::size_t before = logText().size();
        const char* other = std::getenv("NEREVO_BENCH_PROGRAM");
        process_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{other && *other ? other : NEREVO_PROGRAM}, /*quiet=*/true);
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (logText().find("nv.app.start.ok", before) != std::string::npos) {
                started_ = true;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    ~Program() {
        if (process_) {
            ::kill(process_->pid(), SIGTERM);
            process_->wait(10s);
        }
    }

    bool started() const { return started_; }
    pid_t pid() const { return process_->pid(); }
    std::string logText() const {
        std::ifstream in(log_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path log_;
    std::unique_ptr<test::ChildProcess> process_;
    bool started_ = false;
};

// The selecting client, shown and in front.
class SelectClient {
public:
    SelectClient()
        : process_({selfPath(), "--select-client"}) {
        const auto line = process_.waitForLine("window ", 10s);
        if (!line) {
            return;
        }
        window_ = xcb_window_t(std::stoul(line->substr(7)));
        ready_ =
            test::runProgram({"xdotool", "windowactivate", "--sync", std::to_string(window_)}) == 0;
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return process_.pid(); }
    // The next click in it selects nothing.
    bool skipNextRelease() {
        return process_.write("skip\n") && process_.waitForLine("ok", 5s).has_value();
    }

private:
    test::ChildProcess process_;
    xcb_window_t window_ = XCB_NONE;
    bool ready_ = false;
};

// One selection, as a click in the selecting client makes it: the card shown on the release.
// The press closes the card still open (a click elsewhere), and the release comes once it has
// gone. The milliseconds from the release to the card's map; none when it did not show.
inline std::optional<double> selectOnce(Display& display, xcb_window_t card, int x) {
    const bool open = display.isViewable(card);
    display.moveTo(x, 160);
    display.press();
    if (open && !display.waitForUnmap(card, 3s)) {
        return std::nullopt;
    }
    std::this_thread::sleep_for(150ms);
    display.drain();
    const std::int64_t released = display.release();
    const auto mapped = display.waitForMap(card, 3s);
    if (!mapped) {
        return std::nullopt;
    }
    return double(*mapped - released) / 1e6;
}

// The card's window, found after a first selection shows it; none when no card came.
inline std::optional<xcb_window_t> firstCard(Display& display, pid_t program) {
    display.moveTo(300, 160);
    display.press();
    std::this_thread::sleep_for(50ms);
    display.release();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (const auto window = display.shownWindowOf(program)) {
            display.watch(*window);
            return window;
        }
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

// A click in the selecting client that selects nothing closes the open card.
inline bool closeCard(Display& display, SelectClient& client, xcb_window_t card) {
    if (!display.isViewable(card)) {
        return true;
    }
    if (!client.skipNextRelease()) {
        return false;
    }
    display.moveTo(650, 160);
    display.press();
    display.release();
    return display.waitForUnmap(card, 3s).has_value();
}

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
    return values[at];
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One thread as the kernel counts it.
struct ThreadCount {
    std::string name;
    std::int64_t voluntary = 0;
    std::int64_t involuntary = 0;
    std::int64_t cpuNanoseconds = 0;
};

// Every thread of the process by its id.
inline std::map<int, ThreadCount> threadCounts(pid_t pid) {
    std::map<int, ThreadCount> counts;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        ThreadCount count;
        std::ifstream(task.path() / "comm") >> count.name;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) {
                count.voluntary = std::stoll(line.substr(24));
            } else if (line.starts_with("nonvoluntary_ctxt_switches:")) {
                count.involuntary = std::stoll(line.substr(27));
            }
        }
        // The first field of schedstat: nanoseconds on a processor.
        std::ifstream(task.path() / "schedstat") >> count.cpuNanoseconds;
        counts[std::stoi(task.path().filename().string())] = count;
    }
    return counts;
}

// What the process did between two counts: its processor time and switches, and a line per
// thread that woke up.
struct IdleFigures {
    double cpuMilliseconds = 0;
    std::int64_t switches = 0;
    std::size_t threads = 0;
    std::string perThread;
};

inline IdleFigures idleFigures(const std::map<int, ThreadCount>& before,
                               const std::map<int, ThreadCount>& after, double seconds) {
    IdleFigures figures;
    figures.threads = after.size();
    std::ostringstream lines;
    for (const auto& [tid, now] : after) {
        const auto it = before.find(tid);
        const ThreadCount then = it == before.end() ? ThreadCount{now.name} : it->second;
        const std::int64_t switches =
            now.voluntary + now.involuntary - then.voluntary - then.involuntary;
        const double cpu = double(now.cpuNanoseconds - then.cpuNanoseconds) / 1e6;
        figures.switches += switches;
        figures.cpuMilliseconds += cpu;
        if (switches > 0 || cpu > 0) {
            char line[160];
            std::snprintf(line, sizeof line, "  %-7d %-16s %6lld switches (%5.2f/s) %8.3f ms\n",
                          tid, now.name.c_str(), static_cast<long long>(switches),
                          double(switches) / seconds, cpu);
            lines << line;
        }
    }
    figures.perThread = lines.str();
    return figures;
}

} // namespace nerevo::bench
