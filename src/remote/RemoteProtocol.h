#pragma once

// Constants and enumerations of the cross-device protocol. Both computers of a pairing (this
// one and a peer that may run the Windows build) rely on every value here.

#include <cstdint>
#include <optional>
#include <string_view>

namespace nerevo {

namespace RemoteProtocol {
// The `v` of every message written here; also bound into the envelope's associated data and the
// pairing key schedule.
inline constexpr int version = 1;
inline constexpr int minSupportedVersion = 1;
// Largest request body in bytes.
inline constexpr int maxBodyBytes = 65536;
// Seconds the answer of a finished open request is kept for repeats of the same id.
inline constexpr double completedResponseTTL = 300.0;
// Seconds a pairing window and its six-digit code live by default.
inline constexpr double pairingTTL = 600.0;
// Seconds within which the same stock from the same peer is answered as a duplicate.
inline constexpr double sameStockWindow = 3.0;
inline constexpr std::string_view serviceType = "_nerevo._tcp";
inline constexpr std::uint16_t defaultPort = 25181;
// Send sequence numbers are reserved on disk in blocks of this size before use.
inline constexpr std::uint64_t sequenceReservationBlock = 1024;
// Sequence numbers stay below this; reaching it moves the pairing to its next send epoch.
inline constexpr std::uint64_t sequenceLimit = 2147483648ULL;
// The hello's "arb" when the initiator takes part in the arbitration of simultaneous attempts.
inline constexpr int arbitrationVersion = 1;
} // namespace RemoteProtocol

// What a request asks the peer to do.
enum class RemoteAction { open, hint };
// The kind of computer in `platform` fields; this side sends "mac".
enum class RemotePlatform { mac, win };
// The role a computer played when the pairing was made; it picks the direction of keys and
// nonces.
enum class RemoteRole { initiator, responder };

std::string_view toRaw(RemoteAction action);
std::string_view toRaw(RemotePlatform platform);
std::string_view toRaw(RemoteRole role);
// Exact, case-sensitive texts; anything else gives nothing.
std::optional<RemoteAction> remoteActionFromRaw(std::string_view raw);
std::optional<RemotePlatform> remotePlatformFromRaw(std::string_view raw);
std::optional<RemoteRole> remoteRoleFromRaw(std::string_view raw);

// The other role: a receiver names the sender's role with it.
constexpr RemoteRole opposite(RemoteRole role) {
    return role == RemoteRole::initiator ? RemoteRole::responder : RemoteRole::initiator;
}

} // namespace nerevo
