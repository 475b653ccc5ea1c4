#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform {

// Why the protected credential store did not do what was asked.
enum class CredentialError {
    unavailable, // no credential store (keyring service) can be reached
    refused,     // the store is there but refused (locked, dismissed, failed)
};

// The sentence a user sees for the error.
std::string_view describe(CredentialError error);

// One secret entry of the user's protected credential store, found by a service name and an
// account name. Only the user can read the entries.
struct CredentialKey {
    std::string service;
    std::string account;
};

struct CredentialRead {
    std::optional<std::string> secret{};    // none: no entry (or an error)
    std::optional<CredentialError> error{}; // the store could not be asked
};

// Calls block until the store answers and may come from any thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Stores the secret, replacing an entry of the same key; the label is what a keyring
    // manager shows for the entry.
    virtual std::optional<CredentialError> store(const CredentialKey& key, std::string_view label,
                                                 std::string_view secret) = 0;
    virtual CredentialRead read(const CredentialKey& key) = 0;
    // Deleting an entry that does not exist is no error.
    virtual std::optional<CredentialError> remove(const CredentialKey& key) = 0;
};

} // namespace nerevo::platform
