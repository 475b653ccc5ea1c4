/*
 * Makes the controls of the settings window, fills them from the stored record and turns what the
 * user does with them into changes of that record. The constructor makes the controls first, then
 * the controller, whose two content hooks set frame_ and run buildSections or applyRecord. An edit
 * runs commitControls: formState reads the controls back, settingsWriteBack compares that with the
 * stored record, and the outcome is either a change through the frame or a fresh apply of what is
 * stored. applyRecord and formState share the remembered slider positions, the kind order and the
 * two app choice lists, so these must match what the controls show. The refresh methods update the
 * read-outs that depend on services as well as on the record.
 */
#include "settings/SettingsWindow.h"

#include "capture/AutoSilenceList.h"
#include "capture/ScreenRegionCapture.h"
#include "core/BuildInfo.h"
#include "core/HotkeyBinding.h"
#include "core/UsageStats.h"
#include "jump/JumpDispatch.h"
#include "maintenance/UpdateService.h"
#include "platform/Accessibility.h"
#include "recognition/RecognitionService.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsSheets.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsTheme.h"
#include "ui/base/NumberSliderModel.h"
#include "ui/base/PaperPalette.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

// The length is passed along, so a view into the middle of a longer string converts correctly
// without a terminating zero.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString secondsText(double value, int decimals) {
    return qs(NumberSliderModel::fixedText(value, decimals)) + QStringLiteral(" 秒");
}

QString delayReadout(double value) {
    return secondsText(value, 2);
}

// Zero stands for no automatic closing, so the left end of the slider reads as words; 2.5 reads as
// a number of seconds with one decimal.
QString dismissReadout(double value) {
    return value <= 0 ? QStringLiteral("不自动关闭") : secondsText(value, 1);
}

// The slider works in doubles while the limit is a whole number of entries, hence the rounding:
// 12.0 is shown as "12 条".
QString historyReadout(double value) {
    return QString::number(std::llround(value)) + QStringLiteral(" 条");
}

// The unit is UTF-8 and brings its own leading space: 3 with " 个" gives "3 个". It may also carry a
// separator, which refreshSectionSummaries uses to join two counts.
QString countText(std::size_t count, const char* unit) {
    return QString::number(count) + QString::fromUtf8(unit);
}

// A stored hot key as shown, the default one when the text does not parse.
QString hotkeyText(const std::string& stored, const HotkeyBinding& fallback) {
    // The default replaces unreadable text for display; the stored string stays as it is.
    return qs(HotkeyBinding::parse(stored).value_or(fallback).displayText());
}

PaperLabel* valueLabel(const QString& text = QString()) {
    return new PaperLabel(text, T::font(T::captionSize), T::textBody());
}

PaperToggleButton* toggle() {
    return new PaperToggleButton(T::captionSize);
}

PaperChoiceGroup* choice(const QStringList& titles) {
    return new PaperChoiceGroup(titles, T::captionSize);
}

PaperLabel* readoutLabel() {
    auto* label = new PaperLabel(QString(), T::font(T::bodySize, QFont::Medium), T::textStrong());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// A comma goes in front of a digit when the number of digits from there to the end is a multiple
// of three. For 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567. The
// test i > 0 keeps 123456 from starting with a comma.
std::string groupedCount(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

SettingsWindow::SettingsWindow(AppSettingsStore& store, SettingsWindowCallbacks callbacks,
                               SettingsWindowServices services)
    : services_(std::move(services)) {
    // refreshLexiconStatus and refreshSectionSummaries dereference this pointer without a test, so
    // it has to be filled before the controller can call any hook.
    if (!services_.recognition) {
        services_.recognition = &RecognitionService::shared();
    }
    // The links are offered as the content is built, so they are known before.
    actions.openAccessibilitySettings = services_.openAccessibilityPane;
    actions.openScreenRecordingSettings = services_.openScreenRecordingPane;
    // applyRecord uses most controls without a null test, so they must exist before the controller
    // receives the hooks that lead there.
    makeControls();
    // The hooks hold a guarded pointer instead of this; a call that arrives after the window is
    // gone does nothing.
    QPointer<SettingsWindow> self(this);
    SettingsWindowContent content;
    content.buildSections = [self](SettingsWindowController& window) {
        if (self) {
            // frame_ comes from the argument because controller_ is assigned only once make_unique
            // has returned. A hook that runs during the controller's construction therefore still
            // has a frame to work with.
            self->frame_ = &window;
            self->buildSections();
        }
    };
    content.applyRecord = [self](SettingsWindowController& window, const AppSettings& record) {
        if (self) {
            self->frame_ = &window;
            self->applyRecord(record);
        }
    };
    // The controller gets a copy of services_, since this object goes on using its own for the app
    // statuses, permissions, update state and counts.
    controller_ = std::make_unique<SettingsWindowController>(store, std::move(callbacks), services_,
                                                             std::move(content));
    // Made last, and it sets the remaining hooks in actions. Until then those are empty, which is
    // why code here tests a hook before it calls it.
    sheets_ = new SettingsSheets(*this);
    // The cast gives null when there is no GUI application object, and the activation refresh is
    // then left out. With this as the connection's context, the connection ends together with the
    // window.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) {
                        appDidBecomeActive();
                    }
                });
    }
}

