/*
 * Checks the diagnostics export at three levels: the lines of the text report, the input handed to
 * the bundle builder, and the finished zip. An Export holds the arguments common to these calls,
 * so a test changes a few fields and then asks for the report or the input. The fixture at the end
 * fills one Export with private data and compares the entries and the zip with stored files. Time
 * and time zone are pinned through kDate and shanghai(), because both show in the output. The
 * fixture changes the working directory of the whole process while a test runs and puts it back
 * afterwards.
 */
#include "maintenance/Diagnostics.h"

#include "core/BuildInfo.h"
#include "core/NerevoLog.h"
#include "maintenance/TestSupport.h"
#include "platform/Files.h"
#include "platform/fake/FakeMachineInfo.h"
#include "platform/fake/FakePlatform.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace nerevo;
using namespace std::chrono;
using nerevo::test::runTool;
using nerevo::test::ToolRun;
using nerevo::test::utc;
namespace fs = std::filesystem;

namespace {

// 2026-12-25 20:52:54.123 in Shanghai.
const system_clock::time_point kDate = utc(2026, 12, 25, 12, 52, 54, 123);

// Reads up to 1 MiB. On failure it returns a marker naming the path instead of throwing, so a
// missing golden file shows up as an ordinary mismatch that says which file could not be read.
std::string readFile(const fs::path& path) {
    std::error_code ec;
    return platform::readFileLimited(path, 1 << 20, ec)
        .value_or("<unreadable " + path.string() + ">");
}

// Sets the zone by name, so that the time line of the report does not depend on the zone of the
// machine running the tests.
DiagnosticEnvironment shanghai() {
    DiagnosticEnvironment environment;
    environment.timeZone = "Asia/Shanghai";
    return environment;
}

// The arguments that the Diagnostics calls share, each starting at its default. A fresh Export
// therefore gives the default report, and whatever a test sets is the only difference from it.
struct Export {
    AppSettings settings;
    std::int64_t historyCount = 0;
    std::optional<std::string> hint;
    Diagnostics::SilencedApps silenced;
    DiagnosticEnvironment environment = shanghai();

