/*
 * Answers accessibility queries on an X11 display from two sources: the accessibility bus, when a
 * client for it exists, and the X server, whose PRIMARY selection serves as the selected text. An
 * element carries only a process id and a path string, so a query first turns the path back into a
 * bus object or treats it as the application or the X11 focus element. Queries that need several
 * bus calls turn the timeout into one deadline and give each call what is left of it. X events
 * arrive on their own thread, which records PRIMARY's owner and posts notifications through the
 * observer registry. Summaries fetched while listing children are kept briefly, so the attribute
 * reads that follow can skip the bus.
 */
#include "platform/AXObserverRegistry.h"
#include "platform/linux/atspi/AtSpiClient.h"
#include "platform/linux/x11/SelectionConversion.h"
#include "platform/linux/x11/SelectionText.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Windows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include <xcb/xfixes.h>

namespace nerevo::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
using atspi::ObjectRef;

// The element paths this backend hands out. An application element has the empty path.
constexpr std::string_view kFocusPath = "x11:focus"; // the focused control, as X11 knows it
// The bar works as a separator because neither a D-Bus bus name nor an object path may contain
// one.
constexpr std::string_view kAtSpiPrefix = "atspi:";  // "atspi:<bus>|<object path>"
// The object at this path is the application itself. Giving it the application element makes a
// walk up through the parents end at the element where a walk down starts.
constexpr std::string_view kApplicationRootPath = "/org/a11y/atspi/accessible/root";
// A field's whole text is fetched only up to this many characters: a document of megabytes
// would otherwise cross the bus on every read.
constexpr int kTextLimit = 256 * 1024;
// Reading an object's children reads their roles, states, names, descriptions and children
// with them, all at once and this many at a time; for this long those answer for each child (a
// walk reads them right after its parent's children).
constexpr std::size_t kSummaryBatch = 16;
constexpr auto kSummaryLifetime = std::chrono::milliseconds(500);
constexpr std::size_t kSummaryLimit = 4096;

// Reads a path back into the bus object it names. "atspi::1.42|/a/7" gives bus ":1.42" and path
// "/a/7". The application element and the X11 focus element have no such prefix and give nullopt,
// which callers take as "not a bus object".
std::optional<ObjectRef> atSpiObjectOf(const AXElement& element) {
    const std::string& path = element.path();
    if (!path.starts_with(kAtSpiPrefix)) {
        return std::nullopt;
    }
    const std::size_t split = path.find('|', kAtSpiPrefix.size());
    if (split == std::string::npos) {
        return std::nullopt;
    }
    return ObjectRef{path.substr(kAtSpiPrefix.size(), split - kAtSpiPrefix.size()),
                     path.substr(split + 1)};
}

// The inverse of atSpiObjectOf, but for the root object: that becomes an application element,
// whose empty path no longer leads back to a bus object.
AXElement elementOf(int processId, const ObjectRef& object) {
    if (object.path == kApplicationRootPath) {
        return AXElement::application(processId);
    }
    return AXElement(processId, std::string(kAtSpiPrefix) + object.bus + "|" + object.path);
}

// A timeout stays apart from the other failures, so a caller can tell a slow application from one
// that lacks the attribute. An ok status would come out as attributeUnsupported too, so ok() has
// to be checked first.
AXError errorOf(atspi::Status status) {
    return status == atspi::Status::timedOut ? AXError::cannotComplete
                                             : AXError::attributeUnsupported;
}

AXResult unsupported() {
    return {AXError::attributeUnsupported, std::nullopt};
}

// What remains for the next call, never negative: with 300 ms given and 120 ms spent it is 180 ms,
// and once the deadline has passed it is 0.
atspi::Timeout left(Deadline deadline) {
    return std::max(std::chrono::duration_cast<atspi::Timeout>(deadline - Clock::now()),
                    atspi::Timeout(0));
}

