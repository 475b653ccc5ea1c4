#include "recognition/RecognitionService.h"

#include "lexicon/LexiconSigner.h"
#include "platform/Paths.h"
#include "platform/fake/FakePlatform.h"
#include "recognition/BundledLexicon.h"
#include "recognition/TestKeys.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

// A lexicon file holding one security, so each copy is told apart by what it finds.
std::string lexiconJson(std::string_view version, std::string_view code, std::string_view name) {
    return "{\"version\":\"" + std::string(version) + "\",\"count\":1,\"items\":[{\"code\":\"" +
           std::string(code) + "\",\"name\":\"" + std::string(name) + "\",\"market\":\"SH\"}]}";
}

class RecognitionServiceTest : public ::testing::Test {
protected:
    RecognitionServiceTest() {
        const fs::path root = folder.path();
        environment.installedLexicon = root / "data/Nerevo/lexicon.json";
        environment.currentDirectory = root / "work";
        environment.resourceDirectory = root / "package/share/nerevo";
        // Deep enough that all eight searched folders lie inside the temporary folder.
        environment.programDirectory = root / "package/a/b/c/d/e/f/bin";
        environment.keys = {key.publicKey, key.publicKey};
        environment.log = &log;
        for (const fs::path& dir :
             {environment.installedLexicon.parent_path(), environment.currentDirectory / "assets",
              environment.resourceDirectory / "assets", environment.programDirectory}) {
            fs::create_directories(dir);
        }
    }

    fs::path installed() const { return environment.installedLexicon; }
    fs::path packaged() const { return environment.resourceDirectory / "lexicon.json"; }
    fs::path workingCopy() const { return environment.currentDirectory / "assets/lexicon.json"; }
    // Two folders up from the program's.
    fs::path ancestorCopy() const {
        return environment.programDirectory.parent_path().parent_path() / "assets/lexicon.json";
    }

    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void writeSigned(const fs::path& path, const std::string& bytes) const {
        write(path, bytes);
        const lexicontool::SignOutcome signature =
            lexicontool::signatureFile(bytes, key.privatePem);
        ASSERT_TRUE(signature.value) << signature.error;
        write(path.string() + ".sig", *signature.value);
    }

    std::vector<std::string> logLines() const {
        std::ifstream in(folder.path() / "log/log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The code the loaded lexicon knows: which copy loaded.
    static std::string loadedCode(RecognitionService& service) {
        const auto& lexicon = service.lexicon();
        if (!lexicon || lexicon->totalEntryCount() != 1) {
            return {};
        }
        for (const char* code : {"600000", "600519", "601318", "601668"}) {
            if (lexicon->entry(code)) {
                return code;
            }
        }
        return {};
    }

    platform::fake::TemporaryDirectory folder;
    nerevo::testing::TestKeyPair key = nerevo::testing::makeKeyPair();
    LogFile log{folder.path() / "log/log.txt"};
    RecognitionService::Environment environment;
};

} // namespace

TEST_F(RecognitionServiceTest, ASignedInstalledCopyNewerThanThePackagedOneLoadsQuietly) {
    writeSigned(installed(), lexiconJson("2026.10.2", "600519", "贵州茅台"));
    write(packaged(), lexiconJson("2026.9.30", "600000", "浦发银行"));
    RecognitionService service(environment);
    EXPECT_EQ(service.lexiconEntryCount(), std::nullopt);
    EXPECT_FALSE(service.didLoad());

    service.ensureLoaded();
    EXPECT_TRUE(service.didLoad());
    EXPECT_EQ(loadedCode(service), "600519");
    EXPECT_EQ(service.lexiconPath(), installed().string());
    EXPECT_EQ(service.version(), "2026.10.2");
    EXPECT_EQ(service.loadProblem(), std::nullopt);
    EXPECT_EQ(service.lexiconEntryCount(), 1u);
    EXPECT_GE(service.loadMilliseconds(), 0.0);
    EXPECT_EQ(service.loadMilliseconds(), std::round(service.loadMilliseconds() * 10) / 10);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(service.lexiconCandidatePaths(), (std::vector<fs::path>{installed(), packaged()}));
}

TEST_F(RecognitionServiceTest, AnUnsignedInstalledCopyIsSkippedWithOneInfoEvent) {
    write(installed(), lexiconJson("2026.10.2", "600519", "贵州茅台"));
    write(packaged(), lexiconJson("2026.9.30", "600000", "浦发银行"));
    RecognitionService service(environment);
    service.ensureLoaded();
    EXPECT_EQ(loadedCode(service), "600000");
    EXPECT_EQ(service.lexiconPath(), packaged().string());
    EXPECT_EQ(service.loadProblem(), std::nullopt);

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected =
        "  I  nv.recog.lexicon  code=recog_lexicon_fallback  path=" + packaged().string() +
        "  msg=\"" + installed().string() + "：已安装股票词库缺少签名文件 " + installed().string() +
        ".sig，已跳过。\"";
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - expected.size()), expected);
}

