#pragma once

// The Linux desktop under the application delegate: the X11, Qt, Tesseract, libcurl and
// updater backends, the preferences file and the program's identity. Made on the main thread
// once the widget application object exists, and kept until the program ends.

#include "app/DesktopWindows.h"
#include "app/shell/ShellPlatform.h"
#include "appsettings/AppSettingsStore.h"
#include "jump/JumpDispatch.h"
#include "jump/JumpProbe.h"
#include "platform/CredentialStore.h"
#include "platform/DnsServiceDiscovery.h"
#include "platform/LoginItem.h"
#include "platform/qt/QtMainQueue.h"

#include <functional>
#include <memory>

namespace nerevo {

class DesktopPlatform {
public:
    // quit ends the main loop.
    explicit DesktopPlatform(std::function<void()> quit);
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    ShellPlatform shellPlatform();
    platform::MainQueue& main() { return main_; }
    platform::Alerts& alerts() { return *alerts_; }
    platform::CompositingState& compositing() { return compositing_; }
    // Where the windows read the settings the delegate holds; set once the delegate exists.
    void setSettingsSource(std::function<AppSettingsStore::Snapshot()> settings);

private:
    std::function<void()> quit_;
    platform::qt::QtMainQueue main_;
    platform::CoarseTicker periodic_{main_};
    std::unique_ptr<platform::Preferences> defaults_;
    std::unique_ptr<platform::ProcessLauncher> launcher_;
    std::unique_ptr<platform::Accessibility> accessibility_;
    std::unique_ptr<platform::Workspace> workspace_;
    std::unique_ptr<platform::Screens> screens_;
    std::unique_ptr<platform::Pasteboard> pasteboard_;
    std::unique_ptr<platform::ImageDecoder> imageDecoder_;
    std::unique_ptr<platform::KeyPoster> keyPoster_;
    std::unique_ptr<platform::GlobalHotkeys> hotkeys_;
    std::unique_ptr<platform::ScreenCapture> screenCapture_;
    std::unique_ptr<platform::TextRecognizer> textRecognizer_;
    std::unique_ptr<platform::HttpClient> http_;
    std::unique_ptr<platform::SerialQueue> updaterWorker_;
    std::unique_ptr<platform::Alerts> alerts_;
    std::unique_ptr<platform::IdleTime> idleTime_;
    std::unique_ptr<platform::InputActivity> inputActivity_;
    // The one monitor of the compositing manager, for the cards and the windows.
    platform::CompositingState compositing_;
    std::shared_ptr<platform::SystemAppearance> systemAppearance_;
    std::unique_ptr<platform::PointerMonitor> pointerMonitor_;
    std::unique_ptr<platform::GlobalMouseButtons> mouseButtons_;
    std::unique_ptr<platform::DesktopShortcuts> desktopShortcuts_;
    std::unique_ptr<platform::UserNotifications> notifications_;
    std::unique_ptr<platform::TaskQueue> workers_;
    std::unique_ptr<platform::Applications> applications_;
    // Jumps type with a poster of their own.
    std::unique_ptr<platform::KeyPoster> jumpKeys_;
    // The names a jump checks a page read from the screen for, from the delegate's lexicon.
    JumpProbe::LexiconNames lexiconNames_;
    std::unique_ptr<JumpProbe::Desktop> jumpDesktop_;
    JumpDispatch::Dependencies jumps_;
    std::unique_ptr<DesktopWindows> windows_;
    std::unique_ptr<platform::LoginItem> loginItem_;
    std::unique_ptr<platform::DnsServiceDiscovery> dnssd_;
    std::unique_ptr<platform::CredentialStore> credentials_;
};

} // namespace nerevo