SettingsWindow::~SettingsWindow() {
    // The window and every control go first; nothing here touches them afterwards.
    controller_.reset();
}

// Creates the controls and connects their callbacks. Values and most texts are filled in later by
// applyRecord, and the titles given here to the jump and app choices are replaced there too.
void SettingsWindow::makeControls() {
    SettingsControls& c = controls_;
    c.commandCCaptureBox = toggle();
    c.delaySlider = new PaperNumberSlider(0, 1, 0.05, 2);
    c.delayLabel = readoutLabel();
    c.copyFallbackBox = toggle();
    c.regionOCRBox = toggle();
    c.clipboardOCRBox = toggle();
    c.keyboardNavBox = toggle();
    c.autoSilenceBox = toggle();
    c.pinyinBox = toggle();
    c.nameBox = toggle();
    c.dismissSlider = new PaperNumberSlider(0, 10, 0.5, 1);
    c.dismissLabel = readoutLabel();
    // The positions carry meaning: refreshJumpChoice selects 0 for automatic, 1 for a chosen app,
    // 2 for the browser and 3 for the peer, and formState passes the bare index on. A new order
    // here must be followed in both directions.
    c.jumpChoice = choice({QStringLiteral("自动"), QStringLiteral("指定一家"),
                           QStringLiteral("浏览器"), QStringLiteral("另一台")});
    c.hitActionChoice = choice({QStringLiteral("先看一眼"), QStringLiteral("直接跳过去")});
    c.overflowChoice = choice({QStringLiteral("翻页"), QStringLiteral("滚动")});
    c.appChoice = choice({QStringLiteral("同花顺"), QStringLiteral("东方财富")});
    // Both lists run parallel to the titles of appChoice: entry i tells which preference, and for
    // a custom app which bundle ID, title i stands for. Built-in apps have an empty ID.
    appChoiceTargets_ = {JumpPreference::ths, JumpPreference::em};
    appChoiceCustomIDs_ = {"", ""};
    c.siteChoice = choice({QStringLiteral("雪球"), QStringLiteral("腾讯自选股")});
    c.autoTargetLabel = valueLabel(QStringLiteral("自动选择正在运行的"));
    c.peerTargetLabel = valueLabel();
    c.returnHotkeyBox = toggle();
    c.notifyOnJumpBox = toggle();
    c.remoteEnabledBox = toggle();
    c.appearanceChoice =
        choice({QStringLiteral("跟随系统"), QStringLiteral("浅色"), QStringLiteral("深色")});
    c.launchAtLoginBox = toggle();
    c.misfireLabel = valueLabel();
    c.permissionLabel = valueLabel();
    c.screenRecordingLabel = valueLabel();
    c.historySlider = new PaperNumberSlider(5, 20, 1, 0);
    c.historyLabel = readoutLabel();
    c.returnHotkeyValue = new PaperLinkButton(QString(), T::captionSize);
    c.regionHotkeyValue = new PaperLinkButton(QString(), T::captionSize);
    c.lexiconValueLabel = valueLabel();
    c.updateValueLabel = valueLabel();
    c.statusValueLabel = valueLabel();

    // Every edit runs the write-back once; the controls show their new state first.
    QPointer<SettingsWindow> self(this);
    const auto commit = [self] {
        if (self) {
            self->commitControls();
        }
    };
    // launchAtLoginBox is missing from this list because formState does not read it; it runs an
    // action of its own, set further down.
    for (PaperToggleButton* box :
         {c.commandCCaptureBox, c.copyFallbackBox, c.regionOCRBox, c.clipboardOCRBox,
          c.keyboardNavBox, c.pinyinBox, c.nameBox, c.returnHotkeyBox, c.notifyOnJumpBox,
          c.remoteEnabledBox, c.autoSilenceBox}) {
        box->onTap = commit;
    }
    for (PaperChoiceGroup* group : {c.hitActionChoice, c.overflowChoice, c.jumpChoice, c.appChoice,
                                    c.siteChoice, c.appearanceChoice}) {
        // The index handed over is ignored, as formState reads the selection from the group
        // itself.
        group->onSelect = [commit](int) { commit(); };
    }
    // A drag only previews its read-out; the value it ends on is written back.
    const auto readout = [](PaperNumberSlider* slider, PaperLabel* label, QString (*text)(double),
                            const std::function<void()>& onCommit) {
        // The one text function serves both the preview during a drag and the valueText calls in
        // applyRecord, so both show a value in the same format.
        slider->textForValue = text;
        // The slider and its label are separate widgets, so each is guarded on its own in case one
        // is destroyed before the other.
        slider->onPreview = [slider = QPointer<PaperNumberSlider>(slider),
                             label = QPointer<PaperLabel>(label)](double value) {
            if (slider && label) {
                label->setText(slider->textForValue(value));
            }
        };
        slider->onValueChanged = [onCommit](double) { onCommit(); };
    };
    readout(c.delaySlider, c.delayLabel, &delayReadout, commit);
    readout(c.dismissSlider, c.dismissLabel, &dismissReadout, commit);
    readout(c.historySlider, c.historyLabel, &historyReadout, commit);

    // Takes a pointer to the member, not a copy of the function in it. SettingsSheets fills
    // actions after makeControls has run, so a copy made here would stay empty; this way the hook
    // is looked up at the moment of the tap.
    const auto hook = [self](std::function<void()> SettingsActions::*member) {
        return [self, member] {
            if (self && self->actions.*member) {
                (self->actions.*member)();
            }
        };
    };
    c.launchAtLoginBox->onTap = hook(&SettingsActions::toggleLaunchAtLogin);
    c.returnHotkeyValue->onTap = hook(&SettingsActions::recordReturnHotkey);
    c.regionHotkeyValue->onTap = hook(&SettingsActions::recordRegionHotkey);
}

