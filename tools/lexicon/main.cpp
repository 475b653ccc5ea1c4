// nerevo-lexicon: prepares stock lexicon files.
//
//   nerevo-lexicon build [--version TEXT] LISTS_FOLDER OUTPUT.json
//       securities.tsv (and nicknames.tsv) of the folder → lexicon JSON; the version defaults
//       to the modification date of securities.tsv. Lists with a fault build nothing.
//   nerevo-lexicon check-lists LISTS_FOLDER
//       prints every fault of the lists (file:line: reason); exits with 1 when there is one.
//   nerevo-lexicon sign --key KEY.pem LEXICON.json
//       writes LEXICON.json.sig beside the lexicon.
//   nerevo-lexicon audit LEXICON.json
//       prints the audit report as JSON; exits with 1 when the file does not pass.

#include "lexicon/LexiconSigner.h"
#include "lexicon/SecurityLists.h"
#include "platform/Files.h"
#include "recognition/LexiconCheck.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace nerevo;

namespace {

constexpr std::size_t kLexiconLimit = 256u * 1024 * 1024;

int usage() {
    std::cerr << "usage: nerevo-lexicon build [--version TEXT] LISTS_FOLDER OUTPUT.json\n"
                 "       nerevo-lexicon check-lists LISTS_FOLDER\n"
                 "       nerevo-lexicon sign --key KEY.pem LEXICON.json\n"
                 "       nerevo-lexicon audit LEXICON.json\n";
    return 2;
}

bool write(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    // Lexicon files are published: readable by everyone.
    if (!platform::writeFileAtomically(path, bytes, ec, 0644)) {
        std::cerr << "nerevo-lexicon: cannot write " << path.string() << ": " << ec.message()
                  << "\n";
        return false;
    }
    return true;
}

std::optional<std::string> read(const std::filesystem::path& path) {
    std::error_code ec;
    std::optional<std::string> bytes = platform::readFileLimited(path, kLexiconLimit, ec);
    if (!bytes) {
        std::cerr << "nerevo-lexicon: cannot read " << path.string() << ": " << ec.message()
                  << "\n";
    }
    return bytes;
}

// The lists' faults and notes on standard error; the document when there is no fault.
std::optional<LexiconDocument> readLists(const std::filesystem::path& folder,
                                         const std::string& version) {
    const lexicontool::ListsOutcome outcome = lexicontool::readSecurityLists(folder, version);
    for (const std::string& note : outcome.notes) {
        std::cerr << "nerevo-lexicon: " << (folder / "securities.tsv").string() << ": " << note
                  << "\n";
    }
    for (const lexicontool::ListProblem& problem : outcome.problems) {
        std::cerr << "nerevo-lexicon: "
                  << (problem.file.empty() ? problem.text() : (folder / problem.text()).string())
                  << "\n";
    }
    if (!outcome.problems.empty()) {
        std::cerr << "nerevo-lexicon: " << outcome.problems.size() << " faults in the lists of "
                  << folder.string() << "\n";
    }
    return outcome.document;
}

std::string counts(const LexiconDocument& document) {
    return std::to_string(document.items.size()) + " securities, " +
           std::to_string(document.nicknames ? document.nicknames->size() : 0) + " nicknames";
}

int build(const std::vector<std::string>& args) {
    std::optional<std::string> version;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--version" && i + 1 < args.size()) {
            version = args[++i];
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2) {
        return usage();
    }
    const std::filesystem::path folder = paths[0];
    if (!version) {
        version = lexicontool::listsVersion(folder);
    }
    if (!version) {
        std::cerr << "nerevo-lexicon: no securities.tsv in " << folder.string() << "\n";
        return 1;
    }
    const std::optional<LexiconDocument> document = readLists(folder, *version);
    if (!document || !write(paths[1], lexicontool::encodeDocument(*document))) {
        return 1;
    }
    std::cerr << "nerevo-lexicon: " << paths[1] << ": version " << *version << ", "
              << counts(*document) << "\n";
    return 0;
}

int checkLists(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usage();
    }
    const std::optional<LexiconDocument> document = readLists(args[0], "check");
    if (!document) {
        return 1;
    }
    std::cout << args[0] << ": no faults, " << counts(*document) << "\n";
    return 0;
}

int sign(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "--key") {
        return usage();
    }
    const std::optional<std::string> key = read(args[1]);
    const std::optional<std::string> lexicon = key ? read(args[2]) : std::nullopt;
    if (!lexicon) {
        return 1;
    }
    const lexicontool::SignOutcome file = lexicontool::signatureFile(*lexicon, *key);
    if (!file.value) {
        std::cerr << "nerevo-lexicon: " << args[1] << ": " << file.error << "\n";
        return 1;
    }
    return write(args[2] + ".sig", *file.value) ? 0 : 1;
}

int audit(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usage();
    }
    const nlohmann::json report = LexiconCheck::audit(args[0]);
    std::cout << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return report.value("pass", false) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "build") {
        return build(args);
    }
    if (command == "check-lists") {
        return checkLists(args);
    }
    if (command == "sign") {
        return sign(args);
    }
    if (command == "audit") {
        return audit(args);
    }
    return usage();
}