TEST_F(RecognitionServiceTest, CopiesFromTheWorkingDirectoryAndAncestorsNeedAValidSignature) {
    write(packaged(), lexiconJson("2026.1.1", "600000", "浦发银行"));
    fs::create_directories(ancestorCopy().parent_path());
    // Unsigned, newer than the packaged copy: refused, so nobody's stray file replaces it.
    write(workingCopy(), lexiconJson("2026.3.1", "600519", "贵州茅台"));
    write(ancestorCopy(), lexiconJson("2026.2.1", "601668", "中国建筑"));
    {
        RecognitionService service(environment);
        service.ensureLoaded();
        EXPECT_EQ(loadedCode(service), "600000");
        const std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), 1u);
        for (const fs::path& refused : {workingCopy(), ancestorCopy()}) {
            EXPECT_NE(lines[0].find(refused.string() + "：已安装股票词库缺少签名文件 " +
                                    refused.string() + ".sig，已跳过。"),
                      std::string::npos)
                << lines[0];
        }
    }
    // Signed, the working copy is the newest and loads.
    writeSigned(workingCopy(), lexiconJson("2026.3.1", "600519", "贵州茅台"));
    {
        RecognitionService service(environment);
        service.ensureLoaded();
        EXPECT_EQ(loadedCode(service), "600519");
        EXPECT_EQ(service.lexiconPath(), workingCopy().string());
    }
}

TEST_F(RecognitionServiceTest, ASignatureThatDoesNotVerifyIsRefusedWhereverTheCopyIs) {
    const std::string packagedBytes = lexiconJson("2026.2.1", "600000", "浦发银行");
    write(packaged(), packagedBytes);
    // The packaged copy may go unsigned, but a signature beside it must hold.
    const nerevo::testing::TestKeyPair stranger = nerevo::testing::makeKeyPair();
    write(packaged().string() + ".sig",
          *lexicontool::signatureFile(packagedBytes, stranger.privatePem).value);
    writeSigned(installed(), lexiconJson("2026.1.1", "600519", "贵州茅台"));
    RecognitionService service(environment);
    service.ensureLoaded();
    EXPECT_EQ(loadedCode(service), "600519");
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("msg=\"" + packaged().string() + "："), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("已安装股票词库缺少签名文件"), std::string::npos) << lines[0];

    // The installed copy with a damaged signature: nothing is left.
    write(installed().string() + ".sig", "{\"alg\":\"ecdsa-p256-sha256\",\"sig\":\"AAAA\"}");
    RecognitionService failing(environment);
    failing.ensureLoaded();
    ASSERT_TRUE(failing.loadProblem());
    EXPECT_EQ(failing.lexicon(), nullptr);
    const std::string& problem = *failing.loadProblem();
    // Every problem in the order tried (newest first), joined by a full-width semicolon.
    const std::size_t separator = problem.find("；");
    ASSERT_NE(separator, std::string::npos) << problem;
    EXPECT_EQ(problem.rfind(packaged().string() + "：", 0), 0u) << problem;
    EXPECT_EQ(problem.find(installed().string() + "：", separator), separator + 3) << problem;
}

TEST_F(RecognitionServiceTest, ThirtyTwoMebibytesAreReadAndOneByteMoreIsRefused) {
    std::string bytes = lexiconJson("2026.1.1", "600000", "浦发银行");
    bytes.resize(RecognitionService::maxLexiconBytes, ' ');
    write(packaged(), bytes);
    {
        RecognitionService service(environment);
        service.ensureLoaded();
        EXPECT_EQ(loadedCode(service), "600000");
    }
    bytes.push_back(' ');
    write(packaged(), bytes);
    RecognitionService service(environment);
    service.ensureLoaded();
    EXPECT_EQ(service.loadProblem(),
              packaged().string() + "：股票词库文件 33554433 字节，超过 32MB 上限，已跳过。");
}

