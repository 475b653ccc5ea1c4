#pragma once

// The one object through which the application reaches the stock lexicon and the recogniser.
// It finds the lexicon file (the downloaded copy in the data folder, development copies, the
// copy that ships with the program), reads it under a size limit and the signature rule,
// decodes and indexes it once, keeps the result and its load state for the life of the
// process, and answers recognition requests.
//
// Main thread only: the service has no lock. A loaded lexicon is immutable, so hits computed
// from it may travel anywhere.

#include "core/LogFile.h"
#include "recognition/LexiconSignature.h"
#include "recognition/StockLexicon.h"
#include "recognition/StockRecognizer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

// Why one candidate file could not be read.
struct LexiconReadError {
    enum class Kind { tooLarge, missingSignature, unreadable };

    Kind kind = Kind::unreadable;
    std::uintmax_t size = 0; // tooLarge: the file's size in bytes
    std::string path;        // missingSignature: the signature file; unreadable: the lexicon

    static LexiconReadError tooLarge(std::uintmax_t size);
    static LexiconReadError missingSignature(std::string signaturePath);
    static LexiconReadError unreadable(std::string lexiconPath);

    // "股票词库文件 33554433 字节，超过 32MB 上限，已跳过。" and the like.
    std::string description() const;

    bool operator==(const LexiconReadError&) const = default;
};

class RecognitionService {
public:
    // Larger files are refused before they are read.
    static constexpr std::uintmax_t maxLexiconBytes = 32u * 1024 * 1024;
    static constexpr std::string_view noCandidateProblem = "找不到 assets/lexicon.json";

    // Where the service looks for lexicon files and what it trusts.
    struct Environment {
        // The downloaded copy (installedLexiconIn the data folder); empty when there is none.
        std::filesystem::path installedLexicon;
        // The process's working directory; empty when unknown.
        std::filesystem::path currentDirectory;
        // The program's own data folder, whose files came with the program; empty when none.
        std::filesystem::path resourceDirectory;
        // The folder that holds the program; it and seven ancestors are searched for
        // assets/lexicon.json. Empty when unknown.
        std::filesystem::path programDirectory;
        LexiconSignature::PublicKeys keys;
        // The log of the fallback event; null means the shared log.
        LogFile* log = nullptr;

        // This process: the XDG data folder, the working directory, the installed data folder
        // beside the program (<prefix>/share/nerevo) or else the build tree's resource folder,
        // the program's folder and the built-in keys.
        static Environment ofProcess();
    };

    // Where the lexicon download installs its pair in a data folder: "lexicon.json" and its
    // ".sig" in the folder that the link "lexicon.current" names. Each install writes a new
    // folder and switches the link, so the two files always come from one install.
    static std::filesystem::path installedLexiconIn(const std::filesystem::path& dataDir);

    // The process's service over Environment::ofProcess(), created on first use; creating it
    // loads nothing.
    static RecognitionService& shared();

    explicit RecognitionService(Environment environment);
    RecognitionService(const RecognitionService&) = delete;
    RecognitionService& operator=(const RecognitionService&) = delete;

    // Loads the lexicon unless a load was already attempted: a failed load is not retried
    // until reload().
    void ensureLoaded();
    // Told of the lexicon after each load (none when the load failed), on the thread that
    // loaded: what else reads the lexicon, from another thread, keeps its own copy.
    void setLoadObserver(std::function<void(std::shared_ptr<const StockLexicon>)> observer) {
        loadObserver_ = std::move(observer);
    }
    // Forgets the lexicon and the load state and loads again.
    void reload();

    // The hits of a recogniser over the loaded lexicon with exactly these options; loads first
    // when needed; empty without a lexicon.
    std::vector<StockHit> recognize(std::string_view text, const RecognizerOptions& options);
    std::vector<StockHit> recognize(std::u16string_view text, const RecognizerOptions& options);
    // The same with the default options.
    std::vector<StockHit> recognize(std::string_view text);

    // The number of codes over every kind; none while no lexicon is loaded. Does not load.
    std::optional<std::size_t> lexiconEntryCount() const;

    // Whether the hits are one matched text: not empty, and every hit has the first hit's
    // position and match kind (one name listed on two markets).
    static bool isSingleMatch(const std::vector<StockHit>& hits);

    // The files to try, newest declared version first; only files that exist.
    std::vector<std::filesystem::path> lexiconCandidatePaths() const;
    // Where the lexicon download installs its file; empty when there is no data folder.
    const std::filesystem::path& installedLexiconPath() const {
        return environment_.installedLexicon;
    }

    // Load state. The version and path of the loaded lexicon (empty before), how long the
    // successful load took (milliseconds, one decimal), and why nothing loaded.
    const std::string& version() const { return version_; }
    double loadMilliseconds() const { return loadMilliseconds_; }
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    const std::string& lexiconPath() const { return lexiconPath_; }
    const std::shared_ptr<const StockLexicon>& lexicon() const { return lexicon_; }
    // A recogniser over the lexicon with the default options; null without a lexicon.
    const StockRecognizer* recognizer() const { return recognizer_ ? &*recognizer_ : nullptr; }
    bool didLoad() const { return didLoad_; }

private:
    struct Candidate {
        std::filesystem::path path;
        // Files that did not come with the program are used only with a valid signature.
        bool needsSignature = true;
    };

    std::vector<Candidate> candidates() const;
    // The bytes of a candidate, or the problem text of its failure.
    std::optional<std::string> read(const Candidate& candidate, std::string& problem) const;
    void load();

    Environment environment_;
    std::string version_;
    double loadMilliseconds_ = 0;
    std::optional<std::string> loadProblem_;
    std::string lexiconPath_;
    std::shared_ptr<const StockLexicon> lexicon_;
    std::optional<StockRecognizer> recognizer_;
    bool didLoad_ = false;
    std::function<void(std::shared_ptr<const StockLexicon>)> loadObserver_;
};

} // namespace nerevo