// Makes a link that looks up its action when tapped, like the hooks in makeControls. It can be
// built before the action is set, and a tap on one still without an action does nothing.
PaperLinkButton* SettingsWindow::actionLink(const QString& text,
                                            std::function<void()> SettingsActions::*hook,
                                            double size) {
    auto* link = new PaperLinkButton(text, size);
    link->onTap = [self = QPointer<SettingsWindow>(this), hook] {
        if (self && self->actions.*hook) {
            (self->actions.*hook)();
        }
    };
    return link;
}

// Without a status service a target counts as neither installed nor running, so the titles built
// from it carry the "（未安装）" mark.
JumpProbe::AppStatus SettingsWindow::statusOf(const JumpProbe::Target& target) const {
    if (services_.appStatus) {
        return services_.appStatus(target);
    }
    return {target.title, target.bundleIdentifier, false, false};
}

// With no silence list the count is zero, and the button and the section summary show 0 in place
// of an error.
int SettingsWindow::silencedCount() const {
    return services_.autoSilence ? int(services_.autoSilence->silencedApps().size()) : 0;
}

// A missing accessibility object reads as not granted, so the labels then ask for the permission.
bool SettingsWindow::isTrusted() const {
    return services_.accessibility && services_.accessibility->isTrusted();
}

bool SettingsWindow::hasCaptureAccess() const {
    return services_.regionCapture && services_.regionCapture->hasCaptureAccess();
}

// Nothing is returned when there is no frame yet or nobody has set the provider. refreshJumpChoice
// treats that as hidden, while commitControls passes the empty value on to settingsWriteBack.
std::optional<PeerTargetAvailability> SettingsWindow::peerAvailability() const {
    if (!frame_ || !frame_->peerTargetAvailabilityProvider) {
        return std::nullopt;
    }
    return frame_->peerTargetAvailabilityProvider();
}

