#pragma once

// The audit of a prepared lexicon file and the signature file beside it, for whoever publishes
// lexicon files: counts, empty and duplicate fields, codes that contradict their market, kinds
// that contradict their market, nicknames that point nowhere, and the signature file's shape.
// It verifies no signature, and nothing in the running program calls it.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace nerevo::LexiconCheck {

// The market values ("SH" …) allowed for each kind value, keyed by the raw kind as written.
const std::map<std::string, std::set<std::string>>& kindMarkets();

// The report as a JSON object: "path", "pass", "version", "countField", "itemCount",
// "markets", "kinds", "missing", the alias, duplicate and mismatch counts with their samples,
// "pinyinEmpty", "pinyinInvalid", "nicknames", "signature" and "problems" (Chinese texts; the
// file passes when there are none). A file that cannot be read or decoded gives only "path",
// "pass" and "problems". Never fails.
nlohmann::json audit(const std::filesystem::path& lexiconPath);

} // namespace nerevo::LexiconCheck
