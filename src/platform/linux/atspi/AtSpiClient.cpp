#include "platform/linux/atspi/AtSpiClient.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <gio/gio.h>

namespace nerevo::platform::atspi {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr std::uint32_t kScreenCoordinates = 0;
// How far a search for the focused object goes in one application's tree.
constexpr int kFocusSearchLimit = 400;
constexpr std::size_t kProcessCacheLimit = 512;
// A walk asks for an application's root object several times within moments (its windows,
// then its texts): for this long the registry's answer stands.
constexpr auto kApplicationLifetime = std::chrono::milliseconds(500);

// Owns one reference of a GVariant.
struct Variant {
    GVariant* value = nullptr;
    Variant() = default;
    explicit Variant(GVariant* v)
        : value(v) {}
    Variant(Variant&& other) noexcept
        : value(std::exchange(other.value, nullptr)) {}
    Variant& operator=(Variant&& other) noexcept {
        std::swap(value, other.value);
        return *this;
    }
    ~Variant() {
        if (value) {
            g_variant_unref(value);
        }
    }
};

// Takes ownership of a floating parameter tuple that is not sent.
void dropParameters(GVariant* parameters) {
    if (parameters) {
        g_variant_unref(g_variant_ref_sink(parameters));
    }
}

std::optional<ObjectRef> objectOf(GVariant* so) {
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(so, "(&s&o)", &bus, &path);
    if (!bus || !*bus || !path || std::string_view(path) == kNullPath) {
        return std::nullopt;
    }
    return ObjectRef{bus, path};
}

Rect rectOf(GVariant* iiii) {
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(iiii, "(iiii)", &x, &y, &w, &h);
    return {double(x), double(y), double(w), double(h)};
}

std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    // Never launch a bus of our own: only a socket that is already there.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        std::error_code error;
        if (std::filesystem::is_socket(socket, error)) {
            return "unix:path=" + socket.string();
        }
    }
    return std::nullopt;
}

GDBusConnection* connectTo(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) {
        g_error_free(error);
    }
    return connection;
}

class GioAtSpiClient final : public AtSpiClient {
public:
    GioAtSpiClient()
        : context_(g_main_context_new())
        , loop_(g_main_loop_new(context_, FALSE)) {
        thread_ = std::thread([this] { run(); });
    }

    ~GioAtSpiClient() override {
        // Quits the loop once it runs; a thread still connecting ends on its own.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    bool waitUntilConnected(Timeout timeout) override {
        std::unique_lock lock(mutex_);
        connectedChanged_.wait_for(lock, timeout, [this] { return state_ != State::connecting; });
        return state_ == State::connected;
    }

    bool isUnavailable() const override {
        std::lock_guard lock(mutex_);
        return state_ == State::unavailable;
    }

    Reply<std::optional<ObjectRef>> focusedObject(int processId, Timeout timeout) override {
        const Deadline deadline = Clock::now() + timeout;
        if (!connected(deadline)) {
            return {statusWithoutConnection(), std::nullopt};
        }
        // The last focus known, while it still says it has the focus.
        if (auto known = announcedFocus(processId)) {
            const auto bits = statesBefore(*known, deadline);
            if (bits.status == Status::timedOut) {
                return {Status::timedOut, std::nullopt};
            }
            if (bits.ok() && (bits.value & (1ull << state::focused))) {
                return {Status::ok, known};
            }
        }
        // Else the object with the focused state in the application's tree, remembered until
        // the application announces another.
        const auto found = searchFocus(processId, deadline);
        if (found.ok() && found.value) {
            std::lock_guard lock(mutex_);
            focus_[processId] = *found.value;
        }
        return found;
    }

    std::optional<ObjectRef> announcedFocus(int processId) const override {
        std::lock_guard lock(mutex_);
        const auto it = focus_.find(processId);
        return it == focus_.end() ? std::nullopt : std::optional(it->second);
    }

    std::optional<ObjectRef> lastAnnouncedFocus() const override {
        std::lock_guard lock(mutex_);
        return lastFocus_;
    }

    Reply<int> processOf(const std::string& bus, Timeout timeout) override {
        return processBefore(bus, Clock::now() + timeout);
    }

    Reply<std::uint32_t> role(const ObjectRef& object, Timeout timeout) override {
        auto reply = call(object.bus, object.path, kAccessible, "GetRole", nullptr, "(u)",
                          Clock::now() + timeout);
        Reply<std::uint32_t> result{reply.status, 0};
        if (reply.ok()) {
            g_variant_get(reply.value.value, "(u)", &result.value);
        }
        return result;
    }

