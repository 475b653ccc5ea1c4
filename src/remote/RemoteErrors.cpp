/*
 * Turns protocol error codes into user sentences and carries them to and from JSON. A constant
 * table pairs codes with texts, and the lookup in RemoteCopy serves reasons made on this side. A
 * reason read from a peer skips the lookup and keeps the message as it arrived, so text for
 * display has to be looked up again by code. The error body nests one reason and adds the protocol
 * version and optional details. Nothing here holds mutable state.
 */
#include "remote/RemoteErrors.h"

#include <array>
#include <utility>

namespace nerevo {

namespace {

using CodeText = std::pair<std::string_view, std::string_view>;

// The lookup takes the first row whose code matches, so a second row for the same code would never
// be reached. A code declared in the header without a row here still compiles, but users then see
// the general text of internal.
constexpr CodeText kMessages[] = {
    {RemoteErrorCode::badRequest, "另一台电脑收到的请求不完整，请重试。"},
    {RemoteErrorCode::unsupportedMedia, "两端版本不一致，请升级后再试。"},
    {RemoteErrorCode::tooLarge, "这次要发送的内容太大，没有发出去。"},
    {RemoteErrorCode::methodNotAllowed, "操作方式不对，请重试。"},
    {RemoteErrorCode::notFound, "另一台电脑没有这个功能，请升级。"},
    {RemoteErrorCode::versionTooOld, "另一台电脑版本过旧，请先升级。"},
    {RemoteErrorCode::versionUnsupported, "两端协议不兼容，请把两台都升级到最新版。"},
    {RemoteErrorCode::unknownPeer, "这台设备与本机的配对关系已不存在，请重新配对。"},
    {RemoteErrorCode::notPaired, "还没和另一台电脑配对。"},
    {RemoteErrorCode::peerMismatch, "配对信息和这台设备对不上，请重新配对。"},
    {RemoteErrorCode::notLocalTarget, "这条请求不是发给这台电脑的。"},
    {RemoteErrorCode::decryptFailed, "配对信息已失效，请重新配对。"},
    {RemoteErrorCode::replay, "请求已过期，请重试。"},
    {RemoteErrorCode::clockSkew, "两台电脑时间差太大，请校准时间后重试。"},
    {RemoteErrorCode::epochInvalid, "配对状态异常，请重试；仍失败请重新配对。"},
    {RemoteErrorCode::seqExhausted, "配对密钥已用尽，请重新配对。"},
    {RemoteErrorCode::epochExhausted, "配对密钥已用尽，请重新配对。"},
    {RemoteErrorCode::idConflict, "请求编号冲突，请重试。"},
    {RemoteErrorCode::rateLimited, "操作太频繁，请稍后再试。"},
    {RemoteErrorCode::internal, "另一台电脑出错了，请重试。"},
    {RemoteErrorCode::unavailable, "另一台电脑暂时不可用，请稍后再试。"},
    {RemoteErrorCode::noQuoteApp, "另一台电脑没装行情软件，这次没打开。"},
    {RemoteErrorCode::quoteAppNotInstalled, "另一台电脑没装行情软件，这次没打开。"},
    {RemoteErrorCode::quoteAppNotRunning, "另一台电脑装了行情软件，但当前没在运行，这次没打开。"},
    {RemoteErrorCode::quoteAppLaunchFailed, "另一台电脑启动行情软件失败，请稍后重试。"},
    {RemoteErrorCode::quoteAppNotReady, "另一台电脑已启动行情软件，但还没就绪，可稍后重试。"},
    {RemoteErrorCode::codeNotAccepted, "另一台电脑的行情软件不认这个代码。"},
    {RemoteErrorCode::openFailed, "另一台电脑打开失败，可以重试。"},
    {RemoteErrorCode::noTargetWindow, "另一台电脑没找到行情软件窗口，可以重试。"},
    {RemoteErrorCode::noPermission,
     "另一台电脑的行情软件以管理员身份运行，禾鸢不是，Windows "
     "会丢弃禾鸢的按键；请以管理员身份重新打开禾鸢，或让行情软件用普通身份启动。"},
    {RemoteErrorCode::desktopLocked,
     "另一台电脑的屏幕锁着或远程桌面已断开，解锁或重新连接后再试。"},
    {RemoteErrorCode::inProgress, "刚才那只正在打开，稍等一下。"},
    {RemoteErrorCode::duplicate, "刚才那只已经打开了。"},
    {RemoteErrorCode::loop, "检测到回环，已忽略这次请求。"},
    {RemoteErrorCode::targetFullscreen, "另一台电脑正在全屏，已改为提示。"},
    {RemoteErrorCode::timeout, "另一台电脑没有响应，可重试。"},
    {RemoteErrorCode::peerOffline, "未连接到另一台电脑，可重试。"},
    {RemoteErrorCode::discoveryFailed, "没找到另一台电脑，请确认两台在同一网络。"},
    {RemoteErrorCode::staleResponse, "另一台电脑回得太晚，请重试。"},
    {RemoteErrorCode::cancelled, "已取消。"},
    {RemoteErrorCode::pairingDisabled, "另一台电脑没打开配对入口。"},
    {RemoteErrorCode::pairingBusy, "另一台电脑正在配对，请稍后再试。"},
    {RemoteErrorCode::pairingPeerInitiating, "另一台电脑也在发起配对，请稍候。"},
    {RemoteErrorCode::pairingCodeInvalid, "配对码不对或已失效，请在对方电脑上重新获取。"},
    {RemoteErrorCode::pairingExpired, "配对码已过期，请在另一台电脑上重新生成。"},
    {RemoteErrorCode::pairingLocked, "配对失败太多次，请等 5 分钟再试。"},
    {RemoteErrorCode::pairingReplay, "这次配对已失效，请重新配对。"},
};

} // namespace

std::string_view RemoteCopy::message(std::string_view code) {
    for (const auto& [known, text] : kMessages) {
        if (known == code) {
            return text;
        }
    }
    // An unknown code is answered by one more lookup: "E_FOO" matches no row, so the call repeats
    // with "E_INTERNAL" and returns its text. The internal row must stay in the table, or this
    // recursion would never end.
    return message(RemoteErrorCode::internal);
}

RemoteReason RemoteReason::make(std::string_view code, bool retryable) {
    // The text is copied into the reason, so the reason owns its strings and does not depend on
    // the lifetime of the caller's code.
    return RemoteReason{std::string(code), std::string(RemoteCopy::message(code)), retryable};
}

std::optional<RemoteReason> RemoteReason::fromJson(const RemoteJson::Value& value) {
    RemoteJson::Reader r(value);
    // Braced initialisers are evaluated left to right, so the fields are read in member order. The
    // values follow the struct's layout, so reordering its members means reordering these reads
    // too.
    RemoteReason reason{r.string("code"), r.string("message"), r.boolean("retryable")};
    return r.finish(std::move(reason));
}

RemoteJson::Object RemoteReason::toJson() const {
    return {{"code", code}, {"message", message}, {"retryable", retryable}};
}

std::optional<RemoteErrorBody> RemoteErrorBody::fromJson(const RemoteJson::Value& value) {
    RemoteJson::Reader r(value);
    RemoteErrorBody body;
    body.ok = r.boolean("ok");
    body.v = r.integer<std::int64_t>("v");
    body.error = r.object<RemoteReason>("error");
    body.id = r.optionalString("id");
    body.current = r.optionalInteger<std::int64_t>("current");
    body.minSupported = r.optionalInteger<std::int64_t>("minSupported");
    return r.finish(std::move(body));
}

// ok, v and error are written unconditionally, while the three optionals go through putOptional.
// The keys must stay the same as those fromJson reads.
RemoteJson::Object RemoteErrorBody::toJson() const {
    RemoteJson::Object o{{"ok", ok}, {"v", v}, {"error", error.toJson()}};
    RemoteJson::putOptional(o, "id", id);
    RemoteJson::putOptional(o, "current", current);
    RemoteJson::putOptional(o, "minSupported", minSupported);
    return o;
}

} // namespace nerevo
