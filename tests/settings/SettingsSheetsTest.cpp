#include "settings/SettingsSheets.h"

#include "SettingsFixture.h"
#include "appsettings/AppSettingsStore.h"
#include "capture/AutoSilenceList.h"
#include "capture/ScreenRegionCapture.h"
#include "core/HotkeyBinding.h"
#include "core/LogFile.h"
#include "core/NerevoLog.h"
#include "maintenance/UpdateService.h"
#include "platform/fake/FakeAppUpdater.h"
#include "platform/fake/FakeApplications.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePlatform.h"
#include "recognition/FalsePositiveBlocklist.h"
#include "recognition/RecognitionService.h"
#include "settings/DetailRows.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsWindow.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

using namespace nerevo;
using nerevo::test::SettingsTest;
namespace T = nerevo::SettingsTheme;
using namespace std::chrono_literals;

namespace {

FalsePositiveMark mark(std::string text, std::string code, std::string left = {},
                       std::string right = {}) {
    FalsePositiveMark m;
    m.text = std::move(text);
    m.code = std::move(code);
    m.scope = FalsePositiveScope::pattern;
    m.leftContext = std::move(left);
    m.rightContext = std::move(right);
    return m;
}

QString controlText(QWidget* control) {
    if (auto* link = qobject_cast<PaperLinkButton*>(control)) {
        return (link->isEnabled() ? QString() : QStringLiteral("~")) + link->text();
    }
    if (auto* toggle = qobject_cast<PaperToggleButton*>(control)) {
        return QStringLiteral("toggle:") + (toggle->isOn() ? "on" : "off") +
               (toggle->isEnabled() ? "" : "~");
    }
    if (auto* label = qobject_cast<PaperLabel*>(control)) {
        return label->text();
    }
    return QStringLiteral("?");
}

// One line per row: "note 文字", "value 标题 = 值", "list 标题 | 说明 | 链接,链接 [muted]",
// "action 链接"; a disabled link reads "~链接".
std::vector<std::string> describe(const std::vector<QWidget*>& rows) {
    std::vector<std::string> lines;
    for (QWidget* row : rows) {
        if (auto* note = qobject_cast<DetailNoteRow*>(row)) {
            lines.push_back((QStringLiteral("note ") + note->label()->text()).toStdString());
        } else if (auto* value = qobject_cast<DetailValueRow*>(row)) {
            lines.push_back((QStringLiteral("value ") + value->titleLabel()->text() +
                             QStringLiteral(" = ") + controlText(value->valueView()))
                                .toStdString());
        } else if (auto* list = qobject_cast<DetailListRow*>(row)) {
            QStringList links;
            for (QWidget* action : list->actions()) {
                links << controlText(action);
            }
            QString line = QStringLiteral("list ") + list->titleLabel()->text();
            if (list->detailLabel()) {
                line += QStringLiteral(" | ") + list->detailLabel()->text();
            }
            line += QStringLiteral(" | ") + links.join(',');
            if (list->titleLabel()->color().resolved() == T::textMuted().resolved()) {
                line += QStringLiteral(" [muted]");
            }
            lines.push_back(line.toStdString());
        } else if (auto* action = qobject_cast<DetailActionRow*>(row)) {
            lines.push_back(
                (QStringLiteral("action ") + controlText(action->control())).toStdString());
        }
    }
    return lines;
}

void dispose(const std::vector<QWidget*>& rows) {
    for (QWidget* row : rows) {
        delete row;
    }
}

class SettingsSheetsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        setScale(1);
        regionCapture =
            std::make_unique<ScreenRegionCapture>(platformCapture, screens, work, *queue);
        window = makeWindow();
        updates = store.addListener([this](const AppSettingsStore::Snapshot&) { ++updateCount; });
    }
    void TearDown() override {
        store.removeListener(updates);
        window.reset();
        regionCapture.reset();
        SettingsTest::TearDown();
    }

    // A build that names no web site unless adjust gives one.
    std::unique_ptr<SettingsWindow>
    makeWindow(const std::function<void(SettingsWindowServices&)>& adjust = {}) {
        SettingsWindowServices services;
        services.mainQueue = queue;
        services.website.clear();
        services.launcher = launcher;
        services.recognition = &recognition;
        services.appStatus = [this](const JumpProbe::Target& target) {
            return JumpProbe::AppStatus{target.title, target.bundleIdentifier,
                                        installed.count(target.id) > 0,
                                        running.count(target.id) > 0};
        };
        services.autoSilence = &silence;
        services.regionCapture = regionCapture.get();
        services.alerts = &alerts;
        services.loginItem = &loginItem;
        services.clock = &clock;
        services.tryJump = [this](const JumpProbe::Target& target,
                                  std::function<void(bool, std::string)> done) {
            tried.push_back(target.bundleIdentifier);
            pendingTrial = std::move(done);
        };
        if (adjust) {
            adjust(services);
        }
        return std::make_unique<SettingsWindow>(
            store, test::settingsCallbacks([this](const AppSettings& record) {
                handedOn.push_back(record);
            }),
            services);
    }
    void setStored(const AppSettingsStore::Change& change) {
        store.update(change);
        window->applySettings(store.current());
        updateCount = 0;
        handedOn.clear();
    }
    SettingsSheets& sheets() { return window->sheets(); }
    std::vector<std::string> shownRows() {
        SettingsDetailSheet* sheet = window->controller().detailSheet();
        return sheet ? describe(sheet->rows()) : std::vector<std::string>{};
    }
    template <typename Rows>
    std::vector<std::string> rowsOf(Rows make) {
        const std::vector<QWidget*> rows = (sheets().*make)();
        std::vector<std::string> lines = describe(rows);
        dispose(rows);
        return lines;
    }
    static std::vector<std::string> describeAndDispose(const std::vector<QWidget*>& rows) {
        std::vector<std::string> lines = describe(rows);
        dispose(rows);
        return lines;
    }
    // The link of that text in the open sheet, the first one from the top.
    PaperTextControl* link(const QString& text, int skip = 0) {
        SettingsDetailSheet* sheet = window->controller().detailSheet();
        if (!sheet) {
            return nullptr;
        }
        for (PaperTextControl* control : sheet->findChildren<PaperTextControl*>()) {
            if ((qobject_cast<PaperLinkButton*>(control) && control->text() == text) ||
                (!qobject_cast<PaperLinkButton*>(control) && text == "toggle" &&
                 control->parentWidget() && control->parentWidget()->isVisible())) {
                if (skip-- == 0) {
                    return control;
                }
            }
        }
        return nullptr;
    }
    PaperToggleButton* valueToggle(const QString& title) {
        for (QWidget* row : window->controller().detailSheet()->rows()) {
            if (auto* value = qobject_cast<DetailValueRow*>(row);
                value && value->titleLabel()->text() == title) {
                return qobject_cast<PaperToggleButton*>(value->valueView());
            }
        }
        return nullptr;
    }
    void tap(const QString& text, int skip = 0) {
        PaperTextControl* control = link(text, skip);
        ASSERT_TRUE(control) << text.toStdString();
        control->performAction();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Exactly one update and one hand-off since the last look, then none counted.
    void expectOneChange(const char* what) {
        EXPECT_EQ(updateCount, 1) << what;
        EXPECT_EQ(handedOn.size(), 1u) << what;
        updateCount = 0;
        handedOn.clear();
    }

    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    platform::fake::MemoryPreferences defaults;
    AppSettingsStore store{defaults, log};
    RecognitionService recognition{RecognitionService::Environment{}};
    platform::fake::ManualClock clock;
    platform::fake::MemoryPreferences silenceDefaults;
    AutoSilenceList silence{silenceDefaults, clock};
    platform::fake::FakeAlerts alerts;
    platform::fake::FakeLoginItem loginItem;
    std::shared_ptr<platform::fake::FakeProcessLauncher> launcher =
        std::make_shared<platform::fake::FakeProcessLauncher>();
    platform::fake::FakeScreenCapture platformCapture;
    platform::fake::FakeScreens screens;
    platform::fake::ManualSerialQueue work;
    std::unique_ptr<ScreenRegionCapture> regionCapture;
    std::set<std::string> installed;
    std::set<std::string> running;
    std::vector<std::string> tried;
    std::function<void(bool, std::string)> pendingTrial;
    std::vector<AppSettings> handedOn;
    int updateCount = 0;
    AppSettingsStore::ListenerID updates = 0;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsSheetsTest, MisfireSheetRowsFollowTheMarks) {
    EXPECT_EQ(rowsOf(&SettingsSheets::misfireRows),
              (std::vector<std::string>{
                  "value 记录识别错误 = toggle:off",
                  "note 开启后，每行末尾会有一个很淡的 ⊘ 图标；鼠标悬停或键盘选中该行时变清晰。"
                  "点它或按 Backspace / Delete 只屏蔽这种写法，同一个词换一种写法仍会提示。",
                  "value 已屏蔽的写法 = 0 条", "note 清空后，之前被排除的文字会重新开始提示。"}));

    FalsePositiveMark global = mark("茅台", "600519");
    global.scope = FalsePositiveScope::global;
    global.name = "贵州茅台";
    setStored([&](AppSettings& r) {
        r.showNotThis = true;
        r.falsePositiveMarks = {mark("中中", "000001", "", "99"), global, mark("  ", "1")};
    });
    const std::vector<std::string> rows = rowsOf(&SettingsSheets::misfireRows);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "value 记录识别错误 = toggle:on");
    EXPECT_EQ(rows[2], "value 已屏蔽的写法 = 3 条");
    EXPECT_EQ(rows[3], "list 「中中」 | 000001　·　这种写法 ……99 | 这种写法,移除");
    EXPECT_EQ(rows[4], "list 「茅台」 | 贵州茅台（600519）　·　整只屏蔽 | 整只股票,移除");
    EXPECT_EQ(rows[5], "list （无效条目） | 这种写法,移除");
    EXPECT_EQ(rows[7], "action 全部清空");
}

