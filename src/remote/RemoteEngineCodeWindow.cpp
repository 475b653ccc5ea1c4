// The pairing code window: a fresh code, the window kept while its handshake runs, the pairing
// timer that renews an unused code and ends a handshake that hangs; cancelling a pairing in
// either role, and the failure report every pairing step shares.

#include "remote/RemoteEngine.h"
#include "remote/RemotePairingCode.h"

#include <algorithm>

namespace nerevo {

namespace {

// duration_cast cuts off whatever is finer than the target's tick. The timer side and TimePoint
// may count in different units, so each has its own conversion.
platform::Duration durationOf(double seconds) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
}

RemoteEngine::TimePoint::duration systemDurationOf(double seconds) {
    return std::chrono::duration_cast<RemoteEngine::TimePoint::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

void RemoteEngine::writeSharedLog(LogLevel level, std::string_view event, LogFields fields,
                                  std::optional<std::string> message) const {
    // The record owns its text: event is only a borrowed view, so it is copied, while fields and
    // message are moved in.
    sharedLog_(LogRecord{level, std::string(event), std::move(fields), std::move(message)});
}

// The log entry and the Failed state carry the same message. This leaves the code window and its
// session as they are, so a caller that must end them does that first, as pairingTimerFired does.
void RemoteEngine::failPairing(const RemoteReason& reason, bool withRetryable) {
    LogFields fields{{"code", logSafe(reason.code)}};
    if (withRetryable) {
        fields.emplace_back("retryable", reason.retryable ? "1" : "0");
    }
    writeSharedLog(LogLevel::error, "nv.pair.fail", std::move(fields), reason.message);
    setPairingState(PairingState::Failed{reason.message});
}

// Returns the code that is now on offer, kept or fresh, or nullopt when the engine is not running,
// a peer is already stored, or no code could be drawn. A given code is used as it stands; without
// one a code is drawn.
std::optional<std::string> RemoteEngine::openCodeWindow(std::optional<std::string> code) {
    platform::CancelToken finish;
    {
        std::lock_guard lock(stateLock_);
        if (!isRunning_) {
            return std::nullopt;
        }
        // The token is copied under the lock and cancelled after it is released, the same pattern
        // armTimer uses.
        finish = finishTimer_;
    }
    finish.cancel();
    // A paired computer opens no window: the user unpairs first.
    if (!store_.all().empty()) {
        failPairing(RemoteReason::make(RemoteErrorCode::peerMismatch), false);
        return std::nullopt;
    }
    std::optional<std::string> kept;
    {
        std::lock_guard lock(stateLock_);
        const auto& window = responderWindow_;
        // An unexpired window is kept only if a handshake has begun or been approved, and only if
        // the caller does not ask for another code. With code A in such a window, a call with no
        // code or with A keeps it, while a call with B replaces it. A window nobody has used yet
        // is always replaced.
        if (window && window->expiresAt > clock_.now() && (window->session || window->approved) &&
            (!code || *code == window->code)) {
            kept = window->code;
        }
    }
    if (kept) {
        log("nv.pair.session.keep", {}, "保留进行中的配对会话，不重置配对码");
        // State, expiry and timer stay untouched, so the running handshake keeps the deadline it
        // already had.
        return kept;
    }
    resumePendingRevokes();
    {
        std::lock_guard lock(stateLock_);
        pairingNotice_.reset();
    }
    const std::optional<std::string> fresh = code ? code : RemotePairingCode::draw(random_);
    if (!fresh) {
        return std::nullopt;
    }
    ResponderWindow window;
    window.code = *fresh;
    window.expiresAt = clock_.now() + systemDurationOf(pairingTTL);
    const TimePoint expiresAt = window.expiresAt;
    {
        std::lock_guard lock(stateLock_);
        // The whole window is swapped, so a session or approval held by the old one goes with its
        // code.
        responderWindow_ = std::move(window);
    }
    setPairingState(PairingState::ResponderCode{*fresh, expiresAt});
    server_->updateTXT(bonjourTXT());
    // The same span sets expiresAt and the timer, so pairingTimerFired runs at about the moment
    // the code expires and can open the next window.
    armPairingTimer(pairingTTL);
    log("nv.pair.session.open", {}, "已打开配对窗口");
    if (!instanceSuffix_.empty()) {
        // A test instance says that a code exists, never which.
        log("nv.pair.code.selfcheck", {{"len", std::to_string(fresh->size())}});
    }
    return fresh;
}

// Arms the new timer, swaps it into the given member under the lock, then cancels the one it
// replaced. Each member thus holds at most one live token. The weak pointer keeps a waiting timer
// from prolonging the engine's life.
void RemoteEngine::armTimer(platform::CancelToken RemoteEngine::*timer, double seconds,
                            void (RemoteEngine::*body)()) {
    // Callers may pass a remaining time that has already run out: -2.5 becomes 0, so the timer is
    // due at once.
    const platform::CancelToken armed =
        main_.after(durationOf(std::max(seconds, 0.0)), [weak = weak_from_this(), body] {
            if (const auto self = weak.lock()) {
                ((*self).*body)();
            }
        });
    platform::CancelToken previous;
    {
        std::lock_guard lock(stateLock_);
        previous = std::exchange(this->*timer, armed);
    }
    previous.cancel();
}

void RemoteEngine::armPairingTimer(double seconds) {
    armTimer(&RemoteEngine::pairingTimer_, seconds, &RemoteEngine::pairingTimerFired);
}

// What happens depends on the state when the timer fires, not when it was armed. A state handled
// by neither branch is left alone.
void RemoteEngine::pairingTimerFired() {
    using S = PairingState;
    const PairingState state = pairingState();
    if (state.is<S::ResponderCode>()) {
        // A window kept after a refusal lives to its own expiry, which a timer may reach a
        // moment early.
        std::optional<double> left;
        {
            std::lock_guard lock(stateLock_);
            const TimePoint now = clock_.now();
            // With 0.2 s left and a session present, the timer is armed again for 0.2 s. With no
            // session, the code is renewed even though that moment remains.
            if (responderWindow_ && responderWindow_->session &&
                responderWindow_->expiresAt > now) {
                left = std::chrono::duration<double>(responderWindow_->expiresAt - now).count();
            }
        }
        if (left) {
            armPairingTimer(*left);
        } else {
            openCodeWindow();
        }
        return;
    }
    if (state.is<S::ResponderPendingApproval>() || state.is<S::ResponderAwaitingFinish>() ||
        state.is<S::InitiatorAwaitingFingerprint>()) {
        // cancelPairing sets Idle, so it has to come before failPairing; the other way round, Idle
        // would overwrite the failure the user should see.
        cancelPairing();
        failPairing(RemoteReason::make(RemoteErrorCode::peerOffline), false);
    }
}

void RemoteEngine::showKeptCode() {
    std::optional<ResponderWindow> window;
    {
        std::lock_guard lock(stateLock_);
        window = responderWindow_;
    }
    if (!window) {
        setPairingState(PairingState::Idle{});
        return;
    }
    // The same code and expiry, renewed when it runs out; a refused session stays in the window
    // for the initiator's poll to read.
    setPairingState(PairingState::ResponderCode{window->code, window->expiresAt});
    // The wait is what remains of the original expiry, not a new pairingTTL, so showing the code
    // again never extends its life.
    armPairingTimer(std::chrono::duration<double>(window->expiresAt - clock_.now()).count());
}

// The state goes to Idle whether or not a window existed. The TXT record is published again only
// when dropPairingSessions reports that one was dropped.
void RemoteEngine::cancelPairing() {
    const bool hadWindow = dropPairingSessions();
    setPairingState(PairingState::Idle{});
    if (hadWindow) {
        server_->updateTXT(bonjourTXT());
    }
}

// The expiry is handed out, not checked: a window past its time is still returned until it is
// replaced or dropped, so callers compare expiresAt themselves.
std::optional<RemotePairingState::ResponderCode> RemoteEngine::openCode() const {
    std::lock_guard lock(stateLock_);
    if (!responderWindow_) {
        return std::nullopt;
    }
    return PairingState::ResponderCode{responderWindow_->code, responderWindow_->expiresAt};
}

std::optional<std::string> RemoteEngine::pairingNotice() const {
    std::lock_guard lock(stateLock_);
    return pairingNotice_;
}

} // namespace nerevo
