#include "app/shell/RemoteServing.h"

#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "jump/JumpProbeInspection.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteText.h"
#include "remote/RemoteValidation.h"

#include <charconv>

namespace nerevo {

namespace {

std::string flag(bool value) {
    return value ? "true" : "false";
}

// Seconds with a point and the given decimals, whatever the process's locale says.
std::string seconds(double value, int decimals) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

double secondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string joined(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& step : steps) {
        text += (text.empty() ? "" : " | ") + step;
    }
    return text;
}

// Only a notification: nothing was opened.
RemoteOpenOutcome hinted() {
    RemoteOpenOutcome outcome;
    outcome.ok = true;
    outcome.effectiveAction = std::string(toRaw(RemoteAction::hint));
    return outcome;
}

} // namespace

std::shared_ptr<RemoteServing> RemoteServing::create(Services services) {
    return std::shared_ptr<RemoteServing>(new RemoteServing(std::move(services)));
}

RemoteServing::RemoteServing(Services services)
    : s_(std::move(services)) {}

std::optional<std::string> RemoteServing::cleanedPeerText(std::string_view text) {
    std::string cleaned = Utf8Text::prefixCharacters(RemoteText::collapsedName(text), 64);
    return cleaned.empty() ? std::nullopt : std::optional(std::move(cleaned));
}

std::optional<JumpProbe::Target> RemoteServing::bestTarget(const AppSettings& settings) const {
    const JumpDispatch::Dependencies* jumps = s_.jumps;
    if (!jumps || !jumps->isRunning || !jumps->status) {
        return std::nullopt;
    }
    return JumpProbe::bestTarget(
        settings.customTargets(), jumps->isRunning,
        [jumps](const JumpProbe::Target& target) { return jumps->status(target).installed; });
}

std::string_view RemoteServing::failureCode(std::optional<JumpProbe::FailureKind> failure) {
    using Kind = JumpProbe::FailureKind;
    if (!failure) {
        return RemoteErrorCode::openFailed;
    }
    switch (*failure) {
    case Kind::notInstalled:
        return RemoteErrorCode::quoteAppNotInstalled;
    case Kind::launchFailed:
        return RemoteErrorCode::quoteAppLaunchFailed;
    case Kind::notReady:
        return RemoteErrorCode::quoteAppNotReady;
    case Kind::noWindow:
    case Kind::loginPage:
        return RemoteErrorCode::noTargetWindow;
    case Kind::timeout:
        return RemoteErrorCode::timeout;
    case Kind::notAccepted:
    case Kind::typingBlocked:
        return RemoteErrorCode::codeNotAccepted;
    case Kind::activationFailed:
    case Kind::cancelled:
        break;
    }
    return RemoteErrorCode::openFailed;
}

std::string RemoteServing::summaryLine(const RemoteOpenRequest& request,
                                       const RemoteOpenOutcome& outcome) {
    return "[执行] " + request.action + " id=" + request.id + " code#" +
           RemoteValidation::codeHash(request.market, request.code) + " ok=" + flag(outcome.ok) +
           " action=" + outcome.effectiveAction.value_or("-") +
           " reason=" + (outcome.reason ? outcome.reason->code : std::string("-"));
}