TEST_F(SettingsSheetsTest, MisfireActionsChangeTheCurrentMarksOnce) {
    const FalsePositiveMark a = mark("中中", "000001");
    setStored([&](AppSettings& r) { r.falsePositiveMarks = {a, a, mark("平安", "601318")}; });
    sheets().presentMisfire();

    // Scope: only the first of two equal marks; twice returns it.
    tap(QStringLiteral("这种写法"));
    expectOneChange("scope");
    EXPECT_EQ(store.current().falsePositiveMarks[0].scope, FalsePositiveScope::global);
    EXPECT_EQ(store.current().falsePositiveMarks[1].scope, FalsePositiveScope::pattern);
    EXPECT_TRUE(shownRows()[3].ends_with("整只股票,移除"));
    tap(QStringLiteral("整只股票"));
    expectOneChange("scope back");
    EXPECT_EQ(store.current().falsePositiveMarks[0].scope, FalsePositiveScope::pattern);

    // A mark added meanwhile by a card survives; "移除" takes both equal ones.
    store.update([](AppSettings& r) { r.falsePositiveMarks.push_back(mark("招商", "600036")); });
    updateCount = 0;
    tap(QStringLiteral("移除"));
    expectOneChange("remove");
    ASSERT_EQ(store.current().falsePositiveMarks.size(), 2u);
    EXPECT_EQ(store.current().falsePositiveMarks[0].text, "平安");
    EXPECT_EQ(store.current().falsePositiveMarks[1].text, "招商");

    // The option off keeps the list.
    PaperToggleButton* toggle = valueToggle(QStringLiteral("记录识别错误"));
    ASSERT_TRUE(toggle);
    toggle->performAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectOneChange("toggle");
    EXPECT_TRUE(store.current().showNotThis != AppSettings{}.showNotThis);
    EXPECT_EQ(store.current().falsePositiveMarks.size(), 2u);

    tap(QStringLiteral("全部清空"));
    expectOneChange("clear");
    EXPECT_TRUE(store.current().falsePositiveMarks.empty());
    EXPECT_EQ(link(QStringLiteral("全部清空")), nullptr);
    EXPECT_EQ(shownRows()[2], "value 已屏蔽的写法 = 0 条");
}