// Brings the controls in line with the record r. Several refreshes called from here take no
// argument and read frame_->settings() instead, so r must be the record the frame already holds;
// otherwise the rows and summaries would show a different state from the controls.
void SettingsWindow::applyRecord(const AppSettings& r) {
    SettingsControls& c = controls_;
    for (SecurityKind kind : kAllSecurityKinds) {
        const std::string raw(toRaw(kind));
        const auto pill = c.kindBoxes.find(raw);
        if (pill != c.kindBoxes.end() && pill->second) {
            // An empty list of enabled kinds means that none is excluded, so all pills show as
            // selected. With a list of one kind, just that pill is selected.
            pill->second->setIsSelected(r.enabledKinds.empty() ||
                                        std::find(r.enabledKinds.begin(), r.enabledKinds.end(),
                                                  raw) != r.enabledKinds.end());
        }
    }
    c.commandCCaptureBox->setIsOn(r.enableCommandCTrigger);
    c.delaySlider->setValue(r.selectionDelay, false);
    // Remembers where the slider stands after being set, which may differ from the value given to
    // it. formState compares with this to tell an untouched slider from a moved one, so it must be
    // read after setValue.
    delayShown_ = c.delaySlider->value();
    c.delayLabel->setText(c.delaySlider->valueText());
    c.copyFallbackBox->setIsOn(r.copyFallbackEnabled);
    c.regionOCRBox->setIsOn(r.ocrRegionEnabled);
    c.clipboardOCRBox->setIsOn(r.ocrClipboardImageEnabled);
    c.keyboardNavBox->setIsOn(r.popupKeyboardNav);
    c.autoSilenceBox->setIsOn(r.autoSilenceEnabled);

    c.pinyinBox->setIsOn(r.enablePinyin);
    c.nameBox->setIsOn(r.enableNameMatch);
    c.dismissSlider->setValue(r.autoDismissSeconds, false);
    dismissShown_ = c.dismissSlider->value();
    c.dismissLabel->setText(c.dismissSlider->valueText());

    // Has to run with each apply, since both the titles and the meaning of the selected index
    // depend on whether the peer is offered at the moment.
    refreshJumpChoice(r);
    c.hitActionChoice->select(r.hitAction == HitAction::jumpDirectly ? 1 : 0);
    c.overflowChoice->select(r.resultCardOverflowMode == ResultCardOverflowMode::scroll ? 1 : 0);
    refreshAppChoice(r);
    c.siteChoice->select(r.webSite == "tencent" ? 1 : 0);
    refreshTargetRows();
    refreshAppsSummary();

    c.returnHotkeyBox->setIsOn(r.returnHotkey);
    c.returnHotkeyValue->setText(
        hotkeyText(r.returnHotkeyBinding, HotkeyBinding::defaultReturnJump));
    // The hot key can be recorded only while its feature is on; the region hot key below follows
    // its own toggle in the same way.
    c.returnHotkeyValue->setEnabled(r.returnHotkey);
    c.regionHotkeyValue->setText(
        hotkeyText(r.ocrRegionHotkeyBinding, HotkeyBinding::defaultRegionOCR));
    c.regionHotkeyValue->setEnabled(r.ocrRegionEnabled);
    c.notifyOnJumpBox->setIsOn(r.notifyOnJump);
    c.remoteEnabledBox->setIsOn(r.remoteOpenEnabled);
    c.remoteEnabledBox->setEnabled(true);
    if (c.remotePairLink) {
        c.remotePairLink->setVisible(true);
    }

    c.appearanceChoice->select(int(appearanceChoiceIndex(r.appearance)));
    // This hook is set by SettingsSheets, which is made after the controller, so an apply that
    // comes earlier skips it.
    if (actions.refreshLaunchAtLogin) {
        actions.refreshLaunchAtLogin();
    }
    c.misfireLabel->setText(countText(r.falsePositiveMarks.size(), " 条"));
    refreshLexiconStatus();
    refreshPermissions();
    refreshUpdateStatus();

    // The window holds the update service weakly. The locked pointer keeps it alive until the end
    // of this method; when the service is gone, the version comes from BuildInfo.
    const std::shared_ptr<UpdateService> updates = services_.updateService.lock();
    const std::int64_t jumpsToday = services_.usage ? services_.usage->today().jumps : 0;
    frame_->headerTodayLabel()->setText(QStringLiteral("设置 · 今天跳了 ") +
                                        QString::number(jumpsToday) + QStringLiteral(" 次"));
    frame_->headerVersionLabel()->setText(
        updates ? qs(updates->versionLine()) : QStringLiteral("版本 ") + qs(BuildInfo::version));

    c.historySlider->setValue(double(r.historyLimit), false);
    historyShown_ = c.historySlider->value();
    c.historyLabel->setText(c.historySlider->valueText());

    // kindOrder_ is what formState hands back with any edit, so it has to follow the record even
    // with no sheet open. Otherwise the next unrelated edit would submit the former order. Sheet
    // rows are rebuilt only on a real change of order.
    std::vector<SecurityKind> order = r.resolvedKindPriority();
    if (order != kindOrder_) {
        kindOrder_ = std::move(order);
        // Another holder may change the order under any sheet; only the kind sheet shows it.
        if (SettingsDetailSheet* sheet = frame_->detailSheet();
            sheet && actions.kindPriorityRows && sheet->property(kKindPrioritySheet).toBool()) {
            sheet->setRows(actions.kindPriorityRows());
        }
    }
    if (excludedSnapshot_ != r.excludedApps) {
        excludedSnapshot_ = r.excludedApps;
    }
    if (c.excludedValueButton) {
        c.excludedValueButton->setText(countText(r.excludedApps.size(), " 个"));
    }
    refreshSilencedCount();
}

// Updates the button, if it has been built, and then the section summaries, because the fourth one
// contains the same count.
void SettingsWindow::refreshSilencedCount() {
    if (controls_.silencedValueButton) {
        controls_.silencedValueButton->setText(countText(std::size_t(silencedCount()), " 个"));
    }
    refreshSectionSummaries();
}

