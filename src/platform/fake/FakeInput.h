#pragma once

// Doubles of the desktop's input facilities: hot keys, its own shortcuts, posted keys, the
// watching monitors of the left button, the extra mouse buttons and grabbed keys, the monitor
// of the compositing manager, and the wait for the user's next input.

#include "platform/ButtonMonitor.h"
#include "platform/Compositing.h"
#include "platform/DesktopShortcuts.h"
#include "platform/GlobalHotkeys.h"
#include "platform/GlobalMouseButtons.h"
#include "platform/GrabbedKeyMonitor.h"
#include "platform/InputActivity.h"
#include "platform/KeyForwarder.h"
#include "platform/KeyInput.h"
#include "platform/PointerMonitor.h"
#include "platform/Queues.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace nerevo::platform::fake {

// Hot keys in memory. Combinations can be declared held by another program; presses are
// delivered on the given main queue like the real ones.
class FakeGlobalHotkeys final : public GlobalHotkeys {
public:
    explicit FakeGlobalHotkeys(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    HotkeyStatus registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyId id,
                                std::function<void()> onPress) override;
    bool unregisterHotkey(HotkeyId id) override;

    // Another program holds the combination: registering it fails with grabDenied.
    void holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers);
    // That program lets it go.
    void releaseElsewhere(std::uint32_t keyCode, std::uint32_t modifiers);
    // Presses the combination; true when a registration took it.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);

    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::function<void()> onPress;
    };
    const std::map<HotkeyId, Registration>& registrations() const { return registrations_; }
    // Every id ever registered successfully, in order.
    const std::vector<HotkeyId>& registrationLog() const { return log_; }
    // Every registration asked for, whatever its answer.
    int attempts() const { return attempts_; }

private:
    MainQueue& mainQueue_;
    int attempts_ = 0;
    std::map<HotkeyId, Registration> registrations_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere_;
    std::vector<HotkeyId> log_;
};

