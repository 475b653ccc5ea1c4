#include "platform/Paths.h"
#include "platform/ProcessLauncher.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/ProcessInfo.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Windows.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <thread>

#include <unistd.h>

namespace nerevo::platform::x11 {

namespace {

using namespace std::chrono_literals;

// Without a window manager nothing announces focus changes: the focus is looked at this often.
constexpr auto kFocusCheckInterval = 250ms;
// How long the display's answer with its time is waited for.
constexpr auto kServerTimeWait = 200ms;
// Window titles are read up to this many bytes.
constexpr std::size_t kTitleLimit = 4096;

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x6  ? 2
                                   : (byte >> 4) == 0xE  ? 3
                                   : (byte >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// WM_NAME is Latin-1 by the rules, yet many programs put UTF-8 there.
std::string latin1Title(const std::string& bytes) {
    if (isUtf8(bytes)) {
        return bytes;
    }
    std::string out;
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct WindowInfo {
    int processId = 0;
    std::string windowClass;
    ApplicationName name;
};

class X11Workspace final : public Workspace {
public:
    X11Workspace(MainQueue& mainQueue, const ProcessLauncher* launcher)
        : mainQueue_(mainQueue)
        , launcher_(launcher)
        , connection_(X11Connection::open()) {
        current_ = describeOwnProcess();
        if (!connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        activeWindow_ = internAtom(c, "_NET_ACTIVE_WINDOW");
        clientList_ = internAtom(c, "_NET_CLIENT_LIST");
        clientStacking_ = internAtom(c, "_NET_CLIENT_LIST_STACKING");
        wmCheck_ = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
        gtkApplicationId_ = internAtom(c, "_GTK_APPLICATION_ID");
        wmName_ = internAtom(c, "_NET_WM_NAME");
        utf8String_ = internAtom(c, "UTF8_STRING");
        wmWindowType_ = internAtom(c, "_NET_WM_WINDOW_TYPE");
        wmWindowTypeNormal_ = internAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
        wmState_ = internAtom(c, "_NET_WM_STATE");
        wmStateFullScreen_ = internAtom(c, "_NET_WM_STATE_FULLSCREEN");
        timeStamp_ = internAtom(c, "NEREVO_TIME_STAMP");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &mask);
        // A window of its own whose property changes tell the display's time.
        timeWindow_ = xcb_generate_id(c);
        xcb_create_window(c, 0, timeWindow_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_flush(c);
        refresh();
        events_ = std::make_unique<X11EventThread>(
            *connection_, [this](xcb_generic_event_t* event) { handle(event); });
        ticker_ = std::thread([this] { tick(); });
    }

    ~X11Workspace() override {
        {
            std::lock_guard lock(tickMutex_);
            stopping_ = true;
        }
        tickWake_.notify_all();
        if (ticker_.joinable()) {
            ticker_.join();
        }
        events_.reset();
        if (connection_) {
            xcb_destroy_window(connection_->get(), timeWindow_);
            xcb_flush(connection_->get());
        }
    }

    std::optional<RunningApplication> frontmostApplication() const override {
        std::lock_guard lock(mutex_);
        return frontmost_;
    }

    std::vector<RunningApplication> runningApplications() const override {
        std::vector<RunningApplication> running;
        {
            std::lock_guard lock(mutex_);
            running = running_;
        }
        if (!launcher_) {
            return running;
        }
        // Applications started here count from their start, before they have a window.
        for (const LaunchedApplication& child : launcher_->runningApplications()) {
            const bool listed =
                std::any_of(running.begin(), running.end(), [&](const RunningApplication& app) {
                    return app.processId == child.processId;
                });
            if (!listed) {
                const auto entry = entries_.find(child.applicationId);
                running.push_back({child.processId, child.applicationId,
                                   entry ? entry->shownName() : child.applicationId, false});
            }
        }
        return running;
    }

    RunningApplication currentApplication() const override { return current_; }

    // _NET_ACTIVE_WINDOW read now (the focused top-level without a window manager), and the
    // client's process.
    std::optional<int> frontmostProcessId() override {
        const auto window = activeWindow();
        if (!window) {
            return std::nullopt;
        }
        const xcb_window_t active = *window;
        {
            std::lock_guard lock(mutex_);
            if (const auto it = windows_.find(active);
                it != windows_.end() && it->second.processId > 0) {
                return it->second.processId;
            }
        }
        const auto pid = clientProcessId(connection_->get(), active);
        return pid && *pid > 0 ? pid : std::nullopt;
    }

    bool activate(int processId) override {
        if (!connection_ || connection_->failed()) {
            return false;
        }
        xcb_window_t target = XCB_NONE;
        xcb_window_t active = XCB_NONE;
        bool managed = false;
        {
            std::lock_guard lock(mutex_);
            // The stacking order runs from the bottom: the last window is the most recent.
            for (const xcb_window_t window : stacking_) {
                const auto it = windows_.find(window);
                if (it != windows_.end() && it->second.processId == processId) {
                    target = window;
                }
            }
            active = activeClient_;
            managed = windowManaged_;
        }
        if (target == XCB_NONE) {
            return false;
        }
        xcb_connection_t* c = connection_->get();
        if (managed) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = target;
            message.type = activeWindow_;
            message.data.data32[0] = 2; // asked by a pager: the user's own request
            message.data.data32[1] = XCB_CURRENT_TIME;
            message.data.data32[2] = active;
            xcb_send_event(c, 0, connection_->root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        } else {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_map_window(c, target);
            xcb_configure_window(c, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
        }
        return xcb_flush(c) > 0;
    }

    std::vector<AppWindow> windowsOf(int processId, std::string_view appId) override {
        std::vector<AppWindow> found;
        if (!connection_ || connection_->failed()) {
            return found;
        }
        const auto entry = entries_.find(appId);
        xcb_connection_t* c = connection_->get();
        for (const xcb_window_t window : clientWindows()) {
            const auto [instance, className] = windowClass(c, window);
            const int pid = clientProcessId(c, window).value_or(0);
            const bool owned = (processId > 0 && pid == processId) ||
                               (entry && DesktopEntries::ownsWindow(*entry, instance, className));
            if (owned && isShownNormal(window)) {
                if (auto shown = describeWindow(window, pid)) {
                    found.push_back(std::move(*shown));
                }
            }
        }
        return found;
    }

    std::optional<std::uint32_t> activeWindow() override {
        if (!connection_ || connection_->failed()) {
            return std::nullopt;
        }
        xcb_window_t active = XCB_NONE;
        if (isManaged()) {
            const auto window =
                readCardinals(connection_->get(), connection_->root(), activeWindow_, 1);
            active = window.empty() ? XCB_NONE : window[0];
        } else {
            active = focusedTopLevel();
        }
        return active == XCB_NONE ? std::nullopt : std::optional<std::uint32_t>(active);
    }

    bool activateWindow(std::uint32_t window) override {
        if (!connection_ || connection_->failed() || window == XCB_NONE) {
            return false;
        }
        xcb_connection_t* c = connection_->get();
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        if (isManaged()) {
            const xcb_timestamp_t now = serverTime();
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = activeWindow_;
            message.data.data32[0] = 1; // from an application
            message.data.data32[1] = now;
            message.data.data32[2] = activeWindow().value_or(XCB_NONE);
            xcb_send_event(c, 0, connection_->root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
            // The window manager is asked to restack it as well.
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        } else {
            xcb_map_window(c, window);
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        }
        return xcb_flush(c) > 0;
    }

    CancelToken observeActivation(ActivationHandler handler) override {
        std::lock_guard lock(mutex_);
        auto token = CancelToken::make();
        std::erase_if(handlers_, [](const auto& h) { return h.first.isCancelled(); });
        handlers_.emplace_back(token, std::make_shared<ActivationHandler>(std::move(handler)));
        return token;
    }

private:
    bool isManaged() const {
        std::lock_guard lock(mutex_);
        return windowManaged_;
    }

    // The client windows as the window manager lists them now, oldest first; the shown
    // top-levels without one.
    std::vector<xcb_window_t> clientWindows() {
        if (!isManaged()) {
            return viewableTopLevels();
        }
        return readCardinals(connection_->get(), connection_->root(), clientList_);
    }

    // Mapped, and of the normal type or of none.
    bool isShownNormal(xcb_window_t window) {
        xcb_connection_t* c = connection_->get();
        auto* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!mapped) {
            return false;
        }
        const auto types = readCardinals(c, window, wmWindowType_, 16);
        return types.empty() ||
               std::find(types.begin(), types.end(), wmWindowTypeNormal_) != types.end();
    }

    // Its title, where it is on the root and whether it is full screen; none once it is gone.
    std::optional<AppWindow> describeWindow(xcb_window_t window, int processId) {
        xcb_connection_t* c = connection_->get();
        const auto geometryCookie = xcb_get_geometry(c, window);
        const auto placeCookie = xcb_translate_coordinates(c, window, connection_->root(), 0, 0);
        auto* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
        auto* place = xcb_translate_coordinates_reply(c, placeCookie, nullptr);
        std::optional<AppWindow> shown;
        if (geometry && place) {
            shown = AppWindow{window, processId, titleOf(window),
                              Rect{double(place->dst_x), double(place->dst_y),
                                   double(geometry->width), double(geometry->height)},
                              false};
            const auto states = readCardinals(c, window, wmState_, 64);
            shown->fullScreen =
                std::find(states.begin(), states.end(), wmStateFullScreen_) != states.end();
        }
        std::free(geometry);
        std::free(place);
        return shown;
    }

    std::optional<std::string> titleOf(xcb_window_t window) {
        xcb_connection_t* c = connection_->get();
        if (const auto name = readProperty(c, window, wmName_, kTitleLimit);
            name && name->type == utf8String_ && name->format == 8 && isUtf8(name->bytes)) {
            return name->bytes;
        }
        if (const auto name = readProperty(c, window, XCB_ATOM_WM_NAME, kTitleLimit);
            name && name->format == 8) {
            return latin1Title(name->bytes);
        }
        return std::nullopt;
    }

    // The display's time now: a property change of its own window, as the event announcing
    // it reports; CurrentTime when the answer does not come.
    xcb_timestamp_t serverTime() {
        std::unique_lock lock(timeMutex_);
        const std::uint64_t asked = ++timeAsked_;
        xcb_connection_t* c = connection_->get();
        xcb_change_property(c, XCB_PROP_MODE_APPEND, timeWindow_, timeStamp_, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(c);
        if (!timeAnswered_.wait_for(lock, kServerTimeWait, [&] { return timeSeen_ >= asked; })) {
            return XCB_CURRENT_TIME;
        }
        return lastTime_;
    }

    RunningApplication describeOwnProcess() {
        const std::string program = executablePath().filename().string();
        const ApplicationName name = entries_.resolve(program, program);
        return {int(::getpid()), name.appId, name.localizedName, false, name.terminalEmulator};
    }

    // On the event thread.
    void handle(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return;
        }
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == timeWindow_ && notify->atom == timeStamp_) {
            {
                std::lock_guard lock(timeMutex_);
                lastTime_ = notify->time;
                timeSeen_ = timeAsked_;
            }
            timeAnswered_.notify_all();
            return;
        }
        if (notify->window == connection_->root() &&
            (notify->atom == activeWindow_ || notify->atom == clientList_ ||
             notify->atom == clientStacking_ || notify->atom == wmCheck_)) {
            refresh();
        }
    }

    // Looks at the focus while no window manager runs; with one it sleeps until that changes.
    void tick() {
        std::unique_lock lock(tickMutex_);
        while (!stopping_) {
            if (tickerManaged_) {
                tickWake_.wait(lock, [this] { return stopping_ || !tickerManaged_; });
                continue;
            }
            if (tickWake_.wait_for(lock, kFocusCheckInterval, [this] { return stopping_; })) {
                return;
            }
            lock.unlock();
            refresh();
            lock.lock();
        }
    }

    // A window manager is running when the root names a check window that names itself.
    bool windowManagerRunning() {
        xcb_connection_t* c = connection_->get();
        const auto check = readCardinals(c, connection_->root(), wmCheck_, 1);
        if (check.empty()) {
            return false;
        }
        const auto self = readCardinals(c, check[0], wmCheck_, 1);
        return !self.empty() && self[0] == check[0];
    }

    // The top-level windows without a window manager, bottom first, and the viewable ones
    // among them.
    std::vector<xcb_window_t> viewableTopLevels() {
        xcb_connection_t* c = connection_->get();
        std::vector<xcb_window_t> result;
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr);
        if (!tree) {
            return result;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = 0; i < count; ++i) {
            cookies.push_back(xcb_get_window_attributes(c, children[i]));
        }
        for (int i = 0; i < count; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(c, cookies[std::size_t(i)], nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                !attributes->override_redirect) {
                result.push_back(children[i]);
            }
            std::free(attributes);
        }
        std::free(tree);
        return result;
    }

    // The top-level window that holds the input focus.
    xcb_window_t focusedTopLevel() {
        xcb_connection_t* c = connection_->get();
        auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        xcb_window_t window = focus ? focus->focus : XCB_NONE;
        std::free(focus);
        if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT ||
            window == connection_->root()) {
            return XCB_NONE;
        }
        for (int depth = 0; depth < 32; ++depth) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            if (!tree) {
                return XCB_NONE;
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == connection_->root() || parent == XCB_NONE) {
                return window;
            }
            window = parent;
        }
        return XCB_NONE;
    }

    // Reads what the desktop shows now; tells the observers when another application came to
    // the front. On the event thread and the ticker, one at a time.
    void refresh() {
        std::lock_guard serial(refreshMutex_);
        if (connection_->failed()) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        const bool managed = windowManagerRunning();
        std::vector<xcb_window_t> clients;
        xcb_window_t active = XCB_NONE;
        if (managed) {
            const auto stacking = readCardinals(c, connection_->root(), clientStacking_);
            clients =
                stacking.empty() ? readCardinals(c, connection_->root(), clientList_) : stacking;
            const auto activeWindow = readCardinals(c, connection_->root(), activeWindow_, 1);
            active = activeWindow.empty() ? XCB_NONE : activeWindow[0];
        } else {
            clients = viewableTopLevels();
            active = focusedTopLevel();
        }
        std::map<xcb_window_t, WindowInfo> windows;
        {
            std::lock_guard lock(mutex_);
            windows = windows_;
        }
        auto info = [&](xcb_window_t window) -> const WindowInfo* {
            auto it = windows.find(window);
            if (it == windows.end()) {
                it = windows.emplace(window, identify(window)).first;
            }
            return it->second.processId > 0 ? &it->second : nullptr;
        };
        std::vector<RunningApplication> running;
        std::map<xcb_window_t, WindowInfo> kept;
        for (const xcb_window_t window : clients) {
            const WindowInfo* found = info(window);
            if (!found || found->windowClass.empty()) {
                continue;
            }
            kept[window] = *found;
            const bool listed =
                std::any_of(running.begin(), running.end(), [&](const RunningApplication& app) {
                    return app.processId == found->processId;
                });
            if (!listed) {
                running.push_back(describe(*found));
            }
        }
        std::optional<RunningApplication> frontmost;
        if (active != XCB_NONE) {
            if (const WindowInfo* found = info(active)) {
                kept[active] = *found;
                frontmost = describe(*found);
            }
        }
        std::vector<std::pair<CancelToken, std::shared_ptr<ActivationHandler>>> toTell;
        {
            std::lock_guard lock(mutex_);
            const bool changed =
                frontmost && (!frontmost_ || frontmost_->processId != frontmost->processId);
            windowManaged_ = managed;
            windows_ = std::move(kept);
            stacking_ = clients;
            activeClient_ = active;
            running_ = std::move(running);
            frontmost_ = frontmost;
            if (changed) {
                toTell = handlers_;
            }
        }
        {
            std::lock_guard lock(tickMutex_);
            if (tickerManaged_ != managed) {
                tickerManaged_ = managed;
                tickWake_.notify_all();
            }
        }
        for (const auto& [token, handler] : toTell) {
            mainQueue_.async([token = token, handler = handler, app = *frontmost] {
                if (!token.isCancelled()) {
                    (*handler)(app);
                }
            });
        }
    }

    // Who made the window, once when it is first seen.
    WindowInfo identify(xcb_window_t window) {
        xcb_connection_t* c = connection_->get();
        auto [instance, className] = windowClass(c, window);
        const int pid = clientProcessId(c, window).value_or(0);
        if (pid <= 0 || className.empty()) {
            return {pid, className, {}};
        }
        ProcessClues clues;
        clues.launchedDesktopFile = launchedDesktopFile(pid);
        if (const auto id = readProperty(c, window, gtkApplicationId_, 1024)) {
            clues.gtkApplicationId = id->bytes;
        }
        clues.instance = instance;
        clues.windowClass = className;
        clues.executable = processExecutable(pid);
        return {pid, className, entries_.identify(clues)};
    }

    RunningApplication describe(const WindowInfo& window) {
        return {window.processId, window.name.appId, window.name.localizedName,
                processEnded(window.processId), window.name.terminalEmulator};
    }

    MainQueue& mainQueue_;
    const ProcessLauncher* launcher_;
    std::unique_ptr<X11Connection> connection_;
    mutable DesktopEntries entries_;
    RunningApplication current_;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t clientStacking_ = XCB_ATOM_NONE;
    xcb_atom_t wmCheck_ = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId_ = XCB_ATOM_NONE;
    xcb_atom_t wmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8String_ = XCB_ATOM_NONE;
    xcb_atom_t wmWindowType_ = XCB_ATOM_NONE;
    xcb_atom_t wmWindowTypeNormal_ = XCB_ATOM_NONE;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t wmStateFullScreen_ = XCB_ATOM_NONE;
    xcb_atom_t timeStamp_ = XCB_ATOM_NONE;
    xcb_window_t timeWindow_ = XCB_NONE;

    std::mutex timeMutex_;
    std::condition_variable timeAnswered_;
    std::uint64_t timeAsked_ = 0;
    std::uint64_t timeSeen_ = 0;
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;

    std::mutex refreshMutex_;
    mutable std::mutex mutex_;
    bool windowManaged_ = false;
    std::map<xcb_window_t, WindowInfo> windows_;
    std::vector<xcb_window_t> stacking_;
    xcb_window_t activeClient_ = XCB_NONE;
    std::vector<RunningApplication> running_;
    std::optional<RunningApplication> frontmost_;
    std::vector<std::pair<CancelToken, std::shared_ptr<ActivationHandler>>> handlers_;

    std::mutex tickMutex_;
    std::condition_variable tickWake_;
    bool stopping_ = false;
    bool tickerManaged_ = false; // windowManaged_ as the ticker sees it
    std::thread ticker_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

std::unique_ptr<Workspace> createWorkspace(MainQueue& mainQueue, const ProcessLauncher* launcher) {
    return std::make_unique<X11Workspace>(mainQueue, launcher);
}

} // namespace nerevo::platform::x11
