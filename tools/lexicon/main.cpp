// nerevo-lexicon: prepares stock lexicon files.
//
//   nerevo-lexicon build [--version TEXT] LISTS_FOLDER OUTPUT.json
//       securities.tsv (and nicknames.tsv) of the folder → lexicon JSON; the version defaults
//       to the modification date of securities.tsv.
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
    const lexicontool::ListsOutcome outcome = lexicontool::readSecurityLists(folder, *version);
    for (const std::string& warning : outcome.warnings) {
        std::cerr << "nerevo-lexicon: " << warning << "\n";
    }
    if (!outcome.document) {
        std::cerr << "nerevo-lexicon: " << outcome.error << "\n";
        return 1;
    }
    if (!write(paths[1], lexicontool::encodeDocument(*outcome.document))) {
        return 1;
    }
    std::cerr
        << "nerevo-lexicon: " << paths[1] << ": version " << *version << ", "
        << outcome.document->items.size() << " securities, "
        << outcome.document->nicknames.value_or(std::vector<LexiconDocument::Nickname>{}).size()
        << " nicknames\n";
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
    if (command == "sign") {
        return sign(args);
    }
    if (command == "audit") {
        return audit(args);
    }
    return usage();
}
