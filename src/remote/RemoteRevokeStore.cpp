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

std::optional<RemoteRevokeKey> RemoteRevokeKey::fromJson(const RemoteJson::Value& value) {
    RemoteJson::Reader r(value);
    RemoteRevokeKey kept;
    kept.key = r.string("key");
    const auto role = remoteRoleFromRaw(r.string("role"));
    if (!r.ok() || !role) {
        return std::nullopt;
    }
    kept.role = *role;
    return kept;
}

RemoteJson::Object RemoteRevokeKey::toJson() const {
    RemoteJson::Object object;
    object["key"] = key;
    object["role"] = std::string(toRaw(role));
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

bool RemoteRevokeStore::put(RemoteRevokeTombstone tombstone, const RemoteRevokeKey& key) {
    std::lock_guard lock(lock_);
    const std::string peerId = tombstone.peerId;
    const auto secret = RemoteJson::encode(key);
    if (!secret) {
        return false;
    }
    auto& map = tombstones();
    std::optional<RemoteRevokeTombstone> before;
    std::optional<std::string> keptBefore;
    if (const auto it = map.find(peerId); it != map.end()) {
        before = it->second;
        keptBefore = credentials_.read(entryFor(peerId)).secret;
    }
    const std::string label = "禾鸢解除配对通知密钥 · " + tombstone.peerName;
    if (const auto error = credentials_.store(entryFor(peerId), label, *secret)) {
        RemoteRecordFileDetail::logKeyFailure(log_, "key_store_failed", peerId, *error);
        return false;
    }
    map.insert_or_assign(peerId, std::move(tombstone));
    if (file_.save(map)) {
        return true;
    }
    // Neither is kept: a tombstone that is not on disk would be retried only until the next
    // run. The file still holds the earlier tombstone, if any, so its key is put back.
    if (before) {
        map.insert_or_assign(peerId, std::move(*before));
    } else {
        map.erase(peerId);
    }
    if (keptBefore) {
        credentials_.store(entryFor(peerId), label, *keptBefore);
    } else {
        credentials_.remove(entryFor(peerId));
    }
    return false;
}

std::optional<RemoteRevokeKey> RemoteRevokeStore::key(std::string_view peerId) {
    std::lock_guard lock(lock_);
    if (!tombstones().contains(std::string(peerId))) {
        return std::nullopt;
    }
    const auto read = credentials_.read(entryFor(peerId));
    if (read.error) {
        RemoteRecordFileDetail::logKeyFailure(log_, "key_read_failed", peerId, *read.error);
    }
    return read.secret ? RemoteJson::decode<RemoteRevokeKey>(*read.secret) : std::nullopt;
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
    // Also when there was no tombstone: a key kept by a run that ended before its tombstone was
    // saved goes with it.
    if (const auto error = credentials_.remove(entryFor(peerId))) {
        RemoteRecordFileDetail::logKeyFailure(log_, "key_delete_failed", peerId, *error);
    }
}

} // namespace nerevo