    std::vector<std::string> reportLines() const {
        return Diagnostics::reportLines(settings, historyCount, hint, silenced, environment, kDate);
    }
    DiagnosticBundleInput input() const {
        return Diagnostics::bundleInput(settings, historyCount, hint, silenced, environment, kDate);
    }
};

// Pins the whole default report, 50 lines including the blank ones. The cases in ReportLines
// address lines by their position in this list, so adding or removing a line here means
// renumbering them.
TEST(Diagnostics, ReportOfTheDefaults) {
    const std::vector<std::string> expected = {
        "禾鸢诊断包 · nerevo-diagnostics/2",
        "生成时间：2026-12-25T20:52:54.123+08:00",
        "版本：? · 构建号 ? · 通道 stable",
        "系统：? · ? · 缩放 100%",
        "",
        "[权限]",
        "辅助功能：未开启",
        "屏幕录制：preflight=false · 实际=未探测",
        "选区读取：正常",
        "",
        "[词表]",
        "状态： · 0 条 · 加载 0 ms",
        "路径：未加载",
        "",
        "[计数]",
        "今日：识别 0 次 · 跳转 0 次",
        "本周（）：跳转 0 次 · 没认出来 0 次 · 暂时跳不了 0 次",
        "识别错误：0 条",
        "最近跳转：0 条（上限 20）",
        "",
        "[设置]",
        "识别范围：全部",
        "拼音首字母：开",
        "名称/别名：开",
        "自动收起：4.5 秒",
        "记录识别错误：关",
        "默认去处：自动（行情软件优先）",
        "网页站点：雪球",
        "界面字号：100%",
        "配色：跟随系统",
        "Alt+Q 回跳：开",
        "跳完确认：开",
        "自动更新词库：开",
        "自动检查新版本：关",
        "自动安装新版本：关",
        "例外程序：无",
        "自动静音（7 天）：无",
        "品类排序：A 股 → ETF / 场内基金 → 可转债 → B 股 → 港股 → 美股",
        "",
        "[日志]",
        "路径：",
        "尾部与错误摘要各为包内独立文件：`日志尾部-已隐去选中的文字.txt`、`日志尾部-更早.txt`、",
        "`errors.txt`（只在本次运行真的出现过 WARN 及以上时才存在）。",
        "",
        "[设置差异]",
        "`settings.diff.json` 只含开关与数值；「不是这只」原词与上下文、手填地址、设备名、",
        "配对端点、例外程序名称与 bundleID 一律不导出。",
        "",
        "[隐私]",
        "本包不含选中的文字原文，也不含例外程序名称与 bundleID；除此之外不含跳转以外的时间线。",
    };
    EXPECT_EQ(Export{}.reportLines(), expected);
    // With no excluded and no silenced programs there is nothing to redact by name.
    EXPECT_TRUE(Export{}.input().redactionTerms.empty());
}

// Each case starts from a fresh default Export, changes it, and checks the one line that should
// show the change. Cases cannot influence each other.
TEST(Diagnostics, ReportLines) {
    using Change = std::function<void(Export&)>;
    // Rounding differs by field. The dismissal time has one decimal and an exact tie goes to the
    // even digit, so 0.25 gives 0.2; the scale rounds halves up, so 1.125, which is 112.5%, gives
    // 113%. A dismissal time of zero or less means it does not close by itself. A hotkey binding
    // that cannot be parsed, such as Hyper+?, is shown as Alt+Q.
    const struct {
        Change change;
        int line; // 1-based
        std::string expected;
    } cases[] = {
        {[](Export& e) { e.settings.autoDismissSeconds = 0; }, 25, "自动收起：不自动关闭"},
        {[](Export& e) { e.settings.autoDismissSeconds = -1; }, 25, "自动收起：不自动关闭"},
        {[](Export& e) { e.settings.autoDismissSeconds = 10; }, 25, "自动收起：10.0 秒"},
        {[](Export& e) { e.settings.autoDismissSeconds = 0.25; }, 25, "自动收起：0.2 秒"},
        {[](Export& e) { e.settings.returnHotkeyBinding = "Hyper+?"; }, 31, "Alt+Q 回跳：开"},
        {[](Export& e) {
             e.settings.returnHotkeyBinding = "Ctrl+Shift+R";
             e.settings.returnHotkey = false;
         },
         31, "Ctrl+Shift+R 回跳：关"},
        {[](Export& e) { e.environment.screenScale = 2.0; }, 4, "系统：? · ? · 缩放 200%"},
        {[](Export& e) { e.environment.screenScale = 1.125; }, 4, "系统：? · ? · 缩放 113%"},
        {[](Export& e) {
             // The three fields are name, kernel and architecture. The kernel is joined to the
             // name, while the architecture gets its own column.
             e.environment.system = {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64"};
         },
         4, "系统：Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64 · x86_64 · 缩放 100%"},
        {[](Export& e) {
             // An empty system name falls back to Linux, and the kernel is still reported.
             e.environment.system = {"", "6.1.0", "aarch64"};
         },
         4, "系统：Linux, kernel 6.1.0 · aarch64 · 缩放 100%"},
        {[](Export& e) {
             // The channel is derived from the feed address without regard to case: BETA in the
             // path gives beta, and having no feed gives stable. An empty build number prints as a
             // question mark.
             e.environment.app = {"1.4.0", "", "https://x.example/BETA/feed.xml"};
         },
         3, "版本：1.4.0 · 构建号 ? · 通道 beta"},
        {[](Export& e) { e.settings.appearance = "light"; }, 30, "配色：浅色"},
        {[](Export& e) { e.settings.appearance = "dark"; }, 30, "配色：深色"},
        {[](Export& e) { e.settings.appearance = "Dark"; }, 30, "配色：跟随系统"},
        {[](Export& e) {
             // Known kinds keep the order of the setting and the unknown x is dropped. When
             // nothing known is left, as with nonsense in the next case, the line reads as if all
             // kinds were on.
             e.settings.enabledKinds = {"hk", "x", "a"};
         },
         22, "识别范围：港股、A 股"},
        {[](Export& e) { e.settings.enabledKinds = {"nonsense"}; }, 22, "识别范围：全部"},
        {[](Export& e) {
             // The listed kinds come first in the given order, then the remaining ones follow in
             // default order, so a partial list still prints all six.
             e.settings.kindPriority = {"us", "bond"};
         },
         38, "品类排序：美股 → 可转债 → A 股 → ETF / 场内基金 → B 股 → 港股"},
        {[](Export& e) {
             // Only the number of programs may appear. Their names and identifiers are private and
             // must stay out of the report.
             e.settings.excludedApps = {{"a.b", "A"}, {"c.d", "C"}};
         },
         36, "例外程序：2 个（名称与 bundleID 不导出）"},
        {[](Export& e) {
             e.silenced = {{"x.y", kDate}};
         },
         37, "自动静音（7 天）：1 个（bundleID 不导出）"},
        {[](Export& e) { e.settings.uiScale = 4; }, 29, "界面字号：175%"},
        {[](Export& e) { e.settings.uiScale = 99; }, 29, "界面字号：200%"},
        {[](Export& e) { e.settings.jumpPreference = JumpPreference::peer; }, 27,
         "默认去处：另一台"},
        {[](Export& e) { e.settings.webSite = "tencent"; }, 28, "网页站点：腾讯自选股"},
        {[](Export& e) {
             // The limit in brackets comes from the settings, but the count is passed in
             // separately because the settings do not hold the history.
             e.historyCount = 7;
             e.settings.historyLimit = 50;
         },
         19, "最近跳转：7 条（上限 50）"},
        {[](Export& e) { e.settings.falsePositiveMarks.resize(3); }, 18, "识别错误：3 条"},
        {[](Export& e) {
             // The third flag is optional: unset reads as not probed, which differs from false. It
             // is reported apart from the preflight result.
             e.environment.permissions = {true, true, true};
         },
         8, "屏幕录制：preflight=true · 实际=可用"},
        {[](Export& e) { e.environment.permissions.accessibilityTrusted = true; }, 7,
         "辅助功能：已开启"},
        {[](Export& e) { e.hint = "连续 4 次读不到选区"; }, 9, "选区读取：连续 4 次读不到选区"},
        {[](Export& e) {
             // The third field is the load problem; when it is set, as in the next case, its text
             // replaces version, count and load time. The time has no decimals and a tie goes to
             // the even number, so 12.5 gives 12.
             e.environment.lexicon = {"2026.12.20", 5321, std::nullopt, 12.5, ""};
         },
         12, "状态：2026.12.20 · 5321 条 · 加载 12 ms"},
        {[](Export& e) { e.environment.lexicon.loadProblem = "签名校验没通过"; }, 12,
         "状态：不可用：签名校验没通过"},
        {[](Export& e) {
             // The user name in a home path is replaced, while the rest of the path is kept. The
             // log path gets the same treatment in the next case.
             e.environment.lexicon.lexiconPath = "/home/ann/.local/share/Nerevo/lexicon.json";
         },
         13, "路径：/home/<home>/.local/share/Nerevo/lexicon.json"},
        {[](Export& e) { e.environment.logPath = "/home/ann/.local/share/Nerevo/log.txt"; }, 41,
         "路径：/home/<home>/.local/share/Nerevo/log.txt"},
        {[](Export& e) {
             e.environment.today = {12, 5, 0, 1};
             e.environment.week = {"12-21 → 12-27", 30, 4, 2};
         },
         17, "本周（12-21 → 12-27）：跳转 30 次 · 没认出来 4 次 · 暂时跳不了 2 次"},
        {[](Export& e) {
             // Of the four counters for today only the first two are printed, so the trailing 0
             // and 1 must not show up in this line.
             e.environment.today = {12, 5, 0, 1};
         },
         16, "今日：识别 12 次 · 跳转 5 次"},
        {[](Export& e) { e.environment.timeZone = "UTC"; }, 2,
         "生成时间：2026-12-25T12:52:54.123Z"},
    };
    // The change is applied before reportLines() is called, as the lines are built anew from the
    // fields on each call.
    for (const auto& c : cases) {
        Export e;
        c.change(e);
        const auto lines = e.reportLines();
        // This has to be a fatal check, because the index below would run past the end of a
        // shorter report. It also shows that no case adds or removes a line.
        ASSERT_EQ(lines.size(), 50u) << c.expected;
        EXPECT_EQ(lines[c.line - 1], c.expected);
    }
}

// CR LF counts as one break and a lone CR as another, so the hint takes three lines. A trailing
// break leaves an empty line behind.
TEST(Diagnostics, ValuesWithLineBreaksContinueOnFurtherLines) {
    Export e;
    e.hint = "第一行\r\n第二行\r第三行";
    e.environment.lexicon.loadProblem = "坏了\n";
    const auto lines = e.reportLines();
    // The 50 default lines, plus two from the hint and one from the trailing break of the load
    // problem.
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.begin() + 11),
              (std::vector<std::string>{"选区读取：第一行", "第二行", "第三行"}));
    // Normally index 11; the two extra hint lines move it to 13. The empty line after it comes
    // from the trailing break and pushes the path to 15.
    EXPECT_EQ(lines[13], "状态：不可用：坏了");
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], "路径：未加载");
}

