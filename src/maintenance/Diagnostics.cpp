#include "maintenance/Diagnostics.h"

#include "core/BuildInfo.h"
#include "core/HotkeyBinding.h"
#include "core/LogSanitizer.h"
#include "core/NerevoLog.h"
#include "maintenance/UpdateService.h"
#include "ui/base/PaperPalette.h"

#include <array>
#include <charconv>
#include <cmath>

namespace nerevo {

namespace {

std::string fixed(double value, int precision) {
    std::array<char, 512> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return std::to_string(value);
    }
    return std::string(buffer.data(), result.ptr);
}

std::string onOff(bool on) {
    return on ? "开" : "关";
}

std::string orUnknown(const std::string& text) {
    return text.empty() ? "?" : text;
}

template <typename Kinds>
std::string kindNames(const Kinds& kinds, std::string_view separator) {
    std::string out;
    for (const SecurityKind kind : kinds) {
        if (!out.empty()) {
            out += separator;
        }
        out += displayName(kind);
    }
    return out;
}

// Line feed, carriage return (alone or before a line feed), vertical tab, form feed, and the
// Unicode line breaks NEL, LS and PS.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        std::size_t breakBytes = 0;
        if (c == '\r') {
            breakBytes = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else if (c == '\n' || c == '\v' || c == '\f') {
            breakBytes = 1;
        } else if (text.substr(i, 2) == "\xC2\x85" || text.substr(i, 3) == "\xE2\x80\xA8" ||
                   text.substr(i, 3) == "\xE2\x80\xA9") {
            breakBytes = text[i] == '\xC2' ? 2 : 3;
        }
        if (breakBytes == 0) {
            current.push_back(c);
            ++i;
            continue;
        }
        lines.push_back(std::move(current));
        current.clear();
        i += breakBytes;
    }
    lines.push_back(std::move(current));
    return lines;
}

} // namespace

std::optional<DiagnosticExportError>
Diagnostics::export_(const AppSettings& settings, std::int64_t historyCount,
                     const std::optional<std::string>& staleAuthorizationHint,
                     const SilencedApps& silencedApps, const DiagnosticEnvironment& environment,
                     const std::filesystem::path& destination,
                     std::chrono::system_clock::time_point date) {
    return DiagnosticBundle::write(bundleInput(settings, historyCount, staleAuthorizationHint,
                                               silencedApps, environment, date),
                                   destination);
}

DiagnosticBundleInput
Diagnostics::bundleInput(const AppSettings& settings, std::int64_t historyCount,
                         const std::optional<std::string>& staleAuthorizationHint,
                         const SilencedApps& silencedApps, const DiagnosticEnvironment& environment,
                         std::chrono::system_clock::time_point date) {
    DiagnosticBundleInput input;
    input.appVersion = orUnknown(environment.app.version);
    input.appBuild = orUnknown(environment.app.build);
    input.channel = std::string(UpdateService::channel(environment.app.updateFeed));
    input.os = systemText(environment.system);
    input.arch = orUnknown(environment.system.architecture);
    input.dpiPercent = scalePercent(environment.screenScale);
    input.exportedAt = date;
    input.timeZone = environment.timeZone;
    input.logPath = environment.logPath;
    input.reportLines = reportLines(settings, historyCount, staleAuthorizationHint, silencedApps,
                                    environment, date);
    for (const auto& app : settings.excludedApps) {
        input.redactionTerms.push_back(app.name);
        input.redactionTerms.push_back(app.bundleID);
    }
    for (const auto& [bundleID, silencedAt] : silencedApps) {
        input.redactionTerms.push_back(bundleID);
    }
    input.settingsJSON = encodeAppSettings(settings);
    input.problemLines = environment.problemLines;
    return input;
}

