#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

// Masks private data in text that leaves the computer (the diagnostics export). The log file
// itself is written as it is; masking happens only on the way out.
struct LogSanitizer {
    static constexpr std::string_view hiddenContentMark = "（内容已隐去）";
    static constexpr std::string_view hiddenMark = "（已隐去）";

    // Quoted selections, home-folder names (macOS and Linux layouts and this user's $HOME),
    // the host part of IPv4 and IPv6 addresses, and optionally six-digit codes.
    static std::string redactForExport(std::string_view text, bool hashCodes);
    // The same with the home folder given instead of read from $HOME.
    static std::string redactForExport(std::string_view text, bool hashCodes,
                                       std::string_view homeFolder);
    // redactForExport with hashing, then the report's labelled names and identifiers.
    static std::string redactReport(std::string_view text);
    // Every occurrence of each term (trimmed, at least two characters, longest first).
    static std::string redactTerms(const std::vector<std::string>& terms, std::string_view text);
    // The first 8 bytes of the text's SHA-256 as 16 lower-case hex digits.
    static std::string shortHash(std::string_view text);
};

} // namespace nerevo