// Follows each argument into the bundle input. Missing texts become a question mark, and the
// programs that the report only counts turn into terms to redact.
TEST(Diagnostics, FillsTheBundleInput) {
    Export e;
    e.settings.excludedApps = {{"com.example.broker", "某券商"}, {"org.example.mail", "邮件"}};
    e.silenced = {{"org.example.chat", kDate}, {"org.example.game", kDate}};
    // The empty version and the missing feed take their fallbacks while the given build number
    // passes through, so the fields are shown to be handled one by one.
    e.environment.app = {"", "42", std::nullopt};
    e.environment.system = {"Debian GNU/Linux 12 (bookworm)", "6.1.0", ""};
    e.environment.screenScale = 1.5;
    e.environment.logPath = "/var/tmp/log.txt";
    e.environment.problemLines = {"W one", "E two"};
    const DiagnosticBundleInput input = e.input();

    EXPECT_EQ(input.appVersion, "?");
    EXPECT_EQ(input.appBuild, "42");
    EXPECT_EQ(input.channel, "stable");
    EXPECT_EQ(input.os, "Debian GNU/Linux 12 (bookworm), kernel 6.1.0");
    EXPECT_EQ(input.arch, "?");
    EXPECT_EQ(input.dpiAwareness, "n/a");
    EXPECT_EQ(input.dpiPercent, 150);
    EXPECT_EQ(input.exportedAt, kDate);
    EXPECT_EQ(input.timeZone, "Asia/Shanghai");
    EXPECT_EQ(input.logPath, "/var/tmp/log.txt");
    // The bundle must carry the same lines that reportLines() gives for the same arguments, so the
    // two ways in cannot drift apart.
    EXPECT_EQ(input.reportLines, e.reportLines());
    // The order is part of the check: for each excluded program first its name, then its
    // identifier, followed by the silenced programs, which have an identifier only.
    EXPECT_EQ(input.redactionTerms,
              (std::vector<std::string>{"某券商", "com.example.broker", "邮件", "org.example.mail",
                                        "org.example.chat", "org.example.game"}));
    EXPECT_EQ(input.settingsJSON, encodeAppSettings(e.settings));
    EXPECT_EQ(input.problemLines, e.environment.problemLines);
}