std::vector<std::string>
Diagnostics::reportLines(const AppSettings& settings, std::int64_t historyCount,
                         const std::optional<std::string>& staleAuthorizationHint,
                         const SilencedApps& silencedApps, const DiagnosticEnvironment& environment,
                         std::chrono::system_clock::time_point date) {
    const auto& app = environment.app;
    const auto& permissions = environment.permissions;
    const auto& lexicon = environment.lexicon;
    const auto& today = environment.today;
    const auto& week = environment.week;
    const std::string logPath = environment.logPath.string();

    std::string lexiconState;
    if (lexicon.loadProblem) {
        lexiconState = "不可用：" + *lexicon.loadProblem;
    } else {
        lexiconState = lexicon.version + " · " + std::to_string(lexicon.entryCount) +
                       " 条 · 加载 " + fixed(lexicon.loadMilliseconds, 0) + " ms";
    }
    const HotkeyBinding returnBinding = HotkeyBinding::parse(settings.returnHotkeyBinding)
                                            .value_or(HotkeyBinding::defaultReturnJump);
    const auto enabledKinds = settings.resolvedEnabledKinds();

    const std::vector<std::string> rows = {
        "禾鸢诊断包 · " + std::string(DiagnosticBundle::formatVersion),
        "生成时间：" + DiagnosticBundle::isoTimestamp(date, environment.timeZone),
        "版本：" + orUnknown(app.version) + " · 构建号 " + orUnknown(app.build) + " · 通道 " +
            std::string(UpdateService::channel(app.updateFeed)),
        "系统：" + systemText(environment.system) + " · " +
            orUnknown(environment.system.architecture) + " · 缩放 " +
            std::to_string(scalePercent(environment.screenScale)) + "%",
        "",
        "[权限]",
        std::string("辅助功能：") + (permissions.accessibilityTrusted ? "已开启" : "未开启"),
        std::string("屏幕录制：preflight=") +
            (permissions.screenCapturePreflight ? "true" : "false") +
            " · 实际=" + (permissions.screenCaptureProbeSucceeded ? "可用" : "未探测"),
        "选区读取：" + staleAuthorizationHint.value_or("正常"),
        "",
        "[词表]",
        "状态：" + lexiconState,
        "路径：" + (lexicon.lexiconPath.empty()
                        ? std::string("未加载")
                        : LogSanitizer::redactForExport(lexicon.lexiconPath, false)),
        "",
        "[计数]",
        "今日：识别 " + std::to_string(today.detections) + " 次 · 跳转 " +
            std::to_string(today.jumps) + " 次",
        "本周（" + week.range + "）：跳转 " + std::to_string(week.jumps) + " 次 · 没认出来 " +
            std::to_string(week.misses) + " 次 · 暂时跳不了 " + std::to_string(week.failures) +
            " 次",
        "识别错误：" + std::to_string(settings.falsePositiveMarks.size()) + " 条",
        "最近跳转：" + std::to_string(historyCount) + " 条（上限 " +
            std::to_string(settings.historyLimit) + "）",
        "",
        "[设置]",
        "识别范围：" + (enabledKinds.empty() ? std::string("全部") : kindNames(enabledKinds, "、")),
        "拼音首字母：" + onOff(settings.enablePinyin),
        "名称/别名：" + onOff(settings.enableNameMatch),
        "自动收起：" + (settings.autoDismissSeconds > 0
                            ? fixed(settings.autoDismissSeconds, 1) + " 秒"
                            : std::string("不自动关闭")),
        "记录识别错误：" + onOff(settings.showNotThis),
        "默认去处：" + std::string(title(settings.jumpPreference)),
        "网页站点：" + std::string(displayName(settings.quoteSite())),
        "界面字号：" + std::to_string(std::lround(settings.uiScaleFactor() * 100)) + "%",
        "配色：" + std::string(title(parseAppearancePreference(settings.appearance))),
        returnBinding.displayText() + " 回跳：" + onOff(settings.returnHotkey),
        "跳完确认：" + onOff(settings.notifyOnJump),
        "自动更新词库：" + onOff(settings.autoUpdateAssets),
        "自动检查新版本：" + onOff(settings.autoCheckAppUpdate),
        "自动安装新版本：" + onOff(settings.autoInstallAppUpdate),
        DiagnosticBundle::excludedAppsSummary(settings.excludedApps.size()),
        DiagnosticBundle::silencedAppsSummary(silencedApps.size()),
        "品类排序：" + kindNames(settings.resolvedKindPriority(), " → "),
        "",
        "[日志]",
        "路径：" +
            (logPath.empty() ? std::string() : LogSanitizer::redactForExport(logPath, false)),
        "尾部与错误摘要各为包内独立文件：`日志尾部-已隐去选中的文字.txt`、`日志尾部-更早.txt`、",
        "`errors.txt`（只在本次运行真的出现过 WARN 及以上时才存在）。",
        "",
        "[设置差异]",
        "`settings.diff.json` 只含开关与数值；「不是这只」原词与上下文、手填地址、设备名、",
        "配对端点、例外程序名称与 bundleID 一律不导出。",
        "",
        "[隐私]",
        std::string(DiagnosticBundle::privacyNote),
    };

    std::vector<std::string> lines;
    for (const auto& row : rows) {
        for (auto& line : splitLines(row)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<ZipEntry> Diagnostics::entries(const AppSettings& settings, std::int64_t historyCount,
                                           const std::optional<std::string>& staleAuthorizationHint,
                                           const SilencedApps& silencedApps,
                                           const DiagnosticEnvironment& environment,
                                           std::chrono::system_clock::time_point date) {
    return DiagnosticBundle::entries(bundleInput(settings, historyCount, staleAuthorizationHint,
                                                 silencedApps, environment, date));
}

DiagnosticEnvironment Diagnostics::currentEnvironment(const UsageStats& usage,
                                                      const platform::MachineInfo& machine) {
    DiagnosticEnvironment environment;
    environment.app.version = std::string(BuildInfo::version);
    environment.app.build = std::string(BuildInfo::build);
    if (!BuildInfo::updateFeed.empty()) {
        environment.app.updateFeed = std::string(BuildInfo::updateFeed);
    }
    environment.system = machine.operatingSystem();
    environment.today = usage.today();
    environment.week = usage.weekSummary();
    environment.logPath = NerevoLog::logFileURL();
    environment.problemLines = NerevoLog::recentProblemLines();
    return environment;
}

std::string Diagnostics::systemText(const platform::OperatingSystem& system) {
    if (system.name.empty()) {
        return system.kernel.empty() ? "?" : "Linux, kernel " + system.kernel;
    }
    return system.kernel.empty() ? system.name : system.name + ", kernel " + system.kernel;
}

std::int64_t Diagnostics::scalePercent(const std::optional<double>& screenScale) {
    if (!screenScale || !std::isfinite(*screenScale) || *screenScale <= 0 || *screenScale > 100) {
        return 100;
    }
    return std::llround(*screenScale * 100);
}

} // namespace nerevo
