#include "recognition/RecognitionService.h"

#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemErrorText.h"
#include "recognition/BundledLexicon.h"
#include "recognition/LexiconDocument.h"
#include "recognition/LexiconVersion.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

#include <malloc.h>
#include <sys/mman.h>

namespace nerevo {

namespace fs = std::filesystem;

LexiconReadError LexiconReadError::tooLarge(std::uintmax_t size) {
    return {Kind::tooLarge, size, {}};
}

LexiconReadError LexiconReadError::missingSignature(std::string signaturePath) {
    return {Kind::missingSignature, 0, std::move(signaturePath)};
}

LexiconReadError LexiconReadError::unreadable(std::string lexiconPath) {
    return {Kind::unreadable, 0, std::move(lexiconPath)};
}

std::string LexiconReadError::description() const {
    switch (kind) {
    case Kind::tooLarge:
        return "股票词库文件 " + std::to_string(size) + " 字节，超过 32MB 上限，已跳过。";
    case Kind::missingSignature:
        return "已安装股票词库缺少签名文件 " + path + "，已跳过。";
    case Kind::unreadable:
        break;
    }
    return "读不出股票词库文件 " + path + "。";
}

namespace {

// A signature file is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;
constexpr int kAncestorFolders = 8;

// The platform's path standardising: an initial tilde expanded, doubled separators and "."
// removed, ".." resolved, no trailing separator.
std::string standardized(const fs::path& path) {
    std::string text = path.string();
    if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
        if (const char* home = std::getenv("HOME"); home && *home) {
            text = std::string(home) + text.substr(1);
        }
    }
    std::string normal = fs::path(text).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// glibc maps each large block on its own, faulting it in page by page and unmapping it when
// freed, until a block that large has been freed once; from then on it takes blocks up to that
// size from the heap, where what one frees the next reuses. The load's buffers (the file, the
// parser's tape, the decoded document, the index) come and go in turn, so one block as large
// as the parser's buffers of a usual lexicon, freed untouched, gets them that reuse from the
// start. The heap's next stretch of that size is then marked for huge pages: the load touches
// some 20 MB for the first time, and thousands of page faults cost more than the load's own
// work. The stretch holds the parser's buffers and the decoded document beside them (a 1.2 MB
// file takes 17 MB and 5 MB); what falls past its end is faulted in page by page again. It
// stays under 32 MB, the largest block glibc takes from the heap after such a free. malloc_trim
// gives back what is left afterwards.
// The block it returns fills the stretch's start short of its first huge page, where the
// load's first buffers (the file) would be faulted in page by page; it is freed after the load.
void* primeHeapForLoad() {
    constexpr std::size_t kBlock = 28u * 1024 * 1024;
    void* volatile block = std::malloc(kBlock);
    std::free(block);
    void* const stretch = std::malloc(kBlock);
    constexpr std::uintptr_t kHugePage = 2u * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(stretch);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + kBlock) & ~(kHugePage - 1);
    if (stretch == nullptr || end <= first) {
        std::free(stretch);
        return nullptr;
    }
    // Only advice: without huge pages the load is as before.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    std::free(stretch);
    // Freed, the stretch is the heap's top again, from which the next block is cut at its
    // start. The gap is never touched, but for the heap's own header words at its ends.
    return first > start ? std::malloc(first - start) : nullptr;
}

std::string fileSystemProblem(const std::error_code& ec) {
    return "文件系统错误：" + platform::systemErrorPhrase(ec);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) {
            out += separator;
        }
        out += text;
    }
    return out;
}

} // namespace

RecognitionService::Environment RecognitionService::Environment::ofProcess() {
    Environment environment;
    const fs::path& dataDir = platform::processPaths().dataDir;
    if (!dataDir.empty()) {
        environment.installedLexicon = installedLexiconIn(dataDir);
    }
    std::error_code ec;
    environment.currentDirectory = fs::current_path(ec);
    if (ec) {
        environment.currentDirectory.clear();
    }
    const fs::path& program = platform::executablePath();
    if (!program.empty()) {
        environment.programDirectory = program.parent_path();
        const fs::path installed = environment.programDirectory / ".." / "share" / "nerevo";
        if (fs::is_directory(installed, ec)) {
            environment.resourceDirectory = installed.lexically_normal();
        }
    }
    // A program run from the build tree uses the lexicon the build made.
    if (environment.resourceDirectory.empty() &&
        fs::is_directory(BundledLexicon::resourceDirectory(), ec)) {
        environment.resourceDirectory = BundledLexicon::resourceDirectory();
    }
    environment.keys = LexiconSignature::builtInKeys();
    return environment;
}