TEST_F(SettingsSheetsTest, KindPriorityMovesWithinTheList) {
    sheets().presentKindPriority();
    const std::vector<SecurityKind> before = window->kindOrder();
    tap(QStringLiteral("上移"));                         // the first: nothing
    tap(QStringLiteral("下移"), int(before.size()) - 1); // the last: nothing
    EXPECT_EQ(updateCount, 0);
    EXPECT_EQ(window->kindOrder(), before);

    tap(QStringLiteral("下移"));
    expectOneChange("down");
    const std::vector<SecurityKind> stored = store.current().resolvedKindPriority();
    EXPECT_EQ(stored[0], before[1]);
    EXPECT_EQ(stored[1], before[0]);
    EXPECT_EQ(shownRows()[0], "list 1 · " + std::string(displayName(before[1])) + " | 上移,下移");
}

TEST_F(SettingsSheetsTest, AnotherHoldersKindOrderReachesOnlyTheKindSheet) {
    const auto reversed = [](const std::vector<SecurityKind>& order) {
        std::vector<std::string> raw;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            raw.emplace_back(toRaw(*it));
        }
        return raw;
    };
    sheets().presentMisfire();
    const std::vector<std::string> misfire = shownRows();
    setStored([&](AppSettings& r) { r.kindPriority = reversed(r.resolvedKindPriority()); });
    EXPECT_EQ(shownRows(), misfire);

    sheets().presentKindPriority();
    setStored([&](AppSettings& r) { r.kindPriority = reversed(r.resolvedKindPriority()); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownRows().front(),
              "list 1 · " + std::string(displayName(window->kindOrder().front())) + " | 上移,下移");
}

