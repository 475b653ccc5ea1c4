#pragma once

// Reading other applications' interface elements: their attributes (the selected text, the
// focused element, roles, ranges and bounds), hit-testing and change notifications. Element,
// attribute, role and notification names and the error codes are the ones the capture and jump
// code is written against ("AXSelectedText", "AXTextField", -25212 …), so that code stays the
// same whichever backend answers.

#include "platform/Geometry.h"
#include "platform/Queues.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo::platform {

enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204, // the application did not answer within the time-out
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211, // no access to other applications at all
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

inline int code(AXError error) {
    return static_cast<int>(error);
}

namespace ax {
// Attributes.
inline constexpr std::string_view focusedUIElement = "AXFocusedUIElement";
inline constexpr std::string_view selectedText = "AXSelectedText";
inline constexpr std::string_view selectedTextRange = "AXSelectedTextRange";
inline constexpr std::string_view selectedTextMarkerRange = "AXSelectedTextMarkerRange";
inline constexpr std::string_view value = "AXValue";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view parent = "AXParent";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view description = "AXDescription";
inline constexpr std::string_view size = "AXSize";
// Of an application: whether one of its windows is in the window manager's full-screen state.
inline constexpr std::string_view fullScreen = "AXFullScreen";
// Settable: true gives the element the keyboard focus.
inline constexpr std::string_view focused = "AXFocused";
// Parameterised attributes.
inline constexpr std::string_view stringForRange = "AXStringForRange";
inline constexpr std::string_view boundsForRange = "AXBoundsForRange";
inline constexpr std::string_view stringForTextMarkerRange = "AXStringForTextMarkerRange";
inline constexpr std::string_view boundsForTextMarkerRange = "AXBoundsForTextMarkerRange";
// Roles.
inline constexpr std::string_view applicationRole = "AXApplication";
inline constexpr std::string_view textFieldRole = "AXTextField";
inline constexpr std::string_view secureTextFieldRole = "AXSecureTextField";
inline constexpr std::string_view textAreaRole = "AXTextArea";
inline constexpr std::string_view comboBoxRole = "AXComboBox";
inline constexpr std::string_view searchFieldRole = "AXSearchField";
inline constexpr std::string_view buttonRole = "AXButton";
inline constexpr std::string_view staticTextRole = "AXStaticText";
inline constexpr std::string_view windowRole = "AXWindow";
inline constexpr std::string_view groupRole = "AXGroup";
inline constexpr std::string_view tableRole = "AXTable";
inline constexpr std::string_view outlineRole = "AXOutline";
inline constexpr std::string_view listRole = "AXList";
inline constexpr std::string_view unknownRole = "AXUnknown";
// Actions.
inline constexpr std::string_view pressAction = "AXPress";
// Notifications.
inline constexpr std::string_view selectedTextChanged = "AXSelectedTextChanged";
inline constexpr std::string_view focusedUIElementChanged = "AXFocusedUIElementChanged";
} // namespace ax

// How long a default element waits for its application.
inline constexpr std::chrono::milliseconds kDefaultMessagingTimeout{6000};

// One element of one application, as a value: copies name the same element and compare equal.
// What the path means is the backend's business; the empty path is the application itself.
// The messaging time-out travels with the handle and bounds every call made with it.
class AXElement {
public:
    AXElement(int processId, std::string path)
        : processId_(processId)
        , path_(std::move(path)) {}
    static AXElement application(int processId) { return AXElement(processId, {}); }
    // Hit-testing over every application.
    static AXElement systemWide() { return AXElement(0, {}); }

    int processId() const { return processId_; }
    const std::string& path() const { return path_; }
    bool isApplication() const { return processId_ > 0 && path_.empty(); }
    bool isSystemWide() const { return processId_ == 0 && path_.empty(); }

    std::chrono::milliseconds messagingTimeout() const { return timeout_; }
    void setMessagingTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    bool operator==(const AXElement& other) const {
        return processId_ == other.processId_ && path_ == other.path_;
    }

private:
    int processId_;
    std::string path_;
    std::chrono::milliseconds timeout_ = kDefaultMessagingTimeout;
};

// A range of text in UTF-16 code units.
struct AXTextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AXTextRange&) const = default;
};

// A range of text given by the application's own markers; only it can read them.
struct AXTextMarkerRange {
    std::string data;
    bool operator==(const AXTextMarkerRange&) const = default;
};

using AXElements = std::vector<AXElement>;

// An attribute's value. Rectangles and points are in display coordinates: on X11 those of the
// root window (pixels, origin at its top left, y down); ScreenLayout converts them. Lists of
// elements (children, windows) come in the application's order.
using AXValue = std::variant<std::string, AXElement, AXTextRange, AXTextMarkerRange, Rect, Point,
                             bool, double, Size, AXElements>;

struct AXResult {
    AXError code = AXError::failure;
    std::optional<AXValue> value;

    bool ok() const { return code == AXError::success && value.has_value(); }
    // The value when the read succeeded and holds a T.
    template <typename T>
    const T* get() const {
        return code == AXError::success && value ? std::get_if<T>(&*value) : nullptr;
    }
};

struct AXSettable {
    AXError code = AXError::failure;
    bool settable = false;
};

// Tells one application's changes to its owner. Notifications arrive on the main queue as
// (notification name, element) until the observer is destroyed.
class AXObserver {
public:
    using Callback = std::function<void(const std::string& notification, const AXElement&)>;
    virtual ~AXObserver() = default;
    virtual AXError addNotification(const AXElement& element, std::string_view notification) = 0;
    virtual AXError removeNotification(const AXElement& element, std::string_view notification) = 0;
};

struct AXObserverResult {
    AXError code = AXError::failure;
    std::unique_ptr<AXObserver> observer;
};

// Every call may wait for the other application up to the element's messaging time-out, so
// callers run them off the main thread; createObserver and the observer's calls do not wait.
// Safe on any thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether other applications can be read at all.
    virtual bool isTrusted() const = 0;
    // Calls onChange on the main queue each time isTrusted() changes, until the token is
    // cancelled; an empty token when the backend cannot tell, and the caller has to ask
    // isTrusted() from time to time.
    virtual CancelToken observeTrust(Task onChange) = 0;
    virtual AXResult copyAttributeValue(const AXElement& element, std::string_view attribute) = 0;
    virtual AXResult copyParameterizedAttributeValue(const AXElement& element,
                                                     std::string_view attribute,
                                                     const AXValue& parameter) = 0;
    virtual AXSettable isAttributeSettable(const AXElement& element,
                                           std::string_view attribute) = 0;
    // Changes an attribute of the element ("AXFocused" true: it takes the keyboard focus).
    virtual AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                                      const AXValue& value) = 0;
    // Performs one of the element's actions ("AXPress").
    virtual AXError performAction(const AXElement& element, std::string_view action) = 0;
    // The deepest element at a point in display coordinates, within the given application or
    // (the system-wide element) whichever application is there.
    virtual AXResult elementAtPosition(const AXElement& within, Point point) = 0;
    virtual AXObserverResult createObserver(int processId, AXObserver::Callback callback) = 0;
    // Whether a password field has the keyboard, in whichever application: what is typed or
    // selected then is nobody else's business. May wait up to the time-out.
    virtual bool isSecureInputEnabled(std::chrono::milliseconds timeout) = 0;
};

} // namespace nerevo::platform