// Rebuilds the titles first, as the fourth item exists only when the peer is offered; enabling
// item 3 or selecting it before that would address an option that may not be there.
void SettingsWindow::refreshJumpChoice(const AppSettings& r) {
    PaperChoiceGroup* group = controls_.jumpChoice;
    const PeerTargetAvailability peer =
        peerAvailability().value_or(PeerTargetAvailability::hidden());
    const bool offered = peer.kind != PeerTargetAvailability::Kind::hidden;
    QStringList titles{QStringLiteral("自动"), QStringLiteral("指定一家"),
                       QStringLiteral("浏览器")};
    if (offered) {
        titles.append(qs(title(JumpPreference::peer)));
    }
    group->setTitles(titles);
    // A hidden peer matches neither branch, so item 3 is not touched when there are just three
    // titles. A disabled peer stays visible together with its reason.
    if (peer.kind == PeerTargetAvailability::Kind::enabled) {
        group->setItemEnabled(true, 3, QString());
    } else if (peer.kind == PeerTargetAvailability::Kind::disabled) {
        group->setItemEnabled(false, 3, qs(peer.reason));
    }
    int index = 0;
    switch (r.jumpPreference) {
    case JumpPreference::auto_:
        index = 0;
        break;
    case JumpPreference::ths:
    case JumpPreference::em:
    case JumpPreference::custom:
        index = 1;
        break;
    case JumpPreference::xueqiu:
    case JumpPreference::tencent:
        index = 2;
        break;
    case JumpPreference::peer:
        // The record may still name the peer while it is hidden. Index 3 would then lie past the
        // last title, so the automatic option is shown; the record is not changed here.
        index = offered ? 3 : 0;
        break;
    }
    group->select(index);
    // Options made anew by new titles start at their design size.
    frame_->fontScaler().apply(group, T::uiScale());
}

// Fills the titles and the two parallel lists in one order: visible built-in apps first, then
// visible custom apps. Hidden apps take no position, so an index is meaningful only together with
// the lists built in the same run.
void SettingsWindow::refreshAppChoice(const AppSettings& r) {
    const auto hidden = [&](const std::string& id) {
        return std::find(r.hiddenApps.begin(), r.hiddenApps.end(), id) != r.hiddenApps.end();
    };
    std::vector<JumpProbe::Target> targets;
    appChoiceTargets_.clear();
    appChoiceCustomIDs_.clear();
    int builtIns = 0;
    for (const JumpProbe::Target& target : JumpProbe::builtInTargets()) {
        if (!hidden(target.id)) {
            targets.push_back(target);
            // There are two outcomes: whatever is not thsTarget is recorded as em. A further
            // built-in target would need its own preference here.
            appChoiceTargets_.push_back(target.id == JumpProbe::thsTarget.id ? JumpPreference::ths
                                                                             : JumpPreference::em);
            appChoiceCustomIDs_.emplace_back();
            ++builtIns;
        }
    }
    std::vector<std::string> customIDs;
    for (const CustomJumpApp& app : r.customApps) {
        if (!hidden(app.targetID())) {
            targets.push_back(app.jumpTarget());
            appChoiceTargets_.push_back(JumpPreference::custom);
            appChoiceCustomIDs_.push_back(app.bundleID);
            customIDs.push_back(app.bundleID);
        }
    }
    QStringList titles;
    for (const JumpProbe::Target& target : targets) {
        QString title = qs(target.title);
        if (!statusOf(target).installed) {
            title += QStringLiteral("（未安装）");
        }
        titles.append(title);
    }
    // With all apps hidden a dash fills the group, but both lists stay empty. Index 0 then has no
    // entry behind it, so code that resolves the index must check the list size.
    if (titles.isEmpty()) {
        titles.append(QStringLiteral("—"));
    }

    int index = 0;
    // Searches the built-in part of the list alone. A built-in app that is hidden is not found,
    // and the first position is used instead.
    const auto builtInPosition = [&](const JumpProbe::Target& wanted) {
        for (int i = 0; i < builtIns; ++i) {
            if (targets[std::size_t(i)].id == wanted.id) {
                return i;
            }
        }
        return 0;
    };
    switch (r.jumpPreference) {
    case JumpPreference::custom: {
        // A record without a chosen ID, or with the ID of an app that is hidden or removed, falls
        // back to the first custom app.
        const auto match = r.customTargetBundleID ? std::find(customIDs.begin(), customIDs.end(),
                                                              *r.customTargetBundleID)
                                                  : customIDs.end();
        // Custom apps start right after the visible built-in ones. With one built-in app visible
        // and the second custom app chosen, the index is 1 + 1 = 2.
        index = builtIns + (match == customIDs.end() ? 0 : int(match - customIDs.begin()));
        break;
    }
    case JumpPreference::em:
        index = builtInPosition(JumpProbe::emTarget);
        break;
    case JumpPreference::ths:
        index = builtInPosition(JumpProbe::thsTarget);
        break;
    default:
        break;
    }
    // A custom preference with no visible custom app points one past the end: two built-in apps
    // give index 2 for two entries, which becomes 1. The inner max keeps the upper bound at 0 for
    // an empty list, since std::clamp is undefined when the upper bound is below the lower.
    index = std::clamp(index, 0, std::max(int(appChoiceTargets_.size()) - 1, 0));
    controls_.appChoice->setTitles(titles);
    controls_.appChoice->select(index);
    frame_->fontScaler().apply(controls_.appChoice, T::uiScale());
}