TEST_F(SettingsSheetsTest, ExcludedSheetAddsAndRemovesByEntry) {
    EXPECT_EQ(rowsOf(&SettingsSheets::excludedAppRows),
              (std::vector<std::string>{"note 还没有例外程序。", "action 选择程序…"}));
    const auto entry = [&](const std::string& id, const std::string& body) {
        const auto file = folder.path() / (id + ".desktop");
        std::ofstream(file) << body;
        return file;
    };
    const auto wps = entry("wps-office", "[Desktop Entry]\nType=Application\nName=WPS\n"
                                         "Name[zh_CN]=WPS 办公\nExec=wps\n");
    sheets().addExcludedApp(wps);
    expectOneChange("add");
    EXPECT_EQ(shownRows(),
              (std::vector<std::string>{"list WPS 办公 | wps-office | 移除", "action 选择程序…"}));
    sheets().addExcludedApp(wps); // already there: nothing
    sheets().addExcludedApp(entry("dev.nerevo.Nerevo", "[Desktop Entry]\nType=Application\n"
                                                       "Name=禾鸢\nExec=nerevo\n"));
    sheets().addExcludedApp(folder.path() / "notes.txt");
    EXPECT_EQ(updateCount, 0);
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[0].message, "不用把禾鸢自己加进例外");
    EXPECT_EQ(alerts.shown()[1].message, "这个程序没有程序 ID");

    tap(QStringLiteral("移除"));
    expectOneChange("remove");
    EXPECT_TRUE(store.current().excludedApps.empty());
}

TEST_F(SettingsSheetsTest, SilencedSheetCountsTimeLeftAndLifts) {
    struct Case {
        std::chrono::seconds left;
        const char* text;
    };
    const auto silencedAt = clock.now();
    for (const Case& c : {Case{10min, "还 10 分钟"}, Case{20s, "还 1 分钟"}, Case{0s, "还 1 分钟"},
                          Case{25h, "还 2 天"}, Case{90min, "还 2 小时"}}) {
        const auto now = silencedAt + std::chrono::seconds(604800) - c.left;
        EXPECT_EQ(silenceRemainingText(silencedAt, now), QString::fromUtf8(c.text)) << c.text;
    }
    EXPECT_EQ(silenceRemainingText(silencedAt, silencedAt + std::chrono::hours(24 * 8)),
              QStringLiteral("还 1 分钟"));

    EXPECT_EQ(
        rowsOf(&SettingsSheets::silencedAppRows),
        (std::vector<std::string>{"note 还没有。只有连着几次都取不到字的软件才会出现在这里。"}));
    for (int i = 0; i < AutoSilenceList::kFailureThreshold; ++i) {
        silence.recordFailure("org.example.term");
    }
    clock.advance(std::chrono::hours(24 * 6 + 23));
    sheets().presentSilenced();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"list org.example.term | 还 1 小时 | 解除"}));
    tap(QStringLiteral("解除"));
    EXPECT_EQ(updateCount, 0); // the list stores itself; the record stays
    EXPECT_TRUE(silence.silencedApps().empty());
    EXPECT_EQ(window->controls().silencedValueButton->text(), QStringLiteral("0 个"));
}

TEST_F(SettingsSheetsTest, UpdateSheetOfABuildWithoutUpdateSource) {
    const std::vector<std::string> rows = describeAndDispose(sheets().updateRows());
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(rows.begin(), rows.end() - 1),
        (std::vector<std::string>{
            "value 当前版本 = ?（构建 ?）",
            "value 上次检查 = " + std::string(UpdateService::developmentLine),
            "value 股票词库 = 还没检查过", "action 立即检查", "value 自动更新股票词库 = toggle:on",
            "value 自动检查新版本 = toggle:off~", "value 自动安装新版本 = toggle:off~"}))
        << "no web site: no link that would open nothing";
    EXPECT_TRUE(rows.back().starts_with("note 这个版本没有内置更新源"));

    const std::string site = "https://nerevo.example.com/download";
    window = makeWindow([&site](SettingsWindowServices& services) { services.website = site; });
    sheets().presentUpdate();
    const std::vector<std::string> withSite = shownRows();
    ASSERT_EQ(withSite.size(), 9u);
    EXPECT_EQ(withSite[7], "action 打开官网下载");
    tap(QStringLiteral("打开官网下载"));
    const auto requests = launcher->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"xdg-open", site}));
}

// The user reads why in Chinese; the system's English goes only to the log.
TEST_F(SettingsSheetsTest, AnOpenerThatDoesNotStartIsSaidInChinese) {
    window = makeWindow([](SettingsWindowServices& services) {
        services.website = "https://nerevo.example.com/download";
    });
    sheets().presentUpdate();
    launcher->setLaunchError(EACCES);
    tap(QStringLiteral("打开官网下载"));
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].message, "打开官网失败");
    EXPECT_EQ(alerts.shown()[0].informativeText, "没能运行 xdg-open：没有权限");
    const std::vector<std::string> problems = NerevoLog::recentProblemLines();
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.back().find("nv.settings.open.fail"), std::string::npos) << problems.back();
    EXPECT_NE(problems.back().find(std::strerror(EACCES)), std::string::npos) << problems.back();
}

