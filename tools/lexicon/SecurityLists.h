#pragma once

// Security lists in TSV form → a lexicon document. A list folder holds securities.tsv (header
// "code name market kind pinyin …") and, optionally, nicknames.tsv ("alias code strength …"):
// UTF-8, one row per line, tab-separated, columns found by their header names, extra columns
// ignored. Rows that would make a defective lexicon are left out with a warning, so that what
// comes out passes the audit; a file that cannot be read or lacks a column is an error.

#include "recognition/LexiconDocument.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::lexicontool {

struct ListsOutcome {
    // Set on success.
    std::optional<LexiconDocument> document;
    // Rows left out or questionable, each naming its file and line.
    std::vector<std::string> warnings;
    // Why nothing was built.
    std::string error;
};

// Reads the folder's lists into a document with the given version (UTF-8 text). Rows without pinyin
// initials get computed ones when their name is Chinese, except US securities, which are never
// found by pinyin.
ListsOutcome readSecurityLists(const std::filesystem::path& folder, const std::string& version);

// The default version of a lexicon built from the folder: the modification date (UTC) of its
// securities.tsv as "YYYY.MM.DD"; none when the file cannot be examined.
std::optional<std::string> listsVersion(const std::filesystem::path& folder);

// The document as lexicon JSON: "version" first (so that it is found near the start of the
// file), then "count", one item and one nickname per line.
std::string encodeDocument(const LexiconDocument& document);

} // namespace nerevo::lexicontool
