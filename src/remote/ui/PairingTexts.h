#pragma once

// Every text the pairing window shows, in one table. Texts that name a peer or a number are
// built by the model from the pieces here.

#include "core/KeyNames.h"

#include <string>
#include <string_view>

namespace nerevo::PairingTexts {

using T = std::string_view;

inline constexpr T windowTitle = "禾鸢 · 跨设备";
inline constexpr T subtitleUnpaired = "配对一次即可，之后重启不用再配。";
inline constexpr T subtitlePairedPrefix = "已与 ";
inline constexpr T subtitlePairedSuffix = " 配对。";
inline constexpr T modeAutomatic = "自动配对";
inline constexpr T modeManual = "手动配对";

// Automatic face.
inline constexpr T searching = "正在搜寻附近的电脑…";
inline constexpr T searchingAgain = "正在重新搜寻…";
inline constexpr T autoHint =
    "点击电脑名称即可配对；灰色设备表示对方还没打开配对入口；配对时两端会显示同一个 "
    "6 位核对码。";
inline constexpr T retry = "重新搜寻";
inline constexpr T noDevices = "未发现设备";
inline constexpr T peerClosedSuffix = "（未打开配对入口）";
inline constexpr T comparingWhileWaiting = "与对方屏幕核对核对码，等待对方同意…";

// Manual face.
inline constexpr T manualIndex = "02";
inline constexpr T manualNote = "跨网段或发现不到时用；把本机地址给对方，或输入对方地址";
inline constexpr T rowLocalAddress = "本机地址";
inline constexpr T rowLocalCode = "本机配对码";
inline constexpr T rowPeerAddress = "对方地址";
inline constexpr T rowPeerCode = "对方配对码";
inline constexpr T clickToCopy = "点击复制";
inline constexpr T noCode = "—";
inline constexpr T noLocalAddress = "本机没有另一台电脑能连进来的局域网地址";
inline constexpr T changeCode = "换一个";
inline constexpr T addressPlaceholder = "例如 192.168.1.8:52845";
inline constexpr T codePlaceholder = "6 位数字";
inline constexpr T paste = "粘贴";
inline constexpr T pair = "配对";
inline constexpr T copied = "已复制";
inline constexpr T remainingPrefix = "剩余 ";
inline constexpr T remainingSuffix = " 秒";
inline constexpr T renewsSuffix = " 后换新";
inline constexpr T enterAddress = "输入对方的 IP:端口。";
inline constexpr T enterCode = "输入对方屏幕上的 6 位数字。";
inline constexpr T connectingToPeer = "正在连接对方…";

// Check-code section.
inline constexpr T approve = "同意";
inline constexpr T reject = "拒绝";
inline constexpr T cancel = "取消";
inline constexpr T confirmInitial = "核对一致，完成配对";
inline constexpr T requestsPairingSuffix = " 请求配对";
inline constexpr T compareAutomatic = "对方请求配对，核对下方核对码是否与对方屏幕一致。";
inline constexpr T compareManual =
    "核对下方核对码是否与对方屏幕一致；同意后将验证对方输入的配对码。";
inline constexpr T approvedPrefix = "已同意 ";
inline constexpr T approvedSuffix = " 配对";
inline constexpr T approvedWaiting = "已同意，等待对方完成配对…";
inline constexpr T waitingPrefix = "等待 ";
inline constexpr T waitingSuffix = " 同意";
inline constexpr T generatedPrefix = "与 ";
inline constexpr T generatedSuffix = " 的核对码已生成，请与对方屏幕核对。";

// Paired face.
inline constexpr T pairedIndex = "03";
inline constexpr T pairedTitle = "已配对";
inline constexpr T pairedInitial = "配对关系保存在本机，重启不需要重新配对。";
inline constexpr T pairedLabelPrefix = "已配对：";
inline constexpr T pairedLabelSuffix = "。";
inline constexpr T rowConnectionAddress = "连接地址";
inline constexpr T addressFieldPlaceholder = "自动发现时可不填";
inline constexpr T updateAddress = "更新";
inline constexpr T unpair = "解除配对";
inline constexpr T repair = "重新配对…";
inline constexpr T connectionStatus = "查看当前连接状态";
inline constexpr T addressAutomatic = "已改为自动发现。";
inline constexpr T addressUpdated = "地址已更新，配对关系不变。";
inline constexpr T addressMalformed = "地址格式不对，示例：192.168.1.8:52101";
inline constexpr T automaticEndpoint = "自动发现";

// The page tail and the footer.
// The card's keys for a send (Alt+Enter) and a prompt only (with Shift as well).
inline std::string afterPairing() {
    namespace M = platform::HotkeyModifier;
    return "配对后：在结果卡点「发到另一台」直接过去；" +
           KeyNames::combination(M::option, "Enter") + " 同样能发，" +
           KeyNames::combination(M::option | M::shift, "Enter") + " 只让对方提示。";
}
inline constexpr T close = "关闭";

// Actions.
inline constexpr T choosePeer = "先选一台附近的电脑。";
inline constexpr T finishing = "正在完成配对，请稍候…";
inline constexpr T pendingHereSuffix = " 正在请求配对，请在上方点「同意」。";
inline constexpr T connectingPrefix = "正在连接 ";
inline constexpr T ellipsis = "…";
inline constexpr T waitingApprovalSuffix = " 同意…";

// The unpair sheet and its outcomes.
inline constexpr T unpairQuestion = "解除配对？";
inline constexpr T unpairExplanation = "解除后两台电脑需要重新配对才能跨设备打开。";
inline constexpr T unpairing = "正在通知对方解除配对…";
inline constexpr T unpairDelivered = "已解除配对。";
inline constexpr T unpairUnconfirmed =
    "已在本机解除；对方未确认。若对方仍显示已配对，请让对方重新配对覆盖。";
inline constexpr T unpairUnreachable = "已在本机解除；暂时联系不到对方。对方下次上线后会自动同步。";

} // namespace nerevo::PairingTexts
