#pragma once

#include "platform/CredentialStore.h"

#include <memory>

namespace nerevo::platform {

// The user's keyring through the Secret Service on the session bus (GNOME Keyring, KWallet …):
// entries of the schema "dev.nerevo.Credential" with the attributes "service" and "account", in
// the default collection.
std::unique_ptr<CredentialStore> makeSecretServiceCredentialStore();

} // namespace nerevo::platform
