/*
 * Builds the detail sheets that open from the settings window and carries out what their links and
 * switches do. The constructor plugs closures into the window's actions; a present method then
 * gathers widgets from its row builder and hands a new sheet to the controller. Taps write through
 * change() and usually present the sheet again, so rows are redrawn from stored settings instead
 * of being patched in place. The application scan, trial jumps and the wait for xdg-open finish
 * off the main thread and come back through the main queue, where a QPointer shows whether this
 * object still exists.
 */
#include "settings/SettingsSheets.h"

#include "capture/AutoSilenceList.h"
#include "capture/ScreenRegionCapture.h"
#include "core/HotkeyBinding.h"
#include "core/KeyNames.h"
#include "core/NerevoLog.h"
#include "core/UsageStats.h"
#include "jump/JumpTargetModel.h"
#include "maintenance/LexiconAutoUpdater.h"
#include "maintenance/UpdateService.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/ApplicationEntries.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/LoginItem.h"
#include "platform/ProcessLauncher.h"
#include "platform/SystemErrorText.h"
#include "recognition/FalsePositiveBlocklist.h"
#include "recognition/RecognitionService.h"
#include "recognition/StockModel.h"
#include "settings/DetailRows.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsWindow.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsTheme.h"

#include <QDir>
#include <QFileDialog>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

// Fills in only the identity fields. The other members, such as verified and trialFailed, keep the
// defaults of CustomJumpApp until a trial writes them.
CustomJumpApp customApp(std::string id, std::string title, std::string path) {
    CustomJumpApp app;
    app.bundleID = std::move(id);
    app.title = std::move(title);
    app.path = std::move(path);
    return app;
}

// Used twice: addExcludedApp refuses this id, and candidateRows leaves it out of the applications
// it suggests. The probe id below matters only for the second.
constexpr std::string_view kOwnID = "dev.nerevo.Nerevo";
constexpr std::string_view kProbeID = "dev.nerevo.NerevoProbe";
// How long a finished application scan is reused, measured on the monotonic clock from the moment
// its result reached the main queue.
constexpr auto kScanLifetime = std::chrono::seconds(30);

// The length is passed explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

