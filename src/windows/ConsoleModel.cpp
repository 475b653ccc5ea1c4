#include "windows/ConsoleModel.h"

#include <cstdio>
#include <ctime>

namespace nerevo {

namespace {

// "HH:mm" of the moment in the local time zone.
std::string clockText(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) {
        return "--:--";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

} // namespace

std::optional<TrayPeerOption> consolePeerOption(const ConsoleModelInputs& inputs) {
    if (inputs.peerAvailability.kind != PeerTargetAvailability::Kind::enabled) {
        return std::nullopt;
    }
    TrayPeerOption option;
    option.title = inputs.peerName && !inputs.peerName->empty()
                       ? *inputs.peerName
                       : std::string(title(JumpPreference::peer));
    option.hint = inputs.settings.jumpPreference == JumpPreference::peer
                      ? std::string("当前跳转")
                      : std::string(label(inputs.peerPresence));
    return option;
}

ConsoleModel makeConsoleModel(const ConsoleModelInputs& inputs) {
    using Kind = ConsoleModel::StatusKind;
    ConsoleModel model;
    if (!inputs.trusted) {
        model.statusLabel = "停用";
        model.statusTitle = "辅助功能未开启，取词已暂停";
        model.statusDetail = "到系统设置的「辅助功能」里勾选禾鸢，授权后自动恢复。";
        model.statusKind = Kind::blocked;
        model.enabled = false;
    } else if (inputs.paused) {
        model.statusLabel = "歇着";
        model.statusTitle = "取词已暂停";
        model.statusDetail = "点右上角开关，或下面「接着盯」继续。";
        model.statusKind = Kind::paused;
        model.enabled = false;
    } else {
        model.statusLabel = "在盯";
        model.statusTitle = "正在盯着你选中的字";
        model.statusKind = Kind::watching;
        model.enabled = true;
        model.statusDetail = "本周跳了 " + std::to_string(inputs.week.jumps) + " 次 · ";
        if (inputs.history.empty()) {
            model.statusDetail += "还没有可再跳的记录";
        } else {
            const JumpHistoryEntry& newest = inputs.history.front();
            model.statusDetail += "最近 " + newest.name + " " + clockText(newest.date);
        }
    }
    const AppSettings& settings = inputs.settings;
    model.commandCEnabled = settings.enableCommandCTrigger;
    model.regionOCREnabled = settings.ocrRegionEnabled;
    model.clipboardImageEnabled = settings.ocrClipboardImageEnabled;
    const TargetStatus status =
        inputs.targetStatus ? inputs.targetStatus
                            : [](const JumpProbe::Target&) { return JumpProbe::AppStatus{}; };
    model.targets = trayTargetOptions(settings, status, consolePeerOption(inputs));
    model.selectedTargetID = selectedTargetID(settings);
    model.week = inputs.week;
    model.pauseLabel = inputs.paused ? ConsoleModel::kResumeLabel : ConsoleModel::kPauseLabel;
    model.pinnedCards = inputs.pinnedCards;
    return model;
}

bool ConsoleRefreshThrottle::admit(bool immediate, std::chrono::steady_clock::time_point now) {
    if (!immediate && last_ && now - *last_ < kInterval) {
        return false;
    }
    last_ = now;
    return true;
}

} // namespace nerevo