// Halves round up, as 0.875 gives 88. A missing, zero, negative or absurdly large scale falls back
// to 100 rather than being converted, since 1e300 does not fit the integer result.
TEST(Diagnostics, ScreenScaleInPercent) {
    const std::pair<std::optional<double>, std::int64_t> cases[] = {
        {std::nullopt, 100}, {1.0, 100}, {2.0, 200},  {1.125, 113}, {0.875, 88},
        {1.004, 100},        {0.0, 100}, {-2.0, 100}, {1e300, 100},
    };
    for (const auto& [scale, percent] : cases) {
        // The -1 only marks a missing scale in the failure message.
        EXPECT_EQ(Diagnostics::scalePercent(scale), percent) << scale.value_or(-1);
    }
}

// The fake machine and the manual clock fix what can be fixed. Log and build values belong to the
// process, so they are compared with their own sources instead of literals.
TEST(Diagnostics, CurrentEnvironmentAsksTheCoreServices) {
    const platform::fake::FixedMachineInfo machine(
        "id", "host", {"Debian GNU/Linux 13 (trixie)", "6.12.0", "riscv64"});
    platform::fake::MemoryPreferences defaults;
    // Wednesday 2026-12-23 at noon UTC.
    platform::fake::ManualClock clock(utc(2026, 12, 23, 12, 0, 0));
    // One detection and two jumps give the two counters different values, so a mix-up between them
    // would be noticed.
    UsageStats usage(defaults, clock);
    usage.recordDetection();
    usage.recordJump();
    usage.recordJump();

    const DiagnosticEnvironment environment = Diagnostics::currentEnvironment(usage, machine);
    EXPECT_EQ(environment.system, machine.operatingSystem());
    EXPECT_EQ(environment.today, usage.today());
    EXPECT_EQ(environment.today.jumps, 2);
    EXPECT_EQ(environment.week, usage.weekSummary());
    EXPECT_EQ(environment.logPath, NerevoLog::logFileURL());
    EXPECT_EQ(environment.problemLines, NerevoLog::recentProblemLines());
    EXPECT_EQ(environment.app.version, BuildInfo::version);
    EXPECT_EQ(environment.app.build, BuildInfo::build);
    // An empty feed constant must arrive as no value, not as an empty string.
    EXPECT_EQ(environment.app.updateFeed.has_value(), !BuildInfo::updateFeed.empty());
    // Left for the app shell.
    EXPECT_EQ(environment.screenScale, std::nullopt);
    EXPECT_EQ(environment.lexicon.loadProblem, std::nullopt);
}