RemoteOpenOutcome RemoteServing::executeRemoteOpen(const RemoteOpenRequest& request) {
    const RemoteOpenOutcome outcome = [&] {
        const auto t0 = s_.clock.monotonicNow();
        if (request.action == toRaw(RemoteAction::hint)) {
            notifyRemoteRequest(request, false);
            return hinted();
        }
        const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
        const std::optional<JumpProbe::Target> target = bestTarget(*settings);
        if (!target) {
            const bool installed =
                s_.jumps && s_.jumps->status &&
                JumpDispatch::installedMarketAppCount(*settings, s_.jumps->status) > 0;
            return RemoteOpenOutcome::failure(RemoteValidation::quoteAppErrorCode(installed),
                                              false);
        }
        // Typing into a full-screen application would pull the user out of it.
        if (const JumpProbe::Desktop* desktop = s_.jumps->launch.desktop;
            desktop && JumpProbe::hasFullScreenWindow(*desktop, *target)) {
            notifyRemoteRequest(request, true);
            return hinted();
        }
        const std::optional<platform::RunningApplication> front =
            s_.workspace.frontmostApplication();
        NerevoLog::event(LogLevel::info, "nv.remote.execute.start",
                         {{"request", request.id},
                          {"code_hash", RemoteValidation::codeHash(request.market, request.code)},
                          {"action", request.action},
                          {"target", target->id}},
                         {}, s_.log);
        const JumpProbe::Outcome jump = s_.jumps->runJump(request.code, *target, s_.jumps->launch,
                                                          JumpProbe::defaultJumpTimeout);
        const double elapsed = secondsBetween(t0, s_.clock.monotonicNow());
        const std::string problem = jump.problem.value_or("-");
        NerevoLog::event(LogLevel::info, "nv.remote.execute.done",
                         {{"request", request.id},
                          {"success", flag(jump.success)},
                          {"elapsed_s", seconds(elapsed, 2)}},
                         "problem=" + problem, s_.log);
        s_.testLog("[执行详情] id=" + request.id + " target=" + target->bundleIdentifier +
                   " success=" + flag(jump.success) + " elapsed=" + seconds(elapsed, 1) +
                   "s problem=" + problem + " steps=" + joined(jump.steps));
        if (!jump.success) {
            return RemoteOpenOutcome::failure(failureCode(jump.failure), false);
        }
        restoreFrontmostApplication(front);
        const std::string shown = cleanedPeerText(request.name.value_or("")).value_or(request.code);
        return RemoteOpenOutcome::success(std::string(toRaw(RemoteAction::open)), target->title,
                                          shown + " " + request.code);
    }();
    s_.testLog(summaryLine(request, outcome));
    return outcome;
}

void RemoteServing::notifyRemoteRequest(const RemoteOpenRequest& request, bool fullScreen) {
    const std::string shown = cleanedPeerText(request.name.value_or("")).value_or(request.code);
    platform::UserNotifications::Notification notification;
    notification.identifier = RemoteCrypto::randomUUID().value_or("");
    if (fullScreen) {
        notification.title = "另一台正在全屏：" + shown;
        notification.body = "点这条通知在本机打开 " + request.code;
    } else {
        notification.title = "另一台电脑发来：" + shown;
        notification.body = RemoteCrypto::deviceDisplayName(request.from.name) + " 让你看 " +
                            shown + "（" + request.code + "），点开在本机打开。";
    }
    notification.userInfo = {{"code", request.code}, {"market", request.market}, {"name", shown}};
    // The notification centre belongs to the main thread.
    s_.main.async([weak = weak_from_this(), notification = std::move(notification)] {
        if (const auto self = weak.lock(); self && self->s_.notifications) {
            self->s_.notifications->post(notification);
        }
    });
}

void RemoteServing::restoreFrontmostApplication(
    const std::optional<platform::RunningApplication>& app) {
    if (!app || app->processId == s_.workspace.currentApplication().processId) {
        return;
    }
    s_.main.after(kRestoreDelay, [weak = weak_from_this(), processId = app->processId] {
        if (const auto self = weak.lock()) {
            self->s_.workspace.activate(processId);
        }
    });
}

std::optional<RemoteQuoteState> RemoteServing::localQuoteState() const {
    RemoteQuoteState state;
    state.delivery = "app";
    if (const std::optional<JumpProbe::Target> target = bestTarget(*s_.settings.snapshot())) {
        const JumpProbe::AppStatus status = s_.jumps->status(*target);
        state.running = status.running;
        state.installed = status.installed;
        state.app = target->title;
    }
    return state;
}

void RemoteServing::openFromNotification(const platform::UserNotifications::UserInfo& userInfo) {
    const auto code = userInfo.find("code");
    if (code == userInfo.end() || !s_.jumps) {
        return;
    }
    s_.workers.async([weak = weak_from_this(), code = code->second] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const JumpProbe::Outcome outcome =
            JumpDispatch::perform(code, *self->s_.settings.snapshot(), *self->s_.jumps);
        if (outcome.success || !outcome.problem || outcome.problem->empty()) {
            return;
        }
        self->s_.main.async([weak, problem = *outcome.problem] {
            const auto self = weak.lock();
            ShellCard* card = self ? self->s_.card : nullptr;
            if (const auto shown = card ? card->shownGeneration() : std::nullopt) {
                card->setStatus(problem, true, *shown);
            }
        });
    });
}

} // namespace nerevo
