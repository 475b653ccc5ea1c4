/*
 * Answers accessibility, workspace and screen queries from tables that a test fills through
 * setters. Each fake guards its state with its own mutex and hands out copies, so callers never
 * hold a reference into it. Requests are recorded before they are judged, which lets a test see
 * the refused ones too. Changes of trust and of the frontmost application are posted to the main
 * queue, and the observer's token is checked again when the posted task runs. Element
 * notifications go through a separate registry, which asks the fake what adding a notification
 * should answer.
 */
#include "platform/fake/FakeDesktop.h"

#include <algorithm>

namespace nerevo::platform::fake {

// The lambda captures copies of the two shared pointers rather than this, so the registry can go
// on asking even if something keeps it alive longer than the fake. Both pointers are declared
// before observers_ and are therefore already made when it is initialised. They have a mutex of
// their own, so the answer never needs mutex_.
FakeAccessibility::FakeAccessibility(MainQueue& mainQueue)
    : mainQueue_(mainQueue)
    , observers_(AXObserverRegistry::create(
          mainQueue,
          [mutex = notificationMutex_, results = notificationResults_](std::string_view name) {
              std::lock_guard lock(*mutex);
              const auto it = results->find(name);
              return it == results->end() ? AXError::success : it->second;
          })) {}

bool FakeAccessibility::isTrusted() const {
    std::lock_guard lock(mutex_);
    return trusted_;
}

bool FakeAccessibility::isSecureInputEnabled(std::chrono::milliseconds) {
    std::lock_guard lock(mutex_);
    return secureInput_;
}

void FakeAccessibility::setSecureInput(bool on) {
    std::lock_guard lock(mutex_);
    secureInput_ = on;
}

// The caller must hold mutex_. The hook runs under that lock, after the read is recorded and
// before the answer is looked up, so time the hook lets pass is over by the time the caller gets
// its result.
void FakeAccessibility::note(const AXElement& element, std::string_view attribute) {
    reads_.push_back({element, std::string(attribute), element.messagingTimeout()});
    if (readHook_) {
        readHook_(reads_.back());
    }
}

void FakeAccessibility::setReadHook(std::function<void(const Read&)> hook) {
    std::lock_guard lock(mutex_);
    readHook_ = std::move(hook);
}

AXResult FakeAccessibility::copyAttributeValue(const AXElement& element,
                                               std::string_view attribute) {
    std::lock_guard lock(mutex_);
    // Noted ahead of the trust check, so reads refused with apiDisabled still appear in reads().
    note(element, attribute);
    if (!trusted_) {
        return {AXError::apiDisabled, std::nullopt};
    }
    const auto it = attributes_.find(key(element, attribute));
    return it == attributes_.end() ? AXResult{AXError::attributeUnsupported, std::nullopt}
                                   : it->second;
}

AXResult FakeAccessibility::copyParameterizedAttributeValue(const AXElement& element,
                                                            std::string_view attribute,
                                                            const AXValue& parameter) {
    std::lock_guard lock(mutex_);
    note(element, attribute);
    if (!trusted_) {
        return {AXError::apiDisabled, std::nullopt};
    }
    // Two kinds of miss are told apart: an attribute with no script at all is unsupported, while a
    // scripted attribute asked with an unknown parameter gives illegalArgument. Scripts are
    // searched in the order they were added, so the first one for an equal parameter answers.
    const auto it = parameterized_.find(key(element, attribute));
    if (it != parameterized_.end()) {
        for (const auto& [expected, result] : it->second) {
            if (expected == parameter) {
                return result;
            }
        }
        return {AXError::illegalArgument, std::nullopt};
    }
    return {AXError::attributeUnsupported, std::nullopt};
}

AXSettable FakeAccessibility::isAttributeSettable(const AXElement& element,
                                                  std::string_view attribute) {
    std::lock_guard lock(mutex_);
    if (!trusted_) {
        return {AXError::apiDisabled, false};
    }
    // An attribute scripted as not settable answers success with false; one never scripted answers
    // attributeUnsupported. This query is not recorded among the reads.
    const auto it = settable_.find(key(element, attribute));
    if (it == settable_.end()) {
        return {AXError::attributeUnsupported, false};
    }
    return {AXError::success, it->second};
}

AXError FakeAccessibility::setAttributeValue(const AXElement& element, std::string_view attribute,
                                             const AXValue& value) {
    std::lock_guard lock(mutex_);
    requests_.push_back({element, std::string(attribute), value});
    if (!trusted_) {
        return AXError::apiDisabled;
    }
    // A scripted write result outranks the settable flag in both directions. With settable true
    // and a write result of noValue, the call returns noValue and the old value stays; with
    // settable false and a write result of success, the value is stored.
    AXError code = AXError::attributeUnsupported;
    if (const auto it = writeResults_.find(key(element, attribute)); it != writeResults_.end()) {
        code = it->second;
    } else if (const auto settable = settable_.find(key(element, attribute));
               settable != settable_.end() && settable->second) {
        code = AXError::success;
    }
    if (code != AXError::success) {
        return code;
    }
    attributes_[key(element, attribute)] = AXResult{AXError::success, value};
    // Focus is kept in two places, the element's own attribute and its application's focused
    // element, so taking focus updates both. Writing false changes the element alone and leaves
    // the application's entry as it was.
    if (const bool* focus = std::get_if<bool>(&value);
        attribute == ax::focused && focus && *focus) {
        attributes_[key(AXElement::application(element.processId()), ax::focusedUIElement)] =
            AXResult{AXError::success, element};
    }
    return AXError::success;
}

AXError FakeAccessibility::performAction(const AXElement& element, std::string_view action) {
    std::lock_guard lock(mutex_);
    requests_.push_back({element, std::string(action), std::nullopt});
    if (!trusted_) {
        return AXError::apiDisabled;
    }
    const auto it = actionResults_.find(key(element, action));
    return it == actionResults_.end() ? AXError::actionUnsupported : it->second;
}

AXResult FakeAccessibility::elementAtPosition(const AXElement&, Point point) {
    std::lock_guard lock(mutex_);
    // Recorded even when trust is missing. The element to search within is ignored, so one
    // scripted hit serves every point.
    lastHitPoint_ = point;
    if (!trusted_) {
        return {AXError::apiDisabled, std::nullopt};
    }
    return hit_.value_or(AXResult{AXError::noValue, std::nullopt});
}

AXObserverResult FakeAccessibility::createObserver(int processId, AXObserver::Callback callback) {
    std::lock_guard lock(mutex_);
    if (!trusted_) {
        return {AXError::apiDisabled, nullptr};
    }
    return {AXError::success, observers_->add(processId, std::move(callback))};
}

CancelToken FakeAccessibility::observeTrust(Task onChange) {
    std::lock_guard lock(mutex_);
    // A handler passed in before setTellsTrust(true) is dropped, not kept for later, and its
    // caller gets an empty token. The switch therefore has to be set before the code under test
    // subscribes. Turning it off again does not silence observers already registered.
    if (!tellsTrust_) {
        return {};
    }
    auto token = CancelToken::make();
    trustObservers_.emplace_back(token, std::move(onChange));
    return token;
}

void FakeAccessibility::setTellsTrust(bool tells) {
    std::lock_guard lock(mutex_);
    tellsTrust_ = tells;
}

void FakeAccessibility::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    // Setting the value it already has tells nobody.
    if (trusted_ == trusted) {
        return;
    }
    trusted_ = trusted;
    for (const auto& [token, onChange] : trustObservers_) {
        // The task owns copies of the token and the handler. Cancelling between the posting and
        // the run still prevents the call.
        mainQueue_.async([token = token, onChange = onChange] {
            if (!token.isCancelled()) {
                onChange();
            }
        });
    }
}

