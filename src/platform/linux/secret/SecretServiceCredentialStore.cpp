#include "platform/linux/secret/SecretServiceCredentialStore.h"

#include <string>

#include <libsecret/secret.h>

namespace nerevo::platform {

namespace {

const SecretSchema* schema() {
    static const SecretSchema schema = {
        "dev.nerevo.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// No bus, no service on it: unavailable. The service answering with a refusal: refused.
CredentialError classify(const GError* error) {
    if (error->domain == G_DBUS_ERROR ||
        (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED)) {
        return CredentialError::unavailable;
    }
    return CredentialError::refused;
}

// Takes the error, frees it and tells what it was.
std::optional<CredentialError> consume(GError* error) {
    if (error == nullptr) {
        return std::nullopt;
    }
    const CredentialError kind = classify(error);
    g_error_free(error);
    return kind;
}

class SecretServiceCredentialStore final : public CredentialStore {
public:
    std::optional<CredentialError> store(const CredentialKey& key, std::string_view label,
                                         std::string_view secret) override {
        GError* error = nullptr;
        const std::string labelText(label);
        const std::string secretText(secret);
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, labelText.c_str(), secretText.c_str(), nullptr,
            &error, "service", key.service.c_str(), "account", key.account.c_str(), nullptr);
        if (auto failure = consume(error)) {
            return failure;
        }
        return stored ? std::nullopt : std::optional(CredentialError::refused);
    }

    CredentialRead read(const CredentialKey& key) override {
        GError* error = nullptr;
        gchar* secret =
            secret_password_lookup_sync(schema(), nullptr, &error, "service", key.service.c_str(),
                                        "account", key.account.c_str(), nullptr);
        if (auto failure = consume(error)) {
            if (secret != nullptr) {
                secret_password_free(secret);
            }
            return {std::nullopt, failure};
        }
        if (secret == nullptr) {
            return {};
        }
        CredentialRead read{std::string(secret), std::nullopt};
        secret_password_free(secret); // wipes the copy libsecret made
        return read;
    }

    std::optional<CredentialError> remove(const CredentialKey& key) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", key.service.c_str(),
                                   "account", key.account.c_str(), nullptr);
        return consume(error);
    }
};

} // namespace

std::unique_ptr<CredentialStore> makeSecretServiceCredentialStore() {
    return std::make_unique<SecretServiceCredentialStore>();
}

} // namespace nerevo::platform
