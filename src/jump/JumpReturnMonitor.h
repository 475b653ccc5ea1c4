#pragma once

// The way back after a jump: before each jump the shell has the monitor remember the
// application in front; the return hot key (a key combination, or a mouse button with its
// modifiers) brings that application back, and after a quote page opened as a tab of the
// browser the user was in, switches that browser back to its previous tab. Main thread only.

#include "core/HotkeyBinding.h"
#include "jump/JumpProbe.h"
#include "platform/GlobalHotkeys.h"
#include "platform/GlobalMouseButtons.h"
#include "platform/KeyInput.h"
#include "platform/Queues.h"
#include "platform/Workspace.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

class JumpReturnMonitor : public std::enable_shared_from_this<JumpReturnMonitor> {
public:
    struct Dependencies {
        platform::GlobalHotkeys& hotkeys;
        platform::GlobalMouseButtons& mouseButtons;
        platform::Workspace& workspace;
        platform::KeyPoster& keys;
        platform::MainQueue& main;
        JumpProbe::LogFunction log = JumpProbe::sharedLog();
    };

    static constexpr platform::HotkeyId kHotkeyId{platform::kHotkeySignature, 1};
    // After the activation, the wait before the browser is sent back to its previous tab.
    static constexpr std::chrono::milliseconds kTabSwitchDelay{120};
    static constexpr std::uint32_t kTabKeyCode = 48;

    // The application ids of the browsers that open a quote page as a tab of their own.
    static const std::vector<std::string>& knownBrowsers();

    static std::shared_ptr<JumpReturnMonitor> create(Dependencies dependencies);
    ~JumpReturnMonitor();
    JumpReturnMonitor(const JumpReturnMonitor&) = delete;
    JumpReturnMonitor& operator=(const JumpReturnMonitor&) = delete;

    // Switches the hot key on (registering the binding anew) or off.
    void setEnabled(bool enabled);
    // A binding the system reserves becomes "Alt+Q"; the same binding again changes nothing.
    void setBinding(const HotkeyBinding& binding);
    // Remembers the application in front, unless it is this program (the origin of the
    // previous jump then stays).
    void rememberOrigin(bool browserJump);
    // Brings the remembered application back, if it still runs.
    void returnToOrigin();

    bool isEnabled() const { return enabled_; }
    const HotkeyBinding& binding() const { return binding_; }
    // Why the last registration failed; none after one that worked.
    const std::optional<std::string>& lastError() const { return lastError_; }
    const std::optional<std::string>& originBundleID() const { return originBundleID_; }
    const std::optional<std::string>& originName() const { return originName_; }
    bool originWasBrowserJump() const { return originWasBrowserJump_; }
    bool isRegistered() const { return registeredKey_ || registeredButton_; }

private:
    explicit JumpReturnMonitor(Dependencies dependencies);

    void removeRegistration();
    void registerBinding();
    void registerKey(std::uint32_t keyCode, const std::string& combo);
    void registerButton(int button, const std::string& combo);
    void failed(std::string_view code, platform::HotkeyStatus status, const std::string& combo);
    std::function<void()> pressHandler();
    void switchBrowserTab(int processId);
    void log(LogLevel level, std::string_view event, LogFields fields,
             std::optional<std::string> message = {});

    Dependencies d_;
    bool enabled_ = false;
    HotkeyBinding binding_ = HotkeyBinding::defaultReturnJump;
    std::optional<std::string> lastError_;
    bool registeredKey_ = false;
    bool registeredButton_ = false;
    std::optional<std::string> originBundleID_;
    std::optional<std::string> originName_;
    // The process that was in front, preferred over others of the same id when going back.
    int originProcessId_ = 0;
    bool originWasBrowserJump_ = false;
    platform::CancelToken tabSwitch_;
};

} // namespace nerevo