// A fixed export with every kind of private data in it, compared with the files under
// tests/data/maintenance. Run with NEREVO_UPDATE_GOLDEN=1 to write them anew (then read the
// difference before committing it).
class GoldenBundle : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("NEREVO_TEST_DATA");
        // Stops before the null pointer reaches the path below. GoogleTest then skips the test
        // body but still calls TearDown().
        ASSERT_NE(data, nullptr) << "NEREVO_TEST_DATA is set by ctest";
        dataDir_ = data;
        // The log path is relative, so that the report names it the same wherever the tree is.
        previousDir_ = fs::current_path();
        // The data directory should be given as an absolute path: goldenDir_ is built from it and
        // used after this change, when a relative one would be resolved against the new directory.
        fs::current_path(dataDir_);
        goldenDir_ = dataDir_ / "maintenance" / "diagnostics-golden";
        // Only the presence of the variable counts, so even a value of 0 switches updating on.
        updating_ = std::getenv("NEREVO_UPDATE_GOLDEN") != nullptr;

        // Mixes odd values with private ones. The unknown kind and the unusable hotkey go through
        // the fallbacks, while the marked words, the program, the device name, the endpoint and
        // the failure text must not reach the bundle.
        AppSettings& s = export_.settings;
        s.enabledKinds = {"a", "hk", "bogus"};
        s.autoDismissSeconds = 0;
        s.showNotThis = true;
        s.falsePositiveMarks = {
            {"平安", "000001", "平安某某", FalsePositiveScope::pattern, "今天", "涨"}};
        s.jumpPreference = JumpPreference::ths;
        s.webSite = "tencent";
        s.historyLimit = 50;
        s.kindPriority = {"us", "hk"};
        s.excludedApps = {{"com.example.broker", "某券商交易端"}};
        s.uiScale = 2;
        s.returnHotkey = false;
        s.returnHotkeyBinding = "not a key";
        s.notifyOnJump = false;
        s.appearance = "dark";
        s.autoCheckAppUpdate = true;
        s.autoUpdateLastCheckAt = 1766666666.25;
        s.lexiconFailureText = "下载超时";
        s.remoteOpenEnabled = true;
        s.remoteDeviceName = "阿明的电脑";
        s.remoteManualEndpoint = "10.0.0.8:25181";
        export_.historyCount = 17;
        export_.hint = "已授权，但连续 3 次读不到选区（最后一次：超时）";
        export_.silenced = {{"org.example.chat", utc(2026, 12, 25, 12, 43, 30)}};

        DiagnosticEnvironment& env = export_.environment;
        env.app = {"0.1.0", "42", "https://updates.example.com/beta/appcast.xml"};
        env.system = {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64"};
        env.screenScale = 2.0;
        env.permissions = {true, false, false};
        env.lexicon = {"2026.12.20", 5321, std::nullopt, 12.6,
                       "/home/alice/.local/share/Nerevo/lexicon.json"};
        env.today = {3, 2, 1, 0};
        env.week = {"12-21 → 12-27", 9, 4, 1};
        // Resolved against the working directory set above, so this text must stay relative to the
        // data directory.
        env.logPath = "maintenance/diagnostics-logs/log.txt";
        // These lines carry an identifier, a stock code and a network address inside running text,
        // where redaction has to find them. The empty one in the middle covers blank input.
        env.problemLines = {
            "2026-12-25 20:43:30.500  W  nv.cap.silence.ok  code=cap_silenced  "
            "msg=\"[自动静音] org.example.chat：连续 5 次读取失败\"",
            "",
            "2026-12-25 20:46:10.000  E  nv.jump.fail  code=jump_typing_blocked  "
            "app=com.example.broker  msg=\"代码 600519 没有送达 192.168.1.23\"",
        };
    }

    void TearDown() override {
        // Empty when SetUp() stopped early and nothing was changed. Otherwise the old directory
        // must come back, because it is shared by every later test in the process.
        if (!previousDir_.empty()) {
            fs::current_path(previousDir_);
        }
    }

    // Builds the entries in memory, without a zip, so that the tests can look at each one by
    // itself.
    std::vector<ZipEntry> entries() const {
        const Export& e = export_;
        return Diagnostics::entries(e.settings, e.historyCount, e.hint, e.silenced, e.environment,
                                    kDate);
    }

    fs::path writeZip(const fs::path& folder) const {
        const Export& e = export_;
        const fs::path path = folder / "nerevo-diagnostics-20261225-2052.zip";
        const auto error = Diagnostics::export_(e.settings, e.historyCount, e.hint, e.silenced,
                                                e.environment, path, kDate);
        // The streamed text is evaluated only when the comparison fails, which is when there is an
        // error to dereference.
        EXPECT_EQ(error, std::nullopt) << describe(*error);
        return path;
    }

    fs::path dataDir_, previousDir_, goldenDir_;
    bool updating_ = false;
    Export export_;
    platform::fake::TemporaryDirectory temp_;
};

