/*
 * Keeps one record per paired computer in memory, backed by a file for the records and the
 * credential store for their keys. The first use loads both; save puts changed keys into the
 * credential store and then writes the file with the keys blanked. On top of this it hands out
 * send numbers, reserved on disk in blocks, and takes incoming numbers by the stored highest one
 * and a window held in memory. records, find, save and forgetWindows take no lock themselves: the
 * calling method must hold lock_.
 */
#include "remote/RemotePairStore.h"

#include "platform/Paths.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteRecordOrder.h"

#include <limits>

namespace nerevo {

namespace {

std::string epochKey(std::uint32_t epoch) {
    return std::to_string(epoch);
}

// What the keyring shows for a pair key.
std::string keyLabel(std::string_view peerName) {
    return "禾鸢配对密钥 · " + std::string(peerName);
}

double secondsSince1970(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

std::optional<Bytes> RemotePairRecord::keyData() const {
    auto bytes = RemoteCrypto::base64URLDecode(key);
    if (!bytes || !RemoteCrypto::isUsablePairKey(*bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::string RemotePairRecord::keyId() const {
    return RemoteCrypto::keyId(keyData().value_or(Bytes{}));
}

std::optional<RemotePairRecord> RemotePairRecord::fromJson(const RemoteJson::Value& value) {
    RemoteJson::Reader r(value);
    RemotePairRecord record;
    record.version = r.integer<std::int64_t>("version");
    record.peerId = r.string("peerId");
    record.peerName = r.string("peerName");
    record.peerPlatform = r.string("peerPlatform");
    record.pairId = r.string("pairId");
    record.key = r.string("key");
    const auto role = remoteRoleFromRaw(r.string("role"));
    record.sendEpoch = r.integer<std::uint32_t>("sendEpoch");
    record.sendNext = r.integer<std::uint64_t>("sendNext");
    record.sendReservedHi = r.integer<std::uint64_t>("sendReservedHi");
    record.recvEpoch = r.integer<std::uint32_t>("recvEpoch");
    // raw does not fail the reader: a missing recvLastSeq shows up as null and is turned away by
    // the is_object check below. An unknown role needs its own check there for the same reason.
    const auto& lastSeq = r.raw("recvLastSeq");
    record.recvEpochFirstSeen = r.number("recvEpochFirstSeen");
    record.createdAt = r.number("createdAt");
    record.lastEndpoint = r.optionalString("lastEndpoint");
    if (!r.ok() || !role || !lastSeq.is_object()) {
        return std::nullopt;
    }
    record.role = *role;
    for (const auto& [epoch, seq] : lastSeq.items()) {
        // One negative or fractional number makes the whole record unreadable; skipping just that
        // epoch would forget which numbers were already taken.
        const auto n = RemoteJson::integerValue<std::uint64_t>(seq);
        if (!n) {
            return std::nullopt;
        }
        record.recvLastSeq.emplace(epoch, *n);
    }
    return record;
}

RemoteJson::Object RemotePairRecord::toJson() const {
    RemoteJson::Object object;
    object["version"] = version;
    object["peerId"] = peerId;
    object["peerName"] = peerName;
    object["peerPlatform"] = peerPlatform;
    object["pairId"] = pairId;
    object["key"] = key;
    object["role"] = std::string(toRaw(role));
    object["sendEpoch"] = sendEpoch;
    object["sendNext"] = sendNext;
    object["sendReservedHi"] = sendReservedHi;
    object["recvEpoch"] = recvEpoch;
    // Put before the loop so that a record without epochs is written with {}; otherwise the key
    // would be missing and fromJson would refuse the record.
    object["recvLastSeq"] = RemoteJson::Object::object();
    for (const auto& [epoch, seq] : recvLastSeq) {
        object["recvLastSeq"][epoch] = seq;
    }
    object["recvEpochFirstSeen"] = recvEpochFirstSeen;
    object["createdAt"] = createdAt;
    RemoteJson::putOptional(object, "lastEndpoint", lastEndpoint);
    return object;
}

RemotePairStore::RemotePairStore(std::string_view instance, platform::CredentialStore& credentials)
    : RemotePairStore(instance, credentials, RemoteRecordDirectory::url()) {}

// file_ takes a copy of log before log_ moves from it. This relies on file_ being declared before
// log_, since members are initialised in declaration order.
RemotePairStore::RemotePairStore(std::string_view instance, platform::CredentialStore& credentials,
                                 std::filesystem::path directory, RemoteStoreLog log)
    : file_(
          fileStem, instance, [](const RemotePairRecord& record) { return record.peerId; },
          std::move(directory), log)
    , credentials_(credentials)
    , log_(std::move(log)) {}

platform::CredentialKey RemotePairStore::entryFor(const std::string& peerId) const {
    // The file's stem is part of the key, so stores with differently named files keep separate
    // entries for the same peer.
    return {file_.url().stem().string(), peerId};
}

void RemotePairStore::logKeyFailure(std::string_view code, const std::string& peerId,
                                    platform::CredentialError error) const {
    RemoteRecordFileDetail::logKeyFailure(log_, code, peerId, error);
}

// Loads once and returns the live map: a change made through it, or through find, counts in memory
// before any save.
RemotePairStore::Map& RemotePairStore::records() {
    if (cache_) {
        return *cache_;
    }
    cache_ = file_.load();
    bool readableKeys = false;
    for (auto& [peerId, record] : *cache_) {
        // Numbers below the saved reservation may have gone out in a run that ended before it
        // saved them; they are never handed out again.
        if (record.sendNext < record.sendReservedHi) {
            // With sendNext 5 and sendReservedHi 64 in the file, the next number is 64; 5 to 63
            // are skipped.
            record.sendNext = record.sendReservedHi;
        }
        if (!record.key.empty()) {
            readableKeys = true; // moved into the credential store by the save below
            continue;
        }
        const auto read = credentials_.read(entryFor(peerId));
        // A failed read leaves the key empty and storedKeys_ without an entry, so save passes the
        // peer over and does not touch its credential entry.
        if (read.error) {
            logKeyFailure("key_read_failed", peerId, *read.error);
        } else if (read.secret) {
            record.key = *read.secret;
            storedKeys_[peerId] = *read.secret;
        }
    }
    if (readableKeys) {
        save();
    }
    return *cache_;
}

// storedKeys_ mirrors what the credential store is known to hold. It spares unchanged keys a
// second store and is updated entry by entry, so after a failure halfway it still tells upsert
// what really changed.
bool RemotePairStore::save() {
    for (const auto& [peerId, record] : *cache_) {
        if (record.key.empty()) {
            // A record put back without its key must not find the old one again next run; a
            // key that could not be read is left alone.
            if (storedKeys_.erase(peerId) > 0) {
                if (const auto error = credentials_.remove(entryFor(peerId))) {
                    logKeyFailure("key_delete_failed", peerId, *error);
                }
            }
            continue;
        }
        if (const auto it = storedKeys_.find(peerId);
            it != storedKeys_.end() && it->second == record.key) {
            continue;
        }
        if (const auto error =
                credentials_.store(entryFor(peerId), keyLabel(record.peerName), record.key)) {
            // The file is left as it was: a key that has no safe place is never written out.
            keyProblem_ = std::string(platform::describe(*error));
            logKeyFailure("key_store_failed", peerId, *error);
            return false;
        }
        storedKeys_[peerId] = record.key;
    }
    // Reached only when no key failed to store, so an earlier problem is cleared even if writing
    // the file fails next.
    keyProblem_.reset();
    // The keys are blanked in a copy, because keyData and recordForKeyId need them in the cache.
    Map onDisk = *cache_;
    for (auto& [peerId, record] : onDisk) {
        record.key.clear();
    }
    return file_.save(onDisk);
}

std::vector<RemotePairRecord> RemotePairStore::all() {
    std::lock_guard lock(lock_);
    return oldestFirst(records());
}

// The pointer leads into the cache, so it is good only under the lock and until the entry is
// erased.
RemotePairRecord* RemotePairStore::find(std::string_view peerId) {
    auto& map = records();
    const auto it = map.find(std::string(peerId));
    return it == map.end() ? nullptr : &it->second;
}

std::optional<RemotePairRecord> RemotePairStore::recordForPeer(std::string_view peerId) {
    std::lock_guard lock(lock_);
    const RemotePairRecord* record = find(peerId);
    if (record == nullptr) {
        return std::nullopt;
    }
    return *record;
}

std::optional<RemotePairRecord> RemotePairStore::recordForKeyId(std::string_view keyId) {
    std::lock_guard lock(lock_);
    for (const auto& [peerId, record] : records()) {
        if (record.keyId() == keyId) {
            return record;
        }
    }
    return std::nullopt;
}

bool RemotePairStore::upsert(RemotePairRecord record) {
    std::lock_guard lock(lock_);
    const std::string peerId = record.peerId;
    auto& map = records();
    const auto found = map.find(peerId);
    const std::optional<RemotePairRecord> previous =
        found == map.end() ? std::nullopt : std::optional(found->second);
    // Taken from storedKeys_, not from the record: the undo below has to restore what the
    // credential store held.
    const auto keyFound = storedKeys_.find(peerId);
    const std::optional<std::string> previousKey =
        keyFound == storedKeys_.end() ? std::nullopt : std::optional(keyFound->second);
    map.insert_or_assign(peerId, std::move(record));
    // Windows of the old record say nothing about the new one. Without them acceptIncoming counts
    // everything up to a stored number as seen.
    forgetWindows(peerId);
    if (save()) {
        return true;
    }
    // A record that is not on disk is kept nowhere: the file still holds what it held, and the
    // entry and keyring go back to match it.
    if (previous) {
        map.insert_or_assign(peerId, *previous);
    } else {
        map.erase(peerId);
    }
    const auto nowKey = storedKeys_.find(peerId);
    const bool keyChanged =
        (nowKey == storedKeys_.end() ? std::nullopt : std::optional(nowKey->second)) != previousKey;
    // If storing the new key failed, storedKeys_ is unchanged and there is nothing to undo. If the
    // key was stored and the file write then failed, the old key goes back, or the entry is
    // removed when there was none.
    if (keyChanged) {
        const auto error =
            previousKey
                ? credentials_.store(entryFor(peerId), keyLabel(previous ? previous->peerName : ""),
                                     *previousKey)
                : credentials_.remove(entryFor(peerId));
        if (error) {
            logKeyFailure("key_restore_failed", peerId, *error);
        } else if (previousKey) {
            storedKeys_[peerId] = *previousKey;
        } else {
            storedKeys_.erase(peerId);
        }
    }
    return false;
}

bool RemotePairStore::updateLastEndpoint(std::string_view peerId,
                                         std::optional<std::string> endpoint) {
    std::lock_guard lock(lock_);
    RemotePairRecord* record = find(peerId);
    if (record == nullptr) {
        return false;
    }
    record->lastEndpoint = std::move(endpoint);
    return save();
}

void RemotePairStore::remove(std::string_view peerId) {
    std::lock_guard lock(lock_);
    auto& map = records();
    const std::string id(peerId);
    if (map.erase(id) > 0) {
        if (const auto error = credentials_.remove(entryFor(id))) {
            logKeyFailure("key_delete_failed", id, *error);
        }
        storedKeys_.erase(id);
    }
    forgetWindows(id);
    save();
}

// The file is written only when a block is used up. sendReservedHi is saved ahead of use and the
// numbers below it are given out from memory, so a restart skips the rest of a block instead of
// repeating it. If a block were 100, the first call on a record at 0 and 0 would save 100 and
// return 0, and the next 99 calls would write nothing.
std::optional<RemoteSendPosition> RemotePairStore::nextSendSequence(std::string_view peerId) {
    std::lock_guard lock(lock_);
    RemotePairRecord* record = find(peerId);
    if (record == nullptr) {
        return std::nullopt;
    }
    RemotePairRecord work = *record;
    bool reserve = false;
    // A used-up epoch is followed by the next one, starting at 0 with its first block reserved.
    // After the last epoch no number is given, as wrapping round would repeat old pairs of epoch
    // and number.
    if (work.sendNext >= RemoteProtocol::sequenceLimit) {
        if (work.sendEpoch == std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
        work.sendEpoch += 1;
        work.sendNext = 0;
        work.sendReservedHi = RemoteProtocol::sequenceReservationBlock;
        reserve = true;
    } else if (work.sendNext >= work.sendReservedHi) {
        work.sendReservedHi = work.sendNext + RemoteProtocol::sequenceReservationBlock;
        reserve = true;
    }
    if (reserve) {
        // No number goes out whose reservation is not on disk.
        const RemotePairRecord before = *record;
        *record = work;
        // save writes the cache, so the reservation has to be in the record before the call and is
        // taken back out if it fails.
        if (!save()) {
            *record = before;
            return std::nullopt;
        }
    }
    const std::uint64_t seq = work.sendNext;
    work.sendNext = seq + 1;
    *record = work;
    return RemoteSendPosition{std::move(work), seq};
}

// Bit n of seen stands for highest - 1 - n. With highest 100, 103 is admitted, 100 is refused, and
// 97 is 3 below, so bit 2 decides. The range check has to come before the shift, which is
// undefined for 64 or more.
bool RemotePairStore::ReplayWindow::admits(std::uint64_t seq) const {
    if (!highest || seq > *highest) {
        return true;
    }
    const std::uint64_t below = *highest - seq;
    return below > 0 && below <= replayWindow && ((seen >> (below - 1)) & 1) == 0;
}

void RemotePairStore::ReplayWindow::accept(std::uint64_t seq) {
    if (!highest) {
        highest = seq;
        seen = 0;
    } else if (seq > *highest) {
        // With highest 10 and only 9 marked (seen is binary 1), taking 12 gives step 2 and seen
        // becomes binary 110: 10 and 9 are marked, 11 is still open. The largest steps have their
        // own cases because a 64-bit value cannot be shifted by 64.
        const std::uint64_t step = seq - *highest;
        // The old highest moves to bit step - 1, everything else up by step.
        seen = step > replayWindow    ? 0
               : step == replayWindow ? 1ULL << 63
                                      : (seen << step) | (1ULL << (step - 1));
        highest = seq;
    } else if (seq < *highest) {
        seen |= 1ULL << (*highest - seq - 1);
    }
}

// Decides on a copy of the record and commits it only when the number is taken. The current epoch
// takes unseen numbers, the next epoch moves the record on, and the previous one is taken only for
// a grace time after that move. Other epochs are refused.
std::optional<RemotePairRecord>
RemotePairStore::acceptIncoming(std::string_view peerId, std::uint32_t epoch, std::uint64_t seq,
                                std::chrono::system_clock::time_point now) {
    std::lock_guard lock(lock_);
    RemotePairRecord* record = find(peerId);
    if (record == nullptr) {
        return std::nullopt;
    }
    RemotePairRecord work = *record;
    const std::uint32_t current = work.recvEpoch;
    const std::string key = epochKey(epoch);
    const auto lastIt = work.recvLastSeq.find(key);
    const std::optional<std::uint64_t> stored =
        lastIt == work.recvLastSeq.end() ? std::nullopt : std::optional(lastIt->second);
    const std::pair<std::string, std::uint32_t> windowKey{std::string(peerId), epoch};
    // Nothing of an epoch without a stored number was ever taken; for one read from disk (or
    // changed since this run last took a number) everything at or below it counts as seen.
    ReplayWindow window;
    if (stored) {
        const auto known = windows_.find(windowKey);
        // A kept window counts only if its highest equals the stored number. Otherwise all bits
        // are set: with 50 stored and no window, 49 is refused and 51 is taken.
        window = known != windows_.end() && known->second.highest == stored
                     ? known->second
                     : ReplayWindow{stored, ~0ULL};
    }
    const bool unseen = window.admits(seq);
    const double nowSeconds = secondsSince1970(now);
    if (epoch == current) {
        if (!unseen) {
            return std::nullopt;
        }
    } else if (epoch == static_cast<std::uint32_t>(current + 1)) {
        work.recvEpoch = epoch;
        // Starts the grace time in which late numbers of the epoch just left are still taken.
        work.recvEpochFirstSeen = nowSeconds;
    } else if (static_cast<std::uint32_t>(epoch + 1) == current) {
        const bool inGrace = work.recvEpochFirstSeen > 0 &&
                             nowSeconds - work.recvEpochFirstSeen <= previousEpochGrace;
        if (!inGrace || !unseen) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    window.accept(seq);
    // With 50 stored, a late 48 only sets its bit in the window; writing it to recvLastSeq would
    // lower the highest number.
    if (stored && seq < *stored && work.recvEpoch == current) {
        windows_[windowKey] = window; // below the highest: nothing on disk changes
        return work;
    }
    work.recvLastSeq[key] = seq;
    const std::string keep = epochKey(work.recvEpoch);
    const std::string previous = epochKey(work.recvEpoch - 1);
    std::erase_if(work.recvLastSeq, [&](const auto& entry) {
        return entry.first != keep && entry.first != previous;
    });
    *record = work;
    // windows_ is updated only after a successful save. On failure no window matches the number
    // now in the map, so the next call counts everything up to it as seen.
    if (!save()) {
        return std::nullopt; // the map keeps the number: a repeat is refused as well
    }
    std::erase_if(windows_, [&](const auto& entry) {
        return entry.first.first == peerId &&
               !work.recvLastSeq.contains(epochKey(entry.first.second));
    });
    windows_[windowKey] = window;
    return work;
}

void RemotePairStore::forgetWindows(std::string_view peerId) {
    std::erase_if(windows_, [&](const auto& entry) { return entry.first.first == peerId; });
}

bool RemotePairStore::acquireExclusiveUse() {
    std::lock_guard lock(lock_);
    if (exclusive_) {
        return true;
    }
    std::error_code ec;
    // The lock file lies beside the store's file, so the directory has to exist before the lock
    // can be tried.
    if (!platform::ensurePrivateDirectory(file_.url().parent_path(), ec)) {
        return false;
    }
    auto lockPath = file_.url();
    // Appends to the file name without a separator: a.json gives a.json.lock.
    lockPath += ".lock";
    exclusive_ = platform::FileLock::tryExclusive(lockPath, ec);
    return exclusive_.has_value();
}

std::optional<std::string> RemotePairStore::keyStorageProblem() const {
    std::lock_guard lock(lock_);
    return keyProblem_;
}

} // namespace nerevo
