#pragma once

// Security lists in TSV form → a lexicon document. A list folder holds securities.tsv (header
// "code name market kind pinyin …") and, optionally, nicknames.tsv ("alias code strength …"):
// UTF-8, one row per line, tab-separated, columns found by their header names, extra columns
// ignored. The lists are checked row by row; a lexicon is made only from lists without a fault,
// so that a mistake in a list stops the build rather than dropping or keeping a row unnoticed.

#include "recognition/LexiconDocument.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::lexicontool {

// One fault of the lists: the file (its name within the folder), the line (0 for the file as a
// whole) and why.
struct ListProblem {
    std::string file;
    std::size_t line = 0;
    std::string reason;

    // "securities.tsv:12: reason"
    std::string text() const;
};

struct ListsOutcome {
    // Set when the lists have no fault.
    std::optional<LexiconDocument> document;
    // Every fault, file by file in line order.
    std::vector<ListProblem> problems;
    // What the document writes otherwise than the lists without that being a fault.
    std::vector<std::string> notes;
};

// Checks the folder's lists and reads them into a document with the given version (UTF-8 text).
// Faults: a row whose number of fields differs from the header's, a line that is not UTF-8, a
// missing column; an empty code, name or alias; a market or kind that is none of the known ones,
// a strength that is neither strong nor weak; a code that is not a plain code of its row's market
// by the code rules (US also takes one capital, and a class letter after a dot: F, BRK.B); a code
// listed twice; pinyin initials that are not capitals A to Z or cannot be those of the name; a
// nickname whose code no security has, one listed twice, a strong one of several codes, or one
// not in the normal form in which recognition reads every text (traditional characters, a
// leading *), which is never found. Rows without pinyin initials get computed ones when their
// name is Chinese, except US securities, which are never found by pinyin.
ListsOutcome readSecurityLists(const std::filesystem::path& folder, const std::string& version);

// The default version of a lexicon built from the folder: the first line of its file "version"
// when it has one (the date the lists are current to: a checkout's file dates are the day of the
// checkout), else the modification date (UTC) of its securities.tsv as "YYYY.MM.DD"; none when
// neither can be read.
std::optional<std::string> listsVersion(const std::filesystem::path& folder);

// The document as lexicon JSON: "version" first (so that it is found near the start of the
// file), then "count", one item and one nickname per line.
std::string encodeDocument(const LexiconDocument& document);

} // namespace nerevo::lexicontool