// Text offsets: the accessibility bus counts characters, the interface UTF-16 units.
std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char byte : utf8) {
        // Continuation bytes (10xxxxxx) are skipped, so each character counts once, at its lead
        // byte.
        if ((byte & 0xC0) != 0x80) {
            // A lead byte from 0xF0 on starts a character beyond U+FFFF, which takes a surrogate
            // pair in UTF-16: "a😀" is 1 + 2 = 3 units.
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// The character offset and the byte offset of a UTF-16 offset (clamped to the text).
std::pair<int, std::size_t> characterAt(std::string_view utf8, std::int64_t units) {
    int characters = 0;
    std::int64_t counted = 0;
    std::size_t i = 0;
    // Whole characters are stepped over until enough units are counted, so an offset inside a
    // surrogate pair moves to the end of that character. In "a😀b" an offset of 2 counts 1, then 3,
    // and gives character 2 at byte 5. Zero or a negative offset gives the start.
    while (i < utf8.size() && counted < units) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone tells the length, which relies on i standing at the start of a
        // character.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        counted += length == 4 ? 2 : 1;
        // A sequence cut off at the end of the text would otherwise push the offset past it, and
        // substr throws for a start beyond the size.
        i = std::min(utf8.size(), i + length);
        ++characters;
    }
    return {characters, i};
}

// The states decide only for text and entry: multi-line wins over editable, so a read-only
// multi-line text is still a text area. A role without a case here becomes the unknown role.
std::string roleName(std::uint32_t role, std::uint64_t states) {
    namespace r = atspi::role;
    // The states are a 64-bit set indexed by state number; the 1ull keeps the shift 64 bits wide.
    const bool multiLine = states & (1ull << atspi::state::multiLine);
    const bool editable = states & (1ull << atspi::state::editable);
    switch (role) {
    case r::passwordText:
        return std::string(ax::secureTextFieldRole);
    case r::text:
    case r::entry:
        // Qt's line edit is "text" too: only an editable single line is a field to type in.
        return std::string(multiLine  ? ax::textAreaRole
                           : editable ? ax::textFieldRole
                                      : ax::staticTextRole);
    case r::terminal:
    case r::documentText:
    case r::paragraph:
        return std::string(ax::textAreaRole);
    case r::comboBox:
        return std::string(ax::comboBoxRole);
    case r::pushButton:
        return std::string(ax::buttonRole);
    case r::label:
    case r::staticText:
        return std::string(ax::staticTextRole);
    case r::frame:
    case r::window:
    case r::dialog:
        return std::string(ax::windowRole);
    case r::panel:
    case r::filler:
        return std::string(ax::groupRole);
    case r::table:
        return std::string(ax::tableRole);
    case r::tree:
    case r::treeTable:
        return std::string(ax::outlineRole);
    case r::list:
    case r::listBox:
        return std::string(ax::listRole);
    case r::application:
        return std::string(ax::applicationRole);
    case r::menu:
        return "AXMenu";
    case r::menuItem:
        return "AXMenuItem";
    case r::documentWeb:
        return "AXWebArea";
    default:
        return std::string(ax::unknownRole);
    }
}

// Callers, the event thread and the bus client's handler all run into this object. Three mutexes
// each guard one piece of state (the trust observers, the recorded PRIMARY owner, the summaries),
// and no method takes two of them, so there is no lock order to keep.
class X11Accessibility final : public Accessibility {
public:
    // The order matters: the atoms, the conversions and the watcher window must exist before the
    // event thread is made, since handle may run from then on. Without a display the constructor
    // stops early, which leaves the X11 members empty, no focus handler set and isTrusted false.
    X11Accessibility(MainQueue& mainQueue, bool withAtSpi)
        : connection_(X11Connection::open()) {
        if (withAtSpi) {
            atSpi_ = atspi::AtSpiClient::create();
        }
        // The registry asks accepts through this function, so the answer follows the state of the
        // bus at that moment and not at construction.
        observers_ = AXObserverRegistry::create(
            mainQueue, [this](std::string_view name) { return accepts(name); });
        if (!connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        // Zero stands for an X server without XFixes. No owner changes are asked for then, and
        // isTrusted answers false.
        xfixesEvent_ = xfixesFirstEvent(c);
        utf8String_ = internAtom(c, "UTF8_STRING");
        conversions_ = std::make_unique<SelectionConversions>(*connection_);
        clientList_ = internAtom(c, "_NET_CLIENT_LIST");
        wmState_ = internAtom(c, "_NET_WM_STATE");
        wmStateFullScreen_ = internAtom(c, "_NET_WM_STATE_FULLSCREEN");
        // An input-only window that is never mapped; it is there so that the selection owner
        // events have a window to be sent to.
        watcher_ = xcb_generate_id(c);
        xcb_create_window(c, 0, watcher_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (xfixesEvent_) {
            xcb_xfixes_select_selection_input(c, watcher_, XCB_ATOM_PRIMARY,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        }
        xcb_flush(c);
        events_ = std::make_unique<X11EventThread>(
            *connection_, [this](xcb_generic_event_t* event) { handle(event); },
            [this, main = &mainQueue] { tellTrustLost(*main); });
        // Focus changes come from the bus alone; X11 events supply only the selection changes.
        if (atSpi_) {
            atSpi_->setFocusHandler([this](int processId, const ObjectRef& object) {
                observers_->post(processId, ax::focusedUIElementChanged,
                                 elementOf(processId, object));
            });
        }
    }

    ~X11Accessibility() override {
        // Their threads call into this object: they end first.
        atSpi_.reset();
        events_.reset();
        if (connection_) {
            xcb_destroy_window(connection_->get(), watcher_);
            xcb_flush(connection_->get());
        }
    }

    // Trust means a live display with XFixes; the accessibility bus plays no part, since the X11
    // answers work without it. A query that passes this check may use connection_ and conversions_
    // without testing them for null.
    bool isTrusted() const override {
        return connection_ && xfixesEvent_ != 0 && !connection_->failed();
    }

    // Only the loss of the display takes the trust away; nothing gives it back.
    CancelToken observeTrust(Task onChange) override {
        // Cancelled observers are dropped at each registration, which keeps the list from growing
        // with dead entries. The task is held by a shared pointer, so a queued call keeps it alive
        // whatever becomes of the entry.
        auto token = CancelToken::make();
        std::lock_guard lock(trustMutex_);
        std::erase_if(trustObservers_, [](const auto& o) { return o.first.isCancelled(); });
        trustObservers_.emplace_back(token, std::make_shared<const Task>(std::move(onChange)));
        return token;
    }

    // Three kinds of element are told apart in turn: the application, the X11 focus element and a
    // bus object. For a bus object a fresh summary is tried first, and the bus is asked only for
    // what it cannot answer.
    AXResult copyAttributeValue(const AXElement& element, std::string_view attribute) override {
        if (!isTrusted()) {
            return {AXError::apiDisabled, std::nullopt};
        }
        const Deadline deadline = Clock::now() + element.messagingTimeout();
        const int pid = element.processId();
        if (element.isApplication()) {
            if (attribute == ax::focusedUIElement) {
                return focusedElement(pid, deadline);
            }
            if (attribute == ax::role) {
                return {AXError::success, std::string(ax::applicationRole)};
            }
            if (attribute == ax::windows || attribute == ax::children) {
                return windowsOf(pid, deadline);
            }
            // Read from window properties, so this works without the accessibility bus.
            if (attribute == ax::fullScreen) {
                return {AXError::success, hasFullScreenWindow(pid)};
            }
            return unsupported();
        }
        // No bus object stands behind this element, so its selection and its application are all
        // it can tell.
        if (element.path() == kFocusPath) {
            if (attribute == ax::selectedText) {
                return readPrimary(pid, deadline);
            }
            if (attribute == ax::parent) {
                return {AXError::success, AXElement::application(pid)};
            }
            return unsupported();
        }
        const auto object = atSpiObjectOf(element);
        if (!object || !atSpi_) {
            return unsupported();
        }
        // PRIMARY is matched by process, not by control: each bus object of the owning process
        // gives the same selected text.
        if (attribute == ax::selectedText) {
            return readPrimary(pid, deadline);
        }
        // The summary may be up to kSummaryLifetime old. Size, parent and the selected range are
        // not taken from it and go to the bus each time.
        const auto summary = summaryOf(*object);
        if (summary && attribute == ax::role) {
            return {AXError::success, roleName(summary->role, summary->states)};
        }
        if (summary && (attribute == ax::title || attribute == ax::description)) {
            return {AXError::success,
                    attribute == ax::title ? summary->name : summary->description};
        }
        // An object without the Text interface has no text to fetch, and the summary shows that
        // without a call. With the interface, or without a summary, the read goes on to wholeText
        // below.
        if (summary && attribute == ax::value &&
            std::find(summary->interfaces.begin(), summary->interfaces.end(),
                      "org.a11y.atspi.Text") == summary->interfaces.end()) {
            return unsupported();
        }
        // Reached only without a fresh summary; the role and the states then cost a call each.
        if (attribute == ax::role) {
            const auto role = atSpi_->role(*object, left(deadline));
            const auto states = atSpi_->states(*object, left(deadline));
            if (!role.ok()) {
                return {errorOf(role.status), std::nullopt};
            }
            return {AXError::success, roleName(role.value, states.value)};
        }
        if (attribute == ax::value) {
            return wholeText(*object, deadline);
        }
        if (attribute == ax::title || attribute == ax::description) {
            const auto text = attribute == ax::title ? atSpi_->name(*object, left(deadline))
                                                     : atSpi_->description(*object, left(deadline));
            if (!text.ok()) {
                return {errorOf(text.status), std::nullopt};
            }
            return {AXError::success, text.value};
        }
        if (attribute == ax::size) {
            const auto bounds = atSpi_->extents(*object, left(deadline));
            if (!bounds.ok()) {
                return {errorOf(bounds.status), std::nullopt};
            }
            return {AXError::success, Size{bounds.value.width, bounds.value.height}};
        }
        // The summary spares only the call for the list of children. Their visibility is asked for
        // again in shown, which also renews their summaries.
        if (attribute == ax::children) {
            if (summary) {
                return shown(pid, summary->children, deadline);
            }
            return shownChildren(pid, *object, deadline);
        }
        if (attribute == ax::selectedTextRange) {
            return selectedRange(*object, deadline);
        }
        if (attribute == ax::parent) {
            const auto parent = atSpi_->parent(*object, left(deadline));
            if (!parent.ok()) {
                return {errorOf(parent.status), std::nullopt};
            }
            // The call worked but the object names no parent, so this is a missing value and not a
            // failure.
            if (!parent.value) {
                return {AXError::noValue, std::nullopt};
            }
            return {AXError::success, elementOf(pid, *parent.value)};
        }
        return unsupported();
    }

    // Serves the text and the bounds of a UTF-16 range. An element or attribute that is not served
    // is reported before a bad range is, and nothing is sent to the bus until both checks have
    // passed.
    AXResult copyParameterizedAttributeValue(const AXElement& element, std::string_view attribute,
                                             const AXValue& parameter) override {
        if (!isTrusted()) {
            return {AXError::apiDisabled, std::nullopt};
        }
        const auto object = atSpiObjectOf(element);
        const auto* range = std::get_if<AXTextRange>(&parameter);
        const bool byRange = attribute == ax::stringForRange || attribute == ax::boundsForRange;
        if (!object || !atSpi_ || !byRange) {
            return unsupported();
        }
        if (!range || range->location < 0 || range->length < 0) {
            return {AXError::illegalArgument, std::nullopt};
        }
        const Deadline deadline = Clock::now() + element.messagingTimeout();
        // UTF-16 offsets become character offsets through the text; a text too large to
        // fetch is taken to have one unit per character.
        const std::int64_t first = std::min<std::int64_t>(range->location, INT32_MAX);
        // Both parts are capped before they are added, so the sum cannot overflow 64 bits, and it
        // is capped again to fit the int offsets of the bus. Location 10 with a length of
        // INT64_MAX ends at INT32_MAX.
        const std::int64_t last = std::min<std::int64_t>(
            first + std::min<std::int64_t>(range->length, INT32_MAX), INT32_MAX);
        int startCharacter = int(first);
        int endCharacter = int(last);
        const AXResult whole = wholeText(*object, deadline);
        const std::string* text = whole.get<std::string>();
        // A timeout ends the query, as the deadline is used up. Another failure, a text over the
        // limit included, leaves text null, and the offsets then go to the bus as they are.
        if (whole.code == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        std::string selected;
        if (text) {
            // In "a😀b" the range at 1 with length 2 runs from unit 1 to unit 3: character 1 at
            // byte 1 to character 2 at byte 5, so the four bytes of the emoji are cut out. A range
            // beyond the end shrinks to the end of the text.
            const auto [firstCharacter, firstByte] = characterAt(*text, first);
            const auto [lastCharacter, lastByte] = characterAt(*text, last);
            startCharacter = firstCharacter;
            endCharacter = lastCharacter;
            selected = text->substr(firstByte, lastByte - firstByte);
        }
        // With the text at hand the string is already cut and needs no further call; only the
        // bounds always go to the bus.
        if (attribute == ax::stringForRange) {
            if (text) {
                return {AXError::success, selected};
            }
            const auto part = atSpi_->text(*object, startCharacter, endCharacter, left(deadline));
            if (!part.ok()) {
                return {errorOf(part.status), std::nullopt};
            }
            return {AXError::success, part.value};
        }
        const auto bounds =
            atSpi_->rangeExtents(*object, startCharacter, endCharacter, left(deadline));
        if (!bounds.ok()) {
            return {errorOf(bounds.status), std::nullopt};
        }
        return {AXError::success, bounds.value};
    }

    // A value counts as settable when the object offers the EditableText interface and is in the
    // editable state as well; the interface alone gives success with false. If both reads fail,
    // the error of the interfaces is the one reported.
    AXSettable isAttributeSettable(const AXElement& element, std::string_view attribute) override {
        if (!isTrusted()) {
            return {AXError::apiDisabled, false};
        }
        const auto object = atSpiObjectOf(element);
        if (!object || !atSpi_ || attribute != ax::value) {
            return {AXError::attributeUnsupported, false};
        }
        const Deadline deadline = Clock::now() + element.messagingTimeout();
        const auto interfaces = atSpi_->interfaces(*object, left(deadline));
        const auto states = atSpi_->states(*object, left(deadline));
        if (!interfaces.ok() || !states.ok()) {
            return {errorOf(interfaces.ok() ? states.status : interfaces.status), false};
        }
        const bool editableText =
            std::find(interfaces.value.begin(), interfaces.value.end(),
                      "org.a11y.atspi.EditableText") != interfaces.value.end();
        return {AXError::success,
                editableText && (states.value & (1ull << atspi::state::editable)) != 0};
    }

    // Giving an object the focus is the only change served here. A value that is not a bool is
    // answered like an unknown attribute. There is a single bus call, so it gets the whole timeout
    // and no deadline is needed.
    AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                              const AXValue& value) override {
        if (!isTrusted()) {
            return AXError::apiDisabled;
        }
        const auto object = atSpiObjectOf(element);
        const bool* focus = std::get_if<bool>(&value);
        if (!object || !atSpi_ || attribute != ax::focused || !focus) {
            return AXError::attributeUnsupported;
        }
        if (!*focus) {
            return AXError::illegalArgument; // the focus is given, never taken away
        }
        const auto grabbed = atSpi_->grabFocus(*object, element.messagingTimeout());
        if (!grabbed.ok()) {
            return errorOf(grabbed.status);
        }
        // The bus answered, but the object did not take the focus.
        return grabbed.value ? AXError::success : AXError::cannotComplete;
    }

    // Finds the object's press action by name and runs it by its position in the list.
    AXError performAction(const AXElement& element, std::string_view action) override {
        if (!isTrusted()) {
            return AXError::apiDisabled;
        }
        const auto object = atSpiObjectOf(element);
        if (!object || !atSpi_ || action != ax::pressAction) {
            return AXError::actionUnsupported;
        }
        const Deadline deadline = Clock::now() + element.messagingTimeout();
        const auto names = atSpi_->actionNames(*object, left(deadline));
        if (names.status == atspi::Status::timedOut) {
            return AXError::cannotComplete;
        }
        // A press is called differently by each toolkit.
        const auto press = std::find_if(names.value.begin(), names.value.end(), [](auto name) {
            // The name is a copy, so changing it in place leaves the list as it was. The unsigned
            // char matters because std::tolower is undefined for negative values.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            return name == "press" || name == "click" || name == "activate";
        });
        if (press == names.value.end()) {
            return AXError::actionUnsupported;
        }
        // The bus addresses an action by its index: with the names "Focus" and "Click" the match
        // is the second, so action 1 is run.
        const auto done =
            atSpi_->doAction(*object, int(press - names.value.begin()), left(deadline));
        if (!done.ok()) {
            return done.status == atspi::Status::timedOut ? AXError::cannotComplete
                                                          : AXError::actionUnsupported;
        }
        return done.value ? AXError::success : AXError::cannotComplete;
    }

    // The X server tells which process is under the point, then the bus which object inside it. A
    // system-wide element takes whatever process is found; with another element the process must
    // be its own, or the answer is noValue.
    AXResult elementAtPosition(const AXElement& within, Point point) override {
        if (!isTrusted()) {
            return {AXError::apiDisabled, std::nullopt};
        }
        const Deadline deadline = Clock::now() + within.messagingTimeout();
        const std::optional<int> pid = processAt(point);
        if (!pid || (!within.isSystemWide() && within.processId() != *pid)) {
            return {AXError::noValue, std::nullopt};
        }
        // When the bus is missing or finds no object, the process is still known, so its focus
        // element is returned instead of an error.
        if (atSpi_ && !atSpi_->isUnavailable()) {
            if (auto object = accessibleAt(*pid, point, deadline)) {
                return {AXError::success, elementOf(*pid, *object)};
            }
        }
        return {AXError::success, AXElement(*pid, std::string(kFocusPath))};
    }

    AXObserverResult createObserver(int processId, AXObserver::Callback callback) override {
        if (!isTrusted()) {
            return {AXError::apiDisabled, nullptr};
        }
        return {AXError::success, observers_->add(processId, std::move(callback))};
    }

    // The keyboard is where focus was announced last; X11 itself cannot tell a password field.
    bool isSecureInputEnabled(std::chrono::milliseconds timeout) override {
        // Each doubtful case answers false: no bus, no announced focus, a failed or late reply.
        // isTrusted is not asked, since only the bus is needed here.
        if (!atSpi_ || atSpi_->isUnavailable()) {
            return false;
        }
        const auto focus = atSpi_->lastAnnouncedFocus();
        if (!focus) {
            return false;
        }
        const Deadline deadline = Clock::now() + timeout;
        // The role comes first because it settles the usual case, a field that is no password
        // field, with a single call.
        const auto role = atSpi_->role(*focus, left(deadline));
        if (!role.ok() || role.value != atspi::role::passwordText) {
            return false;
        }
        // The focus announced last may have gone since, so a password field counts only while it
        // still has the focused state.
        const auto states = atSpi_->states(*focus, left(deadline));
        return states.ok() && (states.value & (1ull << atspi::state::focused));
    }

private:
    // Selection changes come from XFixes and need no bus. Focus changes are known only through the
    // bus, so they are refused while it is unavailable.
    AXError accepts(std::string_view notification) const {
        if (notification == ax::selectedTextChanged) {
            return AXError::success;
        }
        if (notification == ax::focusedUIElementChanged && atSpi_ && !atSpi_->isUnavailable()) {
            return AXError::success;
        }
        return AXError::notificationUnsupported;
    }

    AXResult focusedElement(int pid, Deadline deadline) {
        // Checked first because the fallback below always succeeds and would hand out an element
        // of a dead process.
        if (processEnded(pid)) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        if (atSpi_ && !atSpi_->isUnavailable()) {
            const auto focused = atSpi_->focusedObject(pid, left(deadline));
            // No focus, a failure or a timeout of the bus is not reported as an error; each leads
            // to the fallback below.
            if (focused.ok() && focused.value) {
                return {AXError::success, elementOf(pid, *focused.value)};
            }
        }
        // Without the accessibility bus the application still has a focused control: the one
        // whose selection PRIMARY holds.
        return {AXError::success, AXElement(pid, std::string(kFocusPath))};
    }

    // The application's top-level objects on screen. Every one is a window, whatever its role
    // (a plain Qt widget's is a filler).
    AXResult windowsOf(int pid, Deadline deadline) {
        // Without the bus the answer is unsupported and not an empty list, so a caller can tell
        // "cannot know" from "has no windows".
        if (!atSpi_ || atSpi_->isUnavailable()) {
            return unsupported();
        }
        const auto root = atSpi_->application(pid, left(deadline));
        if (!root.ok()) {
            return {errorOf(root.status), std::nullopt};
        }
        if (!root.value) {
            return {AXError::success, AXElements{}}; // not on the bus (yet)
        }
        return shownChildren(pid, *root.value, deadline);
    }

    // Hidden widgets stay in the tree without the visible state: what is not shown is no child
    // here.
    AXResult shownChildren(int pid, const ObjectRef& object, Deadline deadline) {
        const auto children = atSpi_->children(object, left(deadline));
        if (!children.ok()) {
            return {errorOf(children.status), std::nullopt};
        }
        return shown(pid, children.value, deadline);
    }

    // The objects that are shown, their summaries kept.
    AXResult shown(int pid, const std::vector<ObjectRef>& all, Deadline deadline) {
        AXElements elements;
        // 40 objects go out as batches of 16, 16 and 8, each with the time the earlier ones have
        // left over.
        for (std::size_t first = 0; first < all.size(); first += kSummaryBatch) {
            const std::vector<ObjectRef> batch(
                all.begin() + std::ptrdiff_t(first),
                all.begin() + std::ptrdiff_t(std::min(all.size(), first + kSummaryBatch)));
            const auto answers = atSpi_->summaries(batch, left(deadline));
            for (std::size_t i = 0; i < batch.size(); ++i) {
                // One timeout fails the whole list, since a list with gaps would look complete. An
                // object that fails in another way is just left out.
                if (answers[i].status == atspi::Status::timedOut) {
                    return {AXError::cannotComplete, std::nullopt};
                }
                // A partial summary is not kept: later reads would take its empty fields for real
                // answers. Hidden objects are remembered too, as this comes before the test for
                // visibility.
                if (answers[i].value.complete) {
                    remember(batch[i], answers[i].value);
                }
                if (answers[i].ok() &&
                    (answers[i].value.states & (1ull << atspi::state::visible))) {
                    elements.push_back(elementOf(pid, batch[i]));
                }
            }
        }
        return {AXError::success, std::move(elements)};
    }

    void remember(const ObjectRef& object, const atspi::Summary& summary) {
        std::lock_guard lock(summariesMutex_);
        // Old entries are not removed one by one; a full map is emptied at once. That costs only
        // further bus calls, since each reader can do without a summary.
        if (summaries_.size() >= kSummaryLimit) {
            summaries_.clear();
        }
        // An earlier summary of the same object is replaced and its lifetime starts anew.
        summaries_[{object.bus, object.path}] = {summary, Clock::now()};
    }

    // The object's summary while it is fresh.
    std::optional<atspi::Summary> summaryOf(const ObjectRef& object) {
        std::lock_guard lock(summariesMutex_);
        const auto it = summaries_.find({object.bus, object.path});
        if (it == summaries_.end() || Clock::now() - it->second.second > kSummaryLifetime) {
            return std::nullopt;
        }
        // A copy, because another thread may empty the map as soon as the lock is released.
        return it->second.first;
    }

    // Whether the window manager shows one of the process's windows full screen.
    bool hasFullScreenWindow(int pid) {
        xcb_connection_t* c = connection_->get();
        // The window manager's client list covers all applications, so windows of other processes
        // are passed over before their state is read.
        for (const std::uint32_t window : readCardinals(c, connection_->root(), clientList_)) {
            if (clientProcessId(c, window) != pid) {
                continue;
            }
            // The property is a list of atoms, read here as plain 32-bit values. Several states
            // can be set at once, so the full screen atom may stand anywhere in it.
            const auto states = readCardinals(c, window, wmState_, 64);
            if (std::find(states.begin(), states.end(), wmStateFullScreen_) != states.end()) {
                return true;
            }
        }
        return false;
    }

    // The bus gives the selection in characters; its UTF-16 range comes from measuring the text
    // before it and the text in it. With characters 1 to 3 of "😀ab" selected, the text before is 2
    // units and the selection 2, so the range is location 2, length 2.
    AXResult selectedRange(const ObjectRef& object, Deadline deadline) {
        const auto selection = atSpi_->selection(object, left(deadline));
        if (!selection.ok()) {
            return {errorOf(selection.status), std::nullopt};
        }
        if (!selection.value) {
            return {AXError::noValue, std::nullopt};
        }
        const auto [start, end] = *selection.value;
        // Measuring would fetch everything up to the end of the selection. Beyond the limit the
        // character offsets are returned unchanged, as if each character were one unit, which is
        // also how copyParameterizedAttributeValue reads a range in a text that large.
        if (end > kTextLimit) {
            return {AXError::success, AXTextRange{start, end - start}};
        }
        const auto before = atSpi_->text(object, 0, start, left(deadline));
        const auto selected = atSpi_->text(object, start, end, left(deadline));
        if (!before.ok() || !selected.ok()) {
            return {errorOf(before.ok() ? selected.status : before.status), std::nullopt};
        }
        return {AXError::success, AXTextRange{std::int64_t(utf16Length(before.value)),
                                              std::int64_t(utf16Length(selected.value))}};
    }

    // The object's whole text; attributeUnsupported when it is larger than the limit.
    AXResult wholeText(const ObjectRef& object, Deadline deadline) {
        // The length is asked for first, so a text over the limit is turned down before any of it
        // is sent.
        const auto count = atSpi_->characterCount(object, left(deadline));
        if (!count.ok()) {
            return {errorOf(count.status), std::nullopt};
        }
        if (count.value > kTextLimit) {
            return unsupported();
        }
        // An end of -1 means up to the end of the text.
        const auto text = atSpi_->text(object, 0, -1, left(deadline));
        if (!text.ok()) {
            return {errorOf(text.status), std::nullopt};
        }
        return {AXError::success, text.value};
    }

    // The deepest accessible object at the point inside the application's windows.
    std::optional<ObjectRef> accessibleAt(int pid, Point point, Deadline deadline) {
        const auto root = atSpi_->application(pid, left(deadline));
        if (!root.ok() || !root.value) {
            return std::nullopt;
        }
        const auto windows = atSpi_->children(*root.value, left(deadline));
        std::optional<ObjectRef> found;
        // The first window in the bus's order whose bounds contain the point is taken; a later one
        // that overlaps it is not looked at.
        for (const ObjectRef& window : windows.value) {
            const auto bounds = atSpi_->extents(window, left(deadline));
            if (bounds.ok() && bounds.value.contains(point)) {
                found = window;
                break;
            }
        }
        // Each step asks the object found so far for its child at the point. An object that
        // answers with itself ends the descent, and the depth limit ends a chain that would go
        // round in circles. A failure on the way keeps the deepest object reached.
        for (int depth = 0; found && depth < 16; ++depth) {
            const auto child = atSpi_->accessibleAtPoint(*found, point, left(deadline));
            if (!child.ok() || !child.value || *child.value == *found) {
                break;
            }
            found = child.value;
        }
        return found;
    }

    // The process of the client window under the point.
    std::optional<int> processAt(Point point) {
        xcb_connection_t* c = connection_->get();
        xcb_window_t window = connection_->root();
        // X11 coordinates are 16 bits wide. From here on x and y are relative to window, which
        // begins as the root.
        auto x = static_cast<std::int16_t>(point.x);
        auto y = static_cast<std::int16_t>(point.y);
        std::optional<int> pid;
        // Down from the root through the frames to the deepest window that names a client.
        for (int depth = 0; depth < 8; ++depth) {
            // Translating from a window to itself leaves the point where it is; the reply is
            // wanted for its child field, the mapped child that contains the point.
            auto* reply = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, window, window, x, y), nullptr);
            const xcb_window_t child = reply ? reply->child : XCB_NONE;
            // The caller owns an xcb reply and has to free it; free accepts the null of a failed
            // request.
            std::free(reply);
            if (child == XCB_NONE) {
                break;
            }
            // The point has to be expressed in the child's own coordinates before the next step
            // down can start from there.
            auto* moved = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, window, child, x, y), nullptr);
            if (!moved) {
                break;
            }
            x = moved->dst_x;
            y = moved->dst_y;
            std::free(moved);
            window = child;
            // A window without a class, as a frame may be, is passed through. The first one with a
            // class ends the search, even if its process cannot be told, and the result is then
            // empty.
            if (!windowClass(c, window).second.empty()) {
                pid = clientProcessId(c, window);
                break;
            }
        }
        return pid;
    }

    // The selected text of the application of this process: PRIMARY when its owner window
    // belongs to that process.
    AXResult readPrimary(int pid, Deadline deadline) {
        // With no owner, or one whose process is unknown, the optional is empty and equals no pid,
        // so the answer is noValue in these cases too.
        if (primaryOwnerProcess() != pid) {
            return {AXError::noValue, std::nullopt};
        }
        // UTF-8 is asked for first because STRING can hold only ISO 8859-1 characters.
        for (const xcb_atom_t target : {utf8String_, xcb_atom_t(XCB_ATOM_STRING)}) {
            const auto [code, bytes] = convert(target, deadline);
            if (code == AXError::success) {
                return {AXError::success, target == utf8String_ ? selectionTextFromUtf8(bytes)
                                                                : selectionTextFromLatin1(bytes)};
            }
            // Only a refusal is worth a second try with the other target; after a silent owner the
            // deadline has passed.
            if (code != AXError::attributeUnsupported) {
                return {code, std::nullopt};
            }
        }
        return unsupported();
    }

    // Asks the owner of PRIMARY for its content as the target; waits at most until the
    // deadline. attributeUnsupported when the owner refuses, cannotComplete when it is silent.
    std::pair<AXError, std::string> convert(xcb_atom_t target, Deadline deadline) {
        using Status = SelectionConversions::Status;
        // A cut character's rest included.
        auto answer = conversions_->convert(XCB_ATOM_PRIMARY, target, kSelectionLimit + 4,
                                            SelectionConversions::OverLimit::cut, deadline);
        switch (answer.status) {
        case Status::ok:
        // Too large still counts as success: the conversion was asked to cut, so the bytes up to
        // its limit are there, and the text functions trim them to whole characters.
        case Status::tooLarge:
            return {AXError::success, std::move(answer.bytes)};
        case Status::timedOut:
            return {AXError::cannotComplete, {}};
        case Status::refused:
            break;
        }
        return {AXError::attributeUnsupported, {}};
    }

    // On the event thread, as it ends.
    void tellTrustLost(MainQueue& mainQueue) {
        std::lock_guard lock(trustMutex_);
        for (const auto& [token, onChange] : trustObservers_) {
            // The tasks run on the main queue, not on this thread. The token is asked when the
            // task runs, since it may be cancelled while the task waits, and the copies in the
            // capture keep the queued call independent of this object.
            mainQueue.async([token = token, onChange = onChange] {
                if (!token.isCancelled()) {
                    (*onChange)();
                }
            });
        }
    }

    // The process whose window owns PRIMARY now. The owner told of last has its process
    // already, which spares the read that question.
    std::optional<int> primaryOwnerProcess() {
        // The server is asked each time because the event about a new owner may not have been
        // handled yet. The recorded process is used only if the window is still the one it was
        // recorded for.
        xcb_connection_t* c = connection_->get();
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr);
        const xcb_window_t window = owner ? owner->owner : XCB_NONE;
        std::free(owner);
        if (window == XCB_NONE) {
            return std::nullopt;
        }
        {
            std::lock_guard lock(ownerMutex_);
            if (window == toldOwner_) {
                return toldOwnerProcess_;
            }
        }
        return clientProcessId(c, window);
    }

    // On the event thread.
    void handle(xcb_generic_event_t* event) {
        // The conversions see each event first, because the owner's reply to a convert call
        // reaches the display connection as an event.
        conversions_->handle(event);
        // The top bit marks an event that a client sent with SendEvent; it is masked off so that
        // the type can be compared.
        const auto type = event->response_type & 0x7f;
        if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            // A selection left without an owner posts nothing and keeps the old record, which does
            // no harm: primaryOwnerProcess asks the server and finds no owner.
            if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                notify->owner != XCB_NONE) {
                ownerChanged(notify->owner);
            }
        }
    }

    void ownerChanged(xcb_window_t owner) {
        // The process is looked up before the lock is taken, so readers do not wait for the X
        // server.
        const std::optional<int> pid = clientProcessId(connection_->get(), owner);
        {
            std::lock_guard lock(ownerMutex_);
            toldOwner_ = owner;
            toldOwnerProcess_ = pid;
        }
        // The owner is recorded above even when nobody observes the process, because readPrimary
        // uses the record as well.
        if (!pid || !observers_->isObserved(*pid, ax::selectedTextChanged)) {
            return;
        }
        std::optional<ObjectRef> focused;
        if (atSpi_) {
            // The change is posted for the control this process announced as focused, or for its
            // X11 focus element when there is none.
            focused = atSpi_->announcedFocus(*pid);
        }
        observers_->post(*pid, ax::selectedTextChanged,
                         focused ? elementOf(*pid, *focused)
                                 : AXElement(*pid, std::string(kFocusPath)));
    }

    // Declared first and so destroyed last: conversions_ and events_ are built on this connection.
    std::unique_ptr<X11Connection> connection_;
    // Null when the bus was not wanted or no client came of it, so each use is preceded by a test.
    std::unique_ptr<atspi::AtSpiClient> atSpi_;
    std::shared_ptr<AXObserverRegistry> observers_;
    std::uint8_t xfixesEvent_ = 0;
    xcb_atom_t utf8String_ = XCB_ATOM_NONE;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t wmStateFullScreen_ = XCB_ATOM_NONE;
    xcb_window_t watcher_ = XCB_NONE;
    std::unique_ptr<SelectionConversions> conversions_;
    std::mutex trustMutex_;
    std::vector<std::pair<CancelToken, std::shared_ptr<const Task>>> trustObservers_;
    // Guards the two fields below, which the event thread writes and the queries read. They change
    // together, so the process always belongs to that window.
    std::mutex ownerMutex_;
    xcb_window_t toldOwner_ = XCB_NONE; // PRIMARY's owner the display told of last
    std::optional<int> toldOwnerProcess_;
    // Guards summaries_, whose key is the object's bus and path and whose time is when the summary
    // was stored.
    std::mutex summariesMutex_;
    std::map<std::pair<std::string, std::string>, std::pair<atspi::Summary, Clock::time_point>>
        summaries_;
    // Made last and ended first among the X11 parts, since its callbacks use the fields above.
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

// An object is returned even if no display can be opened; it then answers isTrusted with false.
// Without withAtSpi only the X11 answers remain.
std::unique_ptr<Accessibility> createAccessibility(MainQueue& mainQueue, bool withAtSpi) {
    return std::make_unique<X11Accessibility>(mainQueue, withAtSpi);
}

} // namespace nerevo::platform::x11
