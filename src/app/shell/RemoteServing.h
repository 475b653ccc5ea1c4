#pragma once

// What this computer does for the paired one: a received open carried out through the local
// jump (or turned into a notification when it is a hint or the market application is full
// screen), the state of the market application for the peer's probes, and the click on such a
// notification, which opens the stock here. A received open runs on the engine's execution
// queue and blocks it for the whole jump; the state is asked on the server's thread. Both read
// the settings from the store's snapshot; notifications and the return to the application the
// user was in go through the main queue.

#include "app/shell/ShellCard.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "jump/JumpDispatch.h"
#include "platform/Clock.h"
#include "platform/Queues.h"
#include "platform/UserNotifications.h"
#include "platform/Workspace.h"
#include "remote/RemoteEngine.h"
#include "remote/RemoteMessages.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

class RemoteServing : public std::enable_shared_from_this<RemoteServing> {
public:
    // The application the user was in comes back this long after a received open.
    static constexpr std::chrono::milliseconds kRestoreDelay{250};

    struct Services {
        AppSettingsStore& settings;
        // How jumps reach the market applications; none: no application is ever found.
        const JumpDispatch::Dependencies* jumps;
        platform::Workspace& workspace;
        platform::MainQueue& main;
        // The notification click's jump.
        platform::TaskQueue& workers;
        // None: nothing is posted.
        platform::UserNotifications* notifications;
        // Where a failed notification click says why; may be none.
        ShellCard* card;
        const platform::Clock& clock;
        LogFile& log;
        // The cross-device test log; called from any thread.
        std::function<void(std::string_view)> testLog;
    };

    static std::shared_ptr<RemoteServing> create(Services services);

    // Carries out the request: a hint (or an open for a full-screen application) becomes a
    // notification, an open a jump into the best market application; every failure is an
    // outcome with its error code.
    RemoteOpenOutcome executeRemoteOpen(const RemoteOpenRequest& request);
    // The best market application's state ("app", running, installed, its title); neither
    // running nor installed without one.
    std::optional<RemoteQuoteState> localQuoteState() const;
    // A click on a notification with a "code": that stock by the jump preference, on a worker.
    void openFromNotification(const platform::UserNotifications::UserInfo& userInfo);
    void notifyRemoteRequest(const RemoteOpenRequest& request, bool fullScreen);
    // Brings the application back after kRestoreDelay, unless it is this program.
    void restoreFrontmostApplication(const std::optional<platform::RunningApplication>& app);

    // "[执行] open id=… code#… ok=… action=… reason=…"
    static std::string summaryLine(const RemoteOpenRequest& request,
                                   const RemoteOpenOutcome& outcome);
    // The error code a failed jump answers with.
    static std::string_view failureCode(std::optional<JumpProbe::FailureKind> failure);
    // Text the peer wrote, fit for a title or body: no control characters, at most 64
    // characters; none when nothing is left.
    static std::optional<std::string> cleanedPeerText(std::string_view text);
    // The market application a received open would use now: the first running, else the first
    // installed, of the built-in and custom ones.
    std::optional<JumpProbe::Target> bestTarget(const AppSettings& settings) const;

private:
    explicit RemoteServing(Services services);

    Services s_;
};

} // namespace nerevo
