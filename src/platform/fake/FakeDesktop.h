#pragma once

// Doubles of the desktop: other applications' elements, the workspace's applications and the
// monitors. Scripted by the test; notifications and activations arrive on the given main queue
// like the real ones.

#include "platform/AXObserverRegistry.h"
#include "platform/Accessibility.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace nerevo::platform::fake {

// A scripted tree of elements. What is not scripted answers attributeUnsupported; when not
// trusted, everything answers apiDisabled.
class FakeAccessibility final : public Accessibility {
public:
    explicit FakeAccessibility(MainQueue& mainQueue);

    bool isTrusted() const override;
    // Only once told to tell changes (a desktop whose trust has to be asked for otherwise).
    CancelToken observeTrust(Task onChange) override;
    AXResult copyAttributeValue(const AXElement& element, std::string_view attribute) override;
    AXResult copyParameterizedAttributeValue(const AXElement& element, std::string_view attribute,
                                             const AXValue& parameter) override;
    AXSettable isAttributeSettable(const AXElement& element, std::string_view attribute) override;
    // Succeeds where the attribute is settable (or scripted to), and the value is then read
    // back; "AXFocused" true also makes the element its application's focused element.
    AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                              const AXValue& value) override;
    // Answers what was scripted; actionUnsupported otherwise.
    AXError performAction(const AXElement& element, std::string_view action) override;
    AXResult elementAtPosition(const AXElement& within, Point point) override;
    AXObserverResult createObserver(int processId, AXObserver::Callback callback) override;
    bool isSecureInputEnabled(std::chrono::milliseconds timeout) override;

    // A change is told on the main queue where trust changes are told.
    void setTrusted(bool trusted);
    void setTellsTrust(bool tells);
    // A password field has the keyboard.
    void setSecureInput(bool on);
    void set(const AXElement& element, std::string_view attribute, AXValue value);
    void set(const AXElement& element, std::string_view attribute, AXResult result);
    void setParameterized(const AXElement& element, std::string_view attribute, AXValue parameter,
                          AXResult result);
    void setSettable(const AXElement& element, std::string_view attribute, bool settable);
    // What setting the attribute answers, settable or not.
    void setWriteResult(const AXElement& element, std::string_view attribute, AXError code);
    void setActionResult(const AXElement& element, std::string_view action, AXError code);
    // The answer of every hit test; none scripted: noValue.
    void setElementAtPosition(AXResult result);
    // What adding a notification of this name answers; success unless set.
    void setNotificationResult(std::string_view notification, AXError code);
    // The application of this process tells its observers, as the real one would.
    void post(int processId, std::string_view notification, const AXElement& element);

    struct Read {
        AXElement element;
        std::string attribute;
        std::chrono::milliseconds timeout;
    };
    // Every attribute and parameterised read, in order.
    std::vector<Read> reads() const;
    // Every attribute change (with its value) and action (without), in order.
    struct Request {
        AXElement element;
        std::string name;
        std::optional<AXValue> value;
    };
    std::vector<Request> requests() const;
    void clearReads();
    // Called with each read before it is answered (a test moves its clock there, as a slow
    // application would take time).
    void setReadHook(std::function<void(const Read&)> hook);
    std::optional<Point> lastHitTestPoint() const;

private:
    using Key = std::tuple<int, std::string, std::string>;
    static Key key(const AXElement& element, std::string_view attribute) {
        return {element.processId(), element.path(), std::string(attribute)};
    }
    // Notes the read and runs the hook, which must not call back into this object.
    void note(const AXElement& element, std::string_view attribute);

    MainQueue& mainQueue_;
    mutable std::mutex mutex_;
    bool trusted_ = true;
    bool tellsTrust_ = false;
    std::vector<std::pair<CancelToken, Task>> trustObservers_;
    bool secureInput_ = false;
    std::map<Key, AXResult> attributes_;
    std::map<Key, std::vector<std::pair<AXValue, AXResult>>> parameterized_;
    std::map<Key, bool> settable_;
    std::map<Key, AXError> writeResults_;
    std::map<Key, AXError> actionResults_;
    std::vector<Request> requests_;
    std::optional<AXResult> hit_;
    std::optional<Point> lastHitPoint_;
    std::vector<Read> reads_;
    std::function<void(const Read&)> readHook_;
    std::shared_ptr<std::mutex> notificationMutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<std::string, AXError, std::less<>>> notificationResults_ =
        std::make_shared<std::map<std::string, AXError, std::less<>>>();
    std::shared_ptr<AXObserverRegistry> observers_;
};