    Reply<std::string> name(const ObjectRef& object, Timeout timeout) override {
        return stringProperty(object, "Name", Clock::now() + timeout);
    }

    Reply<std::string> description(const ObjectRef& object, Timeout timeout) override {
        return stringProperty(object, "Description", Clock::now() + timeout);
    }

    Reply<std::uint64_t> states(const ObjectRef& object, Timeout timeout) override {
        return statesBefore(object, Clock::now() + timeout);
    }

    Reply<std::vector<std::string>> interfaces(const ObjectRef& object, Timeout timeout) override {
        auto reply = call(object.bus, object.path, kAccessible, "GetInterfaces", nullptr, "(as)",
                          Clock::now() + timeout);
        return {reply.status, reply.ok() ? namesOf(reply.value.value) : std::vector<std::string>{}};
    }

    std::vector<Reply<Summary>> summaries(const std::vector<ObjectRef>& objects,
                                          Timeout timeout) override {
        const Deadline deadline = Clock::now() + timeout;
        // Per object: role, states, name, description, interfaces, children.
        constexpr std::size_t kParts = 6;
        std::vector<Call> calls;
        calls.reserve(objects.size() * kParts);
        for (const ObjectRef& object : objects) {
            calls.push_back({&object, kAccessible, "GetRole", nullptr, "(u)"});
            calls.push_back({&object, kAccessible, "GetState", nullptr, "(au)"});
            calls.push_back({&object, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kAccessible, "Name"), "(v)"});
            calls.push_back({&object, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kAccessible, "Description"), "(v)"});
            calls.push_back({&object, kAccessible, "GetInterfaces", nullptr, "(as)"});
            calls.push_back({&object, kAccessible, "GetChildren", nullptr, "(a(so))"});
        }
        callAll(calls, deadline);
        std::vector<Reply<Summary>> result(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const Call* parts = &calls[i * kParts];
            Reply<Summary>& summary = result[i];
            summary.status = parts[1].reply.status;
            if (summary.ok()) {
                summary.value.states = statesOf(parts[1].reply.value.value);
            }
            const auto name = stringOf(parts[2].reply);
            const auto description = stringOf(parts[3].reply);
            summary.value.complete = summary.ok() && parts[0].reply.ok() && name && description &&
                                     parts[4].reply.ok() && parts[5].reply.ok();
            if (summary.value.complete) {
                summary.value.children = objectsOf(parts[5].reply.value.value);
                g_variant_get(parts[0].reply.value.value, "(u)", &summary.value.role);
                summary.value.name = *name;
                summary.value.description = *description;
                summary.value.interfaces = namesOf(parts[4].reply.value.value);
            }
        }
        return result;
    }

    Reply<int> characterCount(const ObjectRef& object, Timeout timeout) override {
        auto reply =
            call(object.bus, object.path, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kText, "CharacterCount"), "(v)", Clock::now() + timeout);
        if (!reply.ok()) {
            return {reply.status, 0};
        }
        const auto count = intOf(reply);
        return {count ? Status::ok : Status::failed, count.value_or(0)};
    }

    Reply<std::string> text(const ObjectRef& object, int start, int end, Timeout timeout) override {
        auto reply = call(object.bus, object.path, kText, "GetText",
                          g_variant_new("(ii)", start, end), "(s)", Clock::now() + timeout);
        Reply<std::string> result{reply.status, {}};
        if (reply.ok()) {
            const gchar* text = nullptr;
            g_variant_get(reply.value.value, "(&s)", &text);
            result.value = text ? text : "";
        }
        return result;
    }

    Reply<std::optional<std::pair<int, int>>> selection(const ObjectRef& object,
                                                        Timeout timeout) override {
        const Deadline deadline = Clock::now() + timeout;
        auto count =
            call(object.bus, object.path, kText, "GetNSelections", nullptr, "(i)", deadline);
        if (!count.ok()) {
            return {count.status, std::nullopt};
        }
        gint32 n = 0;
        g_variant_get(count.value.value, "(i)", &n);
        if (n <= 0) {
            return {Status::ok, std::nullopt};
        }
        auto range = call(object.bus, object.path, kText, "GetSelection", g_variant_new("(i)", 0),
                          "(ii)", deadline);
        if (!range.ok()) {
            return {range.status, std::nullopt};
        }
        gint32 start = 0, end = 0;
        g_variant_get(range.value.value, "(ii)", &start, &end);
        if (end <= start) {
            return {Status::ok, std::nullopt};
        }
        return {Status::ok, std::pair{int(start), int(end)}};
    }

    Reply<Rect> rangeExtents(const ObjectRef& object, int start, int end,
                             Timeout timeout) override {
        auto reply = call(object.bus, object.path, kText, "GetRangeExtents",
                          g_variant_new("(iiu)", start, end, kScreenCoordinates), "(iiii)",
                          Clock::now() + timeout);
        return {reply.status, reply.ok() ? rectOf(reply.value.value) : Rect{}};
    }

    Reply<Rect> extents(const ObjectRef& object, Timeout timeout) override {
        auto reply =
            call(object.bus, object.path, kComponent, "GetExtents",
                 g_variant_new("(u)", kScreenCoordinates), "((iiii))", Clock::now() + timeout);
        Reply<Rect> result{reply.status, {}};
        if (reply.ok()) {
            Variant inner(g_variant_get_child_value(reply.value.value, 0));
            result.value = rectOf(inner.value);
        }
        return result;
    }

    Reply<std::optional<ObjectRef>> parent(const ObjectRef& object, Timeout timeout) override {
        auto reply =
            call(object.bus, object.path, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kAccessible, "Parent"), "(v)", Clock::now() + timeout);
        Reply<std::optional<ObjectRef>> result{reply.status, std::nullopt};
        if (reply.ok()) {
            Variant boxed(g_variant_get_child_value(reply.value.value, 0));
            Variant inner(g_variant_get_variant(boxed.value));
            if (g_variant_is_of_type(inner.value, G_VARIANT_TYPE("(so)"))) {
                result.value = objectOf(inner.value);
            }
        }
        return result;
    }

    Reply<std::vector<ObjectRef>> children(const ObjectRef& object, Timeout timeout) override {
        return childrenBefore(object, Clock::now() + timeout);
    }

    Reply<std::optional<ObjectRef>> accessibleAtPoint(const ObjectRef& object, Point screen,
                                                      Timeout timeout) override {
        auto reply =
            call(object.bus, object.path, kComponent, "GetAccessibleAtPoint",
                 g_variant_new("(iiu)", gint32(screen.x), gint32(screen.y), kScreenCoordinates),
                 "((so))", Clock::now() + timeout);
        Reply<std::optional<ObjectRef>> result{reply.status, std::nullopt};
        if (reply.ok()) {
            Variant inner(g_variant_get_child_value(reply.value.value, 0));
            result.value = objectOf(inner.value);
        }
        return result;
    }

    Reply<std::optional<ObjectRef>> application(int processId, Timeout timeout) override {
        return applicationBefore(processId, Clock::now() + timeout);
    }

    Reply<bool> grabFocus(const ObjectRef& object, Timeout timeout) override {
        return booleanReply(call(object.bus, object.path, kComponent, "GrabFocus", nullptr, "(b)",
                                 Clock::now() + timeout));
    }

    Reply<std::vector<std::string>> actionNames(const ObjectRef& object, Timeout timeout) override {
        auto reply = call(object.bus, object.path, kAction, "GetActions", nullptr, "(a(sss))",
                          Clock::now() + timeout);
        Reply<std::vector<std::string>> result{reply.status, {}};
        if (reply.ok()) {
            GVariantIter* iter = nullptr;
            g_variant_get(reply.value.value, "(a(sss))", &iter);
            const gchar* name = nullptr;
            while (g_variant_iter_loop(iter, "(&s&s&s)", &name, nullptr, nullptr)) {
                result.value.emplace_back(name ? name : "");
            }
            g_variant_iter_free(iter);
        }
        return result;
    }

    Reply<bool> doAction(const ObjectRef& object, int index, Timeout timeout) override {
        return booleanReply(call(object.bus, object.path, kAction, "DoAction",
                                 g_variant_new("(i)", gint32(index)), "(b)",
                                 Clock::now() + timeout));
    }

    void setFocusHandler(std::function<void(int, const ObjectRef&)> handler) override {
        std::lock_guard lock(mutex_);
        focusHandler_ = std::move(handler);
    }

