#pragma once

// The settings window as the application holds it: the frame (SettingsWindowController) filled
// with the six sections, their controls, the lines that show the state of the machine, and the
// write-back of every edit through the settings owner. The application creates it once, sets the
// controller's callbacks and providers, and on every opening applies its current record and shows
// the window.
//
// The detail sheets and the actions behind the links are hooks (Actions): each link calls its
// hook, and does nothing while the hook is unset.

#include "settings/SettingsWindowController.h"
#include "settings/SettingsWriteBack.h"
#include "ui/SettingsTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nerevo {

class PaperChoiceFlowView;
class PaperChoiceGroup;
class PaperLabel;
class PaperLinkButton;
class PaperNoteRow;
class PaperNumberSlider;
class PaperOptionButton;
class PaperRowView;
class PaperToggleButton;
class SettingsSheets;

// "12,612": the digits in groups of three, whatever the process's locale.
std::string groupedCount(std::uint64_t count);

// The window's controls. Those above the line are made once and kept across every rebuild at a
// new scale; those below belong to one build of the content and are made anew by the next.
struct SettingsControls {
    PaperToggleButton* commandCCaptureBox = nullptr;
    PaperNumberSlider* delaySlider = nullptr;
    PaperLabel* delayLabel = nullptr;
    PaperToggleButton* copyFallbackBox = nullptr;
    PaperToggleButton* regionOCRBox = nullptr;
    PaperToggleButton* clipboardOCRBox = nullptr;
    PaperToggleButton* keyboardNavBox = nullptr;
    PaperToggleButton* autoSilenceBox = nullptr;
    PaperToggleButton* pinyinBox = nullptr;
    PaperToggleButton* nameBox = nullptr;
    PaperNumberSlider* dismissSlider = nullptr;
    PaperLabel* dismissLabel = nullptr;
    PaperChoiceGroup* jumpChoice = nullptr;
    PaperChoiceGroup* hitActionChoice = nullptr;
    PaperChoiceGroup* overflowChoice = nullptr;
    PaperChoiceGroup* appChoice = nullptr;
    PaperChoiceGroup* siteChoice = nullptr;
    PaperLabel* autoTargetLabel = nullptr;
    PaperLabel* peerTargetLabel = nullptr;
    PaperToggleButton* returnHotkeyBox = nullptr;
    PaperToggleButton* notifyOnJumpBox = nullptr;
    PaperToggleButton* remoteEnabledBox = nullptr;
    PaperChoiceGroup* appearanceChoice = nullptr;
    PaperToggleButton* launchAtLoginBox = nullptr;
    PaperLabel* misfireLabel = nullptr;
    PaperLabel* permissionLabel = nullptr;
    PaperLabel* screenRecordingLabel = nullptr;
    PaperNumberSlider* historySlider = nullptr;
    PaperLabel* historyLabel = nullptr;
    PaperLinkButton* returnHotkeyValue = nullptr;
    PaperLinkButton* regionHotkeyValue = nullptr;
    PaperLabel* lexiconValueLabel = nullptr;
    PaperLabel* updateValueLabel = nullptr;
    PaperLabel* statusValueLabel = nullptr;

    // --- one build of the content
    std::map<std::string, QPointer<PaperOptionButton>> kindBoxes; // by SecurityKind raw value
    QPointer<PaperChoiceFlowView> kindFlow;
    QPointer<PaperRowView> kindRow;
    QPointer<PaperLabel> appsSummaryLabel;
    QPointer<PaperRowView> autoTargetRow;
    QPointer<PaperRowView> specificTargetRow;
    QPointer<PaperRowView> browserTargetRow;
    QPointer<PaperRowView> peerTargetRow;
    QPointer<PaperLinkButton> remotePairLink;
    QPointer<PaperLinkButton> excludedValueButton;
    QPointer<PaperLinkButton> silencedValueButton;
    QPointer<PaperNoteRow> launchHintRow;
    // The links of the sixth section that lead to the system's own settings.
    QPointer<PaperLinkButton> accessibilitySettingsLink;
    QPointer<PaperLinkButton> screenRecordingSettingsLink;
};

// The dynamic property that marks the kind-priority sheet, whose rows an applied record with
// another kind order replaces.
inline constexpr const char* kKindPrioritySheet = "nerevoKindPrioritySheet";

