#pragma once

// The settings window: one borderless window with a fixed top bar and close button, a scrolling
// page that starts with the brand header and goes on with the collapsible settings sections, and
// a fixed footer with the interface-scale selector. The window never saves a record of its own:
// it changes settings through the store's update() and hands each result to the application.
// While it is visible it also shows what other holders change in the store.
//
// The frame is built here; the sections' rows come from the settings content (Content), which
// builds them into the frame with makeSection() and loads each applied record into them.

#include "appsettings/AppSettings.h"
#include "appsettings/AppSettingsStore.h"
#include "core/BuildInfo.h"
#include "core/Required.h"
#include "jump/JumpDispatch.h"
#include "jump/JumpTargetModel.h"
#include "platform/Compositing.h"
#include "platform/Queues.h"
#include "settings/HotkeyRecorderController.h"
#include "ui/PaperPanelWindow.h"
#include "ui/SettingsFontScaler.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace nerevo {

namespace platform {
class Accessibility;
class Alerts;
class Clock;
class LoginItem;
class MainQueue;
class ProcessLauncher;
} // namespace platform

class AutoSilenceList;
class LexiconAutoUpdater;
class PaperLabel;
class PaperScaleDotsView;
class PaperScrollView;
class PaperSurfaceView;
class PaperWindow;
class PaperWindowShadow;
class RecognitionService;
class ScreenRegionCapture;
class SettingsDetailSheet;
class SettingsSectionView;
class UpdateService;
class UsageStats;

class SettingsWindowController;

// What the settings window needs of the desktop.
struct SettingsWindowServices {
    // Where the delayed scale commit runs; the kit's main queue when none is given.
    std::shared_ptr<platform::MainQueue> mainQueue;
    // For the hot-key recorders.
    platform::GlobalHotkeys* hotkeys = nullptr;
    platform::DesktopShortcuts* desktopShortcuts = nullptr;
    std::function<std::unique_ptr<platform::ButtonMonitor>()> makeButtonMonitor;
    std::function<std::unique_ptr<platform::GrabbedKeyMonitor>()> makeGrabbedKeyMonitor;
    // Whether a compositing manager runs, followed while the window is there: with one rounded
    // corners, a clear background and a cast shadow; without one (or none given) an opaque
    // rectangle with a 1-pt border. It outlives the window.
    platform::CompositingState* compositing = nullptr;

    // What the sections show of the rest of the program. Each one given must outlive the
    // window; a missing one reads as nothing known.
    // A market application's installed and running state: JumpProbe::appStatus over the
    // program's desktop (cached for a few seconds, so cheap on the main thread). Without one
    // no application is installed or running.
    TargetStatus appStatus;
    // The silenced applications counted in the fourth section.
    AutoSilenceList* autoSilence = nullptr;
    // The screen-recording permission of region capture; without one it is not granted.
    ScreenRegionCapture* regionCapture = nullptr;
    // The lexicon; RecognitionService::shared() when none is given.
    RecognitionService* recognition = nullptr;
    // The update status and the version line; none reads as a development build.
    std::weak_ptr<UpdateService> updateService;
    // Today's jumps in the header; none counts none.
    UsageStats* usage = nullptr;
    // Whether selections may be read (the Accessibility trust); without one they may not.
    platform::Accessibility* accessibility = nullptr;

    // What the detail sheets and actions use.
    // The modal alerts of failed actions; none shows nothing.
    platform::Alerts* alerts = nullptr;
    // The desktop's own settings panels of the two permissions (the "打开系统设置" links); none
    // where the desktop has no such panel, and its link is not offered.
    std::function<void()> openAccessibilityPane;
    std::function<void()> openScreenRecordingPane;
    // The launch-at-login switch; without one it stays off and does nothing.
    platform::LoginItem* loginItem = nullptr;
    // The manual check's lexicon update and the update sheet's lexicon line.
    std::weak_ptr<LexiconAutoUpdater> lexiconUpdater;
    // Runs xdg-open for the log and the web site; one of its own when none is given.
    std::shared_ptr<platform::ProcessLauncher> launcher;
    // The product's web site, offered for new versions where the build has no update source;
    // empty: not offered.
    std::string website = std::string(BuildInfo::website);
    // The remaining silence times and the age of the folder scan; the machine's clock when none.
    const platform::Clock* clock = nullptr;
    // The market application's desktop entry to try ("试一次"): the code typed into it, the
    // answer (problem text when it failed) handed back on any thread. Without one the trial
    // reports that jumps cannot be tried here.
    using TryJump =
        std::function<void(const JumpProbe::Target&, std::function<void(bool, std::string)>)>;
    TryJump tryJump;
    // The trial as the program runs it: the code typed by the jumps' own run on a worker; the
    // answer's text is the run's problem, else its steps, one a line. Both must outlive it.
    static TryJump jumpTrial(const JumpDispatch::Dependencies& jumps, platform::TaskQueue& workers);
    // The application pickers: a desktop entry file, none when cancelled. Without one a file
    // dialog opens in ~/.local/share/applications. The market application's picker answers
    // later, through done, and leaves the main loop running meanwhile.
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> pickExcludedApp;
    std::function<void(QWidget* parent,
                       std::function<void(std::optional<std::filesystem::path>)> done)>
        pickMarketApp;
};

