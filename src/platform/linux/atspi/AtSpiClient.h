#pragma once

// A client of the desktop's accessibility bus (AT-SPI 2 over D-Bus). It connects on a thread
// of its own; every call is bounded by the time-out it is given (the connection included) and
// may come from any thread. Internal to the Linux accessibility backend.

#include "platform/Geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform::atspi {

using Timeout = std::chrono::milliseconds;

// One accessible object: the bus name of its application and its object path.
struct ObjectRef {
    std::string bus;
    std::string path;
    bool operator==(const ObjectRef&) const = default;
};

enum class Status { ok, timedOut, failed };

template <typename T>
struct Reply {
    Status status = Status::failed;
    T value{};
    bool ok() const { return status == Status::ok; }
};

// Roles and states of the protocol used here.
namespace role {
inline constexpr std::uint32_t comboBox = 11;
inline constexpr std::uint32_t dialog = 16;
inline constexpr std::uint32_t filler = 20;
inline constexpr std::uint32_t frame = 23;
inline constexpr std::uint32_t label = 29;
inline constexpr std::uint32_t list = 31;
inline constexpr std::uint32_t listItem = 32;
inline constexpr std::uint32_t menu = 33;
inline constexpr std::uint32_t menuItem = 35;
inline constexpr std::uint32_t panel = 39;
inline constexpr std::uint32_t passwordText = 40;
inline constexpr std::uint32_t pushButton = 43;
inline constexpr std::uint32_t table = 55;
inline constexpr std::uint32_t terminal = 60;
inline constexpr std::uint32_t text = 61;
inline constexpr std::uint32_t tree = 65;
inline constexpr std::uint32_t treeTable = 66;
inline constexpr std::uint32_t window = 69;
inline constexpr std::uint32_t paragraph = 73;
inline constexpr std::uint32_t application = 75;
inline constexpr std::uint32_t entry = 79;
inline constexpr std::uint32_t documentText = 94;
inline constexpr std::uint32_t documentWeb = 95;
inline constexpr std::uint32_t listBox = 98;
inline constexpr std::uint32_t staticText = 116;
} // namespace role
namespace state {
inline constexpr int editable = 7;
inline constexpr int focused = 12;
inline constexpr int multiLine = 17;
inline constexpr int showing = 25;
inline constexpr int singleLine = 26;
inline constexpr int visible = 30;
} // namespace state

// What the accessibility bus says of one object, asked in one go.
struct Summary {
    std::uint32_t role = 0;
    std::uint64_t states = 0;
    std::string name;
    std::string description;
    std::vector<std::string> interfaces;
    std::vector<ObjectRef> children; // hidden ones included
    // Every part was answered; otherwise only what states says is known.
    bool complete = false;
};

class AtSpiClient {
public:
    // Starts connecting at once; never blocks.
    static std::unique_ptr<AtSpiClient> create();
    virtual ~AtSpiClient() = default;

    // Waits up to the time-out for the connection; false when there is none (yet).
    virtual bool waitUntilConnected(Timeout timeout) = 0;
    // True once it is known that no accessibility bus answers.
    virtual bool isUnavailable() const = 0;

    // The focused object of the application with this process, as last announced or found in
    // its tree.
    virtual Reply<std::optional<ObjectRef>> focusedObject(int processId, Timeout timeout) = 0;
    // The last focus announced for the process, without asking anyone.
    virtual std::optional<ObjectRef> announcedFocus(int processId) const = 0;
    // The object that announced the focus last, in any application, while it has not announced
    // losing it.
    virtual std::optional<ObjectRef> lastAnnouncedFocus() const = 0;
    virtual Reply<int> processOf(const std::string& bus, Timeout timeout) = 0;
    virtual Reply<std::uint32_t> role(const ObjectRef& object, Timeout timeout) = 0;
    // The object's name (a window's title, a button's label) and its description.
    virtual Reply<std::string> name(const ObjectRef& object, Timeout timeout) = 0;
    virtual Reply<std::string> description(const ObjectRef& object, Timeout timeout) = 0;
    // The state bits, 64 of them.
    virtual Reply<std::uint64_t> states(const ObjectRef& object, Timeout timeout) = 0;
    // The summary of each object (role, states, name, description, interfaces, children), in
    // order, with the status of its states. The questions are all sent before any answer is
    // awaited, so many objects cost little more than one.
    virtual std::vector<Reply<Summary>> summaries(const std::vector<ObjectRef>& objects,
                                                  Timeout timeout) = 0;
    virtual Reply<std::vector<std::string>> interfaces(const ObjectRef& object,
                                                       Timeout timeout) = 0;
    // How many characters the object's text has.
    virtual Reply<int> characterCount(const ObjectRef& object, Timeout timeout) = 0;
    // Offsets count characters (code points); end -1 is the end of the text.
    virtual Reply<std::string> text(const ObjectRef& object, int start, int end,
                                    Timeout timeout) = 0;
    // The first selection as (start, end); none when nothing is selected.
    virtual Reply<std::optional<std::pair<int, int>>> selection(const ObjectRef& object,
                                                                Timeout timeout) = 0;
    // In screen coordinates.
    virtual Reply<Rect> rangeExtents(const ObjectRef& object, int start, int end,
                                     Timeout timeout) = 0;
    virtual Reply<Rect> extents(const ObjectRef& object, Timeout timeout) = 0;
    virtual Reply<std::optional<ObjectRef>> parent(const ObjectRef& object, Timeout timeout) = 0;
    virtual Reply<std::vector<ObjectRef>> children(const ObjectRef& object, Timeout timeout) = 0;
    virtual Reply<std::optional<ObjectRef>> accessibleAtPoint(const ObjectRef& object, Point screen,
                                                              Timeout timeout) = 0;
    // Asks the object to take the keyboard focus; the answer says whether it did.
    virtual Reply<bool> grabFocus(const ObjectRef& object, Timeout timeout) = 0;
    // The names of the object's actions, in order ("Press", "SetFocus" …).
    virtual Reply<std::vector<std::string>> actionNames(const ObjectRef& object,
                                                        Timeout timeout) = 0;
    // Performs the action at that index; the answer says whether the object did.
    virtual Reply<bool> doAction(const ObjectRef& object, int index, Timeout timeout) = 0;
    // The root object of the application with this process.
    virtual Reply<std::optional<ObjectRef>> application(int processId, Timeout timeout) = 0;

    // Called on the client's thread with the process and object each time an object gains the
    // focus.
    virtual void setFocusHandler(std::function<void(int processId, const ObjectRef&)> handler) = 0;
};

} // namespace nerevo::platform::atspi