fs::path RecognitionService::installedLexiconIn(const fs::path& dataDir) {
    return dataDir / "lexicon.current" / "lexicon.json";
}

RecognitionService& RecognitionService::shared() {
    static RecognitionService service(Environment::ofProcess());
    return service;
}

RecognitionService::RecognitionService(Environment environment)
    : environment_(std::move(environment)) {}

std::vector<RecognitionService::Candidate> RecognitionService::candidates() const {
    const Environment& env = environment_;
    std::vector<Candidate> listed;
    if (!env.installedLexicon.empty()) {
        listed.push_back({env.installedLexicon, true});
    }
    // Development copies in the working directory: a file someone left in whatever folder the
    // program starts from must not replace the signed lexicon, so they need a signature too.
    if (!env.currentDirectory.empty()) {
        listed.push_back({env.currentDirectory.string() + "/assets/lexicon.json", true});
        listed.push_back({env.currentDirectory.string() + "/../assets/lexicon.json", true});
    }
    // What came with the program is trusted as installed.
    if (!env.resourceDirectory.empty()) {
        std::error_code ec;
        const fs::path packaged = env.resourceDirectory / "lexicon.json";
        if (fs::is_regular_file(packaged, ec)) {
            listed.push_back({packaged, false});
        }
        listed.push_back({env.resourceDirectory / "assets/lexicon.json", false});
    }
    if (!env.programDirectory.empty()) {
        fs::path folder = env.programDirectory;
        for (int i = 0; i < kAncestorFolders; ++i) {
            listed.push_back({folder.string() + "/assets/lexicon.json", true});
            folder = folder.has_relative_path() ? folder.parent_path() : folder;
        }
    }

    std::vector<Candidate> unique;
    std::vector<std::string> forms;
    for (Candidate& candidate : listed) {
        std::string form = standardized(candidate.path);
        if (std::find(forms.begin(), forms.end(), form) != forms.end()) {
            continue;
        }
        forms.push_back(std::move(form));
        std::error_code ec;
        if (fs::exists(candidate.path, ec)) {
            unique.push_back(std::move(candidate));
        }
    }

    std::vector<fs::path> paths;
    std::map<fs::path, bool> needsSignature;
    for (const Candidate& candidate : unique) {
        paths.push_back(candidate.path);
        needsSignature.emplace(candidate.path, candidate.needsSignature);
    }
    std::vector<Candidate> ordered;
    for (fs::path& path : LexiconVersion::orderNewestFirst(std::move(paths))) {
        const bool needs = needsSignature.at(path);
        ordered.push_back({std::move(path), needs});
    }
    return ordered;
}

std::vector<fs::path> RecognitionService::lexiconCandidatePaths() const {
    std::vector<fs::path> paths;
    for (Candidate& candidate : candidates()) {
        paths.push_back(std::move(candidate.path));
    }
    return paths;
}

std::optional<std::string> RecognitionService::read(const Candidate& candidate,
                                                    std::string& problem) const {
    // The lexicon and its signature are opened through one folder: the installed copy's folder
    // is a link that an install switches to a new folder, and the two must come from one.
    std::error_code ec;
    const std::optional<platform::OpenFolder> folder =
        platform::OpenFolder::open(candidate.path.parent_path(), ec);
    if (!folder) {
        problem = fileSystemProblem(ec);
        return std::nullopt;
    }
    const std::string name = candidate.path.filename().string();
    std::optional<platform::ReadOnlyFile> file = folder->openFile(name, ec);
    if (!file) {
        problem = ec == std::errc::invalid_argument
                      ? LexiconReadError::unreadable(candidate.path.string()).description()
                      : fileSystemProblem(ec);
        return std::nullopt;
    }
    const std::uintmax_t size = file->size();
    if (size > maxLexiconBytes) {
        problem = LexiconReadError::tooLarge(size).description();
        return std::nullopt;
    }
    // A signature file that cannot be opened (or is not a file) counts as missing.
    std::optional<platform::ReadOnlyFile> signatureFile = folder->openFile(name + ".sig", ec);
    std::optional<std::string> bytes = file->read(maxLexiconBytes, ec, kLexiconReadAhead);
    if (!bytes) {
        problem = ec == std::errc::file_too_large ? LexiconReadError::tooLarge(size).description()
                                                  : fileSystemProblem(ec);
        return std::nullopt;
    }

    const std::string signaturePath = candidate.path.string() + ".sig";
    const std::optional<std::string> signature =
        signatureFile ? signatureFile->read(kMaxSignatureBytes, ec) : std::nullopt;
    if (signature && Utf8Text::isValid(*signature)) {
        if (const auto refused = LexiconSignature::verify(*bytes, *signature, environment_.keys)) {
            problem = refused->description();
            return std::nullopt;
        }
        return bytes;
    }
    if (candidate.needsSignature) {
        problem = LexiconReadError::missingSignature(signaturePath).description();
        return std::nullopt;
    }
    return bytes;
}