// What the window hands back to the application; every one must be wired.
struct SettingsWindowCallbacks {
    // The record a change of the window stored.
    Required<void(const AppSettings&)> onChange;
    Required<void()> onClearHistory;
    Required<void()> onExportDiagnostics;
    // Region recognition was switched on without the screen recording permission.
    Required<void()> onRegionOCRPermissionNeeded;
    // The link to the pairing window.
    Required<void()> onOpenRemote;
    // The region hot key's recorder took a combination, which it found free on the desktop
    // (also the one stored): a registration that failed may be tried again at once.
    Required<void()> onRegionHotkeyFree;
};

// The settings content the window's frame holds.
struct SettingsWindowContent {
    // Builds the sections at the current interface scale, each with makeSection(), and
    // their bodies; runs in every build of the window's content.
    std::function<void(SettingsWindowController&)> buildSections;
    // Loads a record into the content's controls and summaries; runs in every
    // applySettings(), after a rebuild at a new scale.
    std::function<void(SettingsWindowController&, const AppSettings&)> applyRecord;
};

class SettingsWindowController final : public QObject {
    Q_OBJECT

public:
    using Callbacks = SettingsWindowCallbacks;
    using Services = SettingsWindowServices;
    using Content = SettingsWindowContent;

    // Builds the window at the scale of the store's current record and applies that record; the
    // window is not shown.
    SettingsWindowController(AppSettingsStore& store, Callbacks callbacks, Services services = {},
                             Content content = {});
    ~SettingsWindowController() override;

    // Set by the application.
    // Whether the paired computer is offered as a target; unset: it is not (hidden).
    std::function<PeerTargetAvailability()> peerTargetAvailabilityProvider;
    // The paired computer's name and a short state text; none when no computer is paired.
    std::function<std::optional<std::pair<std::string, std::string>>()> peerSummaryProvider;

    // Loads a record into the window: the record last applied is what the window shows. A new
    // interface-scale step first builds the whole content again at that step. Saves nothing.
    void applySettings(const AppSettings& settings);
    // The one way the window changes settings: the change goes to the store's update() on the
    // current record, the record that update made is applied to the window and then handed to
    // onChange. Returns that record.
    AppSettings changeSettings(const AppSettingsStore::Change& change);
    // Shows the store's current record again (a refused edit is undone on screen). A scale step
    // picked and not yet saved stays, here and in changeSettings().
    void applyStoredSettings();
    // Shows the window, in front and active.
    void showWindow();
    // The close button and Escape: hides the window, which keeps its content.
    void closeWindow();

    // A section with the number, title and explanation, appended to the page's column; a click
    // on its header collapses every section and expands it if it was collapsed.
    SettingsSectionView* makeSection(int index, const QString& title, const QString& detail);
    // Shows the sheet over the window's content in place of any open one, its rows at the
    // window's font scale; the window forgets it when it closes. Clears both flags below: the
    // caller sets its own after presenting.
    void presentDetailSheet(SettingsDetailSheet* sheet);
    // The open sheet is the market-application sheet / the update sheet, so work that ends
    // later refreshes it only while it is still open.
    bool appsDetailVisible = false;
    bool updateDetailOpen = false;
    // Keeps a control that the content creates once across every rebuild at a new scale (the
    // rebuild deletes everything else of the old content).
    void keepAcrossRebuilds(QWidget* control);

    // A dot of the scale selector: applies the step at once and saves it 0.3 s after the last
    // pick, or when the selector commits.
    void chooseScale(int index);
    void scheduleScaleCommit();
    void commitScale();

