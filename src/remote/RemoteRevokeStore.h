#pragma once

// The unpair notices that have not reached their peer yet, kept so that they can be sent again.

#include "platform/CredentialStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteRecordFile.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

struct RemoteRevokeTombstone {
    std::int64_t version = 1;
    std::string peerId{};
    std::string peerName{};
    std::optional<std::string> endpoint{}; // "host:port" to deliver the notice to
    // The sealed notice as it is to be posted: the envelope's JSON bytes in base64url.
    std::string envelope{};
    double createdAt = 0; // seconds since 1970
    std::int64_t attempts = 0;
    double lastAttemptAt = 0; // seconds since 1970; 0 before the first attempt

    static std::optional<RemoteRevokeTombstone> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    bool operator==(const RemoteRevokeTombstone&) const = default;
};

// The tombstones of one instance, in "remote-revokes[-<instance>].json"; locking as in the pair
// store. The credential store is only cleaned: earlier versions kept an entry per peer there.
class RemoteRevokeStore {
public:
    static constexpr std::string_view fileStem = "remote-revokes";
    // Age beyond which a caller drops a tombstone instead of trying again (the store keeps it).
    static constexpr double tombstoneMaxAge = 604800.0;

    RemoteRevokeStore(std::string_view instance, platform::CredentialStore& credentials);
    RemoteRevokeStore(std::string_view instance, platform::CredentialStore& credentials,
                      std::filesystem::path directory, RemoteStoreLog log = sharedRemoteStoreLog());

    // Oldest createdAt first.
    std::vector<RemoteRevokeTombstone> all();
    std::optional<RemoteRevokeTombstone> tombstone(std::string_view peerId);
    // Keeps the tombstone, replacing the peer's earlier one; false (and the earlier one kept)
    // when it could not be saved.
    bool put(RemoteRevokeTombstone tombstone);
    // One more attempt at the time given (seconds since 1970); nothing when the peer has none.
    std::optional<RemoteRevokeTombstone> recordAttempt(std::string_view peerId, double at);
    // Removes the peer's tombstone (and a key an earlier version kept for it).
    void remove(std::string_view peerId);

    const std::filesystem::path& fileURL() const { return file_.url(); }

private:
    using Map = RemoteRecordFile<RemoteRevokeTombstone>::Map;
    Map& tombstones();
    platform::CredentialKey entryFor(std::string_view peerId) const;

    RemoteRecordFile<RemoteRevokeTombstone> file_;
    platform::CredentialStore& credentials_;
    RemoteStoreLog log_;
    std::mutex lock_;
    std::optional<Map> cache_;
};

} // namespace nerevo