void RecognitionService::load() {
    const std::vector<Candidate> files = candidates();
    if (files.empty()) {
        loadProblem_ = std::string(noCandidateProblem);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> problems;
    for (const Candidate& candidate : files) {
        const std::string path = candidate.path.string();
        std::string problem;
        std::optional<std::string> bytes = read(candidate, problem);
        if (!bytes) {
            problems.push_back(path + "：" + problem);
            continue;
        }
        LexiconDecodeResult decoded =
            decodeLexiconDocument(*bytes, bytes->capacity() - bytes->size());
        bytes.reset();
        if (auto* error = std::get_if<LexiconDecodeError>(&decoded)) {
            problems.push_back(path + "：" + error->message);
            continue;
        }
        StockLexiconResult built =
            StockLexicon::build(std::move(std::get<LexiconDocument>(decoded)));
        if (auto* error = std::get_if<LexiconError>(&built)) {
            problems.push_back(path + "：" + error->description());
            continue;
        }
        lexicon_ = std::get<std::shared_ptr<const StockLexicon>>(std::move(built));
        recognizer_.emplace(lexicon_);
        version_ = lexicon_->version();
        lexiconPath_ = path;
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        loadMilliseconds_ = std::round(elapsed.count() * 10) / 10;
        if (!problems.empty()) {
            NerevoLog::event(LogLevel::info, "nv.recog.lexicon",
                             {{"code", "recog_lexicon_fallback"}, {"path", path}},
                             joined(problems, "；"),
                             environment_.log ? *environment_.log : NerevoLog::sharedFile());
        }
        return;
    }
    loadProblem_ = joined(problems, "；");
}

void RecognitionService::ensureLoaded() {
    if (didLoad_) {
        return;
    }
    didLoad_ = true;
    void* const gap = primeHeapForLoad();
    load();
    std::free(gap);
    // Decoding and indexing leave megabytes of freed heap behind; give them back.
    malloc_trim(0);
    if (loadObserver_) {
        loadObserver_(lexicon_);
    }
}

void RecognitionService::reload() {
    didLoad_ = false;
    lexicon_.reset();
    recognizer_.reset();
    version_.clear();
    lexiconPath_.clear();
    loadMilliseconds_ = 0;
    loadProblem_.reset();
    ensureLoaded();
}

std::vector<StockHit> RecognitionService::recognize(std::u16string_view text,
                                                    const RecognizerOptions& options) {
    ensureLoaded();
    if (!lexicon_) {
        return {};
    }
    // The settings' options are nearly always the defaults the kept recogniser holds.
    if (recognizer_ && recognizer_->options() == options) {
        return recognizer_->recognize(text);
    }
    return StockRecognizer(lexicon_, options).recognize(text);
}

std::vector<StockHit> RecognitionService::recognize(std::string_view text,
                                                    const RecognizerOptions& options) {
    return recognize(std::u16string_view(utf16::fromUtf8(text)), options);
}

std::vector<StockHit> RecognitionService::recognize(std::string_view text) {
    ensureLoaded();
    return recognizer_ ? recognizer_->recognize(text) : std::vector<StockHit>{};
}

std::optional<std::size_t> RecognitionService::lexiconEntryCount() const {
    if (!lexicon_) {
        return std::nullopt;
    }
    return lexicon_->totalEntryCount();
}

bool RecognitionService::isSingleMatch(const std::vector<StockHit>& hits) {
    if (hits.empty()) {
        return false;
    }
    return std::all_of(hits.begin(), hits.end(), [&](const StockHit& hit) {
        return hit.position == hits.front().position && hit.matchKind == hits.front().matchKind;
    });
}

} // namespace nerevo