    // What the hot-key recorders of this window are opened with.
    HotkeyRecorderController::Services recorderServices() const;

    const AppSettings& settings() const { return settings_; }
    const Services& services() const { return services_; }
    AppSettingsStore& store() const { return store_; }
    const Callbacks& callbacks() const { return callbacks_; }
    SettingsFontScaler& fontScaler() { return fontScaler_; }

    PaperWindow* window() const { return window_; }
    // The host of the frame and of the sheets; the window's content rectangle.
    QWidget* contentView() const { return contentView_; }
    PaperWindowShadow* windowShadow() const { return shadow_; }
    const std::vector<SettingsSectionView*>& sections() const { return sections_; }
    PaperScrollView* scrollView() const { return scrollView_; }
    PaperScaleDotsView* scaleDots() const { return scaleDots_; }
    PaperLabel* headerTodayLabel() const { return headerTodayLabel_; }
    PaperLabel* headerVersionLabel() const { return headerVersionLabel_; }
    QWidget* closeButton() const { return closeButton_; }
    // The close button stands on a disc of paper and the page's top edge fades while the page is
    // scrolled.
    bool closeButtonIsBacked() const;
    bool pageTopFades() const { return topFade_ && topFade_->isVisible(); }
    // The brand header at the top of the page.
    QWidget* pageHeader() const { return pageHeader_; }
    // Scrolls the page so that the section lies in view, its top before its end where it is
    // taller than the view, and no other section's header is cut through at the top edge.
    void bringIntoView(SettingsSectionView* section);
    // The height of the page's fading top edge, times the interface scale.
    static constexpr double kPageTopFade = 16;
    SettingsDetailSheet* detailSheet() const;
    bool scaleCommitPending() const { return scaleCommitPending_; }
    std::int64_t appliedScaleIndex() const { return appliedScaleIndex_; }

    std::unique_ptr<HotkeyRecorderController> hotkeyRecorder;
    std::unique_ptr<HotkeyRecorderController> regionHotkeyRecorder;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the store's listener shares with the main queue; it may be called on any thread.
    struct StoreWatch {
        std::atomic<bool> reapplyPending = false;
        SettingsWindowController* window = nullptr; // main thread only
    };

    void buildSettingsContent();
    // While the window is visible: the store's current record when it is not the one shown.
    void reapplyStoredSettings();
    AppSettings shown(AppSettings stored) const;
    void rebuildContentForScale();
    void fitWindowToContent();
    // A compositing manager started or stopped: the content, its corners and the top bar follow.
    void compositingChanged();
    void layoutFrame();
    void showScrolled(bool scrolled);
    QWidget* buildHeader();
    double appliedFactor() const;

    AppSettingsStore& store_;
    AppSettings settings_;
    Callbacks callbacks_;
    Services services_;
    Content content_;
    SettingsFontScaler fontScaler_;
    std::int64_t appliedScaleIndex_ = -1;

    PaperWindow* window_ = nullptr;
    PaperWindowShadow* shadow_ = nullptr;
    QWidget* contentView_ = nullptr;
    // The frame's parts, made anew by every build.
    PaperSurfaceView* background_ = nullptr;
    QWidget* topBar_ = nullptr;
    PaperScrollView* scrollView_ = nullptr;
    QWidget* closeButton_ = nullptr;
    QWidget* topFade_ = nullptr;
    QWidget* pageHeader_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* footerLine_ = nullptr;
    PaperLabel* footerNote_ = nullptr;
    QVBoxLayout* sectionsColumn_ = nullptr;
    std::vector<SettingsSectionView*> sections_;
    QPointer<SettingsDetailSheet> detailSheet_;
    // Made once with the controller and kept across rebuilds.
    PaperScaleDotsView* scaleDots_ = nullptr;
    PaperLabel* headerTodayLabel_ = nullptr;
    PaperLabel* headerVersionLabel_ = nullptr;
    std::vector<QPointer<QWidget>> keptControls_;

    platform::CancelToken scaleCommitWork_;
    bool scaleCommitPending_ = false;

    std::shared_ptr<StoreWatch> storeWatch_;
    AppSettingsStore::ListenerID storeListener_ = 0;

    // A drag on the background moves the window by hand where no window manager takes it.
    PaperWindowDrag drag_;
};

} // namespace nerevo
