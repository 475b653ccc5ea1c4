/*
 * Keeps secrets in a map keyed by service and account, where one mutex guards the entries, the
 * scripted failure and the store count, so tests can seed, break and inspect it from any thread.
 */
#pragma once

#include "platform/CredentialStore.h"

#include <map>
#include <mutex>
#include <utility>

namespace nerevo::platform::fake {

// A credential store in memory that can be told to fail.
class MemoryCredentialStore final : public CredentialStore {
public:
    using Entries = std::map<std::pair<std::string, std::string>, std::string>;

    std::optional<CredentialError> store(const CredentialKey& key, std::string_view,
                                         std::string_view secret) override {
        std::lock_guard lock(mutex_);
        // Counted before the failure check, so a refused attempt shows up in stores() as well.
        ++stores_;
        if (failure_) {
            return failure_;
        }
        entries_[{key.service, key.account}] = std::string(secret);
        return std::nullopt;
    }

    CredentialRead read(const CredentialKey& key) override {
        std::lock_guard lock(mutex_);
        if (failure_) {
            return {std::nullopt, failure_};
        }
        const auto it = entries_.find({key.service, key.account});
        // An absent entry is no error: both halves come back empty, whereas a scripted failure
        // fills the second.
        return {it == entries_.end() ? std::nullopt : std::optional(it->second), std::nullopt};
    }

    std::optional<CredentialError> remove(const CredentialKey& key) override {
        std::lock_guard lock(mutex_);
        if (failure_) {
            return failure_;
        }
        // Removing a key that was never stored also succeeds.
        entries_.erase({key.service, key.account});
        return std::nullopt;
    }

    // Every call fails with the error from now on; none makes the store work again.
    void setFailure(std::optional<CredentialError> failure) {
        std::lock_guard lock(mutex_);
        failure_ = failure;
    }
    // Works while a failure is set and leaves stores() alone, so a test can seed entries
    // unnoticed.
    void put(const CredentialKey& key, std::string secret) {
        std::lock_guard lock(mutex_);
        entries_[{key.service, key.account}] = std::move(secret);
    }
    Entries entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    int stores() const {
        std::lock_guard lock(mutex_);
        return stores_;
    }

private:
    mutable std::mutex mutex_;
    Entries entries_;
    std::optional<CredentialError> failure_;
    int stores_ = 0;
};

} // namespace nerevo::platform::fake