PaperLabel* valueText(const QString& text, const DynamicColor& color = T::textBody()) {
    auto* label = new PaperLabel(text, T::font(T::detailValueSize), color);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Tone 0 is a warning and 1 a success; any other number falls back to the plain body colour, so an
// unknown tone still draws.
const DynamicColor& toneColor(int tone) {
    return tone == 0 ? T::warning() : tone == 1 ? T::success() : T::textBody();
}

const QString kAppsTitle = QStringLiteral("这台电脑上的行情软件");
const QString kAppsSubtitle = QStringLiteral(
    "本机检测到的行情软件列在这里；手动添加但找不到的记录会标「未安装」，可以移除。");

// The desktop entry a picker chose: its id and the name users see; none when it is none.
std::optional<std::pair<std::string, std::string>>
readPickedEntry(const std::filesystem::path& file) {
    // The comparison is case-sensitive, and a file named just ".desktop" has no extension in
    // std::filesystem terms, so both that and "x.DESKTOP" are turned down here.
    if (file.extension() != ".desktop") {
        return std::nullopt;
    }
    const auto entry = platform::readApplicationEntry(file, "zh_CN");
    if (!entry || !entry->isApplication) {
        return std::nullopt;
    }
    // The id is the file name without its last extension: "org.example.App.desktop" gives
    // "org.example.App". silencedAppRows relies on the same rule in reverse when it appends
    // ".desktop" to an id to find the entry.
    std::string id = file.stem().string();
    // Copied from id before the next line moves id away, so an entry without a name is shown under
    // its id.
    std::string title = entry->name.value_or(id);
    return std::pair{std::move(id), std::move(title)};
}

// A file dialog for one desktop entry, in ~/.local/share/applications, modal to the window.
QFileDialog* entryDialog(QWidget* parent, const QString& title) {
    const QString start = QDir::homePath() + QStringLiteral("/.local/share/applications");
    auto* dialog = new QFileDialog(parent, title, start, QStringLiteral("应用程序 (*.desktop)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// Cancelling and accepting with nothing selected both come out as no value, so callers have one
// case to test. Only the first selected file counts.
std::optional<std::filesystem::path> chosenEntry(const QFileDialog& dialog, int result) {
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

// Blocks in exec(), which runs a nested event loop: other events are handled meanwhile, and
// objects the caller relied on may be gone when this returns. The unique_ptr deletes the dialog on
// leaving, ahead of its parent.
std::optional<std::filesystem::path> pickEntry(QWidget* parent, const QString& title) {
    const std::unique_ptr<QFileDialog> dialog(entryDialog(parent, title));
    const int result = dialog->exec();
    return chosenEntry(*dialog, result);
}

// The same without waiting: the window keeps its own events and the program its main loop
// while the dialog is open; done hears the choice.
void pickEntryLater(QWidget* parent, const QString& title,
                    std::function<void(std::optional<std::filesystem::path>)> done) {
    QFileDialog* dialog = entryDialog(parent, title);
    // Nobody keeps a pointer to this dialog, so closing it has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted for accepting and for cancelling alike, so done is called in both cases,
    // with no value after a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done](int result) { done(chosenEntry(*dialog, result)); });
    dialog->open();
}

} // namespace

// The time left is the silencing moment plus silenceDuration minus now, never below zero. It is
// rounded up in the largest unit that fits: 90000 seconds are 1.04 days and read as 2 days, 5400
// seconds read as 2 hours. An expired entry reads as 1 minute, because the last branch never goes
// below 1.
QString silenceRemainingText(std::chrono::system_clock::time_point silencedAt,
                             std::chrono::system_clock::time_point now) {
    const double left = std::max(0.0, std::chrono::duration<double>(silencedAt - now).count() +
                                          AutoSilenceList::silenceDuration);
    if (left >= 86400) {
        return QStringLiteral("还 %1 天").arg(std::ceil(left / 86400));
    }
    if (left >= 3600) {
        return QStringLiteral("还 %1 小时").arg(std::ceil(left / 3600));
    }
    return QStringLiteral("还 %1 分钟").arg(std::max(std::ceil(left / 60), 1.0));
}

SettingsSheets::SettingsSheets(SettingsWindow& window)
    : QObject(&window)
    , window_(window) {
    // The closures below are stored in the window and in services, which may call them after this
    // object is gone. QPointer turns null on destruction, so each closure tests it before touching
    // a member.
    QPointer<SettingsSheets> self(this);
    // Turns a member function without arguments into such a guarded closure. Actions that need an
    // argument, a return value or an extra step are written out below.
    const auto run = [self](void (SettingsSheets::*member)()) {
        return [self, member] {
            if (self) {
                (self->*member)();
            }
        };
    };
    SettingsActions& a = window_.actions;
    a.openKindPriority = run(&SettingsSheets::presentKindPriority);
    // The window can ask for the rows alone, without a sheet; once this object is gone it gets an
    // empty list.
    a.kindPriorityRows = [self] {
        return self ? self->kindPriorityRows() : std::vector<QWidget*>{};
    };
    a.openMisfireMarks = run(&SettingsSheets::presentMisfire);
    a.openMarketApps = [self] {
        if (self) {
            self->window_.refreshAppsSummary();
            self->presentApps();
        }
    };
    a.addMarketApp = [self] {
        if (!self) {
            return;
        }
        // The choice arrives after this action has returned, whichever picker is used, so self is
        // tested again here. A cancelled picker gives no file and changes nothing.
        auto done = [self](std::optional<std::filesystem::path> file) {
            if (self && file) {
                self->addMarketApp(*file);
            }
        };
        // A picker supplied through the services takes precedence; the Qt dialog is used when none
        // is set.
        if (const auto& pick = self->frame().services().pickMarketApp) {
            pick(self->frame().window(), std::move(done));
        } else {
            pickEntryLater(self->frame().window(), QStringLiteral("选择行情软件"), std::move(done));
        }
    };
    a.recordReturnHotkey = [self] {
        if (self) {
            self->recordHotkey(false);
        }
    };
    a.recordRegionHotkey = [self] {
        if (self) {
            self->recordHotkey(true);
        }
    };
    a.openExcludedApps = run(&SettingsSheets::presentExcluded);
    a.openSilencedApps = run(&SettingsSheets::presentSilenced);
    a.toggleLaunchAtLogin = run(&SettingsSheets::toggleLaunchAtLogin);
    a.refreshLaunchAtLogin = run(&SettingsSheets::refreshLaunchAtLogin);
    a.openUpdateDetails = run(&SettingsSheets::presentUpdate);
    a.openRunStatus = run(&SettingsSheets::presentStatus);
    a.openLog = run(&SettingsSheets::openLog);
    a.recheckScreenRecording = run(&SettingsSheets::recheckScreenRecording);

    if (const auto updates = frame().services().updateService.lock()) {
        // Result path for the version check that checkNow starts. The status in the window is
        // refreshed each time, but the sheet is rebuilt only while it is marked open, so a late
        // answer does not bring it up over something else.
        updates->setOnCheckFinished([self] {
            if (!self) {
                return;
            }
            self->window_.refreshUpdateStatus();
            if (self->frame().updateDetailOpen) {
                self->presentUpdate();
            }
        });
    }
    // Gives the login switch and its hint their first state. The window's controls must therefore
    // exist before this object is constructed.
    refreshLaunchAtLogin();
}

SettingsWindowController& SettingsSheets::frame() const {
    return window_.controller();
}

// Returns a copy, so row builders can loop over its lists while they work. Tap closures must copy
// the ids or marks they need, because that copy ends with the builder.
AppSettings SettingsSheets::current() const {
    return frame().store().current();
}

// Single route by which edits from the sheets reach the settings. Several callers pass edits that
// capture their locals by reference, so they depend on changeSettings running the edit before it
// returns.
void SettingsSheets::change(const AppSettingsStore::Change& change) {
    frame().changeSettings(change);
}

// Without an alerts service the message is dropped silently, so callers must not rely on the user
// having seen it.
void SettingsSheets::alert(const std::string& message, const std::string& informative) {
    if (platform::Alerts* alerts = frame().services().alerts) {
        alerts->runModal({message, informative, {"好"}, platform::Alert::Style::warning});
    }
}

// Wall-clock time, from the service clock when there is one. The silence times are system_clock
// points, so they need this and not the monotonic reading that dates the scan.
std::chrono::system_clock::time_point SettingsSheets::now() const {
    const platform::Clock* clock = frame().services().clock;
    return (clock ? *clock : platform::systemClock()).now();
}

// --- misfire marks

std::vector<QWidget*> SettingsSheets::misfireRows() {
    const AppSettings r = current();
    QPointer<SettingsSheets> self(this);
    std::vector<QWidget*> rows;
    auto* toggle = new PaperToggleButton();
    toggle->setIsOn(r.showNotThis);
    // The toggle is held by a QPointer too, since presenting the sheet again replaces the row it
    // sits in. Its state is read first, then saved, and only then is the sheet rebuilt.
    toggle->onTap = [self, toggle = QPointer<PaperToggleButton>(toggle)] {
        if (self && toggle) {
            const bool on = toggle->isOn();
            self->change([on](AppSettings& s) { s.showNotThis = on; });
            self->presentMisfire();
        }
    };
    rows.push_back(new DetailValueRow(QStringLiteral("记录识别错误"), toggle, true));
    rows.push_back(new DetailNoteRow(
        QStringLiteral("开启后，每行末尾会有一个很淡的 ⊘ "
                       "图标；鼠标悬停或键盘选中该行时变清晰。点它或按 %1 / Delete "
                       "只屏蔽这种写法，同一个词换一种写法仍会提示。")
            .arg(QString::fromUtf8(KeyNames::key(KeyNames::Key::backspace).data()))));
    rows.push_back(new DetailValueRow(
        QStringLiteral("已屏蔽的写法"),
        valueText(QString::number(r.falsePositiveMarks.size()) + QStringLiteral(" 条")), true));
    // The closures made in this loop copy the mark itself and not its index, so a tap finds the
    // right one even if the list has changed since the rows were built.
    for (const FalsePositiveMark& mark : r.falsePositiveMarks) {
        const FalsePositiveBlocklist::MarkDescription text = FalsePositiveBlocklist::describe(mark);
        const bool global = mark.scope == FalsePositiveScope::global;
        // The link is labelled with the scope the mark has now, and tapping it switches to the
        // other one: a global mark becomes a pattern mark and the reverse.
        auto* scope = new PaperLinkButton(
            global ? QStringLiteral("整只股票") : QStringLiteral("这种写法"), T::captionSize);
        scope->onTap = [self, mark, global] {
            if (self) {
                self->change([&](AppSettings& s) {
                    s.falsePositiveMarks = FalsePositiveBlocklist::setScope(
                        s.falsePositiveMarks, mark,
                        global ? FalsePositiveScope::pattern : FalsePositiveScope::global);
                });
                self->presentMisfire();
            }
        };
        auto* remove = new PaperLinkButton(QStringLiteral("移除"), T::captionSize);
        remove->onTap = [self, mark] {
            if (self) {
                self->change([&](AppSettings& s) {
                    s.falsePositiveMarks =
                        FalsePositiveBlocklist::removeMark(s.falsePositiveMarks, mark);
                });
                self->presentMisfire();
            }
        };
        rows.push_back(new DetailListRow(
            qs(text.title), text.detail ? std::optional(qs(*text.detail)) : std::nullopt,
            {scope, remove}, false));
    }
    rows.push_back(new DetailNoteRow(QStringLiteral("清空后，之前被排除的文字会重新开始提示。")));
    // An empty list gets no clear link, while the note above it is shown either way.
    if (!r.falsePositiveMarks.empty()) {
        auto* clear = new PaperLinkButton(QStringLiteral("全部清空"), T::captionSize);
        clear->onTap = [self] {
            if (self) {
                self->change([](AppSettings& s) { s.falsePositiveMarks.clear(); });
                self->presentMisfire();
            }
        };
        rows.push_back(new DetailActionRow(clear));
    }
    return rows;
}

void SettingsSheets::presentMisfire() {
    frame().presentDetailSheet(new SettingsDetailSheet(
        QStringLiteral("识别错误"), QStringLiteral("点过「不是这只」的记录都在这里，只存本机。"),
        misfireRows()));
}

// --- kind priority

std::vector<QWidget*> SettingsSheets::kindPriorityRows() {
    QPointer<SettingsSheets> self(this);
    std::vector<QWidget*> rows;
    const std::vector<SecurityKind>& order = window_.kindOrder();
    for (std::size_t p = 0; p < order.size(); ++p) {
        auto* up = new PaperLinkButton(QStringLiteral("上移"), T::captionSize);
        up->onTap = [self, p] {
            if (self) {
                self->moveKind(p, -1);
            }
        };
        auto* down = new PaperLinkButton(QStringLiteral("下移"), T::captionSize);
        down->onTap = [self, p] {
            if (self) {
                self->moveKind(p, 1);
            }
        };
        rows.push_back(new DetailListRow(QString::number(p + 1) + QStringLiteral(" · ") +
                                             qs(displayName(order[p])),
                                         std::nullopt, {up, down}, false));
    }
    return rows;
}

// Swaps a kind with its neighbour; a negative step moves it up and anything else moves it down.
// The order is read from the window at tap time. With kinds A, B, C, position 1 and step -1 give
// B, A, C.
void SettingsSheets::moveKind(std::size_t position, int step) {
    std::vector<SecurityKind> order = window_.kindOrder();
    const std::size_t other = step < 0 ? position - 1 : position + 1;
    // For position 0 and an upward step, position - 1 wraps to the largest size_t, so that case is
    // tested by itself before other is compared with the size. An empty order or an outdated
    // position also ends here.
    if ((step < 0 && position == 0) || other >= order.size() || position >= order.size()) {
        return;
    }
    std::swap(order[position], order[other]);
    // The new order goes into the window first, since commitControls takes no order of its own and
    // kindPriorityRows reads it back from the window.
    window_.setKindOrder(std::move(order));
    window_.commitControls();
    // The open sheet gets new rows in place instead of being replaced. The property set by
    // presentKindPriority tells it apart from other sheets, whose rows must not be overwritten; a
    // move made while no such sheet is open is still committed.
    if (SettingsDetailSheet* sheet = frame().detailSheet();
        sheet && sheet->property(kKindPrioritySheet).toBool()) {
        sheet->setRows(kindPriorityRows());
    }
}

void SettingsSheets::presentKindPriority() {
    auto* sheet = new SettingsDetailSheet(
        QStringLiteral("多结果排序"), QStringLiteral("同一个名字对应多只时，排在上面的优先显示。"),
        kindPriorityRows());
    sheet->setProperty(kKindPrioritySheet, true);
    frame().presentDetailSheet(sheet);
}

// --- excluded and silenced applications

std::vector<QWidget*> SettingsSheets::excludedAppRows() {
    QPointer<SettingsSheets> self(this);
    std::vector<QWidget*> rows;
    const AppSettings r = current();
    for (const ExcludedApp& app : r.excludedApps) {
        auto* remove = new PaperLinkButton(QStringLiteral("移除"), T::captionSize);
        remove->onTap = [self, id = app.bundleID] {
            if (self) {
                self->change([&](AppSettings& s) {
                    // Erases by id, so duplicate records of the same application would go
                    // together.
                    std::erase_if(s.excludedApps,
                                  [&](const ExcludedApp& e) { return e.bundleID == id; });
                });
                self->presentExcluded();
            }
        };
        rows.push_back(new DetailListRow(qs(app.name), qs(app.bundleID), {remove}, false));
    }
    if (r.excludedApps.empty()) {
        rows.push_back(new DetailNoteRow(QStringLiteral("还没有例外程序。")));
    }
    auto* add = new PaperLinkButton(QStringLiteral("选择程序…"), T::captionSize);
    add->onTap = [self] {
        if (!self) {
            return;
        }
        const auto& pick = self->frame().services().pickExcludedApp;
        // Unlike the market application picker, this one delivers its result before returning. The
        // default dialog runs a nested event loop meanwhile, hence the second test of self below.
        const auto file =
            pick ? pick(self->frame().window())
                 : pickEntry(self->frame().window(), QStringLiteral("选择要例外的程序"));
        if (self && file) {
            self->addExcludedApp(*file);
        }
    };
    rows.push_back(new DetailActionRow(add));
    return rows;
}

// Adds the picked entry unless it has no usable id, is this program itself, or is already listed.
// The first two are explained in an alert; a duplicate ends quietly and leaves the sheet as it is.
void SettingsSheets::addExcludedApp(const std::filesystem::path& file) {
    const auto entry = readPickedEntry(file);
    if (!entry || entry->first.empty()) {
        alert("这个程序没有程序 ID", "换一个程序再试。");
        return;
    }
    if (entry->first == kOwnID) {
        alert("不用把禾鸢自己加进例外", "禾鸢本来就不会在自己的窗口里取词。");
        return;
    }
    const AppSettings r = current();
    if (std::any_of(r.excludedApps.begin(), r.excludedApps.end(),
                    [&](const ExcludedApp& e) { return e.bundleID == entry->first; })) {
        return;
    }
    change([&](AppSettings& s) {
        // The duplicate test is repeated on the settings actually being edited, so uniqueness by
        // id does not rest on the earlier copy r.
        if (std::none_of(s.excludedApps.begin(), s.excludedApps.end(),
                         [&](const ExcludedApp& e) { return e.bundleID == entry->first; })) {
            s.excludedApps.push_back(ExcludedApp{entry->first, entry->second});
        }
    });
    presentExcluded();
}

void SettingsSheets::presentExcluded() {
    frame().presentDetailSheet(new SettingsDetailSheet(
        QStringLiteral("例外程序"), QStringLiteral("在这些程序里完全不监听、不取词。"),
        excludedAppRows()));
}

std::vector<QWidget*> SettingsSheets::silencedAppRows() {
    QPointer<SettingsSheets> self(this);
    std::vector<QWidget*> rows;
    AutoSilenceList* list = frame().services().autoSilence;
    // Without a silence service the list is simply empty and the sheet shows the note.
    const auto silenced =
        list ? list->silencedApps()
             : std::vector<std::pair<std::string, std::chrono::system_clock::time_point>>{};
    if (silenced.empty()) {
        rows.push_back(new DetailNoteRow(
            QStringLiteral("还没有。只有连着几次都取不到字的软件才会出现在这里。")));
    }
    // Read once before the loop, so all rows measure their remaining time from the same instant.
    const auto at = now();
    const auto folders = platform::applicationEntryFolders();
    for (const auto& [id, since] : silenced) {
        // The name the installed entry gives, else the id itself.
        std::string name = id;
        // Folders are tried in the order given and the first one holding a real application entry
        // decides. An entry of another type is passed over. One without a name also ends the
        // search, and the id stays as the title.
        for (const auto& folder : folders) {
            if (const auto entry =
                    platform::readApplicationEntry(folder / (id + ".desktop"), "zh_CN");
                entry && entry->isApplication) {
                name = entry->name.value_or(id);
                break;
            }
        }
        auto* lift = new PaperLinkButton(QStringLiteral("解除"), T::captionSize);
        lift->onTap = [self, id = id] {
            if (!self) {
                return;
            }
            // The service is looked up again at tap time instead of keeping the pointer from when
            // the row was built.
            if (AutoSilenceList* l = self->frame().services().autoSilence) {
                l->unsilence(id);
            }
            // The silenced list lives in a service and not in AppSettings, so change() has nothing
            // to write here. The window is handed its present settings again instead, and the
            // sheet is rebuilt without the lifted entry.
            self->window_.applySettings(self->frame().settings());
            self->presentSilenced();
        };
        rows.push_back(new DetailListRow(qs(name), silenceRemainingText(since, at), {lift}, false));
    }
    return rows;
}

void SettingsSheets::presentSilenced() {
    frame().presentDetailSheet(
        new SettingsDetailSheet(QStringLiteral("自动跳过的程序"),
                                QStringLiteral("连续几次模拟 %1 都失败后，7 天内不再自动回退。")
                                    .arg(QString::fromStdString(KeyNames::copyKeys())),
                                silencedAppRows()));
}

// --- run status and updates

std::vector<QWidget*> SettingsSheets::statusRows() {
    const SettingsWindowServices& services = frame().services();
    const bool trusted = services.accessibility && services.accessibility->isTrusted();
    RecognitionService& recognition =
        services.recognition ? *services.recognition : RecognitionService::shared();
    // Must come before the entry count and version are read further down, so that the rows
    // describe a loaded lexicon.
    recognition.ensureLoaded();
    const AppSettings r = current();
    std::vector<JumpProbe::Target> targets = JumpProbe::builtInTargets();
    for (const CustomJumpApp& app : r.customApps) {
        targets.push_back(app.jumpTarget());
    }
    std::set<std::string> seen;
    int installed = 0;
    int running = 0;
    for (const JumpProbe::Target& target : targets) {
        // Each application is counted once per id. Built-in targets come first in the list, so a
        // custom record with the same id is skipped and cannot raise the totals.
        if (!seen.insert(target.bundleIdentifier).second) {
            continue;
        }
        const JumpProbe::AppStatus status =
            services.appStatus ? services.appStatus(target)
                               : JumpProbe::AppStatus{target.title, target.bundleIdentifier};
        installed += status.installed ? 1 : 0;
        running += status.running ? 1 : 0;
    }
    const UsageDay today = services.usage ? services.usage->today() : UsageDay{};
    const auto row = [](const QString& title, const QString& value) {
        return new DetailValueRow(title, valueText(value), true);
    };
    return {
        row(QStringLiteral("取词"), trusted ? QStringLiteral("已开启") : QStringLiteral("未开启")),
        row(QStringLiteral("股票词库"),
            qs(groupedCount(recognition.lexiconEntryCount().value_or(0))) +
                QStringLiteral(" 条 · ") + qs(recognition.version())),
        row(QStringLiteral("行情软件"),
            QStringLiteral("%1 家 · %2 家开着").arg(installed).arg(running)),
        row(QStringLiteral("今天"), QStringLiteral("跳了 %1 次").arg(today.jumps))};
}

void SettingsSheets::presentStatus() {
    frame().presentDetailSheet(
        new SettingsDetailSheet(QStringLiteral("运行状态"),
                                QStringLiteral("取词、股票词库和跳转现在的状态。"), statusRows()));
}

// Takes a snapshot of both updaters for updateRows. They are held weakly, so either may be gone;
// each then gets a fixed text instead, and without an update service the fields about version,
// tone and configuration keep their defaults.
UpdateSheetState SettingsSheets::updateState() const {
    UpdateSheetState state;
    if (const auto updates = frame().services().updateService.lock()) {
        state.currentVersion = updates->currentVersion();
        state.currentBuild = updates->currentBuild();
        state.checkLine = updates->checkStatusLine();
        state.tone = updates->statusTone();
        state.configured = updates->isConfigured();
        // Progress text is filled in only for phases that belong to an installation, a failed one
        // included. In the others installProgress stays empty and updateRows leaves that row out.
        switch (updates->installPhase()) {
        case AppUpdateInstallPhase::downloading:
        case AppUpdateInstallPhase::readyToInstall:
        case AppUpdateInstallPhase::installing:
        case AppUpdateInstallPhase::installed:
        case AppUpdateInstallPhase::failed:
            state.installProgress = updates->installProgressText();
            break;
        default:
            break;
        }
    } else {
        state.checkLine = std::string(UpdateService::developmentLine);
    }
    if (const auto lexicon = frame().services().lexiconUpdater.lock()) {
        state.lexiconLine = lexicon->statusLine();
    } else {
        state.lexiconLine = "还没检查过";
    }
    return state;
}

std::vector<QWidget*> SettingsSheets::updateRows(const UpdateSheetState& state) {
    QPointer<SettingsSheets> self(this);
    const AppSettings r = current();
    std::vector<QWidget*> rows;
    const auto row = [&](const QString& title, const QString& value, const DynamicColor& color) {
        rows.push_back(new DetailValueRow(title, valueText(value, color), true));
    };
    row(QStringLiteral("当前版本"),
        qs(state.currentVersion) + QStringLiteral("（构建 ") + qs(state.currentBuild) +
            QStringLiteral("）"),
        T::textBody());
    row(QStringLiteral("上次检查"), qs(state.checkLine), toneColor(state.tone));
    if (state.installProgress) {
        row(QStringLiteral("安装进度"), qs(*state.installProgress), toneColor(state.tone));
    }
    const QString lexicon = qs(state.lexiconLine);
    // The warning colour depends on the opening words of the status text. If the updater's failure
    // message is reworded, this prefix has to change with it or failures will be drawn in the
    // normal colour.
    row(QStringLiteral("股票词库"), lexicon,
        lexicon.startsWith(QStringLiteral("更新失败")) ? T::warning() : T::textBody());
    auto* check = new PaperLinkButton(QStringLiteral("立即检查"), T::captionSize);
    check->onTap = [self] {
        if (self) {
            self->checkNow();
        }
    };
    rows.push_back(new DetailActionRow(check));

    // field, its switch's state, what the switch turns off or on with it
    const auto toggleRow = [&](const QString& title, bool on, bool enabled,
                               std::function<void(AppSettings&, bool)> write, bool reshow) {
        auto* box = new PaperToggleButton(T::detailValueSize);
        box->setIsOn(on);
        box->setEnabled(enabled);
        box->onTap = [self, box = QPointer<PaperToggleButton>(box), write, reshow] {
            if (!self || !box) {
                return;
            }
            const bool state = box->isOn();
            self->change([&](AppSettings& s) { write(s, state); });
            if (reshow) {
                self->presentUpdate();
            }
        };
        rows.push_back(new DetailValueRow(title, box, true));
    };
    toggleRow(
        QStringLiteral("自动更新股票词库"), r.autoUpdateAssets, true,
        [](AppSettings& s, bool on) { s.autoUpdateAssets = on; }, false);
    // This switch and the next keep one rule: automatic installation implies automatic checking.
    // With both on, turning checking off turns installing off; with both off, turning installing
    // on turns checking on. Both are disabled when no update source is configured.
    toggleRow(
        QStringLiteral("自动检查新版本"), r.autoCheckAppUpdate, state.configured,
        [](AppSettings& s, bool on) {
            s.autoCheckAppUpdate = on;
            if (!on) {
                s.autoInstallAppUpdate = false;
            }
        },
        true);
    toggleRow(
        QStringLiteral("自动安装新版本"), r.autoInstallAppUpdate, state.configured,
        [](AppSettings& s, bool on) {
            s.autoInstallAppUpdate = on;
            if (on) {
                s.autoCheckAppUpdate = true;
            }
        },
        true);
    // Without an update source the sheet offers the website instead, provided an address is set;
    // the explanatory note appears in either case.
    if (!state.configured) {
        if (!frame().services().website.empty()) {
            auto* site = new PaperLinkButton(QStringLiteral("打开官网下载"), T::captionSize);
            site->onTap = [self] {
                if (self) {
                    self->openWebSite();
                }
            };
            rows.push_back(new DetailActionRow(site));
        }
        rows.push_back(new DetailNoteRow(
            QStringLiteral("这个版本没有内置更新源：「立即检查」只在正式发布版里直接在程序内更新，"
                           "发布打包时会写入更新地址和验证更新用的公钥。")));
    }
    return rows;
}

void SettingsSheets::presentUpdate() {
    frame().presentDetailSheet(new SettingsDetailSheet(
        QStringLiteral("更新"),
        QStringLiteral("一次检查同时查看程序新版本和股票词库；两种自动更新可以分别关掉。"),
        updateRows()));
    // Read by the callbacks of both updaters to decide whether a finished check should rebuild
    // this sheet.
    frame().updateDetailOpen = true;
}

// Starts the version check and the lexicon update together. The first reports through the callback
// set in the constructor, the second through the closure passed here. The sheet is presented at
// the end whatever was started, so the status lines appear even when neither service exists.
void SettingsSheets::checkNow() {
    NerevoLog::event(LogLevel::info, "nv.update.check.manual");
    if (const auto updates = frame().services().updateService.lock()) {
        updates->checkNow();
    }
    if (const auto lexicon = frame().services().lexiconUpdater.lock()) {
        QPointer<SettingsSheets> self(this);
        const bool started = lexicon->updateNow([self](LexiconUpdateResult) {
            if (!self) {
                return;
            }
            self->window_.refreshLexiconStatus();
            self->window_.refreshUpdateStatus();
            if (self->frame().updateDetailOpen) {
                self->presentUpdate();
            }
        });
        if (started) {
            window_.refreshUpdateStatus();
            if (frame().updateDetailOpen) {
                presentUpdate();
            }
        }
    }
    window_.refreshUpdateStatus();
    presentUpdate();
}

// --- hot keys, login, log, permissions

void SettingsSheets::recordHotkey(bool region) {
    const AppSettings r = frame().settings();
    // A reference to the controller's slot for this kind of hotkey. A filled slot means recording
    // is already under way, so a second request is ignored, as is one for a hotkey that is
    // switched off.
    std::unique_ptr<HotkeyRecorderController>& recorder =
        region ? frame().regionHotkeyRecorder : frame().hotkeyRecorder;
    if (recorder || !(region ? r.ocrRegionEnabled : r.returnHotkey)) {
        return;
    }
    // Stored text that does not parse falls back to the default binding, so the recorder always
    // starts from a valid one.
    const HotkeyBinding returnBinding =
        HotkeyBinding::parse(r.returnHotkeyBinding).value_or(HotkeyBinding::defaultReturnJump);
    const HotkeyBinding regionBinding =
        HotkeyBinding::parse(r.ocrRegionHotkeyBinding).value_or(HotkeyBinding::defaultRegionOCR);
    std::vector<HotkeyRecorderController::Conflict> conflicts;
    // Only the other hotkey can conflict, and only while it is enabled: recording the region key
    // with the return key switched off leaves the list empty.
    if (region && r.returnHotkey) {
        conflicts.push_back({returnBinding, "回到刚才窗口"});
    } else if (!region && r.ocrRegionEnabled) {
        conflicts.push_back({regionBinding, "框选识别"});
    }
    recorder = std::make_unique<HotkeyRecorderController>(frame().recorderServices(), 1.0);
    QPointer<SettingsSheets> self(this);
    recorder->begin(frame().window(), region ? regionBinding : returnBinding, std::move(conflicts),
                    !region, [self, region](std::optional<HotkeyBinding> result) {
                        if (!self) {
                            return;
                        }
                        // The recorder calls this from its own finish: it goes after the call.
                        auto& field = region ? self->frame().regionHotkeyRecorder
                                             : self->frame().hotkeyRecorder;
                        // The slot is emptied before the result is looked at, so a cancelled
                        // recording also makes room for the next one. release() gives up ownership
                        // first, leaving deleteLater as the only deletion.
                        if (field) {
                            field.release()->deleteLater();
                        }
                        if (!result) {
                            return;
                        }
                        const std::string text = result->storedText();
                        self->change([&](AppSettings& s) {
                            (region ? s.ocrRegionHotkeyBinding : s.returnHotkeyBinding) = text;
                        });
                        // Runs after the new binding has been handed to change(), and only for the
                        // region key. A cancelled recording returns earlier and does not get here.
                        if (region && self) {
                            self->frame().callbacks().onRegionHotkeyFree();
                        }
                    });
}

// Shows what the login item service reports, not what the user last clicked. The switch is on for
// enabled alone, so an item still waiting for approval shows as off with a hint. With no service
// the status counts as not registered.
void SettingsSheets::refreshLaunchAtLogin() {
    const SettingsControls& c = window_.controls();
    platform::LoginItem* item = frame().services().loginItem;
    const auto status = item ? item->status() : platform::LoginItem::Status::notRegistered;
    c.launchAtLoginBox->setIsOn(status == platform::LoginItem::Status::enabled);
    if (c.launchHintRow) {
        using Status = platform::LoginItem::Status;
        c.launchHintRow->label()->setText(
            status == Status::enabled ? QStringLiteral("已启用")
            : status == Status::requiresApproval
                ? QStringLiteral("需要到系统设置 → 通用 → 登录项里允许")
            : status == Status::requiresInstall
                ? QStringLiteral("从构建目录运行：开机启动和自动更新要先执行 make install")
                : QStringLiteral("未启用"));
        // The text is set for every status, but the row is visible only for the two in which the
        // user has something to do.
        c.launchHintRow->setVisible(status == Status::requiresApproval ||
                                    status == Status::requiresInstall);
    }
}

// The tap has already flipped the switch, so its state is the wish to carry out. The closing
// refresh reads the real status back, which returns the switch to its true position if
// registration failed.
void SettingsSheets::toggleLaunchAtLogin() {
    if (platform::LoginItem* item = frame().services().loginItem) {
        const bool on = window_.controls().launchAtLoginBox->isOn();
        if (const auto error = on ? item->registerItem() : item->unregisterItem()) {
            alert("没能修改登录启动", *error);
        }
    }
    refreshLaunchAtLogin();
}

// The technical detail goes to the log only; the user sees the title and the plain sentence.
void SettingsSheets::alertSystemFailure(const std::string& title, const std::string& sentence,
                                        std::string_view what, const std::string& detail) {
    NerevoLog::event(LogLevel::warn, "nv.settings.open.fail", {{"what", std::string(what)}},
                     detail);
    alert(title, sentence);
}

void SettingsSheets::openLog() {
    std::error_code ec;
    // The file is made sure to exist before it is opened, so a failure to create it gets its own
    // message, with the reason taken from ec.
    const auto file = NerevoLog::ensureLogFile(ec);
    if (!file) {
        alertSystemFailure("打开日志失败", "日志文件建不起来：" + platform::systemErrorPhrase(ec),
                           "log", ec.message());
        return;
    }
    openExternally(file->string(), "打开日志失败");
}

void SettingsSheets::openWebSite() {
    const std::string& site = frame().services().website;
    if (!site.empty()) {
        openExternally(site, "打开官网失败");
    }
}

// Failures surface at two points. If xdg-open cannot be started, the alert comes at once from
// here; if it starts but exits with an error, the alert comes later from the waiting thread by way
// of the main queue.
void SettingsSheets::openExternally(const std::string& target, const std::string& failureTitle) {
    std::shared_ptr<platform::ProcessLauncher> launcher = frame().services().launcher;
    if (!launcher) {
        launcher = platform::ProcessLauncher::create();
    }
    platform::LaunchRequest request;
    request.arguments = {"xdg-open", target};
    const platform::LaunchResult launched = launcher->launch(request);
    if (!launched.ok()) {
        alertSystemFailure(failureTitle,
                           "没能运行 xdg-open：" + platform::systemErrorPhrase(launched.error),
                           "xdg-open", std::strerror(launched.error));
        return;
    }
    // xdg-open ends once it handed the file on; its answer arrives on the main queue.
    std::shared_ptr<platform::MainQueue> main = frame().services().mainQueue;
    QPointer<SettingsSheets> self(this);
    // Waiting takes up to 30 seconds, so it happens on a detached thread and the window stays
    // responsive. The captured shared_ptrs keep the launcher and queue alive for that time, and
    // self is examined only in the block posted to the main queue.
    std::thread([launcher, pid = launched.processId, main, self, failureTitle] {
        const auto status = launcher->waitForExit(pid, std::chrono::seconds(30));
        // Ends without a message when the wait yields no status, when there is no exit record,
        // when xdg-open succeeded, or when there is no queue to report on.
        if (!status || !status->exit || status->exit->succeeded() || !main) {
            return;
        }
        const int code = status->exit->status;
        main->async([self, failureTitle, code] {
            if (self) {
                self->alert(failureTitle,
                            "xdg-open 没能打开它（退出码 " + std::to_string(code) + "）。");
            }
        });
    }).detach();
}

// Shows an interim text and replaces it when the probe answers. A denied probe leads on to
// requestAccess; a granted one clears the window's waiting state.
void SettingsSheets::recheckScreenRecording() {
    PaperLabel* label = window_.controls().screenRecordingLabel;
    ScreenRegionCapture* capture = frame().services().regionCapture;
    label->setText(QStringLiteral("检查中…"));
    if (!capture) {
        label->setText(QStringLiteral("未开启"));
        return;
    }
    QPointer<SettingsSheets> self(this);
    capture->probeAccess([self, capture](bool granted) {
        if (!self) {
            return;
        }
        // The label is fetched again from the window instead of capturing the pointer from before
        // the probe.
        PaperLabel* shown = self->window_.controls().screenRecordingLabel;
        if (granted) {
            self->window_.setAwaitingScreenRecordingGrant(false);
            // The probe decides whether access exists; preflight only selects the wording, for the
            // case where it still says no after the probe was granted.
            shown->setText(capture->preflightAccess()
                               ? QStringLiteral("已开启")
                               : QStringLiteral("已开启 · preflight 缓存已刷新"));
        } else {
            shown->setText(QStringLiteral("未开启"));
            capture->requestAccess();
        }
    });
}

// --- market applications

std::vector<QWidget*> SettingsSheets::appsDetailRows() {
    QPointer<SettingsSheets> self(this);
    const AppSettings r = current();
    const SettingsWindowServices& services = frame().services();
    // This helper and hidden below borrow local variables and may be used only while the rows are
    // being built. Closures that run on a tap have to capture copies.
    const auto statusOf = [&](const JumpProbe::Target& target) {
        return services.appStatus ? services.appStatus(target)
                                  : JumpProbe::AppStatus{target.title, target.bundleIdentifier};
    };
    const auto hidden = [&](const std::string& id) {
        return std::find(r.hiddenApps.begin(), r.hiddenApps.end(), id) != r.hiddenApps.end();
    };
    const auto link = [](const QString& text, std::function<void()> tap) {
        auto* button = new PaperLinkButton(text, T::captionSize);
        button->onTap = std::move(tap);
        return button;
    };
    // Wraps an edit of the settings into a tap handler that applies it and then refreshes both the
    // summary and the sheet. Links that change settings on this sheet go through it.
    const auto act = [self](std::function<void(AppSettings&)> edit) {
        return [self, edit] {
            if (self) {
                self->change(edit);
                self->reshowApps();
            }
        };
    };
    // Makes an edit that adds an id to the hidden list once. That list mixes forms: built-in
    // target ids, the targetID of custom applications, and the plain bundle ids stored by
    // candidateRows. Each reader has to compare with the form it wrote.
    const auto hide = [](std::string id) {
        return [id](AppSettings& s) {
            if (std::find(s.hiddenApps.begin(), s.hiddenApps.end(), id) == s.hiddenApps.end()) {
                s.hiddenApps.push_back(id);
            }
        };
    };
    const auto stateText = [](const JumpProbe::AppStatus& status) {
        return status.installed
                   ? QStringLiteral("已安装 · ") +
                         (status.running ? QStringLiteral("开着") : QStringLiteral("没开"))
                   : QStringLiteral("未安装");
    };

    std::vector<QWidget*> rows;
    for (const JumpProbe::Target& target : JumpProbe::builtInTargets()) {
        if (hidden(target.id)) {
            continue;
        }
        const JumpProbe::AppStatus status = statusOf(target);
        if (!status.installed) {
            continue;
        }
        // Any built-in target other than thsTarget is mapped to em, so adding another built-in
        // target means extending this choice.
        const JumpPreference preference =
            target.id == JumpProbe::thsTarget.id ? JumpPreference::ths : JumpPreference::em;
        auto hideIt = hide(target.id);
        rows.push_back(new DetailListRow(
            qs(target.title), stateText(status),
            {link(QStringLiteral("设为指定"),
                  act([preference](AppSettings& s) { s.jumpPreference = preference; })),
             link(QStringLiteral("隐藏这家"), act([hideIt, preference](AppSettings& s) {
                      hideIt(s);
                      // Hiding the preferred application also resets the preference to automatic,
                      // so that jumps are not left pointing at something no longer listed. Hiding
                      // another one leaves the preference alone. Custom applications below follow
                      // the same rule, comparing the id as well.
                      if (s.jumpPreference == preference) {
                          s.jumpPreference = JumpPreference::auto_;
                      }
                  }))},
            false));
    }
    for (const CustomJumpApp& app : r.customApps) {
        if (hidden(app.targetID())) {
            continue;
        }
        const JumpProbe::AppStatus status = statusOf(app.jumpTarget());
        const std::string id = app.bundleID;
        auto* choose = link(QStringLiteral("设为指定"), act([id](AppSettings& s) {
                                // A custom preference takes two fields, the kind and the id of the
                                // application; they are written in one edit so they cannot
                                // disagree.
                                s.jumpPreference = JumpPreference::custom;
                                s.customTargetBundleID = id;
                            }));
        // A record whose application is not installed stays listed but cannot be chosen; it gets a
        // removal link instead.
        choose->setEnabled(status.installed);
        auto hideIt = hide(app.targetID());
        std::vector<QWidget*> links{
            choose, link(QStringLiteral("隐藏这家"), act([hideIt, id](AppSettings& s) {
                             hideIt(s);
                             if (s.jumpPreference == JumpPreference::custom &&
                                 s.customTargetBundleID == id) {
                                 s.jumpPreference = JumpPreference::auto_;
                             }
                         }))};
        if (!status.installed) {
            links.push_back(link(QStringLiteral("移除记录"),
                                 act([id](AppSettings& s) { removeCustomApp(s, id); })));
        }
        rows.push_back(new DetailListRow(qs(app.title), stateText(status), std::move(links),
                                         !status.installed));
    }
    // Tested before the candidate and action rows are added, because after those the list is never
    // empty.
    if (rows.empty()) {
        rows.push_back(new DetailNoteRow(QStringLiteral("本机的行情软件都已隐藏。")));
    }
    for (QWidget* row : candidateRows()) {
        rows.push_back(row);
    }
    rows.push_back(new DetailActionRow(link(QStringLiteral("选择程序…"), [self] {
        if (self && self->window_.actions.addMarketApp) {
            self->window_.actions.addMarketApp();
        }
    })));
    rows.push_back(new DetailActionRow(link(QStringLiteral("重新找一遍"), [self] {
        if (self) {
            // With the stored result gone, candidateRows finds nothing to reuse and starts a new
            // scan while the sheet is being rebuilt.
            self->dropCandidateScan();
            self->presentApps();
        }
    })));
    if (!r.hiddenApps.empty()) {
        rows.push_back(
            new DetailActionRow(link(QStringLiteral("恢复已隐藏（%1）").arg(r.hiddenApps.size()),
                                     act([](AppSettings& s) { s.hiddenApps.clear(); }))));
    }
    return rows;
}

// Returns suggestions from the last scan, or a placeholder while a new one runs. When the scan
// ends, startCandidateScan presents the sheet again and this method finds the fresh result. An
// empty result adds no rows at all.
std::vector<QWidget*> SettingsSheets::candidateRows() {
    const auto clock = frame().services().clock;
    const auto at = (clock ? *clock : platform::systemClock()).monotonicNow();
    // A result 29 seconds old is reused, one of exactly 30 seconds is not. An outdated result is
    // not shown in the meantime; the placeholder takes its place.
    if (!candidateMetas_ || !candidateScanAt_ || at - *candidateScanAt_ >= kScanLifetime) {
        startCandidateScan();
        return {new DetailNoteRow(QStringLiteral("正在扫描本机的行情软件…"))};
    }
    const AppSettings r = current();
    // Applications that already have a place elsewhere: this program and its probe, the built-in
    // targets and the custom records. Hidden ids are handed over separately.
    std::set<std::string> skip{std::string(kOwnID), std::string(kProbeID)};
    for (const JumpProbe::Target& target : JumpProbe::builtInTargets()) {
        skip.insert(target.bundleIdentifier);
    }
    for (const CustomJumpApp& app : r.customApps) {
        skip.insert(app.bundleID);
    }
    const std::set<std::string> present(r.hiddenApps.begin(), r.hiddenApps.end());
    const std::vector<MarketAppCandidate> found =
        MarketAppScanner::candidates(*candidateMetas_, skip, present);
    if (found.empty()) {
        return {};
    }
    QPointer<SettingsSheets> self(this);
    std::vector<QWidget*> rows{new DetailNoteRow(
        QStringLiteral("发现 %1 家行情软件，可以直接设为指定。").arg(found.size()))};
    for (const MarketAppCandidate& candidate : found) {
        const bool trying = trialInFlight_.count(candidate.bundleID) > 0;
        auto* tryIt = new PaperLinkButton(
            trying ? QStringLiteral("正在试…") : QStringLiteral("试一次"), T::captionSize);
        tryIt->onTap = [self, candidate] {
            if (self) {
                self->tryCandidate(candidate);
            }
        };
        auto* choose = new PaperLinkButton(QStringLiteral("设为指定"), T::captionSize);
        choose->onTap = [self, candidate] {
            if (!self) {
                return;
            }
            self->change([&](AppSettings& s) {
                const std::string& id = candidate.bundleID;
                // An existing record is kept unchanged here, whereas addMarketApp and tryCandidate
                // update its title and path.
                if (std::none_of(s.customApps.begin(), s.customApps.end(),
                                 [&](const CustomJumpApp& a) { return a.bundleID == id; })) {
                    s.customApps.push_back(customApp(id, candidate.title, candidate.path));
                }
                // Both spellings are removed, since the hidden list may hold the bare id from the
                // link below or the one prefixed with "custom:".
                std::erase_if(s.hiddenApps,
                              [&](const std::string& h) { return h == id || h == "custom:" + id; });
                s.jumpPreference = JumpPreference::custom;
                s.customTargetBundleID = id;
            });
            self->reshowApps();
        };
        auto* notMarket = new PaperLinkButton(QStringLiteral("不是行情软件"), T::captionSize);
        notMarket->onTap = [self, id = candidate.bundleID] {
            if (!self) {
                return;
            }
            self->change([&](AppSettings& s) {
                if (std::find(s.hiddenApps.begin(), s.hiddenApps.end(), id) == s.hiddenApps.end()) {
                    s.hiddenApps.push_back(id);
                }
            });
            self->reshowApps();
        };
        rows.push_back(new DetailListRow(qs(candidate.title),
                                         qs(candidate.reason) +
                                             (trying ? QStringLiteral(" · 正在试…") : QString()),
                                         {tryIt, choose, notMarket}, trying));
    }
    return rows;
}

// Scans on a detached thread and stores the result on the main queue. scanInFlight_ is set before
// the thread starts and cleared only when the result is delivered, so rebuilding the sheet during
// a scan does not start another.
void SettingsSheets::startCandidateScan() {
    if (scanInFlight_) {
        return;
    }
    scanInFlight_ = true;
    std::shared_ptr<platform::MainQueue> main = frame().services().mainQueue;
    QPointer<SettingsSheets> self(this);
    std::thread([main, self] {
        std::vector<MarketAppMetadata> found = MarketAppScanner::scan();
        // mutable lets the captured vector be moved into the member; in a const closure the move
        // would quietly become a copy.
        main->async([self, found = std::move(found)]() mutable {
            if (!self) {
                return;
            }
            self->scanInFlight_ = false;
            self->candidateMetas_ = std::move(found);
            const auto clock = self->frame().services().clock;
            // The lifetime starts at delivery, not when the scan began, so a slow scan is not
            // already outdated when the sheet is rebuilt just below.
            self->candidateScanAt_ = (clock ? *clock : platform::systemClock()).monotonicNow();
            if (self->frame().appsDetailVisible) {
                self->presentApps();
            }
        });
    }).detach();
}

// Discards the stored result but does not stop a running scan, whose result will still be stored
// when it arrives.
void SettingsSheets::dropCandidateScan() {
    candidateMetas_.reset();
    candidateScanAt_.reset();
}

void SettingsSheets::tryCandidate(const MarketAppCandidate& candidate) {
    const std::string id = candidate.bundleID;
    if (trialInFlight_.count(id)) {
        return;
    }
    JumpProbe::Target target{"custom:" + id, candidate.title, id, candidate.path, false};
    const SettingsWindowServices& services = frame().services();
    // Without a status service the application counts as not running, so the trial ends with the
    // alert.
    const bool running = services.appStatus && services.appStatus(target).running;
    if (!running) {
        alert(candidate.title + " 没开着", "先把它打开，再回来点「试一次」。");
        return;
    }
    // The record is created or updated before the jump starts, so the closing step has an entry in
    // which to store verified and trialFailed.
    change([&](AppSettings& s) {
        const auto it = std::find_if(s.customApps.begin(), s.customApps.end(),
                                     [&](const CustomJumpApp& a) { return a.bundleID == id; });
        if (it != s.customApps.end()) {
            it->title = candidate.title;
            it->path = candidate.path;
        } else {
            s.customApps.push_back(customApp(id, candidate.title, candidate.path));
        }
    });
    // Marks the id as busy until finish removes it on the main queue; further taps for the same
    // application return early, while others can be tried alongside.
    trialInFlight_.insert(id);
    reshowApps();

    std::shared_ptr<platform::MainQueue> main = services.mainQueue;
    QPointer<SettingsSheets> self(this);
    // May be called from a worker thread, so it touches no member itself and only posts to the
    // main queue. There the id is released, the outcome stored and the sheet rebuilt before any
    // failure is reported. If the record was removed meanwhile, the loop matches nothing.
    const auto finish = [main, self, id, title = candidate.title](bool success,
                                                                  std::string problem) {
        main->async([self, id, title, success, problem] {
            if (!self) {
                return;
            }
            self->trialInFlight_.erase(id);
            self->change([&](AppSettings& s) {
                for (CustomJumpApp& app : s.customApps) {
                    if (app.bundleID == id) {
                        app.verified = success;
                        app.trialFailed = !success;
                    }
                }
            });
            self->reshowApps();
            if (!success) {
                self->alert(title + " 没跳成", problem);
            }
        });
    };
    if (services.tryJump) {
        services.tryJump(target, finish);
    } else {
        finish(false, "这里不能试跳。");
    }
}

SettingsWindowServices::TryJump
SettingsWindowServices::jumpTrial(const JumpDispatch::Dependencies& jumps,
                                  platform::TaskQueue& workers) {
    // Both arguments are captured by reference, so they must outlive the returned function and any
    // job still queued.
    return [&jumps, &workers](const JumpProbe::Target& target,
                              std::function<void(bool, std::string)> done) {
        // The jump runs on the worker queue and done is called from there, which is why
        // tryCandidate passes a callback that moves to the main queue itself.
        workers.async([&jumps, target, done = std::move(done)] {
            if (!jumps.runJump) {
                done(false, "这里不能试跳。");
                return;
            }
            const JumpProbe::Outcome outcome =
                jumps.runJump("600519", target, jumps.launch, JumpProbe::defaultJumpTimeout);
            std::string text;
            // A stated problem takes precedence; otherwise the steps are joined with line breaks,
            // with none before the first. The text is passed on after a success too, though
            // tryCandidate shows it only after a failure.
            if (outcome.problem) {
                text = *outcome.problem;
            } else {
                for (const std::string& step : outcome.steps) {
                    text += (text.empty() ? "" : "\n") + step;
                }
            }
            done(outcome.success, std::move(text));
        });
    };
}

void SettingsSheets::reshowApps() {
    window_.refreshAppsSummary();
    presentApps();
}

void SettingsSheets::presentApps() {
    frame().presentDetailSheet(
        new SettingsDetailSheet(kAppsTitle, kAppsSubtitle, appsDetailRows()));
    // Tells startCandidateScan that a finished scan should rebuild this sheet.
    frame().appsDetailVisible = true;
}

// Makes a hand-picked application the jump target straight away. A known id gets its title and
// path refreshed and keeps its trial results; a new one is appended. It is also taken off the
// hidden list in its "custom:" form, so the chosen target does not stay hidden.
void SettingsSheets::addMarketApp(const std::filesystem::path& file) {
    const auto entry = readPickedEntry(file);
    if (!entry || entry->first.empty()) {
        alert("没法识别这个 App", "它没有可用的 Bundle Identifier，换一个试试。");
        return;
    }
    const auto& [id, title] = *entry;
    change([&](AppSettings& s) {
        const auto it = std::find_if(s.customApps.begin(), s.customApps.end(),
                                     [&](const CustomJumpApp& a) { return a.bundleID == id; });
        if (it != s.customApps.end()) {
            it->title = title;
            it->path = file.string();
        } else {
            s.customApps.push_back(customApp(id, title, file.string()));
        }
        std::erase(s.hiddenApps, "custom:" + id);
        s.jumpPreference = JumpPreference::custom;
        s.customTargetBundleID = id;
    });
    reshowApps();
}

} // namespace nerevo