TEST_F(SettingsSheetsTest, UpdateSheetOfAConfiguredBuildByState) {
    struct Case {
        const char* what;
        UpdateSheetState state;
        std::vector<std::string> firstRows;
        std::vector<QColor> valueColours;
    };
    UpdateSheetState base;
    base.currentVersion = "1.2.0";
    base.currentBuild = "120";
    base.checkLine = "12-30 10:00 已是最新";
    base.tone = 1;
    base.lexiconLine = "12,612 条 · 2026.12.30";
    base.configured = true;
    UpdateSheetState installing = base;
    installing.tone = 2;
    installing.installProgress = "正在下载 40%";
    UpdateSheetState failed = base;
    failed.tone = 0;
    failed.lexiconLine = "更新失败：签名不对";
    const QColor body = T::textBody().resolved();
    const QColor good = T::success().resolved();
    const QColor warn = T::warning().resolved();
    for (const Case& c : std::vector<Case>{
             {"up to date",
              base,
              {"value 当前版本 = 1.2.0（构建 120）", "value 上次检查 = 12-30 10:00 已是最新",
               "value 股票词库 = 12,612 条 · 2026.12.30", "action 立即检查"},
              {body, good, body}},
             {"installing",
              installing,
              {"value 当前版本 = 1.2.0（构建 120）", "value 上次检查 = 12-30 10:00 已是最新",
               "value 安装进度 = 正在下载 40%", "value 股票词库 = 12,612 条 · 2026.12.30"},
              {body, body, body, body}},
             {"failed", failed, {}, {body, warn, warn}}}) {
        const std::vector<QWidget*> rows = sheets().updateRows(c.state);
        const std::vector<std::string> lines = describe(rows);
        for (std::size_t i = 0; i < c.firstRows.size(); ++i) {
            EXPECT_EQ(lines.at(i), c.firstRows[i]) << c.what;
        }
        for (std::size_t i = 0; i < c.valueColours.size(); ++i) {
            auto* label =
                qobject_cast<PaperLabel*>(qobject_cast<DetailValueRow*>(rows.at(i))->valueView());
            EXPECT_EQ(label->color().resolved(), c.valueColours[i]) << c.what << " row " << i;
        }
        // Configured: the toggles are enabled, and there is neither link nor note.
        EXPECT_EQ(lines.back(), "value 自动安装新版本 = toggle:off") << c.what;
        dispose(rows);
    }
}

TEST_F(SettingsSheetsTest, UpdateTogglesAreCoupledAndFlagsFollowTheOpenSheet) {
    // A configured service is the update service's own issue; the coupling is in the rows'
    // writes, which the disabled toggles still carry.
    setStored([](AppSettings& r) {
        r.autoCheckAppUpdate = true;
        r.autoInstallAppUpdate = true;
    });
    sheets().presentUpdate();
    EXPECT_TRUE(window->controller().updateDetailOpen);
    PaperToggleButton* check = valueToggle(QStringLiteral("自动检查新版本"));
    check->setEnabled(true);
    check->performAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectOneChange("check off");
    EXPECT_FALSE(store.current().autoCheckAppUpdate);
    EXPECT_FALSE(store.current().autoInstallAppUpdate);
    EXPECT_TRUE(window->controller().updateDetailOpen); // presented again

    PaperToggleButton* install = valueToggle(QStringLiteral("自动安装新版本"));
    install->setEnabled(true);
    install->performAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectOneChange("install on");
    EXPECT_TRUE(store.current().autoCheckAppUpdate);
    EXPECT_TRUE(store.current().autoInstallAppUpdate);

    valueToggle(QStringLiteral("自动更新股票词库"))->performAction();
    expectOneChange("assets");

    // Another sheet clears the flag; the market sheet sets its own; closing clears both.
    sheets().presentStatus();
    EXPECT_FALSE(window->controller().updateDetailOpen);
    sheets().presentApps();
    EXPECT_TRUE(window->controller().appsDetailVisible);
    window->controller().detailSheet()->closeSheet();
    EXPECT_FALSE(window->controller().appsDetailVisible);
    EXPECT_EQ(window->controller().detailSheet(), nullptr);
}

TEST_F(SettingsSheetsTest, StatusSheetCountsEachApplicationOnce) {
    installed = {"ths", "custom:org.example.dzh"};
    running = {"ths"};
    setStored([](AppSettings& r) {
        r.customApps = {{"org.example.dzh", "大智慧", "/x.desktop"},
                        {"org.example.dzh", "大智慧", "/x.desktop"}};
    });
    const std::vector<std::string> rows = rowsOf(&SettingsSheets::statusRows);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "value 取词 = 未开启");
    EXPECT_EQ(rows[2], "value 行情软件 = 2 家 · 1 家开着");
    EXPECT_EQ(rows[3], "value 今天 = 跳了 0 次");
}