void FakeAccessibility::set(const AXElement& element, std::string_view attribute, AXValue value) {
    set(element, attribute, AXResult{AXError::success, std::move(value)});
}

void FakeAccessibility::set(const AXElement& element, std::string_view attribute, AXResult result) {
    std::lock_guard lock(mutex_);
    attributes_[key(element, attribute)] = std::move(result);
}

void FakeAccessibility::setParameterized(const AXElement& element, std::string_view attribute,
                                         AXValue parameter, AXResult result) {
    std::lock_guard lock(mutex_);
    // Appends instead of replacing, so one attribute can hold answers for many parameters, such as
    // one per text range.
    parameterized_[key(element, attribute)].emplace_back(std::move(parameter), std::move(result));
}

void FakeAccessibility::setSettable(const AXElement& element, std::string_view attribute,
                                    bool settable) {
    std::lock_guard lock(mutex_);
    settable_[key(element, attribute)] = settable;
}

void FakeAccessibility::setWriteResult(const AXElement& element, std::string_view attribute,
                                       AXError code) {
    std::lock_guard lock(mutex_);
    writeResults_[key(element, attribute)] = code;
}

void FakeAccessibility::setActionResult(const AXElement& element, std::string_view action,
                                        AXError code) {
    std::lock_guard lock(mutex_);
    actionResults_[key(element, action)] = code;
}

