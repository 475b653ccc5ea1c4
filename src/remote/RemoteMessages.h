#pragma once

// The JSON records two paired computers exchange: the sender and addressee records, the info
// answer and the four sealed messages of open and state requests. Field names follow the wire
// keys; every key, its JSON type and whether it may be left out binds both ends.

#include "remote/RemoteErrors.h"
#include "remote/RemoteJson.h"
#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// The sender of a request or response.
struct RemoteDevice {
    std::string id{};
    std::string name{};
    std::string platform{}; // a RemotePlatform text

    static std::optional<RemoteDevice> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteDevice&) const = default;
};

// An addressed device; two references are equal when their ids are.
struct RemoteDeviceRef {
    std::string id{};

    static std::optional<RemoteDeviceRef> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteDeviceRef&) const = default;
};

// This computer as the protocol names it.
struct RemoteIdentity {
    // The platform text of this build. The wire knows only "mac" and "win"; this build speaks
    // as "mac" so that every peer reads it.
    static constexpr std::string_view defaultPlatform = "mac";

    std::string id{};   // the device id: 32 lower-case hexadecimal digits
    std::string name{}; // the cleaned display name
    std::string platform = std::string(defaultPlatform);

    RemoteDevice device() const { return RemoteDevice{id, name, platform}; }
    bool operator==(const RemoteIdentity&) const = default;
};

// What the peer brought to the front.
struct RemoteOpened {
    std::string app{};
    std::string windowTitle{};

    static std::optional<RemoteOpened> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteOpened&) const = default;
};

// What the answering computer can do with a quote right now.
struct RemoteQuoteState {
    std::string delivery{}; // "app" or "browser"
    bool running = false;
    bool installed = false;
    std::optional<std::string> app{};

    static std::optional<RemoteQuoteState> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteQuoteState&) const = default;
};

// The answer to GET /v1/info.
struct RemoteInfo {
    std::int64_t v = RemoteProtocol::version;
    std::int64_t min = RemoteProtocol::minSupportedVersion;
    std::string id{};
    std::string name{};
    std::string platform{};
    bool pairing = false;

    static std::optional<RemoteInfo> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteInfo&) const = default;
};

// Body of POST /v1/open (sealed).
struct RemoteOpenRequest {
    std::int64_t v = RemoteProtocol::version;
    std::int64_t minSupportedVersion = RemoteProtocol::minSupportedVersion;
    std::string id{};    // lower-case UUID text
    std::int64_t ts = 0; // milliseconds since 1970
    RemoteDevice from{};
    RemoteDeviceRef to{};
    RemoteDeviceRef origin{};
    std::string code{};
    std::string market{}; // "cn", "hk" or "us"
    std::optional<std::string> name{};
    std::string action{}; // a RemoteAction text

    static std::optional<RemoteOpenRequest> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteOpenRequest&) const = default;
};

// The sealed 200 answer of /v1/open.
struct RemoteOpenResponse {
    std::int64_t v = RemoteProtocol::version;
    std::int64_t minSupportedVersion = RemoteProtocol::minSupportedVersion;
    std::string id{};
    std::int64_t ts = 0;
    RemoteDevice from{};
    RemoteDeviceRef to{};
    bool ok = false;
    std::optional<std::string> effectiveAction{};
    std::optional<RemoteOpened> opened{};
    std::optional<RemoteReason> reason{};
    bool deduped = false;
    std::optional<std::string> dedupeOf{};

    static std::optional<RemoteOpenResponse> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteOpenResponse&) const = default;
};

// Body of POST /v1/state (sealed): can the peer show a quote now?
struct RemoteStateRequest {
    std::int64_t v = RemoteProtocol::version;
    std::int64_t minSupportedVersion = RemoteProtocol::minSupportedVersion;
    std::string id{};
    std::int64_t ts = 0;
    RemoteDevice from{};
    RemoteDeviceRef to{};

    static std::optional<RemoteStateRequest> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteStateRequest&) const = default;
};

// The sealed 200 answer of /v1/state.
struct RemoteStateResponse {
    std::int64_t v = RemoteProtocol::version;
    std::int64_t minSupportedVersion = RemoteProtocol::minSupportedVersion;
    std::string id{};
    std::int64_t ts = 0;
    RemoteDevice from{};
    RemoteDeviceRef to{};
    bool ok = false;
    std::optional<RemoteQuoteState> state{};
    std::optional<RemoteReason> reason{};

    static std::optional<RemoteStateResponse> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteStateResponse&) const = default;
};

} // namespace nerevo