TEST_F(SettingsSheetsTest, MarketSheetRowsOverRepresentativeStates) {
    sheets().presentApps(); // starts the scan
    // No application installed, nothing added.
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"note 本机的行情软件都已隐藏。",
                                                     "note 正在扫描本机的行情软件…",
                                                     "action 选择程序…", "action 重新找一遍"}));
    installed = {"ths", "em", "custom:org.example.dzh"};
    running = {"em"};
    setStored([](AppSettings& r) {
        r.customApps = {{"org.example.dzh", "大智慧", "/a.desktop"},
                        {"org.example.gone", "通达信", "/b.desktop"}};
        r.jumpPreference = JumpPreference::em;
    });
    const std::vector<std::string> rows = rowsOf(&SettingsSheets::appsDetailRows);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "list 同花顺 | 已安装 · 没开 | 设为指定,隐藏这家");
    EXPECT_EQ(rows[1], "list 东方财富 | 已安装 · 开着 | 设为指定,隐藏这家");
    EXPECT_EQ(rows[2], "list 大智慧 | 已安装 · 没开 | 设为指定,隐藏这家");
    EXPECT_EQ(rows[3], "list 通达信 | 未安装 | ~设为指定,隐藏这家,移除记录 [muted]");
}

TEST_F(SettingsSheetsTest, MarketSheetActionsEditTheCurrentRecord) {
    installed = {"ths", "em"};
    setStored([](AppSettings& r) {
        r.customApps = {{"org.example.gone", "通达信", "/b.desktop"}};
        r.jumpPreference = JumpPreference::em;
    });
    sheets().presentApps();
    tap(QStringLiteral("隐藏这家")); // 同花顺, not the target
    expectOneChange("hide ths");
    EXPECT_EQ(store.current().jumpPreference, JumpPreference::em);
    tap(QStringLiteral("隐藏这家")); // 东方财富, the target
    expectOneChange("hide em");
    EXPECT_EQ(store.current().jumpPreference, JumpPreference::auto_);
    EXPECT_EQ(store.current().hiddenApps, (std::vector<std::string>{"ths", "em"}));
    EXPECT_TRUE(window->controller().appsDetailVisible);

    tap(QStringLiteral("移除记录"));
    expectOneChange("remove");
    EXPECT_TRUE(store.current().customApps.empty());
    EXPECT_EQ(shownRows()[0], "note 本机的行情软件都已隐藏。");
    tap(QStringLiteral("恢复已隐藏（2）"));
    expectOneChange("restore");
    EXPECT_TRUE(store.current().hiddenApps.empty());
    EXPECT_EQ(link(QStringLiteral("恢复已隐藏（2）")), nullptr);
}

TEST_F(SettingsSheetsTest, BecomingActiveShowsApplicationsInstalledMeanwhileOnlyWhenVisible) {
    QLabel* summary = window->controls().appsSummaryLabel;
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QStringLiteral("本机已装 0 家"));
    installed = {"ths"};
    window->appDidBecomeActive(); // hidden: not looked at
    EXPECT_EQ(summary->text(), QStringLiteral("本机已装 0 家"));
    window->showWindow();
    installed = {"ths", "em"};
    window->appDidBecomeActive();
    EXPECT_EQ(summary->text(), QStringLiteral("本机已装 2 家"));
    EXPECT_EQ(updateCount, 0);
}

TEST_F(SettingsSheetsTest, CandidatesComeFromOneScanPer30Seconds) {
    const auto apps = folder.path() / "data" / "applications";
    std::filesystem::create_directories(apps);
    std::ofstream(apps / "org.example.dzh.desktop")
        << "[Desktop Entry]\nType=Application\nName=大智慧行情\nExec=dzh\n";
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (folder.path() / "none").c_str(), 1);

    sheets().presentApps();
    for (int i = 0; i < 500 && sheets().candidateScanInFlight(); ++i) {
        std::this_thread::sleep_for(10ms);
        queue->runPending();
    }
    ASSERT_FALSE(sheets().candidateScanInFlight());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> rows = shownRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1], "note 发现 1 家行情软件，可以直接设为指定。");
    EXPECT_EQ(rows[2], "list 大智慧行情 | 名字含「行情」 | 试一次,设为指定,不是行情软件");

    // Within 30 s the cache answers; a candidate marked is gone and counted.
    clock.advance(20s);
    tap(QStringLiteral("不是行情软件"));
    expectOneChange("not market");
    EXPECT_FALSE(sheets().candidateScanInFlight());
    EXPECT_EQ(link(QStringLiteral("试一次")), nullptr);
    EXPECT_NE(link(QStringLiteral("恢复已隐藏（1）")), nullptr);
    tap(QStringLiteral("恢复已隐藏（1）"));
    expectOneChange("restore");

    // A trial: not running is refused; running adds it, and the answer marks it.
    tap(QStringLiteral("试一次"));
    EXPECT_EQ(alerts.shown().back().message, "大智慧行情 没开着");
    EXPECT_EQ(updateCount, 0);
    running = {"custom:org.example.dzh"};
    tap(QStringLiteral("试一次"));
    expectOneChange("trial start");
    EXPECT_EQ(tried, (std::vector<std::string>{"org.example.dzh"}));
    EXPECT_EQ(store.current().jumpPreference, AppSettings{}.jumpPreference);
    ASSERT_TRUE(pendingTrial);
    pendingTrial(false, "窗口没出现");
    queue->runPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectOneChange("trial end");
    ASSERT_EQ(store.current().customApps.size(), 1u);
    EXPECT_TRUE(store.current().customApps[0].trialFailed);
    EXPECT_FALSE(store.current().customApps[0].verified);
    EXPECT_EQ(alerts.shown().back().message, "大智慧行情 没跳成");
    EXPECT_EQ(alerts.shown().back().informativeText, "窗口没出现");

    // "重新找一遍" always scans again.
    tap(QStringLiteral("重新找一遍"));
    EXPECT_TRUE(sheets().candidateScanInFlight());
    for (int i = 0; i < 500 && sheets().candidateScanInFlight(); ++i) {
        std::this_thread::sleep_for(10ms);
        queue->runPending();
    }
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
}