// What the links and the launch-at-login switch do, beyond the plain edits: set by whoever
// builds the detail sheets and actions. Each runs on the main thread when its control is used.
struct SettingsActions {
    // "看看 →" of "多结果排序".
    std::function<void()> openKindPriority;
    // The rows of the kind-priority sheet; an applied record that changes the kind order puts
    // them into the open sheet.
    std::function<std::vector<QWidget*>()> kindPriorityRows;
    // "看看 →" of "识别错误".
    std::function<void()> openMisfireMarks;
    // "看看 →" of the automatic target row and of "行情软件"; "选择程序…".
    std::function<void()> openMarketApps;
    std::function<void()> addMarketApp;
    // The two hot-key links (only while their switch is on).
    std::function<void()> recordReturnHotkey;
    std::function<void()> recordRegionHotkey;
    // The count buttons and "看看 →" of the fourth section.
    std::function<void()> openExcludedApps;
    std::function<void()> openSilencedApps;
    // A tap on launchAtLoginBox (after it flipped), and what every apply runs to show the
    // login item's state in it and in launchHintRow.
    std::function<void()> toggleLaunchAtLogin;
    std::function<void()> refreshLaunchAtLogin;
    // "看看 →" of "更新" and of "运行状态".
    std::function<void()> openUpdateDetails;
    std::function<void()> openRunStatus;
    // "打开" of "打开日志".
    std::function<void()> openLog;
    // "打开系统设置" of the two permission rows (the services' pane openers), shown only while
    // set when the content is built (the desktop has a pane to open); "重新检查" of "屏幕录制".
    std::function<void()> openAccessibilitySettings;
    std::function<void()> openScreenRecordingSettings;
    std::function<void()> recheckScreenRecording;
};

class SettingsWindow final : public QObject {
    Q_OBJECT

public:
    // Builds the window at the scale of the store's current record and applies that record; the
    // window is not shown. The services must outlive it.
    SettingsWindow(AppSettingsStore& store, SettingsWindowCallbacks callbacks,
                   SettingsWindowServices services = {});
    ~SettingsWindow() override;

    SettingsWindowController& controller() { return *controller_; }
    // The detail sheets and the actions; they set the hooks of actions.
    SettingsSheets& sheets() { return *sheets_; }
    const SettingsControls& controls() const { return controls_; }
    SettingsActions actions;

    // What the application calls: every opening applies its record, then shows the window.
    void applySettings(const AppSettings& settings) { controller_->applySettings(settings); }
    void showWindow() { controller_->showWindow(); }
    // The Accessibility trust changed.
    void refreshScreenRecordingStatus() { refreshPermissions(); }
    // The application asked for the screen-recording permission.
    void markAwaitingScreenRecordingGrant() { awaitingScreenRecordingGrant_ = true; }
    // The auto-silence list changed.
    void refreshSilencedCount();
    bool awaitingScreenRecordingGrant() const { return awaitingScreenRecordingGrant_; }
    void setAwaitingScreenRecordingGrant(bool awaiting) {
        awaitingScreenRecordingGrant_ = awaiting;
    }

    // The write-back of the controls: reads them all, stores the fields that differ from the
    // record last applied and shows the stored record again, so a refused choice is undone.
    void commitControls();
    // What the controls show now.
    SettingsFormState formState() const;
    // The order of the kind-priority sheet; commitControls() stores it.
    const std::vector<SecurityKind>& kindOrder() const { return kindOrder_; }
    void setKindOrder(std::vector<SecurityKind> order) { kindOrder_ = std::move(order); }
    const std::vector<ExcludedApp>& excludedSnapshot() const { return excludedSnapshot_; }

    // The lines that follow the machine as much as the record; each reads the record last
    // applied unless one is given.
    void refreshJumpChoice(const AppSettings& settings);
    void refreshAppChoice(const AppSettings& settings);
    void refreshTargetRows();
    void refreshAppsSummary();
    void refreshLexiconStatus();
    void refreshUpdateStatus();
    void refreshSectionSummaries();
    // Both permission rows; while region capture waits for the screen-recording grant, a probe
    // in the background confirms it.
    void refreshPermissions();
    // The application became active: the permissions and, while the window is visible, what
    // is installed and running.
    void appDidBecomeActive();

private:
    void makeControls();
    void buildSections();
    void applyRecord(const AppSettings& settings);
    void refreshScreenRecordingLabel();
    // A link that runs the hook while it is set.
    PaperLinkButton* actionLink(const QString& text, std::function<void()> SettingsActions::*hook,
                                double size = SettingsTheme::captionSize);
    JumpProbe::AppStatus statusOf(const JumpProbe::Target& target) const;
    int silencedCount() const;
    bool isTrusted() const;
    bool hasCaptureAccess() const;
    // Unset provider: none.
    std::optional<PeerTargetAvailability> peerAvailability() const;

    SettingsWindowServices services_;
    SettingsControls controls_;
    bool controlsKept_ = false;
    std::vector<JumpPreference> appChoiceTargets_;
    std::vector<std::string> appChoiceCustomIDs_;
    std::vector<SecurityKind> kindOrder_;
    std::vector<ExcludedApp> excludedSnapshot_;
    // Where apply left each slider: a slider snaps a stored value to its steps and range, and
    // that alone is no edit of the field.
    double delayShown_ = 0;
    double dismissShown_ = 0;
    double historyShown_ = 0;
    bool awaitingScreenRecordingGrant_ = false;
    bool screenProbeInFlight_ = false;
    // The frame, once it builds the content; owned by controller_.
    SettingsWindowController* frame_ = nullptr;
    std::unique_ptr<SettingsWindowController> controller_;
    SettingsSheets* sheets_ = nullptr; // a child of this object
};

} // namespace nerevo
