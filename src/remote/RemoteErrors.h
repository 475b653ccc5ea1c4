#pragma once

// The error vocabulary of the cross-device protocol: the codes, the Chinese sentence a user sees
// for each, the reason record and the plain JSON error body.

#include "remote/RemoteJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// Every code is an exact, case-sensitive text; a peer (also one running the Windows build) may
// send codes this side never produces, so all of them are known here.
namespace RemoteErrorCode {
inline constexpr std::string_view badRequest = "E_BAD_REQUEST";
inline constexpr std::string_view unsupportedMedia = "E_UNSUPPORTED_MEDIA";
inline constexpr std::string_view tooLarge = "E_TOO_LARGE";
inline constexpr std::string_view methodNotAllowed = "E_METHOD_NOT_ALLOWED";
inline constexpr std::string_view notFound = "E_NOT_FOUND";
inline constexpr std::string_view versionTooOld = "E_VERSION_TOO_OLD";
inline constexpr std::string_view versionUnsupported = "E_VERSION_UNSUPPORTED";
inline constexpr std::string_view unknownPeer = "E_UNKNOWN_PEER";
inline constexpr std::string_view notPaired = "E_NOT_PAIRED";
inline constexpr std::string_view peerMismatch = "E_PEER_MISMATCH";
inline constexpr std::string_view notLocalTarget = "E_NOT_LOCAL_TARGET";
inline constexpr std::string_view decryptFailed = "E_DECRYPT_FAILED";
inline constexpr std::string_view replay = "E_REPLAY";
inline constexpr std::string_view clockSkew = "E_CLOCK_SKEW";
inline constexpr std::string_view epochInvalid = "E_EPOCH_INVALID";
inline constexpr std::string_view seqExhausted = "E_SEQ_EXHAUSTED";
inline constexpr std::string_view epochExhausted = "E_EPOCH_EXHAUSTED";
inline constexpr std::string_view idConflict = "E_ID_CONFLICT";
inline constexpr std::string_view rateLimited = "E_RATE_LIMITED";
inline constexpr std::string_view internal = "E_INTERNAL";
inline constexpr std::string_view unavailable = "E_UNAVAILABLE";
inline constexpr std::string_view noQuoteApp = "E_NO_QUOTE_APP";
inline constexpr std::string_view quoteAppNotInstalled = "E_QUOTE_APP_NOT_INSTALLED";
inline constexpr std::string_view quoteAppNotRunning = "E_QUOTE_APP_NOT_RUNNING";
inline constexpr std::string_view quoteAppLaunchFailed = "E_QUOTE_APP_LAUNCH_FAILED";
inline constexpr std::string_view quoteAppNotReady = "E_QUOTE_APP_NOT_READY";
inline constexpr std::string_view codeNotAccepted = "E_CODE_NOT_ACCEPTED";
inline constexpr std::string_view openFailed = "E_OPEN_FAILED";
inline constexpr std::string_view noTargetWindow = "E_NO_TARGET_WINDOW";
inline constexpr std::string_view noPermission = "E_NO_PERMISSION";
inline constexpr std::string_view desktopLocked = "E_DESKTOP_LOCKED";
inline constexpr std::string_view inProgress = "E_IN_PROGRESS";
inline constexpr std::string_view duplicate = "E_DUPLICATE";
inline constexpr std::string_view loop = "E_LOOP";
inline constexpr std::string_view targetFullscreen = "E_TARGET_FULLSCREEN";
inline constexpr std::string_view timeout = "E_TIMEOUT";
inline constexpr std::string_view peerOffline = "E_PEER_OFFLINE";
inline constexpr std::string_view discoveryFailed = "E_DISCOVERY_FAILED";
inline constexpr std::string_view staleResponse = "E_STALE_RESPONSE";
inline constexpr std::string_view cancelled = "E_CANCELLED";
inline constexpr std::string_view pairingDisabled = "E_PAIRING_DISABLED";
inline constexpr std::string_view pairingBusy = "E_PAIRING_BUSY";
inline constexpr std::string_view pairingPeerInitiating = "E_PAIRING_PEER_INITIATING";
inline constexpr std::string_view pairingCodeInvalid = "E_PAIRING_CODE_INVALID";
inline constexpr std::string_view pairingExpired = "E_PAIRING_EXPIRED";
inline constexpr std::string_view pairingLocked = "E_PAIRING_LOCKED";
inline constexpr std::string_view pairingReplay = "E_PAIRING_REPLAY";
} // namespace RemoteErrorCode

namespace RemoteCopy {
// The user text of a code; every code outside the table (the empty one too) gets the text of
// "E_INTERNAL". What a user sees is always looked up here, never the text a peer sent.
std::string_view message(std::string_view code);
} // namespace RemoteCopy

// One refusal or failure.
struct RemoteReason {
    std::string code{};
    std::string message{};
    bool retryable = false;

    // A reason made on this side: its message is always this side's text for the code.
    static RemoteReason make(std::string_view code, bool retryable = false);

    static std::optional<RemoteReason> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteReason&) const = default;
};

// The plain JSON body of every answer whose HTTP status is not 200.
struct RemoteErrorBody {
    bool ok = false;
    std::int64_t v = 0;
    RemoteReason error{};
    std::optional<std::string> id{};
    // Only in version refusals (426).
    std::optional<std::int64_t> current{};
    std::optional<std::int64_t> minSupported{};

    static std::optional<RemoteErrorBody> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteErrorBody&) const = default;
};

} // namespace nerevo