// Shows the row that belongs to the stored preference and hides the others. A row that has not
// been built, or is already gone, is skipped.
void SettingsWindow::refreshTargetRows() {
    const AppSettings& r = frame_->settings();
    const JumpPreference p = r.jumpPreference;
    const auto show = [](const QPointer<PaperRowView>& row, bool visible) {
        if (row) {
            row->setVisible(visible);
        }
    };
    show(controls_.autoTargetRow, p == JumpPreference::auto_);
    show(controls_.specificTargetRow,
         p == JumpPreference::ths || p == JumpPreference::em || p == JumpPreference::custom);
    show(controls_.browserTargetRow, p == JumpPreference::xueqiu || p == JumpPreference::tencent);
    show(controls_.peerTargetRow, p == JumpPreference::peer);
    // Only the label of a visible row is worked out. The other one keeps its former text until its
    // preference is chosen and this runs again.
    if (p == JumpPreference::auto_) {
        const std::optional<JumpProbe::Target> running = JumpDispatch::runningLocalTarget(
            r, [this](const JumpProbe::Target& target) { return statusOf(target).running; });
        // When none of the local apps is running, the label names the record's quote site, marked
        // as opened in the browser.
        controls_.autoTargetLabel->setText(
            running ? qs(running->title) + QStringLiteral("（正在运行）")
                    : qs(displayName(r.quoteSite())) + QStringLiteral("（浏览器）"));
    } else if (p == JumpPreference::peer) {
        const auto peer =
            frame_->peerSummaryProvider ? frame_->peerSummaryProvider() : std::nullopt;
        controls_.peerTargetLabel->setText(peer ? qs(peer->first) + QStringLiteral(" · ") +
                                                      qs(peer->second)
                                                : QStringLiteral("另一台"));
    }
}

void SettingsWindow::refreshAppsSummary() {
    if (controls_.appsSummaryLabel) {
        const int count = JumpDispatch::installedMarketAppCount(
            frame_->settings(), [this](const JumpProbe::Target& t) { return statusOf(t); });
        controls_.appsSummaryLabel->setText(QStringLiteral("本机已装 ") + QString::number(count) +
                                            QStringLiteral(" 家"));
    }
}

void SettingsWindow::refreshLexiconStatus() {
    RecognitionService& recognition = *services_.recognition;
    // Must come before the questions below: the problem, the entry count and the version are read
    // from the state this leaves behind.
    recognition.ensureLoaded();
    PaperLabel* label = controls_.lexiconValueLabel;
    if (const std::optional<std::string>& problem = recognition.loadProblem()) {
        label->setText(QStringLiteral("股票词库不可用：") + qs(*problem));
        // The label is reused from one refresh to the next, so the success path sets the body
        // colour again; without that a solved problem would stay in the danger colour.
        label->setColor(T::danger());
        return;
    }
    label->setText(qs(groupedCount(recognition.lexiconEntryCount().value_or(0))) +
                   QStringLiteral(" 条 · ") + qs(recognition.version()));
    label->setColor(T::textBody());
}

void SettingsWindow::refreshUpdateStatus() {
    const std::shared_ptr<UpdateService> updates = services_.updateService.lock();
    PaperLabel* label = controls_.updateValueLabel;
    // A missing service and one that is not configured both read as a development build.
    label->setText(updates && updates->isConfigured() ? qs(updates->statusLine())
                                                      : QStringLiteral("开发版"));
    // Tone 0 is a problem, 1 is good and anything else neutral; without a service the neutral
    // colour is used.
    switch (updates ? updates->statusTone() : 2) {
    case 0:
        label->setColor(T::warning());
        break;
    case 1:
        label->setColor(T::success());
        break;
    default:
        label->setColor(T::textBody());
        break;
    }
}