TEST_F(SettingsSheetsTest, HotkeyRecordingStoresOnlyItsBinding) {
    setStored([](AppSettings& r) {
        r.returnHotkey = false;
        r.ocrRegionEnabled = true;
        r.returnHotkeyBinding = "not a key";
    });
    window->controls().returnHotkeyValue->performAction();
    EXPECT_FALSE(window->controller().hotkeyRecorder); // switched off: nothing opens

    setStored([](AppSettings& r) { r.returnHotkey = true; });
    window->controls().returnHotkeyValue->performAction();
    HotkeyRecorderController* recorder = window->controller().hotkeyRecorder.get();
    ASSERT_TRUE(recorder);
    window->controls().returnHotkeyValue->performAction(); // open: ignored
    EXPECT_EQ(window->controller().hotkeyRecorder.get(), recorder);
    EXPECT_EQ(recorder->current(), HotkeyBinding::defaultReturnJump);
    ASSERT_EQ(recorder->conflicts().size(), 1u);
    EXPECT_EQ(recorder->conflicts()[0].name, "框选识别");

    recorder->cancelButton()->performAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->controller().hotkeyRecorder);
    EXPECT_EQ(updateCount, 0);
    EXPECT_TRUE(handedOn.empty());

    setStored([](AppSettings& r) { r.ocrRegionEnabled = false; });
    window->controls().returnHotkeyValue->performAction();
    recorder = window->controller().hotkeyRecorder.get();
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->conflicts().empty());                // region OCR off: no conflict
    store.update([](AppSettings& r) { r.historyLimit = 77; }); // another holder meanwhile
    updateCount = 0;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(window->controller().window(), &press);
    ASSERT_TRUE(recorder->candidate());
    const std::string recorded = recorder->candidate()->storedText();
    recorder->confirm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectOneChange("recorded");
    EXPECT_EQ(store.current().returnHotkeyBinding, recorded);
    EXPECT_EQ(store.current().historyLimit, 77);
    EXPECT_FALSE(window->controller().hotkeyRecorder);

    // The region recorder: an unparsable binding offers Alt+S, the return hot key conflicts.
    setStored([](AppSettings& r) {
        r.ocrRegionEnabled = true;
        r.ocrRegionHotkeyBinding = "not a key";
    });
    window->controls().regionHotkeyValue->performAction();
    HotkeyRecorderController* region = window->controller().regionHotkeyRecorder.get();
    ASSERT_TRUE(region);
    EXPECT_EQ(region->current(), HotkeyBinding::defaultRegionOCR);
    ASSERT_EQ(region->conflicts().size(), 1u);
    EXPECT_EQ(region->conflicts()[0].name, "回到刚才窗口");
    region->cancelButton()->performAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->controller().regionHotkeyRecorder);
    EXPECT_EQ(updateCount, 0);
}

TEST_F(SettingsSheetsTest, LoginSwitchAsksTheLoginItemAndShowsItsStatus) {
    PaperToggleButton* box = window->controls().launchAtLoginBox;
    EXPECT_FALSE(box->isOn());
    box->performAction();
    EXPECT_EQ(loginItem.registerCalls, 1);
    EXPECT_TRUE(box->isOn());
    box->performAction();
    EXPECT_EQ(loginItem.unregisterCalls, 1);
    EXPECT_FALSE(box->isOn());

    loginItem.refusal = "权限不够";
    box->performAction();
    EXPECT_FALSE(box->isOn()); // back to the real status
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].message, "没能修改登录启动");
    EXPECT_EQ(alerts.shown()[0].informativeText, "权限不够");
    EXPECT_EQ(updateCount, 0); // never in the record
}