private:
    enum class State { connecting, connected, unavailable };

    Reply<std::optional<ObjectRef>> searchFocus(int processId, Deadline deadline) {
        const auto root = applicationBefore(processId, deadline);
        if (!root.ok() || !root.value) {
            return root;
        }
        std::vector<ObjectRef> pending{*root.value};
        int visited = 0;
        while (!pending.empty() && visited < kFocusSearchLimit) {
            const ObjectRef node = pending.back();
            pending.pop_back();
            const auto kids = childrenBefore(node, deadline);
            if (kids.status == Status::timedOut) {
                return {Status::timedOut, std::nullopt};
            }
            for (const ObjectRef& child : kids.value) {
                if (++visited > kFocusSearchLimit) {
                    break;
                }
                const auto bits = statesBefore(child, deadline);
                if (bits.status == Status::timedOut) {
                    return {Status::timedOut, std::nullopt};
                }
                if (bits.value & (1ull << state::focused)) {
                    return {Status::ok, child};
                }
                if (bits.value & (1ull << state::showing)) {
                    pending.push_back(child);
                }
            }
        }
        return {Status::ok, std::nullopt};
    }

    void run() {
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = connect();
        guint subscription = 0;
        if (bus) {
            subscription = g_dbus_connection_signal_subscribe(
                bus, nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &GioAtSpiClient::onStateChanged, this, nullptr);
            registerFocusEvents(bus);
        }
        {
            std::lock_guard lock(mutex_);
            bus_ = bus;
            state_ = bus ? State::connected : State::unavailable;
        }
        connectedChanged_.notify_all();
        if (bus) {
            g_main_loop_run(loop_);
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            {
                std::lock_guard lock(mutex_);
                bus_ = nullptr;
            }
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        // Runs what is still attached (the quit source among it) before the context goes.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    // The accessibility bus: named by the environment, else by the session bus's launcher.
    static GDBusConnection* connect() {
        std::string address;
        if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given && *given) {
            address = given;
        } else {
            const auto session = sessionBusAddress();
            if (!session) {
                return nullptr;
            }
            GDBusConnection* connection = connectTo(*session);
            if (!connection) {
                return nullptr;
            }
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
            if (reply) {
                const gchar* found = nullptr;
                g_variant_get(reply, "(&s)", &found);
                address = found ? found : "";
                g_variant_unref(reply);
            } else {
                g_error_free(error);
            }
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        return address.empty() ? nullptr : connectTo(address);
    }

    // Applications announce focus changes only while someone has asked the registry for them.
    static void registerFocusEvents(GDBusConnection* bus) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("as"));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kRegistry, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
            g_variant_new("(sass)", "object:state-changed:focused", &properties, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        if (!reply) {
            // Older registries take the event name alone.
            g_clear_error(&error);
            reply = g_dbus_connection_call_sync(
                bus, kRegistry, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                "RegisterEvent", g_variant_new("(s)", "object:state-changed:focused"), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        }
        if (reply) {
            g_variant_unref(reply);
        } else {
            g_error_free(error);
        }
    }

    static void onStateChanged(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar*, const gchar*, GVariant* parameters, gpointer self) {
        if (!sender || !path || g_variant_n_children(parameters) < 2) {
            return;
        }
        Variant detail(g_variant_get_child_value(parameters, 0));
        Variant detail1(g_variant_get_child_value(parameters, 1));
        if (!g_variant_is_of_type(detail.value, G_VARIANT_TYPE_STRING) ||
            !g_variant_is_of_type(detail1.value, G_VARIANT_TYPE_INT32) ||
            std::string_view(g_variant_get_string(detail.value, nullptr)) != "focused") {
            return;
        }
        static_cast<GioAtSpiClient*>(self)->focusChanged(ObjectRef{sender, path},
                                                         g_variant_get_int32(detail1.value) != 0);
    }

    void focusChanged(const ObjectRef& object, bool gained) {
        const Reply<int> process = processBefore(object.bus, Clock::now() + Timeout(1000));
        if (!process.ok()) {
            return;
        }
        std::function<void(int, const ObjectRef&)> handler;
        {
            std::lock_guard lock(mutex_);
            auto it = focus_.find(process.value);
            if (gained) {
                focus_[process.value] = object;
                lastFocus_ = object;
                handler = focusHandler_;
            } else {
                if (it != focus_.end() && it->second == object) {
                    focus_.erase(it);
                }
                if (lastFocus_ == object) {
                    lastFocus_.reset();
                }
            }
        }
        if (handler) {
            handler(process.value, object);
        }
    }

    bool connected(Deadline deadline) {
        const auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now());
        return waitUntilConnected(std::max(left, Timeout(0)));
    }

    Status statusWithoutConnection() const {
        std::lock_guard lock(mutex_);
        return state_ == State::unavailable ? Status::failed : Status::timedOut;
    }

    // One method call, bounded by the deadline; the reply has the given type or the call
    // failed.
    Reply<Variant> call(const std::string& bus, const std::string& path, const char* interface,
                        const char* method, GVariant* parameters, const char* replyType,
                        Deadline deadline) {
        if (!connected(deadline)) {
            dropParameters(parameters);
            return {statusWithoutConnection(), Variant()};
        }
        GDBusConnection* connection = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (bus_) {
                connection = G_DBUS_CONNECTION(g_object_ref(bus_));
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!connection || left.count() <= 0) {
            dropParameters(parameters);
            if (connection) {
                g_object_unref(connection);
            }
            return {connection ? Status::timedOut : Status::failed, Variant()};
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, bus.c_str(), path.c_str(), interface, method, parameters,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, int(left.count()), nullptr,
            &error);
        g_object_unref(connection);
        if (!reply) {
            const bool timedOut = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
            g_error_free(error);
            return {timedOut ? Status::timedOut : Status::failed, Variant()};
        }
        return {Status::ok, Variant(reply)};
    }

    static Reply<bool> booleanReply(const Reply<Variant>& reply) {
        Reply<bool> result{reply.status, false};
        if (reply.ok()) {
            gboolean value = FALSE;
            g_variant_get(reply.value.value, "(b)", &value);
            result.value = value != FALSE;
        }
        return result;
    }

    Reply<int> processBefore(const std::string& bus, Deadline deadline) {
        {
            std::lock_guard lock(mutex_);
            if (const auto it = processes_.find(bus); it != processes_.end()) {
                return {Status::ok, it->second};
            }
        }
        auto reply =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), "(u)", deadline);
        if (!reply.ok()) {
            return {reply.status, 0};
        }
        guint32 pid = 0;
        g_variant_get(reply.value.value, "(u)", &pid);
        std::lock_guard lock(mutex_);
        // Unique names are never reused; the cache only needs a bound.
        if (processes_.size() >= kProcessCacheLimit) {
            processes_.clear();
        }
        processes_[bus] = int(pid);
        return {Status::ok, int(pid)};
    }

    Reply<std::string> stringProperty(const ObjectRef& object, const char* property,
                                      Deadline deadline) {
        auto reply = call(object.bus, object.path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", kAccessible, property), "(v)", deadline);
        if (!reply.ok()) {
            return {reply.status, {}};
        }
        auto text = stringOf(reply);
        return {text ? Status::ok : Status::failed, text.value_or("")};
    }

    Reply<std::vector<ObjectRef>> childrenBefore(const ObjectRef& object, Deadline deadline) {
        auto reply =
            call(object.bus, object.path, kAccessible, "GetChildren", nullptr, "(a(so))", deadline);
        return {reply.status, reply.ok() ? objectsOf(reply.value.value) : std::vector<ObjectRef>{}};
    }

    static std::vector<ObjectRef> objectsOf(GVariant* list) {
        std::vector<ObjectRef> objects;
        Variant items(g_variant_get_child_value(list, 0));
        const gsize n = g_variant_n_children(items.value);
        for (gsize i = 0; i < n; ++i) {
            Variant item(g_variant_get_child_value(items.value, i));
            if (auto ref = objectOf(item.value)) {
                objects.push_back(std::move(*ref));
            }
        }
        return objects;
    }

    Reply<std::uint64_t> statesBefore(const ObjectRef& object, Deadline deadline) {
        auto reply =
            call(object.bus, object.path, kAccessible, "GetState", nullptr, "(au)", deadline);
        return {reply.status, reply.ok() ? statesOf(reply.value.value) : 0};
    }

    static std::uint64_t statesOf(GVariant* au) {
        std::uint64_t states = 0;
        Variant list(g_variant_get_child_value(au, 0));
        const gsize n = std::min<gsize>(g_variant_n_children(list.value), 2);
        for (gsize i = 0; i < n; ++i) {
            Variant word(g_variant_get_child_value(list.value, i));
            states |= std::uint64_t(g_variant_get_uint32(word.value)) << (32 * i);
        }
        return states;
    }

    static std::vector<std::string> namesOf(GVariant* as) {
        std::vector<std::string> names;
        GVariantIter* iter = nullptr;
        g_variant_get(as, "(as)", &iter);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(iter, "&s", &name)) {
            names.emplace_back(name);
        }
        g_variant_iter_free(iter);
        return names;
    }

    // The text of a property's reply; none when it failed or holds no text.
    static std::optional<std::string> stringOf(const Reply<Variant>& reply) {
        if (!reply.ok()) {
            return std::nullopt;
        }
        Variant boxed(g_variant_get_child_value(reply.value.value, 0));
        Variant inner(g_variant_get_variant(boxed.value));
        if (!g_variant_is_of_type(inner.value, G_VARIANT_TYPE_STRING)) {
            return std::nullopt;
        }
        return std::string(g_variant_get_string(inner.value, nullptr));
    }

    static std::optional<int> intOf(const Reply<Variant>& reply) {
        if (!reply.ok()) {
            return std::nullopt;
        }
        Variant boxed(g_variant_get_child_value(reply.value.value, 0));
        Variant inner(g_variant_get_variant(boxed.value));
        if (!g_variant_is_of_type(inner.value, G_VARIANT_TYPE_INT32)) {
            return std::nullopt;
        }
        return g_variant_get_int32(inner.value);
    }

    // One method call of many sent together.
    struct Call {
        const ObjectRef* object;
        const char* interface;
        const char* method;
        GVariant* parameters;
        const char* replyType;
        Reply<Variant> reply{};
    };

    // Sends every call, then waits for all the answers, each bounded by the deadline. The
    // answers are delivered to a context of this thread's own, so callers on several threads
    // never wait on each other.
    void callAll(std::vector<Call>& calls, Deadline deadline) {
        GDBusConnection* connection = nullptr;
        if (connected(deadline)) {
            std::lock_guard lock(mutex_);
            if (bus_) {
                connection = G_DBUS_CONNECTION(g_object_ref(bus_));
            }
        }
        if (!connection) {
            const Status status = statusWithoutConnection();
            for (Call& c : calls) {
                dropParameters(c.parameters);
                c.reply.status = status;
            }
            return;
        }
        struct Waiting {
            Call* call;
            std::size_t* left;
        };
        std::size_t left = 0;
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        for (Call& c : calls) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (ms.count() <= 0) {
                dropParameters(c.parameters);
                c.reply.status = Status::timedOut;
                continue;
            }
            ++left;
            g_dbus_connection_call(
                connection, c.object->bus.c_str(), c.object->path.c_str(), c.interface, c.method,
                c.parameters, G_VARIANT_TYPE(c.replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                int(ms.count()), nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* waiting = static_cast<Waiting*>(data);
                    GError* error = nullptr;
                    GVariant* reply =
                        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                    if (reply) {
                        waiting->call->reply = {Status::ok, Variant(reply)};
                    } else {
                        const bool timedOut =
                            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
                        g_error_free(error);
                        waiting->call->reply.status = timedOut ? Status::timedOut : Status::failed;
                    }
                    --*waiting->left;
                    delete waiting;
                },
                new Waiting{&c, &left});
        }
        // Every call ends, with its answer or its time-out.
        while (left > 0) {
            g_main_context_iteration(context, TRUE);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        g_object_unref(connection);
    }

    Reply<std::optional<ObjectRef>> applicationBefore(int processId, Deadline deadline) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(applications_, [now = Clock::now()](const auto& entry) {
                return now - entry.second.second > kApplicationLifetime;
            });
            if (const auto it = applications_.find(processId); it != applications_.end()) {
                return {Status::ok, it->second.first};
            }
        }
        const auto apps = childrenBefore(ObjectRef{kRegistry, kRootPath}, deadline);
        if (!apps.ok()) {
            return {apps.status, std::nullopt};
        }
        for (const ObjectRef& app : apps.value) {
            const Reply<int> process = processBefore(app.bus, deadline);
            if (process.status == Status::timedOut) {
                return {Status::timedOut, std::nullopt};
            }
            if (process.ok() && process.value == processId) {
                std::lock_guard lock(mutex_);
                applications_[processId] = {app, Clock::now()};
                return {Status::ok, app};
            }
        }
        return {Status::ok, std::nullopt};
    }

    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable connectedChanged_;
    State state_ = State::connecting;
    GDBusConnection* bus_ = nullptr;
    std::map<std::string, int> processes_;
    std::map<int, ObjectRef> focus_;
    std::map<int, std::pair<ObjectRef, Clock::time_point>> applications_;
    std::optional<ObjectRef> lastFocus_;
    std::function<void(int, const ObjectRef&)> focusHandler_;
};

} // namespace

std::unique_ptr<AtSpiClient> AtSpiClient::create() {
    return std::make_unique<GioAtSpiClient>();
}

} // namespace nerevo::platform::atspi
