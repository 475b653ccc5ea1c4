#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo {

enum class UpdateConfigurationError {
    missingFeed,     // absent or empty
    invalidFeed,     // not an absolute https URL with a host
    placeholderFeed, // still the template's documentation domain
    missingKey,      // absent or empty
    placeholderKey,  // still begins with "CHANGE_ME"
    invalidKey,      // not standard base64 of exactly 32 bytes
};

inline constexpr UpdateConfigurationError kAllUpdateConfigurationErrors[] = {
    UpdateConfigurationError::missingFeed,     UpdateConfigurationError::invalidFeed,
    UpdateConfigurationError::placeholderFeed, UpdateConfigurationError::missingKey,
    UpdateConfigurationError::placeholderKey,  UpdateConfigurationError::invalidKey};

// The raw value is the case name ("missingFeed").
std::string_view toRaw(UpdateConfigurationError error);
std::optional<UpdateConfigurationError> updateConfigurationErrorFromRaw(std::string_view raw);

struct UpdateConfiguration;
using UpdateConfigurationResult = std::variant<UpdateConfiguration, UpdateConfigurationError>;

// The update feed and the public key that downloaded updates are verified with. A build
// without a valid pair is a development build and never checks for updates.
struct UpdateConfiguration {
    std::string feed;      // an absolute https URL, as written
    std::string publicKey; // base64 of 32 bytes, exactly as found

    // The feed is judged completely before the key: the first failing rule decides.
    static UpdateConfigurationResult validate(const std::optional<std::string>& feed,
                                              const std::optional<std::string>& publicKey);
    // The pair this build was configured with (core/BuildInfo.h), when it is valid.
    static std::optional<UpdateConfiguration> current();

    bool operator==(const UpdateConfiguration&) const = default;
};

} // namespace nerevo
