#pragma once

// The pairing state the pairing window shows and the TXT record's "pairing" flag follows.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo {

struct RemotePairingState {
    struct ResponderCode {
        std::string code{};
        std::chrono::system_clock::time_point expiresAt{};
        bool operator==(const ResponderCode&) const = default;
    };
    struct ResponderPendingApproval {
        std::string peerName{};
        std::string fingerprint{};
        bool autoMode = false;
        bool operator==(const ResponderPendingApproval&) const = default;
    };
    struct ResponderAwaitingFinish {
        std::string peerName{};
        std::string fingerprint{};
        bool operator==(const ResponderAwaitingFinish&) const = default;
    };
    struct InitiatorAwaitingFingerprint {
        std::string peerName{};
        std::string fingerprint{};
        bool autoMode = false;
        bool operator==(const InitiatorAwaitingFingerprint&) const = default;
    };
    struct Paired {
        std::string peerName{};
        bool operator==(const Paired&) const = default;
    };
    struct Failed {
        std::string message{};
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };

    using Case = std::variant<ResponderCode, ResponderPendingApproval, ResponderAwaitingFinish,
                              InitiatorAwaitingFingerprint, Paired, Failed, Idle>;
    Case value = Idle{};

    RemotePairingState() = default;
    template <class T>
    requires std::is_constructible_v<Case, T> RemotePairingState(T state)
        : value(std::move(state)) {}

    // "responder_code", …, "idle": the name every log field that names a state uses.
    std::string_view logName() const;
    // The peer of the four handshake cases and `paired`.
    std::optional<std::string> peerName() const;
    std::optional<std::string> failureMessage() const;
    // A pairing is being set up (the first four cases).
    bool isPairing() const;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    bool operator==(const RemotePairingState&) const = default;
};

} // namespace nerevo
