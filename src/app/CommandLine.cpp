#include "app/CommandLine.h"

#include "core/BuildInfo.h"
#include "core/LogLevel.h"
#include "remote/ui/PairingCommandLine.h"

#include <optional>

namespace nerevo::CommandLine {

namespace {

struct Option {
    std::string_view name;
    int values; // how many arguments follow it
};

// The program's own options; the usage below describes each.
constexpr Option kOptions[] = {
    {"--log-level", 1},
    {"--remote-instance", 1},
    {"--remote-test-log", 0},
    {PairingCommandLine::manualModeOption, 0},
    {PairingCommandLine::option, 2},
};

// The toolkit's standard options, which it takes off the arguments itself.
constexpr Option kToolkitOptions[] = {
    {"-platform", 1},      {"-platformpluginpath", 1},
    {"-platformtheme", 1}, {"-plugin", 1},
    {"-display", 1},       {"-qwindowgeometry", 1},
    {"-qwindowtitle", 1},  {"-qwindowicon", 1},
    {"-style", 1},         {"-stylesheet", 1},
    {"-session", 1},       {"-reverse", 0},
    {"-nograb", 0},        {"-dograb", 0},
    {"-sync", 0},          {"-widgetcount", 0},
};

std::optional<Option> optionNamed(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) {
            return option;
        }
    }
    for (const Option& option : kToolkitOptions) {
        if (option.name == name || (name.starts_with("-") && option.name == name.substr(1))) {
            return option;
        }
    }
    return std::nullopt;
}

Verdict refuse(std::string problem) {
    return {Verdict::Action::refuse, std::move(problem)};
}

Verdict checkLogLevel(std::string_view level) {
    if (parseLogLevel(level)) {
        return {};
    }
    return refuse("禾鸢：日志级别“" + std::string(level) +
                  "”不认识，可用 trace、debug、info、warn、error、fatal。");
}

} // namespace

Verdict read(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            return {Verdict::Action::help};
        }
        if (argument == "--version") {
            return {Verdict::Action::version};
        }
        if (argument.starts_with("--log-level=")) {
            if (Verdict level = checkLogLevel(argument.substr(12));
                level.action != Verdict::Action::run) {
                return level;
            }
            continue;
        }
        const std::optional<Option> option = optionNamed(argument);
        if (!option) {
            return refuse(argument.starts_with("-")
                              ? "禾鸢：不认识的选项“" + std::string(argument) + "”。"
                              : "禾鸢：不认识的参数“" + std::string(argument) + "”。");
        }
        if (i + std::size_t(option->values) >= arguments.size()) {
            return refuse("禾鸢：选项“" + std::string(argument) + "”后面缺少" +
                          (option->values == 1 ? "一个值。" : "两个值。"));
        }
        if (argument == "--log-level") {
            if (Verdict level = checkLogLevel(arguments[i + 1]);
                level.action != Verdict::Action::run) {
                return level;
            }
        }
        i += std::size_t(option->values);
    }
    return {};
}

std::string usage() {
    return "用法：nerevo [选项]\n"
           "禾鸢是托盘里的小工具：认出你选中、复制或框选的文字里的 A 股、港股、美股，\n"
           "弹出结果卡，或跳到行情软件、行情网页、配对的另一台电脑。\n"
           "没有图形显示（DISPLAY 未设置）时不启动托盘，只运行识别自检。\n"
           "\n"
           "选项：\n"
           "  -h, --help                  显示这段说明，然后退出\n"
           "  --version                   显示版本，然后退出\n"
           "  --log-level 级别            日志的最低级别：trace、debug、info（默认）、\n"
           "                              warn、error、fatal；也可写成 --log-level=级别\n"
           "  --remote-instance 名称      在同一台电脑上再开一份，当作另一台电脑（试跨设备用）；\n"
           "                              名称由 1 到 32 个英文字母、数字、“_”或“-”组成\n"
           "  --remote-test-log           把跨设备的经过写进测试日志\n"
           "  --remote-pairing-manual     配对窗口一打开就是手动配对\n"
           "  --remote-pair-manual 地址 来源\n"
           "                              配对窗口自己向这个地址手动配对；配对码从来源读：\n"
           "                              “-”是标准输入的一行，或只有你能读写的文件（0600）\n"
           "\n"
           "也接受 Qt 的标准选项，如 -platform 名称、-display 显示器。\n";
}

std::string version() {
    return "禾鸢 " + std::string(BuildInfo::version) + "（构建 " + std::string(BuildInfo::build) +
           "）";
}

} // namespace nerevo::CommandLine