// A pipe that someone left in place of a candidate or of its signature file has no writer: an
// open that waited for one would hang the start-up for good.
TEST_F(RecognitionServiceTest, APipeInPlaceOfACandidateOrItsSignatureIsNotWaitedFor) {
    write(packaged(), lexiconJson("2026.1.1", "600000", "浦发银行"));
    const fs::path packagedSignature = packaged().string() + ".sig";
    ASSERT_EQ(::mkfifo(workingCopy().c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(packagedSignature.c_str(), 0600), 0);
    RecognitionService service(environment);
    std::future<void> load = std::async(std::launch::async, [&] { service.ensureLoaded(); });
    bool waited = false;
    while (load.wait_for(std::chrono::seconds(waited ? 0 : 5)) != std::future_status::ready) {
        // It waits: play the writer, so that the blocked open returns and the test can end.
        waited = true;
        for (const fs::path& pipe : {workingCopy(), packagedSignature}) {
            if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                ::close(fd);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(waited) << "the load waited for a writer";
    // The pipe declares no version, so it comes last; the packaged copy loads as if it had no
    // signature file.
    EXPECT_EQ(service.lexiconCandidatePaths(), (std::vector<fs::path>{packaged(), workingCopy()}));
    EXPECT_EQ(loadedCode(service), "600000");
    EXPECT_TRUE(logLines().empty());
}

TEST_F(RecognitionServiceTest, PathsThatStandardiseAlikeAreTriedOnce) {
    // The working directory written with a doubled separator and a "." is also the folder
    // that holds the program.
    environment.currentDirectory = folder.path().string() + "/package//a/b/c/d/e/f/bin/.";
    fs::create_directories(environment.programDirectory / "assets");
    const std::string asWritten = environment.currentDirectory.string() + "/assets/lexicon.json";
    write(asWritten, "not json");
    RecognitionService service(environment);
    EXPECT_EQ(service.lexiconCandidatePaths(), std::vector<fs::path>{asWritten});
    service.ensureLoaded();
    ASSERT_TRUE(service.loadProblem());
    EXPECT_EQ(service.loadProblem()->find("；"), std::string::npos) << *service.loadProblem();
    EXPECT_EQ(service.loadProblem()->rfind(asWritten + "：", 0), 0u);
}

TEST_F(RecognitionServiceTest, AFailedLoadStaysUntilReload) {
    RecognitionService service(environment);
    service.ensureLoaded();
    EXPECT_EQ(service.loadProblem(), "找不到 assets/lexicon.json");
    EXPECT_EQ(service.lexiconEntryCount(), std::nullopt);

    write(packaged(), lexiconJson("2026.1.1", "600519", "贵州茅台"));
    service.ensureLoaded();
    EXPECT_TRUE(service.recognize(std::string_view("贵州茅台")).empty());
    EXPECT_TRUE(service.recognize(std::string_view("贵州茅台"), RecognizerOptions()).empty());
    EXPECT_EQ(service.loadProblem(), "找不到 assets/lexicon.json");

    service.reload();
    EXPECT_EQ(service.loadProblem(), std::nullopt);
    EXPECT_EQ(service.version(), "2026.1.1");
    ASSERT_EQ(service.recognize(std::string_view("贵州茅台")).size(), 1u);

    // A reload that finds nothing forgets the lexicon it had.
    fs::remove(packaged());
    service.reload();
    EXPECT_EQ(service.lexicon(), nullptr);
    EXPECT_EQ(service.recognizer(), nullptr);
    EXPECT_EQ(service.version(), "");
    EXPECT_EQ(service.lexiconPath(), "");
    EXPECT_EQ(service.loadMilliseconds(), 0.0);
    EXPECT_EQ(service.loadProblem(), "找不到 assets/lexicon.json");
}

TEST_F(RecognitionServiceTest, RecognitionLoadsOnFirstUseAndTakesTheGivenOptions) {
    write(packaged(), lexiconJson("2026.1.1", "600519", "贵州茅台"));
    RecognitionService service(environment);
    // The kept recogniser has the default options; a call with options builds its own.
    EXPECT_EQ(service.recognize(std::string_view("GZMT 贵州茅台")).size(), 1u);
    EXPECT_TRUE(service.didLoad());
    ASSERT_NE(service.recognizer(), nullptr);
    EXPECT_EQ(service.recognizer()->options(), RecognizerOptions::defaultOptions());
    RecognizerOptions noNames;
    noNames.enableNameMatch = false;
    EXPECT_TRUE(service.recognize(std::string_view("贵州茅台"), noNames).empty());
    EXPECT_EQ(service.recognize(std::u16string_view(u"贵州茅台"), RecognizerOptions()).size(), 1u);
}

TEST(RecognitionServiceSingleMatch, OneMatchedTextWithEveryListing) {
    const auto hit = [](int position, MatchKind kind) {
        StockHit h;
        h.position = position;
        h.matchKind = kind;
        return h;
    };
    using enum MatchKind;
    EXPECT_FALSE(RecognitionService::isSingleMatch({}));
    EXPECT_TRUE(RecognitionService::isSingleMatch({hit(3, name)}));
    EXPECT_TRUE(RecognitionService::isSingleMatch({hit(3, name), hit(3, name)}));
    EXPECT_FALSE(RecognitionService::isSingleMatch({hit(3, name), hit(4, name)}));
    EXPECT_FALSE(RecognitionService::isSingleMatch({hit(3, name), hit(3, alias)}));
}

TEST(RecognitionServiceEnvironment, TheProcessSearchesItsDataFolderAndTheBuiltLexicon) {
    const RecognitionService::Environment environment =
        RecognitionService::Environment::ofProcess();
    EXPECT_EQ(environment.installedLexicon,
              platform::processPaths().dataDir / "lexicon.current/lexicon.json");
    EXPECT_EQ(environment.currentDirectory, fs::current_path());
    // Run from the build tree, the program's resources are the build's.
    EXPECT_EQ(environment.resourceDirectory, BundledLexicon::resourceDirectory());
    EXPECT_EQ(environment.programDirectory, platform::executablePath().parent_path());
    EXPECT_EQ(environment.keys.release, LexiconSignature::builtInKeys().release);
}