void SettingsWindow::refreshSectionSummaries() {
    if (!frame_) {
        return;
    }
    const std::vector<SettingsSectionView*>& sections = frame_->sections();
    // The summaries address the sections by position, 0 to 5. With any other number of sections
    // nothing is written, so adding or moving a section means changing this test and the indexes
    // together.
    if (sections.size() != 6) {
        return;
    }
    const AppSettings& r = frame_->settings();
    // Counts the five capture and popup toggles, each adding 0 or 1: three of them on gives "已开 3
    // 项". Automatic silencing is not part of the sum.
    const int on = int(r.enableCommandCTrigger) + int(r.copyFallbackEnabled) +
                   int(r.ocrRegionEnabled) + int(r.ocrClipboardImageEnabled) +
                   int(r.popupKeyboardNav);
    sections[0]->setSummary(QStringLiteral("已开 ") + QString::number(on) + QStringLiteral(" 项"));
    sections[1]->setSummary(
        qs(groupedCount(services_.recognition->lexiconEntryCount().value_or(0))) +
        QStringLiteral(" 条"));

    const auto withInstall = [this](const JumpProbe::Target& target) {
        QString text = qs(target.title);
        if (!statusOf(target).installed) {
            text += QStringLiteral("（未安装）");
        }
        return text;
    };
    QString target;
    switch (r.jumpPreference) {
    case JumpPreference::auto_:
        target = QStringLiteral("自动");
        break;
    case JumpPreference::ths:
        target = withInstall(JumpProbe::thsTarget);
        break;
    case JumpPreference::em:
        target = withInstall(JumpProbe::emTarget);
        break;
    case JumpPreference::custom: {
        const std::optional<CustomJumpApp> app = r.chosenCustomApp();
        // The chosen custom app may no longer be found in the record; a general wording then takes
        // the place of its name.
        target = app ? withInstall(app->jumpTarget()) : QStringLiteral("手动添加的 App");
        break;
    }
    case JumpPreference::xueqiu:
        target = qs(displayName(QuoteSite::xueqiu));
        break;
    case JumpPreference::tencent:
        target = qs(displayName(QuoteSite::tencent));
        break;
    case JumpPreference::peer: {
        const auto peer =
            frame_->peerSummaryProvider ? frame_->peerSummaryProvider() : std::nullopt;
        target = peer ? qs(peer->first) : QStringLiteral("另一台");
        break;
    }
    }
    sections[2]->setSummary(target);
    // The excluded count comes first, the silenced one second: two and one read "2 个 · 1 个".
    sections[3]->setSummary(countText(r.excludedApps.size(), " 个 · ") +
                            countText(std::size_t(silencedCount()), " 个"));
    sections[4]->setSummary(QString());
    sections[5]->setSummary(isTrusted() ? QStringLiteral("正常") : QStringLiteral("需授权"));
}

// A region recognition that is switched off reads as not enabled, whatever the permission says.
// Otherwise either a successful probe or the quick preflight test is enough to show the access as
// granted.
void SettingsWindow::refreshScreenRecordingLabel() {
    const ScreenRegionCapture* capture = services_.regionCapture;
    controls_.screenRecordingLabel->setText(
        !frame_->settings().ocrRegionEnabled ? QStringLiteral("未启用")
        : capture && (capture->probeSucceeded() || capture->preflightAccess())
            ? QStringLiteral("已开启")
            : QStringLiteral("未开启 · 框选识别暂不可用"));
}

// Updates the permission texts at once from the quick tests and, while a screen recording grant is
// awaited, also starts a probe whose answer corrects them later.
void SettingsWindow::refreshPermissions() {
    if (!frame_) {
        return;
    }
    const bool trusted = isTrusted();
    controls_.permissionLabel->setText(trusted ? QStringLiteral("已开启")
                                               : QStringLiteral("未开启"));
    controls_.permissionLabel->setColor(T::textBody());
    controls_.statusValueLabel->setText(trusted ? QStringLiteral("正常")
                                                : QStringLiteral("需授权"));
    refreshScreenRecordingLabel();
    refreshSectionSummaries();

    // A grant given meanwhile shows in a probe even while the quick test still says no.
    ScreenRegionCapture* capture = services_.regionCapture;
    // A probe starts only if commitControls has noted a wait, the feature is still on, the quick
    // test says no and no other probe is running. Repeated activations of the application
    // therefore do not pile up probes.
    if (capture && awaitingScreenRecordingGrant_ && frame_->settings().ocrRegionEnabled &&
        !capture->hasCaptureAccess() && !screenProbeInFlight_) {
        // Set before the call, so that a callback arriving at once can clear it again; set
        // afterwards, it would stay true and block later probes.
        screenProbeInFlight_ = true;
        capture->probeAccess([self = QPointer<SettingsWindow>(this)](bool granted) {
            if (!self) {
                return;
            }
            // Cleared for either answer, so a refusal lets the next refresh probe again. The wait
            // itself ends here only with a grant.
            self->screenProbeInFlight_ = false;
            if (granted) {
                self->awaitingScreenRecordingGrant_ = false;
                self->refreshScreenRecordingLabel();
                self->refreshSectionSummaries();
            }
        });
    }
}