// Compares each entry with its golden file. When updating, the file is written first and then read
// back, so the comparison still checks that it arrived unchanged.
TEST_F(GoldenBundle, EveryEntryMatches) {
    const auto files = entries();
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file.name);
        if (updating_) {
            fs::create_directories(goldenDir_);
            std::error_code ec;
            ASSERT_TRUE(platform::writeFileAtomically(goldenDir_ / file.name, file.data, ec, 0644));
        }
        EXPECT_EQ(file.data, readFile(goldenDir_ / file.name)) << file.name;
    }
    // The loop sees only the entries that exist, so this list is what catches a missing, extra or
    // reordered one.
    EXPECT_EQ(names, (std::vector<std::string>{"诊断报告.txt", "日志尾部-已隐去选中的文字.txt",
                                               "日志尾部-更早.txt", "errors.txt",
                                               "settings.diff.json", "manifest.json"}));
}

// Kept apart from the golden comparison on purpose of coverage: writing the golden files anew
// cannot make a leaked value pass here.
TEST_F(GoldenBundle, HoldsNothingPrivate) {
    const char* secrets[] = {
        "示例科技",
        "某某汽车",
        "样例股份",
        "600519",
        "123456",
        "alice",
        "192.168.1.23",
        "com.example.broker",
        "某券商交易端",
        "org.example.chat",
        "com.example.tryme",
        "阿明的电脑",
        "10.0.0.8",
        "下载超时",
        "平安",
    };
    for (const auto& file : entries()) {
        for (const char* secret : secrets) {
            EXPECT_EQ(file.data.find(secret), std::string::npos) << secret << " in " << file.name;
        }
    }
}

