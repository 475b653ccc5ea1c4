#include "jump/JumpReturnMonitor.h"

#include "core/SyntheticInput.h"

#include <algorithm>

namespace nerevo {

namespace {

constexpr std::string_view kKind = "return";

} // namespace

const std::vector<std::string>& JumpReturnMonitor::knownBrowsers() {
    static const std::vector<std::string> ids{
        "com.google.Chrome", "com.apple.Safari", "org.mozilla.firefox", "com.microsoft.edgemac",
        "com.brave.Browser", "com.vivaldi.Vivaldi", "com.operasoftware.Opera",
        // The desktop entries of the same browsers on Linux.
        "google-chrome", "chromium", "firefox", "firefox-esr", "microsoft-edge", "brave-browser",
        "vivaldi-stable", "opera"};
    return ids;
}

std::shared_ptr<JumpReturnMonitor> JumpReturnMonitor::create(Dependencies dependencies) {
    return std::shared_ptr<JumpReturnMonitor>(new JumpReturnMonitor(std::move(dependencies)));
}

JumpReturnMonitor::JumpReturnMonitor(Dependencies dependencies)
    : d_(std::move(dependencies)) {}

JumpReturnMonitor::~JumpReturnMonitor() {
    tabSwitch_.cancel();
    removeRegistration();
}

void JumpReturnMonitor::setEnabled(bool enabled) {
    enabled_ = enabled;
    removeRegistration();
    if (enabled_) {
        registerBinding();
    }
}

void JumpReturnMonitor::setBinding(const HotkeyBinding& binding) {
    const HotkeyBinding& wanted =
        binding.isReservedBySystem() ? HotkeyBinding::defaultReturnJump : binding;
    if (wanted == binding_) {
        return;
    }
    binding_ = wanted;
    if (enabled_) {
        removeRegistration();
        registerBinding();
    }
}

void JumpReturnMonitor::removeRegistration() {
    if (registeredKey_) {
        d_.hotkeys.unregisterHotkey(kHotkeyId);
        registeredKey_ = false;
    }
    if (registeredButton_) {
        d_.mouseButtons.unregisterButton(kHotkeyId);
        registeredButton_ = false;
    }
}

void JumpReturnMonitor::registerBinding() {
    const std::string combo = binding_.storedText();
    if (const auto button = binding_.mouseButton()) {
        registerButton(*button, combo);
    } else if (const auto keyCode = binding_.keyCode()) {
        registerKey(*keyCode, combo);
    }
}

void JumpReturnMonitor::registerKey(std::uint32_t keyCode, const std::string& combo) {
    const platform::HotkeyStatus status =
        d_.hotkeys.registerHotkey(keyCode, binding_.modifiers, kHotkeyId, pressHandler());
    if (status != platform::HotkeyStatus::ok) {
        failed("hotkey_register_failed", status, combo);
        return;
    }
    registeredKey_ = true;
    lastError_.reset();
    log(LogLevel::info, "nv.hotkey.register", {{"kind", std::string(kKind)}, {"combo", combo}});
}

void JumpReturnMonitor::registerButton(int button, const std::string& combo) {
    const platform::HotkeyStatus status =
        d_.mouseButtons.registerButton(button, binding_.modifiers, kHotkeyId, pressHandler());
    if (status != platform::HotkeyStatus::ok) {
        failed("hotkey_tap_failed", status, combo);
        return;
    }
    registeredButton_ = true;
    lastError_.reset();
    log(LogLevel::info, "nv.hotkey.register", {{"kind", std::string(kKind)}, {"combo", combo}});
}

void JumpReturnMonitor::failed(std::string_view code, platform::HotkeyStatus status,
                               const std::string& combo) {
    const std::string number = std::to_string(platform::statusCode(status));
    lastError_ = "注册失败（" + number + "）";
    log(LogLevel::warn, "nv.hotkey.fail",
        {{"code", std::string(code)},
         {"kind", std::string(kKind)},
         {"combo", combo},
         {"os_status", number}},
        lastError_);
}

std::function<void()> JumpReturnMonitor::pressHandler() {
    return [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->returnToOrigin();
        }
    };
}

void JumpReturnMonitor::rememberOrigin(bool browserJump) {
    const std::optional<platform::RunningApplication> front = d_.workspace.frontmostApplication();
    if (!front || front->processId == d_.workspace.currentApplication().processId) {
        return;
    }
    originBundleID_ = front->appId.empty() ? std::nullopt : std::optional(front->appId);
    originName_ = front->localizedName.empty() ? std::nullopt : std::optional(front->localizedName);
    originProcessId_ = front->processId;
    const auto& browsers = knownBrowsers();
    originWasBrowserJump_ =
        browserJump && originBundleID_ &&
        std::find(browsers.begin(), browsers.end(), *originBundleID_) != browsers.end();
}

void JumpReturnMonitor::returnToOrigin() {
    if (!originBundleID_) {
        return;
    }
    std::optional<platform::RunningApplication> origin;
    for (const platform::RunningApplication& app : d_.workspace.runningApplications()) {
        if (app.appId == *originBundleID_ && !app.isTerminated &&
            (!origin || app.processId == originProcessId_)) {
            origin = app;
        }
    }
    if (!origin) {
        return; // it has quit; it is not started again
    }
    const std::optional<platform::RunningApplication> front = d_.workspace.frontmostApplication();
    d_.workspace.activate(origin->processId);
    if (originWasBrowserJump_ && front && front->appId == *originBundleID_) {
        switchBrowserTab(origin->processId);
    }
}

// The quote page was opened as a tab of the browser the user was in: back to the tab before it,
// unless by then another window is in front (a key cannot be sent to one process alone here).
void JumpReturnMonitor::switchBrowserTab(int processId) {
    tabSwitch_.cancel();
    tabSwitch_ = d_.main.after(kTabSwitchDelay, [weak = weak_from_this(), processId] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const auto front = self->d_.workspace.frontmostApplication();
        if (!front || front->processId != processId) {
            return;
        }
        for (const bool down : {true, false}) {
            platform::KeyEvent event{kTabKeyCode, down,
                                     HotkeyModifier::control | HotkeyModifier::shift};
            SyntheticInput::mark(&event);
            self->d_.keys.post(event);
        }
    });
}

void JumpReturnMonitor::log(LogLevel level, std::string_view event, LogFields fields,
                            std::optional<std::string> message) {
    d_.log(LogRecord{level, std::string(event), std::move(fields), std::move(message)});
}

} // namespace nerevo