// Hands every call to another accessibility; a test or a measurement overrides what it watches.
class ForwardingAccessibility : public Accessibility {
public:
    explicit ForwardingAccessibility(Accessibility& inner)
        : inner_(inner) {}

    bool isTrusted() const override { return inner_.isTrusted(); }
    CancelToken observeTrust(Task onChange) override {
        return inner_.observeTrust(std::move(onChange));
    }
    AXResult copyAttributeValue(const AXElement& element, std::string_view attribute) override {
        return inner_.copyAttributeValue(element, attribute);
    }
    AXResult copyParameterizedAttributeValue(const AXElement& element, std::string_view attribute,
                                             const AXValue& parameter) override {
        return inner_.copyParameterizedAttributeValue(element, attribute, parameter);
    }
    AXSettable isAttributeSettable(const AXElement& element, std::string_view attribute) override {
        return inner_.isAttributeSettable(element, attribute);
    }
    AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                              const AXValue& value) override {
        return inner_.setAttributeValue(element, attribute, value);
    }
    AXError performAction(const AXElement& element, std::string_view action) override {
        return inner_.performAction(element, action);
    }
    AXResult elementAtPosition(const AXElement& within, Point point) override {
        return inner_.elementAtPosition(within, point);
    }
    AXObserverResult createObserver(int processId, AXObserver::Callback callback) override {
        return inner_.createObserver(processId, std::move(callback));
    }
    bool isSecureInputEnabled(std::chrono::milliseconds timeout) override {
        return inner_.isSecureInputEnabled(timeout);
    }

private:
    Accessibility& inner_;
};

class FakeWorkspace final : public Workspace {
public:
    explicit FakeWorkspace(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    RunningApplication currentApplication() const override;
    bool activate(int processId) override;
    std::vector<AppWindow> windowsOf(int processId, std::string_view appId) override;
    std::optional<std::uint32_t> activeWindow() override;
    bool activateWindow(std::uint32_t window) override;
    CancelToken observeActivation(ActivationHandler handler) override;

    // A window on the desktop; appId stands for its WM_CLASS: it is the window of the
    // application with that id whichever process made it.
    struct Window {
        AppWindow window;
        std::string appId;
    };
    // The windows windowsOf() looks through, in order.
    void setWindows(std::vector<Window> windows);
    void setActiveWindow(std::optional<std::uint32_t> window);
    // The windows activateWindow() was asked for, in order.
    std::vector<std::uint32_t> windowActivations() const;

    void setRunning(std::vector<RunningApplication> running);
    void setCurrent(RunningApplication current);
    // The user brings the application to the front: observers hear of it when it was not.
    void bringToFront(const RunningApplication& app);
    void clearFrontmost();
    // activate() is taken and does nothing, as with a window manager that keeps its focus.
    void setIgnoresActivation(bool ignores);
    // The processes activate() was asked for, in order.
    std::vector<int> activations() const;

private:
    MainQueue& mainQueue_;
    mutable std::mutex mutex_;
    std::optional<RunningApplication> frontmost_;
    std::vector<RunningApplication> running_;
    RunningApplication current_{4242, "nerevo", "禾鸢", false};
    std::vector<int> activations_;
    std::vector<Window> windows_;
    std::optional<std::uint32_t> activeWindow_;
    std::vector<std::uint32_t> windowActivations_;
    bool ignoresActivation_ = false;
    std::vector<std::pair<CancelToken, std::shared_ptr<ActivationHandler>>> handlers_;
};

class FakeScreens final : public Screens {
public:
    // One 1440 × 900 monitor at scale 1 until told otherwise.
    FakeScreens();
    ScreenLayout layout() const override;
    std::optional<Point> pointerLocation() const override;

    void setLayout(ScreenLayout layout);
    void setPointer(std::optional<Point> global);

private:
    mutable std::mutex mutex_;
    ScreenLayout layout_;
    std::optional<Point> pointer_;
};

} // namespace nerevo::platform::fake