TEST_F(SettingsSheetsTest, LoginHintShowsOnlyWhenTheDesktopNeedsSomethingFirst) {
    PaperToggleButton* box = window->controls().launchAtLoginBox;
    PaperNoteRow* hint = window->controls().launchHintRow;
    const struct {
        platform::LoginItem::Status status;
        const char* text; // none: the hint is hidden
    } cases[] = {
        {platform::LoginItem::Status::enabled, nullptr},
        {platform::LoginItem::Status::notRegistered, nullptr},
        {platform::LoginItem::Status::requiresApproval, "需要到系统设置 → 通用 → 登录项里允许"},
        {platform::LoginItem::Status::requiresInstall,
         "从构建目录运行：开机启动和自动更新要先执行 make install"},
    };
    for (const auto& c : cases) {
        loginItem.setStatus(c.status);
        window->actions.refreshLaunchAtLogin();
        EXPECT_EQ(box->isOn(), c.status == platform::LoginItem::Status::enabled);
        EXPECT_EQ(!hint->isHidden(), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(hint->label()->text(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(SettingsSheetsTest, RecheckOfScreenRecordingProbesTheCapture) {
    setStored([](AppSettings& r) { r.ocrRegionEnabled = true; });
    PaperLabel* label = window->controls().screenRecordingLabel;
    // Granted while the quick answer still says no.
    platformCapture.setPreflight(false);
    window->markAwaitingScreenRecordingGrant();
    window->actions.recheckScreenRecording();
    EXPECT_EQ(label->text(), QStringLiteral("检查中…"));
    work.runAll();
    queue->runPending();
    EXPECT_EQ(label->text(), QStringLiteral("已开启 · preflight 缓存已刷新"));
    EXPECT_FALSE(window->awaitingScreenRecordingGrant());
    EXPECT_EQ(platformCapture.accessRequests(), 0);

    // Refused: the label says so and the system is asked.
    platformCapture.setCaptureError(
        platform::ScreenCaptureError{"X11", 8, "X 服务器拒绝了截图（BadMatch）"});
    window->actions.recheckScreenRecording();
    work.runAll();
    queue->runPending();
    EXPECT_EQ(label->text(), QStringLiteral("未开启"));
    EXPECT_EQ(platformCapture.accessRequests(), 1);
    EXPECT_EQ(updateCount, 0);
}

// A desktop whose settings have the accessibility panel and no screen-recording one.
TEST_F(SettingsSheetsTest, APaneLinkIsOfferedWithItsOpenerAtAnyScale) {
    int opened = 0;
    window = makeWindow([&](SettingsWindowServices& services) {
        services.openAccessibilityPane = [&] { ++opened; };
    });
    for (const std::int64_t scale : {0, 3}) {
        setStored([scale](AppSettings& r) { r.uiScale = scale; }); // 3 rebuilds the content
        PaperLinkButton* link = window->controls().accessibilitySettingsLink;
        ASSERT_NE(link, nullptr);
        EXPECT_FALSE(link->isHidden()) << scale;
        EXPECT_TRUE(window->controls().screenRecordingSettingsLink->isHidden()) << scale;
        const int before = opened;
        link->performAction();
        EXPECT_EQ(opened, before + 1) << scale;
    }
}

} // namespace

// The market application's picker is modal to the settings window only: the call returns with
// the dialog open, the program's loop runs on, and the choice is taken when the dialog closes.
TEST_F(SettingsSheetsTest, MarketPickerWaitsForNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string entry =
        (folder.path() + QStringLiteral("/org.example.dzh.desktop")).toStdString();
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=大智慧\nExec=dzh\n";
    window->showWindow();
    auto openDialog = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                return dialog;
            }
        }
        return static_cast<QFileDialog*>(nullptr);
    };
    // Were the dialog run in a loop of its own, this would end it there.
    bool ranInsideTheCall = false;
    bool calling = true;
    QTimer::singleShot(0, [&] {
        ranInsideTheCall = calling;
        if (calling && openDialog()) {
            openDialog()->reject();
        }
    });
    window->actions.addMarketApp();
    calling = false;
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr) << "still open when the call returned";
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget()->window(), window->controller().window());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranInsideTheCall);

    // As the user would type the file's path into the dialog.
    QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(entry));
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    EXPECT_TRUE(alerts.shown().empty());
    const AppSettings now = store.current();
    ASSERT_EQ(now.customApps.size(), 1u);
    EXPECT_EQ(now.customApps[0].bundleID, "org.example.dzh");
    EXPECT_EQ(now.customApps[0].title, "大智慧");
    EXPECT_EQ(now.jumpPreference, JumpPreference::custom);
    EXPECT_TRUE(test::waitUntil([&] { return openDialog() == nullptr; }));
}
