#pragma once

// The console's views on the offscreen platform, on the kit's fixture (a manual main queue
// behind every delay, the appearance and the scale put back).

#include "platform/fake/FakePlatform.h"
#include "ui_qt/ControlsFixture.h"
#include "windows/ConsoleWindowController.h"

#include <string>
#include <vector>

namespace nerevo::test {

inline bool sameToken(const DynamicColor* a, const DynamicColor& b) {
    return a && a->pair().light == b.pair().light && a->pair().dark == b.pair().dark;
}

inline PinnedCardSummary pinnedCard(std::string id, bool topmost = false) {
    PinnedCardSummary card;
    card.id = std::move(id);
    card.title = "贵州茅台";
    card.detail = "600519";
    card.isTopmost = topmost;
    return card;
}

// A watching console's record with the targets given.
inline ConsoleModel consoleModel(std::vector<TrayTargetOption> targets = {},
                                 std::string selected = "auto") {
    ConsoleModel model;
    model.statusLabel = "在盯";
    model.statusTitle = "正在盯着你选中的字";
    model.statusDetail = "本周跳了 3 次 · 还没有可再跳的记录";
    model.statusKind = ConsoleModel::StatusKind::watching;
    model.enabled = true;
    model.regionOCREnabled = true;
    model.targets = std::move(targets);
    model.selectedTargetID = std::move(selected);
    model.week = {"12-28 → 01-03", 3, 1, 0};
    model.pauseLabel = ConsoleModel::kPauseLabel;
    return model;
}

inline std::vector<TrayTargetOption> targetOptions(int count) {
    std::vector<TrayTargetOption> options;
    const char* ids[] = {"auto", "ths", "em", "xueqiu", "tencent", "peer"};
    for (int i = 0; i < count; ++i) {
        options.push_back({ids[i % 6], "目标" + std::to_string(i), "提示" + std::to_string(i)});
    }
    return options;
}

} // namespace nerevo::test
