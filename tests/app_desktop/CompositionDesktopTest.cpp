// The program as its entry point puts it together, started, with every window it makes opened:
// each hook a flow or window is made with must be wired (an empty one throws where it is made),
// and the handlers still installed after making (the card's, the capture services', the
// settings window's actions) are all set once start-up is over.

#include "ProgramDesktop.h"
#include "capture/MouseUpFallback.h"
#include "capture/RegionOCRController.h"
#include "capture/SelectionObserver.h"
#include "card/ResultCardController.h"
#include "settings/HotkeyRecorderController.h"
#include "settings/SettingsWindow.h"
#include "windows/ConsolePinnedDeck.h"

#include <string>
#include <utility>
#include <vector>

namespace nerevo::test {
namespace {

using Wire = std::pair<const char*, bool>;

// The names of the wires that are not set.
std::vector<std::string> unset(const std::vector<Wire>& wires) {
    std::vector<std::string> names;
    for (const auto& [name, set] : wires) {
        if (!set) {
            names.emplace_back(name);
        }
    }
    return names;
}

using CompositionDesktopTest = ProgramDesktopTest;

TEST_F(CompositionDesktopTest, EveryFlowAndWindowItMakesHasEveryHookSet) {
    // Every window the program makes, as the user opens them.
    delegate->panels().toggleConsole();
    EXPECT_TRUE(waitUntil([] { return shownPart<ConsolePinnedDeck>() != nullptr; }));
    ASSERT_NE(delegate->panels().console(), nullptr);
    QTest::qWait(int(PanelsFlow::kClickGap.count()) + 100);
    delegate->panels().toggleRecentJumps();
    ASSERT_NE(delegate->panels().recentJumps(), nullptr);
    delegate->showWelcomeWindow();
    SettingsWiring& wiring = delegate->settingsWiring();
    wiring.openSettingsWindow();
    SettingsWindow* settings = wiring.settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->actions.recordReturnHotkey();
    ASSERT_NE(settings->controller().hotkeyRecorder, nullptr);

    // The card, which the flows answer once start-up has connected them.
    ShellCard& shell = *delegate->card();
    EXPECT_EQ(unset({{"onWillJump", bool(shell.onWillJump)},
                     {"onJumped", bool(shell.onJumped)},
                     {"onJumpFailed", bool(shell.onJumpFailed)},
                     {"onNotThis", bool(shell.onNotThis)},
                     {"onPinnedCardsChanged", bool(shell.onPinnedCardsChanged)},
                     {"onRemoteOpen", bool(shell.onRemoteOpen)},
                     {"onAutoJump", bool(shell.onAutoJump)},
                     {"onRemoteOpenFromPinned", bool(shell.onRemoteOpenFromPinned)},
                     {"onAutoJumpFromPinned", bool(shell.onAutoJumpFromPinned)}}),
              std::vector<std::string>{})
        << "the card's handlers";
    const ResultCardController& controller = card().controller();
    EXPECT_EQ(unset({{"onJumped", bool(controller.onJumped)},
                     {"onJumpFailed", bool(controller.onJumpFailed)},
                     {"onWillJump", bool(controller.onWillJump)},
                     {"onRemoteOpen", bool(controller.onRemoteOpen)},
                     {"onAutoJump", bool(controller.onAutoJump)},
                     {"onAutoJumpFromPinned", bool(controller.onAutoJumpFromPinned)},
                     {"onRemoteOpenFromPinned", bool(controller.onRemoteOpenFromPinned)},
                     {"onNotThis", bool(controller.onNotThis)},
                     {"onPin", bool(controller.onPin)},
                     {"onPinnedCardsChanged", bool(controller.onPinnedCardsChanged)},
                     {"pinnedCardCount", bool(controller.pinnedCardCount)},
                     {"closePinnedCards", bool(controller.closePinnedCards)},
                     {"applyToPinnedCards", bool(controller.applyToPinnedCards)}}),
              std::vector<std::string>{})
        << "the card controller's handlers";

    // The capture services, connected to the capture flow at start-up.
    const SelectionObserver& observer = delegate->observer();
    ASSERT_NE(delegate->mouseFallback(), nullptr);
    const MouseUpFallback& fallback = *delegate->mouseFallback();
    const RegionOCRController& region = delegate->regionOCR();
    EXPECT_EQ(unset({{"observer.onEvent", bool(observer.onEvent)},
                     {"observer.isExcluded", bool(observer.isExcluded)},
                     {"observer.copyFallback", bool(observer.copyFallback)},
                     {"fallback.isAllowed", bool(fallback.isAllowed)},
                     {"fallback.isExcluded", bool(fallback.isExcluded)},
                     {"fallback.isCopyFallbackEnabled", bool(fallback.isCopyFallbackEnabled)},
                     {"fallback.onEvent", bool(fallback.onEvent)},
                     {"fallback.autoSilence", fallback.autoSilence != nullptr},
                     {"fallback.isAutoSilenceEnabled", bool(fallback.isAutoSilenceEnabled)},
                     {"fallback.onAutoSilenced", bool(fallback.onAutoSilenced)},
                     {"region.onText", bool(region.onText)},
                     {"region.onNotice", bool(region.onNotice)},
                     {"region.suspendHostWindows", bool(region.suspendHostWindows)},
                     {"region.resumeHostWindows", bool(region.resumeHostWindows)}}),
              std::vector<std::string>{})
        << "the capture services' handlers";

    // The settings window's links and what its recorders see of the desktop; the two panel
    // links only where the desktop's settings have the panel.
    const SettingsActions& a = settings->actions;
    const SettingsWindowServices& services = settings->controller().services();
    const HotkeyRecorderController::Services recorder = settings->controller().recorderServices();
    const ShellPlatform platform = desktop->shellPlatform();
    const bool hasAccessibility =
        platform.hasSystemSettingsPane(SettingsWiring::kAccessibilityPane);
    const bool hasScreenRecording =
        platform.hasSystemSettingsPane(SettingsWiring::kScreenRecordingPane);
    EXPECT_EQ(
        unset({{"openKindPriority", bool(a.openKindPriority)},
               {"kindPriorityRows", bool(a.kindPriorityRows)},
               {"openMisfireMarks", bool(a.openMisfireMarks)},
               {"openMarketApps", bool(a.openMarketApps)},
               {"addMarketApp", bool(a.addMarketApp)},
               {"recordReturnHotkey", bool(a.recordReturnHotkey)},
               {"recordRegionHotkey", bool(a.recordRegionHotkey)},
               {"openExcludedApps", bool(a.openExcludedApps)},
               {"openSilencedApps", bool(a.openSilencedApps)},
               {"toggleLaunchAtLogin", bool(a.toggleLaunchAtLogin)},
               {"refreshLaunchAtLogin", bool(a.refreshLaunchAtLogin)},
               {"openUpdateDetails", bool(a.openUpdateDetails)},
               {"openRunStatus", bool(a.openRunStatus)},
               {"openLog", bool(a.openLog)},
               {"openAccessibilitySettings", bool(a.openAccessibilitySettings) == hasAccessibility},
               {"openScreenRecordingSettings",
                bool(a.openScreenRecordingSettings) == hasScreenRecording},
               {"recheckScreenRecording", bool(a.recheckScreenRecording)},
               {"services.appStatus", bool(services.appStatus)},
               {"services.autoSilence", services.autoSilence != nullptr},
               {"services.regionCapture", services.regionCapture != nullptr},
               {"services.recognition", services.recognition != nullptr},
               {"services.updateService", !services.updateService.expired()},
               {"services.lexiconUpdater", !services.lexiconUpdater.expired()},
               {"services.usage", services.usage != nullptr},
               {"services.accessibility", services.accessibility != nullptr},
               {"services.alerts", services.alerts != nullptr},
               {"services.loginItem", services.loginItem != nullptr},
               {"services.clock", services.clock != nullptr},
               {"services.tryJump", bool(services.tryJump)},
               {"recorder.hotkeys", recorder.hotkeys != nullptr},
               {"recorder.desktopShortcuts", recorder.desktopShortcuts != nullptr},
               {"recorder.makeButtonMonitor", bool(recorder.makeButtonMonitor)},
               {"recorder.makeGrabbedKeyMonitor", bool(recorder.makeGrabbedKeyMonitor)}}),
        std::vector<std::string>{})
        << "the settings window's actions and services";

    settings->controller().closeWindow();
}

} // namespace
} // namespace nerevo::test