void FakeAccessibility::setElementAtPosition(AXResult result) {
    std::lock_guard lock(mutex_);
    hit_ = std::move(result);
}

void FakeAccessibility::setNotificationResult(std::string_view notification, AXError code) {
    // Takes the mutex shared with the registry's lambda, not mutex_, because that is the one the
    // lambda reads under.
    std::lock_guard lock(*notificationMutex_);
    (*notificationResults_)[std::string(notification)] = code;
}

void FakeAccessibility::post(int processId, std::string_view notification,
                             const AXElement& element) {
    observers_->post(processId, notification, element);
}

std::vector<FakeAccessibility::Read> FakeAccessibility::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

std::vector<FakeAccessibility::Request> FakeAccessibility::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeAccessibility::clearReads() {
    std::lock_guard lock(mutex_);
    // The recorded requests stay; only the reads start afresh.
    reads_.clear();
}

std::optional<Point> FakeAccessibility::lastHitTestPoint() const {
    std::lock_guard lock(mutex_);
    return lastHitPoint_;
}

std::optional<RunningApplication> FakeWorkspace::frontmostApplication() const {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

std::vector<RunningApplication> FakeWorkspace::runningApplications() const {
    std::lock_guard lock(mutex_);
    return running_;
}

RunningApplication FakeWorkspace::currentApplication() const {
    std::lock_guard lock(mutex_);
    return current_;
}

// The result says whether the process is among the running applications, not whether it came to
// the front. With activation ignored, a running process still answers true while the frontmost
// application stays the same.
bool FakeWorkspace::activate(int processId) {
    std::optional<RunningApplication> app;
    {
        // The inner scope ends the lock before bringToFront, which locks the same non-recursive
        // mutex and would otherwise deadlock. That is also why the application is copied out.
        std::lock_guard lock(mutex_);
        activations_.push_back(processId);
        for (const auto& running : running_) {
            if (running.processId == processId) {
                app = running;
            }
        }
        if (ignoresActivation_) {
            return app.has_value();
        }
    }
    if (app) {
        bringToFront(*app);
    }
    return app.has_value();
}

std::vector<AppWindow> FakeWorkspace::windowsOf(int processId, std::string_view appId) {
    std::lock_guard lock(mutex_);
    std::vector<AppWindow> found;
    for (const Window& window : windows_) {
        // Either match is enough, and a process id of 0 or below or an empty app id matches
        // nothing. For a window of process 7 with app id "editor", both (7, "") and (0, "editor")
        // find it, and so does (9, "editor"); (0, "") finds none.
        if ((processId > 0 && window.window.processId == processId) ||
            (!appId.empty() && window.appId == appId)) {
            found.push_back(window.window);
        }
    }
    return found;
}

std::optional<std::uint32_t> FakeWorkspace::activeWindow() {
    std::lock_guard lock(mutex_);
    return activeWindow_;
}

bool FakeWorkspace::activateWindow(std::uint32_t id) {
    std::optional<RunningApplication> app;
    {
        std::lock_guard lock(mutex_);
        windowActivations_.push_back(id);
        const auto window = std::find_if(windows_.begin(), windows_.end(),
                                         [id](const Window& w) { return w.window.id == id; });
        // An unknown id fails, though it has already been recorded in windowActivations().
        if (window == windows_.end()) {
            return false;
        }
        if (ignoresActivation_) {
            return true;
        }
        // The window becomes active even if its process is not in the running list; in that case
        // no application is brought to the front and the call still succeeds.
        activeWindow_ = id;
        for (const auto& running : running_) {
            if (running.processId == window->window.processId) {
                app = running;
            }
        }
    }
    if (app) {
        bringToFront(*app);
    }
    return true;
}

void FakeWorkspace::setWindows(std::vector<Window> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
}

void FakeWorkspace::setActiveWindow(std::optional<std::uint32_t> window) {
    std::lock_guard lock(mutex_);
    activeWindow_ = window;
}

std::vector<std::uint32_t> FakeWorkspace::windowActivations() const {
    std::lock_guard lock(mutex_);
    return windowActivations_;
}

void FakeWorkspace::setIgnoresActivation(bool ignores) {
    std::lock_guard lock(mutex_);
    ignoresActivation_ = ignores;
}

CancelToken FakeWorkspace::observeActivation(ActivationHandler handler) {
    std::lock_guard lock(mutex_);
    auto token = CancelToken::make();
    // Held by shared pointer so that the list copied in bringToFront and the queued tasks share
    // one handler object instead of copying it. An application already in front is not reported on
    // subscribing.
    handlers_.emplace_back(token, std::make_shared<ActivationHandler>(std::move(handler)));
    return token;
}

void FakeWorkspace::setRunning(std::vector<RunningApplication> running) {
    std::lock_guard lock(mutex_);
    running_ = std::move(running);
}

void FakeWorkspace::setCurrent(RunningApplication current) {
    std::lock_guard lock(mutex_);
    current_ = std::move(current);
}

void FakeWorkspace::bringToFront(const RunningApplication& app) {
    std::vector<std::pair<CancelToken, std::shared_ptr<ActivationHandler>>> handlers;
    {
        std::lock_guard lock(mutex_);
        // Only the process id decides whether this is a change. The stored application is replaced
        // either way, so a new name for the same process is kept without telling anyone. After
        // clearFrontmost, bringing back the same application counts as a change.
        const bool changed = !frontmost_ || frontmost_->processId != app.processId;
        frontmost_ = app;
        if (!changed) {
            return;
        }
        // Cancelled observers are dropped here, at the next real change, rather than when they
        // cancel.
        std::erase_if(handlers_, [](const auto& h) { return h.first.isCancelled(); });
        handlers = handlers_;
    }
    // Posting happens from a copy with the lock released, so a queue that runs tasks at once lets
    // handlers call back into the workspace. Each task carries its own copy of the application and
    // reports that one, even if another has come to the front since.
    for (const auto& [token, handler] : handlers) {
        mainQueue_.async([token = token, handler = handler, app] {
            if (!token.isCancelled()) {
                (*handler)(app);
            }
        });
    }
}

void FakeWorkspace::clearFrontmost() {
    std::lock_guard lock(mutex_);
    frontmost_.reset();
}

std::vector<int> FakeWorkspace::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

FakeScreens::FakeScreens()
    : layout_({{"fake", {0, 0, 1440, 900}, {}, true}}, 1) {}

ScreenLayout FakeScreens::layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

std::optional<Point> FakeScreens::pointerLocation() const {
    std::lock_guard lock(mutex_);
    return pointer_;
}

void FakeScreens::setLayout(ScreenLayout layout) {
    std::lock_guard lock(mutex_);
    layout_ = std::move(layout);
}

void FakeScreens::setPointer(std::optional<Point> global) {
    std::lock_guard lock(mutex_);
    pointer_ = global;
}

} // namespace nerevo::platform::fake