// The user may have granted a permission or installed or started an app elsewhere. Permissions are
// read again even with the window hidden, while the app statuses, asked target by target, are left
// for a visible window.
void SettingsWindow::appDidBecomeActive() {
    refreshPermissions();
    if (frame_ && frame_->window()->isVisible()) {
        refreshAppsSummary();
        refreshAppChoice(frame_->settings());
        refreshTargetRows();
    }
}

// Reads the controls into a plain value without changing anything. It dereferences frame_, so the
// caller has to check that first, as commitControls does.
SettingsFormState SettingsWindow::formState() const {
    const SettingsControls& c = controls_;
    const AppSettings& applied = frame_->settings();
    // A slider where apply left it reads as the stored value.
    const auto slider = [](const PaperNumberSlider* control, double shown, double stored) {
        // Suppose 0.33 is stored and the slider settles on 0.35. Left alone it yields 0.33, so an
        // edit elsewhere does not alter the delay; moved to 0.4 it yields 0.4. The exact
        // comparison of doubles works because shown was read from the same control.
        return control->value() == shown ? stored : control->value();
    };
    SettingsFormState form;
    form.enablePinyin = c.pinyinBox->isOn();
    form.enableNameMatch = c.nameBox->isOn();
    // kindPills follows the order of kAllSecurityKinds. A kind without a pill keeps the value the
    // form starts with.
    for (std::size_t i = 0; i < std::size(kAllSecurityKinds); ++i) {
        const auto pill = c.kindBoxes.find(std::string(toRaw(kAllSecurityKinds[i])));
        if (pill != c.kindBoxes.end() && pill->second) {
            form.kindPills[i] = pill->second->isSelected();
        }
    }
    form.autoDismissSeconds = slider(c.dismissSlider, dismissShown_, applied.autoDismissSeconds);
    form.enableCommandCTrigger = c.commandCCaptureBox->isOn();
    form.selectionDelay = slider(c.delaySlider, delayShown_, applied.selectionDelay);
    form.copyFallbackEnabled = c.copyFallbackBox->isOn();
    form.ocrRegionEnabled = c.regionOCRBox->isOn();
    form.ocrClipboardImageEnabled = c.clipboardOCRBox->isOn();
    form.popupKeyboardNav = c.keyboardNavBox->isOn();
    form.hitActionIndex = c.hitActionChoice->selectedIndex();
    form.overflowIndex = c.overflowChoice->selectedIndex();
    form.autoSilenceEnabled = c.autoSilenceBox->isOn();
    form.jumpIndex = c.jumpChoice->selectedIndex();
    form.appIndex = c.appChoice->selectedIndex();
    // The lists travel with appIndex, so the index is resolved against the titles the user saw.
    form.appChoiceTargets = appChoiceTargets_;
    form.appChoiceCustomIDs = appChoiceCustomIDs_;
    form.siteIndex = c.siteChoice->selectedIndex();
    form.historyLimit = slider(c.historySlider, historyShown_, double(applied.historyLimit));
    form.returnHotkey = c.returnHotkeyBox->isOn();
    form.notifyOnJump = c.notifyOnJumpBox->isOn();
    form.remoteOpenEnabled = c.remoteEnabledBox->isOn();
    form.appearanceIndex = c.appearanceChoice->selectedIndex();
    form.kindOrder = kindOrder_;
    return form;
}

// Writes the state of the controls back after an edit. The app statuses, the peer's availability
// and the capture access go in as probes, so the decision rests on the situation at the time of
// the edit.
void SettingsWindow::commitControls() {
    if (!frame_) {
        return;
    }
    const SettingsWriteProbes probes{
        [this](const JumpProbe::Target& target) { return statusOf(target); }, peerAvailability(),
        hasCaptureAccess()};
    const SettingsWriteBackResult result =
        settingsWriteBack(formState(), frame_->settings(), probes);
    if (result.changes.empty()) {
        // A refused choice: the controls show the stored record again.
        frame_->applyStoredSettings();
    } else {
        // The changes are applied to the record handed in, not to a copy read earlier, so fields
        // this edit did not touch keep their current values. They are captured by reference to a
        // local, so the function must run before changeSettings returns.
        frame_->changeSettings(
            [&changes = result.changes](AppSettings& record) { changes.applyTo(record); });
    }
    // Handled after the record has changed, because refreshPermissions probes only if region
    // recognition is on in the stored settings.
    switch (result.wait) {
    case ScreenRecordingWait::start:
        // Noted before the callback runs, so that a permission refresh triggered while the user is
        // being asked already knows a grant is awaited.
        awaitingScreenRecordingGrant_ = true;
        frame_->callbacks().onRegionOCRPermissionNeeded();
        break;
    case ScreenRecordingWait::stop:
        awaitingScreenRecordingGrant_ = false;
        break;
    case ScreenRecordingWait::unchanged:
        break;
    }
}

} // namespace nerevo
