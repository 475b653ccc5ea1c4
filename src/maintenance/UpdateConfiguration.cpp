#include "maintenance/UpdateConfiguration.h"

#include "core/BuildInfo.h"
#include "platform/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <arpa/inet.h>

namespace nerevo {

namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every character is unreserved, a sub-delimiter, one of `extra` or part of a "%XX" escape.
bool allowedRun(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool validHost(std::string_view host) {
    if (host.starts_with('[')) {
        if (host.size() < 2 || !host.ends_with(']')) {
            return false;
        }
        const std::string literal(host.substr(1, host.size() - 2));
        std::array<unsigned char, 16> address{};
        return inet_pton(AF_INET6, literal.c_str(), address.data()) == 1;
    }
    return allowedRun(host, {});
}

struct ParsedURL {
    std::string_view scheme;
    std::string_view host;
};

// An absolute URI by RFC 3986: scheme ":" "//" authority, then path, query and fragment, each
// character allowed where it stands. A URI without an authority parses with an empty host.
std::optional<ParsedURL> parseAbsoluteURL(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) {
        return std::nullopt;
    }
    ParsedURL url;
    url.scheme = text.substr(0, colon);
    for (const char c : url.scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    std::string_view rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t authorityEnd = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, authorityEnd);
        rest =
            authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            if (!allowedRun(authority.substr(0, at), ":")) {
                return std::nullopt;
            }
            authority.remove_prefix(at + 1);
        }
        // The port follows the last colon, unless that colon is inside an IPv6 literal.
        const std::size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos &&
            authority.find(']', portColon) == std::string_view::npos) {
            for (const char c : authority.substr(portColon + 1)) {
                if (!isDigit(c)) {
                    return std::nullopt;
                }
            }
            authority = authority.substr(0, portColon);
        }
        if (!validHost(authority)) {
            return std::nullopt;
        }
        url.host = authority;
    }
    const std::size_t fragment = rest.find('#');
    const std::size_t query = rest.substr(0, fragment).find('?');
    if (!allowedRun(rest.substr(0, std::min(query, fragment)), ":@/")) {
        return std::nullopt;
    }
    if (query != std::string_view::npos &&
        !allowedRun(rest.substr(query + 1, fragment == std::string_view::npos
                                               ? std::string_view::npos
                                               : fragment - query - 1),
                    ":@/?")) {
        return std::nullopt;
    }
    if (fragment != std::string_view::npos && !allowedRun(rest.substr(fragment + 1), ":@/?")) {
        return std::nullopt;
    }
    return url;
}

} // namespace

std::string_view toRaw(UpdateConfigurationError error) {
    switch (error) {
    case UpdateConfigurationError::missingFeed:
        return "missingFeed";
    case UpdateConfigurationError::invalidFeed:
        return "invalidFeed";
    case UpdateConfigurationError::placeholderFeed:
        return "placeholderFeed";
    case UpdateConfigurationError::missingKey:
        return "missingKey";
    case UpdateConfigurationError::placeholderKey:
        return "placeholderKey";
    case UpdateConfigurationError::invalidKey:
        return "invalidKey";
    }
    return "invalidFeed";
}

std::optional<UpdateConfigurationError> updateConfigurationErrorFromRaw(std::string_view raw) {
    for (const auto error : kAllUpdateConfigurationErrors) {
        if (toRaw(error) == raw) {
            return error;
        }
    }
    return std::nullopt;
}

UpdateConfigurationResult
UpdateConfiguration::validate(const std::optional<std::string>& feed,
                              const std::optional<std::string>& publicKey) {
    if (!feed || feed->empty()) {
        return UpdateConfigurationError::missingFeed;
    }
    // The template ships with the RFC 2606 documentation domain in its feed address.
    if (feed->find("example.com") != std::string::npos) {
        return UpdateConfigurationError::placeholderFeed;
    }
    const auto url = parseAbsoluteURL(*feed);
    if (!url || url->host.empty() || url->scheme != "https") {
        return UpdateConfigurationError::invalidFeed;
    }
    if (!publicKey || publicKey->empty()) {
        return UpdateConfigurationError::missingKey;
    }
    if (publicKey->starts_with("CHANGE_ME")) {
        return UpdateConfigurationError::placeholderKey;
    }
    const auto key = platform::decodeBase64(*publicKey);
    if (!key || key->size() != 32) {
        return UpdateConfigurationError::invalidKey;
    }
    return UpdateConfiguration{*feed, *publicKey};
}

std::optional<UpdateConfiguration> UpdateConfiguration::current() {
    const auto result =
        validate(std::string(BuildInfo::updateFeed), std::string(BuildInfo::updatePublicKey));
    if (const auto* configuration = std::get_if<UpdateConfiguration>(&result)) {
        return *configuration;
    }
    return std::nullopt;
}

} // namespace nerevo