TEST_F(GoldenBundle, TheZipMatchesByteForByteAndOpensWithStandardTools) {
    // Written before any updating, so the new golden zip is exactly what the export produced.
    const fs::path first = writeZip(temp_.path());
    const std::string bytes = readFile(first);
    if (updating_) {
        std::error_code ec;
        ASSERT_TRUE(platform::writeFileAtomically(
            dataDir_ / "maintenance" / "diagnostics-golden.zip", bytes, ec, 0644));
    }
    EXPECT_EQ(bytes, readFile(dataDir_ / "maintenance" / "diagnostics-golden.zip"));
    // A second run over the same input writes the same bytes.
    fs::create_directory(temp_.path() / "again");
    // The separate folder allows the same file name and leaves the first zip in place for the
    // tools below.
    EXPECT_EQ(readFile(writeZip(temp_.path() / "again")), bytes);

    // Both the exit status and the success text are required here and for 7z.
    const ToolRun unzip = runTool({"unzip", "-t", first.string()});
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

    const ToolRun sevenZip = runTool({"7z", "t", first.string()});
    EXPECT_EQ(sevenZip.status, 0) << sevenZip.output;
    EXPECT_NE(sevenZip.output.find("Everything is Ok"), std::string::npos) << sevenZip.output;

    // Python reads every name and every byte as written; the manifest is valid JSON.
    const char* script = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print("bad:", z.testzip())
    for i in z.infolist():
        print(i.filename, len(z.read(i)))
    manifest = json.loads(z.read("manifest.json").decode("utf-8"))
    print(manifest["format"], len(manifest["files"]))
)";
    // After -c, Python puts the first further argument in sys.argv[1], which is where the script
    // looks for the zip.
    const ToolRun python = runTool({"python3", "-c", script, first.string()});
    ASSERT_EQ(python.status, 0) << python.output;
    // testzip() returns None when every checksum holds. Names must come back as UTF-8, and the
    // lengths are bytes, like size() on the entry data.
    std::string expected = "bad: None\n";
    for (const auto& file : entries()) {
        expected += file.name + " " + std::to_string(file.data.size()) + "\n";
    }
    // The manifest lists five files, one fewer than the six entries in the zip.
    expected += "nerevo-diagnostics/2 5\n";
    EXPECT_EQ(python.output, expected);
}

} // namespace