// Button grabs in memory, like the hot keys: a press with exactly a registered combination is
// taken (and delivered on the main queue), any other press is not.
class FakeGlobalMouseButtons final : public GlobalMouseButtons {
public:
    explicit FakeGlobalMouseButtons(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    HotkeyStatus registerButton(int button, std::uint32_t modifiers, HotkeyId id,
                                std::function<void()> onPress) override;
    bool unregisterButton(HotkeyId id) override;

    // Another program holds the combination: registering it fails with grabDenied.
    void holdElsewhere(int button, std::uint32_t modifiers);
    // Presses the button; true when a registration took the press (and its release).
    bool press(int button, std::uint32_t modifiers);

    struct Registration {
        int button;
        std::uint32_t modifiers;
        std::function<void()> onPress;
    };
    const std::map<HotkeyId, Registration>& registrations() const { return registrations_; }
    // Every id ever registered successfully, in order.
    const std::vector<HotkeyId>& registrationLog() const { return log_; }

private:
    MainQueue& mainQueue_;
    std::map<HotkeyId, Registration> registrations_;
    std::set<std::pair<int, std::uint32_t>> heldElsewhere_;
    std::vector<HotkeyId> log_;
};

class FakeDesktopShortcuts final : public DesktopShortcuts {
public:
    std::optional<std::vector<DesktopShortcut>> shortcuts() override { return shortcuts_; }
    // None: the desktop's list cannot be read.
    void set(std::optional<std::vector<DesktopShortcut>> shortcuts) {
        shortcuts_ = std::move(shortcuts);
    }

private:
    std::optional<std::vector<DesktopShortcut>> shortcuts_;
};

// A keyboard in memory: what is posted is kept and reaches the started monitor with the
// poster's source user-data field, as on a system whose events carry one.
class FakeKeyboard final : public KeyPoster, public KeyMonitor {
public:
    explicit FakeKeyboard(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    bool post(const KeyEvent& event) override;
    // A character reaches the monitor as a press and a release without a key code.
    bool postCharacter(char32_t character, std::uint64_t sourceUserData) override;
    bool releaseHeldModifiers(std::uint64_t sourceUserData) override;
    bool start(Handler handler) override;
    void stop() override;

    // The user types a key: it reaches the monitor with a user-data field of 0.
    void type(std::uint32_t keyCode, bool keyDown);
    // A key event that has no system event behind it (one the framework made up).
    void deliverWithoutSystemEvent(std::uint32_t keyCode, bool keyDown);
    // Every call fails from now on, posting nothing.
    void setFailPosts(bool fail) { failPosts_ = fail; }
    bool isStarted() const { return handler_ != nullptr; }
    // The key events posted, in order.
    const std::vector<KeyEvent>& posted() const { return posted_; }

    // Everything posted, in order: keys, characters and releases of the held modifiers.
    struct Posting {
        enum class Kind { key, character, modifierRelease };
        Kind kind = Kind::key;
        KeyEvent key{};         // of a key
        char32_t character = 0; // of a character
        std::uint64_t sourceUserData = 0;
        bool operator==(const Posting&) const = default;
    };
    const std::vector<Posting>& postings() const { return postings_; }

private:
    void deliver(ReceivedKeyEvent event);

    MainQueue& mainQueue_;
    Handler handler_;
    CancelToken started_;
    std::vector<KeyEvent> posted_;
    std::vector<Posting> postings_;
    bool failPosts_ = false;
};

// A watching monitor in memory: what the test delivers reaches the started handler on the main
// queue, like the real ones; what is still queued when it stops is dropped.
template <typename Interface, typename Event>
class FakeMonitor : public Interface {
public:
    explicit FakeMonitor(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    bool start(typename Interface::Handler handler) override {
        stop();
        if (unavailable_) {
            return false;
        }
        handler_ = std::move(handler);
        started_ = CancelToken::make();
        return true;
    }
    void stop() override {
        started_.cancel();
        handler_ = nullptr;
    }

    bool isStarted() const { return handler_ != nullptr; }
    // Start fails from now on, as on a display without the means to watch.
    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
    void deliver(const Event& event) {
        if (handler_) {
            mainQueue_.async([handler = handler_, started = started_, event] {
                if (!started.isCancelled()) {
                    handler(event);
                }
            });
        }
    }

private:
    MainQueue& mainQueue_;
    typename Interface::Handler handler_;
    CancelToken started_;
    bool unavailable_ = false;
};

class FakeButtonMonitor final : public FakeMonitor<ButtonMonitor, ButtonPress> {
public:
    using FakeMonitor::FakeMonitor;
    // The user presses a button somewhere on the display.
    void press(int button, std::uint32_t modifiers = 0) { deliver({button, modifiers}); }
};

class FakePointerMonitor final : public FakeMonitor<PointerMonitor, PointerButtonEvent> {
public:
    using FakeMonitor::FakeMonitor;
    // The user presses or lets go of the left button in another program's window.
    void down(Point at, int clickCount = 1) {
        deliver({PointerButtonEvent::Phase::down, at, clickCount});
    }
    void up(Point at, int clickCount = 1) {
        deliver({PointerButtonEvent::Phase::up, at, clickCount});
    }
    void rightDown(Point at) {
        deliver({PointerButtonEvent::Phase::down, at, 1, PointerButtonEvent::Button::right});
    }
};

class FakeCompositingMonitor final : public FakeMonitor<CompositingMonitor, bool> {
public:
    using FakeMonitor::FakeMonitor;
    // A compositing manager starts (true) or stops (false).
    void set(bool composited) { deliver(composited); }
};

class FakeGrabbedKeyMonitor final : public FakeMonitor<GrabbedKeyMonitor, GrabbedKeyPress> {
public:
    using FakeMonitor::FakeMonitor;
    // The user presses a combination a global hot key holds.
    void press(std::uint32_t keyCode, std::uint32_t modifiers) { deliver({keyCode, modifiers}); }
};

// The wait for the next input in memory: the test's input tells the waiting handler once, on the
// main queue.
class FakeInputActivity final : public InputActivity {
public:
    explicit FakeInputActivity(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    bool notifyOnNextInput(Task handler) override {
        cancel();
        handler_ = std::move(handler);
        waiting_ = CancelToken::make();
        return true;
    }
    void cancel() override {
        waiting_.cancel();
        handler_ = nullptr;
    }

    bool isWaiting() const { return handler_ != nullptr; }
    // The user presses a key or a button.
    void input() {
        if (handler_) {
            mainQueue_.async([handler = std::exchange(handler_, nullptr), waiting = waiting_] {
                if (!waiting.isCancelled()) {
                    handler();
                }
            });
        }
    }

private:
    MainQueue& mainQueue_;
    Task handler_;
    CancelToken waiting_;
};

// Records what would be sent; a source counts as gone once the test says so.
class FakeKeyForwarder final : public KeyForwarder {
public:
    struct Sent {
        int processId;
        std::uint32_t keycode;
        std::uint32_t state;
        bool operator==(const Sent&) const = default;
    };
    void noteSource(int processId) override { source_ = processId; }
    void clearSource() override { source_.reset(); }
    bool forward(std::uint32_t nativeKeycode, std::uint32_t nativeState) override {
        if (!source_) {
            return false;
        }
        sent_.push_back({*source_, nativeKeycode, nativeState});
        return true;
    }
    std::optional<int> source() const { return source_; }
    const std::vector<Sent>& sent() const { return sent_; }

private:
    std::optional<int> source_;
    std::vector<Sent> sent_;
};

} // namespace nerevo::platform::fake
