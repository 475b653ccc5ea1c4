#pragma once

// The version a lexicon file declares near its start, and the newest-first order of several
// candidate files, so that the newest lexicon is tried first. Reading never fails: a file that
// cannot be read, is not UTF-8 or declares no version in its first 4096 bytes has no version.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::LexiconVersion {

// Bytes read from the start of a file.
inline constexpr std::size_t headLength = 4096;

// The first "version": "…" entry of the file's head. A character cut by the head's end is
// dropped rather than making the whole head unreadable.
std::optional<std::string> read(const std::filesystem::path& path);

// The same over a head already in memory; `truncated` says whether the file goes on.
std::optional<std::string> find(std::string_view head, bool truncated);

// Compares two versions as texts whose digit runs compare by numeric value (2025.10.2 is newer
// than 2025.9.30), without locale: negative, zero or positive.
int compare(std::string_view a, std::string_view b);

// The paths reordered: those with a version first, the greater version first; equal versions,
// and paths without one, keep their input order.
std::vector<std::filesystem::path> orderNewestFirst(std::vector<std::filesystem::path> paths);

} // namespace nerevo::LexiconVersion
