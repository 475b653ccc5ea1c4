#pragma once

// What this computer keeps about its pairings from one run to the next: one record per paired
// peer with its key, its role and the counters that keep every sealed (epoch, direction,
// sequence number) unique and refuse messages seen before.

#include "platform/CredentialStore.h"
#include "platform/Files.h"
#include "remote/RemoteBytes.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteRecordFile.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

struct RemotePairRecord {
    std::int64_t version = 1;
    std::string peerId{};
    std::string peerName{};
    std::string peerPlatform{};
    std::string pairId{};
    // The pair key in base64url. In memory always the key itself; on disk always empty (the key
    // lives in the protected credential store).
    std::string key{};
    RemoteRole role = RemoteRole::initiator;
    std::uint32_t sendEpoch = 0;
    std::uint64_t sendNext = 0;
    // End (exclusive) of the send sequence numbers reserved on disk.
    std::uint64_t sendReservedHi = 0;
    std::uint32_t recvEpoch = 0;
    // Highest sequence number accepted per epoch (decimal text), for the current epoch and the
    // one before it.
    std::map<std::string, std::uint64_t> recvLastSeq{};
    double recvEpochFirstSeen = 0; // seconds since 1970; 0 while the epoch never changed
    double createdAt = 0;          // seconds since 1970
    std::optional<std::string> lastEndpoint{}; // "host:port"

    // The key bytes when the key decodes to a usable (32-byte) key; nothing otherwise.
    std::optional<Bytes> keyData() const;
    // The key id of the key bytes, or of empty bytes when there is no usable key.
    std::string keyId() const;
    bool isInitiator() const { return role == RemoteRole::initiator; }

    static std::optional<RemotePairRecord> fromJson(const RemoteJson::Value& value);
    RemoteJson::Object toJson() const;
    // Every field equal; a NaN time is unequal to everything.
    bool operator==(const RemotePairRecord&) const = default;
};

// A send position handed out: the record to seal with (epoch, key, role) and the sequence number.
struct RemoteSendPosition {
    RemotePairRecord record;
    std::uint64_t seq = 0;
};

// The pair records of one instance, in "remote-pairs[-<instance>].json". Every operation may be
// called from any thread; each runs under the store's one lock, file and credential store
// access included, and calls nothing of its callers.
class RemotePairStore {
public:
    static constexpr std::string_view fileStem = "remote-pairs";
    // How long after an epoch change late messages of the previous epoch are still accepted.
    static constexpr double previousEpochGrace = 120.0;
    static constexpr std::uint64_t replayWindow = 64;

    RemotePairStore(std::string_view instance, platform::CredentialStore& credentials);
    RemotePairStore(std::string_view instance, platform::CredentialStore& credentials,
                    std::filesystem::path directory, RemoteStoreLog log = sharedRemoteStoreLog());

    // Oldest createdAt first.
    std::vector<RemotePairRecord> all();
    std::optional<RemotePairRecord> recordForPeer(std::string_view peerId);
    std::optional<RemotePairRecord> recordForKeyId(std::string_view keyId);
    // Puts the record under its peer id, replacing any record there whole; false when the save
    // failed, and then the earlier record (or none) and its keyring entry are back in place.
    bool upsert(RemotePairRecord record);
    bool updateLastEndpoint(std::string_view peerId, std::optional<std::string> endpoint);
    // Removes the record and its key, and saves in any case.
    void remove(std::string_view peerId);
    // The next send position; nothing when there is no record, the reservation could not be
    // saved or the epochs are used up.
    std::optional<RemoteSendPosition> nextSendSequence(std::string_view peerId);
    // The replay check of a message already opened under the record's key; nothing when it is
    // refused. Overlapping requests may arrive out of order, so a number not seen before is
    // taken up to replayWindow below the epoch's highest; the window is kept in memory only, so
    // after a restart only numbers above the stored highest are taken.
    std::optional<RemotePairRecord> acceptIncoming(std::string_view peerId, std::uint32_t epoch,
                                                   std::uint64_t seq,
                                                   std::chrono::system_clock::time_point now);

    // Takes the exclusive lock of this store's file for the life of the store object: two
    // processes sending under one pair key would reuse its nonces. False when another process
    // (or another store object) holds it, or the lock file cannot be made.
    bool acquireExclusiveUse();
    // What the user is told when the last save failed because the credential store did not take
    // a key (it needs a working keyring); nothing after a save that stored its keys.
    std::optional<std::string> keyStorageProblem() const;

    const std::filesystem::path& fileURL() const { return file_.url(); }

private:
    // What this run has seen below the highest accepted number of one peer's epoch.
    struct ReplayWindow {
        std::optional<std::uint64_t> highest{};
        std::uint64_t seen = 0; // bit k - 1: highest - k was accepted
        bool admits(std::uint64_t seq) const;
        void accept(std::uint64_t seq);
    };
    using Map = RemoteRecordFile<RemotePairRecord>::Map;
    Map& records(); // fills the map on first use
    RemotePairRecord* find(std::string_view peerId);
    bool save();
    void forgetWindows(std::string_view peerId);
    platform::CredentialKey entryFor(const std::string& peerId) const;
    void logKeyFailure(std::string_view code, const std::string& peerId,
                       platform::CredentialError error) const;

    RemoteRecordFile<RemotePairRecord> file_;
    platform::CredentialStore& credentials_;
    RemoteStoreLog log_;
    mutable std::mutex lock_;
    std::optional<Map> cache_;
    // What the credential store is known to hold, by peer id.
    std::map<std::string, std::string> storedKeys_;
    std::optional<std::string> keyProblem_;
    std::optional<platform::FileLock> exclusive_;
    std::map<std::pair<std::string, std::uint32_t>, ReplayWindow> windows_;
};

} // namespace nerevo
