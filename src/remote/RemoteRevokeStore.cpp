#include "remote/RemoteRevokeStore.h"

#include "remote/RemoteRecordOrder.h"

namespace nerevo {

std::optional<RemoteRevokeTombstone>
RemoteRevokeTombstone::fromJson(const RemoteJson::Value& value) {
    RemoteJson::Reader r(value);
    RemoteRevokeTombstone tombstone;
    tombstone.version = r.integer<std::int64_t>("version");
    tombstone.peerId = r.string("peerId");
    tombstone.peerName = r.string("peerName");
    tombstone.endpoint = r.optionalString("endpoint");
    tombstone.envelope = r.string("envelope");
    tombstone.createdAt = r.number("createdAt");
    tombstone.attempts = r.integer<std::int64_t>("attempts");
    tombstone.lastAttemptAt = r.number("lastAttemptAt");
    return r.finish(std::move(tombstone));
}

RemoteJson::Object RemoteRevokeTombstone::toJson() const {
    RemoteJson::Object object;
    object["version"] = version;
    object["peerId"] = peerId;
    object["peerName"] = peerName;
    RemoteJson::putOptional(object, "endpoint", endpoint);
    object["envelope"] = envelope;
    object["createdAt"] = createdAt;
    object["attempts"] = attempts;
    object["lastAttemptAt"] = lastAttemptAt;
    return object;
}

RemoteRevokeStore::RemoteRevokeStore(std::string_view instance,
                                     platform::CredentialStore& credentials)
    : RemoteRevokeStore(instance, credentials, RemoteRecordDirectory::url()) {}

RemoteRevokeStore::RemoteRevokeStore(std::string_view instance,
                                     platform::CredentialStore& credentials,
                                     std::filesystem::path directory, RemoteStoreLog log)
    : file_(
          fileStem, instance, [](const RemoteRevokeTombstone& t) { return t.peerId; },
          std::move(directory), log)
    , credentials_(credentials)
    , log_(std::move(log)) {}

platform::CredentialKey RemoteRevokeStore::entryFor(std::string_view peerId) const {
    return {file_.url().stem().string(), std::string(peerId)};
}

RemoteRevokeStore::Map& RemoteRevokeStore::tombstones() {
    if (!cache_) {
        cache_ = file_.load();
    }
    return *cache_;
}

std::vector<RemoteRevokeTombstone> RemoteRevokeStore::all() {
    std::lock_guard lock(lock_);
    return oldestFirst(tombstones());
}

std::optional<RemoteRevokeTombstone> RemoteRevokeStore::tombstone(std::string_view peerId) {
    std::lock_guard lock(lock_);
    const auto& map = tombstones();
    const auto it = map.find(std::string(peerId));
    if (it == map.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool RemoteRevokeStore::put(RemoteRevokeTombstone tombstone) {
    std::lock_guard lock(lock_);
    const std::string peerId = tombstone.peerId;
    auto& map = tombstones();
    std::optional<RemoteRevokeTombstone> before;
    if (const auto it = map.find(peerId); it != map.end()) {
        before = it->second;
    }
    map.insert_or_assign(peerId, std::move(tombstone));
    if (file_.save(map)) {
        return true;
    }
    // A tombstone that is not on disk would be retried only until the next run; the file still
    // holds the earlier one, if any.
    if (before) {
        map.insert_or_assign(peerId, std::move(*before));
    } else {
        map.erase(peerId);
    }
    return false;
}

std::optional<RemoteRevokeTombstone> RemoteRevokeStore::recordAttempt(std::string_view peerId,
                                                                      double at) {
    std::lock_guard lock(lock_);
    auto& map = tombstones();
    const auto it = map.find(std::string(peerId));
    if (it == map.end()) {
        return std::nullopt;
    }
    it->second.attempts += 1;
    it->second.lastAttemptAt = at;
    file_.save(map);
    return it->second;
}

void RemoteRevokeStore::remove(std::string_view peerId) {
    std::lock_guard lock(lock_);
    auto& map = tombstones();
    map.erase(std::string(peerId));
    file_.save(map);
    // Earlier versions kept the ended pairing's key beside its tombstone; it goes too.
    if (const auto error = credentials_.remove(entryFor(peerId))) {
        RemoteRecordFileDetail::logKeyFailure(log_, "key_delete_failed", peerId, *error);
    }
}

} // namespace nerevo
