#include "core/LogFile.h"

#include "core/NerevoLog.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

const auto kDate = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));

using nerevo::test::readAll;

void writeBytes(const fs::path& path, std::size_t count, char fill = 'x') {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(count, fill);
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class LogFileTest : public ::testing::Test {
protected:
    platform::fake::TemporaryDirectory dir;
    fs::path folder = dir.path() / "support" / "Nerevo";
    fs::path path = folder / "log.txt";
};

} // namespace

TEST(LogFilePolicy, RotatedPaths) {
    EXPECT_EQ(LogFilePolicy::rotatedPath("/a/log.txt", 1), fs::path("/a/log.1.txt"));
    EXPECT_EQ(LogFilePolicy::rotatedPath("/a/log.txt", 2), fs::path("/a/log.2.txt"));
    EXPECT_EQ(LogFilePolicy::rotatedPath("/a/log", 3), fs::path("/a/log.3"));
    EXPECT_EQ(LogFilePolicy::rotatedPath("/a/log.txt", 0), fs::path("/a/log.txt"));
    EXPECT_EQ(describe(LogFileError::openFailed), "系统没有接受这个文件。");
}

TEST_F(LogFileTest, FirstLineCreatesOwnerOnlyFolderAndFile) {
    LogFile file(path);
    ASSERT_TRUE(file.append("one\n", kDate));
    EXPECT_EQ(readAll(path), "one\n");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(LogFileTest, ExistingFileIsAppendedNeverTruncated) {
    fs::create_directories(folder);
    writeBytes(path, 10, 'a');
    LogFile file(path);
    ASSERT_TRUE(file.append("b\n", kDate));
    EXPECT_EQ(readAll(path), "aaaaaaaaaab\n");
}

TEST_F(LogFileTest, RotatesAtTheLimit) {
    fs::create_directories(folder);
    {
        writeBytes(path, LogFilePolicy::maxBytes - 1);
        LogFile file(path);
        ASSERT_TRUE(file.append("a\n", kDate));
        EXPECT_FALSE(fs::exists(LogFilePolicy::rotatedPath(path, 1))) << "524287 bytes stay";
    }
    {
        writeBytes(path, LogFilePolicy::maxBytes);
        LogFile file(path);
        ASSERT_TRUE(file.append("a\n", kDate));
        EXPECT_EQ(fs::file_size(LogFilePolicy::rotatedPath(path, 1)), LogFilePolicy::maxBytes);
        const auto lines = splitLines(readAll(path));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(
            lines[0].find("  I  nv.diag.log.rotate  max_bytes=524288  keep=2  msg=\"日志已超过 "
                          "512 KB，已轮转为 log.1.txt（历史保留 2 份，导出诊断包会一并带上）。\""),
            std::string::npos);
        EXPECT_EQ(lines[1], "a");
    }
}

TEST_F(LogFileTest, LineCrossingTheLimitStaysThenNextRotates) {
    fs::create_directories(folder);
    writeBytes(path, LogFilePolicy::maxBytes - 10);
    LogFile file(path);
    ASSERT_TRUE(file.append("first\n", kDate)); // size read: below the limit
    const std::string crossing(20, 'c');
    ASSERT_TRUE(file.append(crossing + "\n", kDate));
    EXPECT_FALSE(fs::exists(LogFilePolicy::rotatedPath(path, 1)));
    EXPECT_GT(fs::file_size(path), LogFilePolicy::maxBytes);

    ASSERT_TRUE(file.append("next\n", kDate));
    const auto rotated = readAll(LogFilePolicy::rotatedPath(path, 1));
    EXPECT_TRUE(rotated.ends_with(crossing + "\n"));
    const auto lines = splitLines(readAll(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("nv.diag.log.rotate"), std::string::npos);
    EXPECT_EQ(lines[1], "next");
}

TEST_F(LogFileTest, KeepsExactlyTwoOlderFiles) {
    LogFile file(path);
    const std::string big(LogFilePolicy::maxBytes, 'x');
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(file.append(std::to_string(round) + big + "\n", kDate));
        ASSERT_TRUE(file.append("after\n", kDate));
    }
    const auto current = splitLines(readAll(path));
    ASSERT_EQ(current.size(), 2u);
    EXPECT_NE(current[0].find("  I  nv.diag.log.rotate  "), std::string::npos);
    EXPECT_EQ(current[1], "after");
    EXPECT_FALSE(fs::exists(LogFilePolicy::rotatedPath(path, 3)));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, 3u);
    // The oldest round is gone; rounds 2 and 3 remain in order.
    EXPECT_EQ(readAll(LogFilePolicy::rotatedPath(path, 2)).find("\n1x"), std::string::npos);
    EXPECT_NE(readAll(LogFilePolicy::rotatedPath(path, 2)).find("\n2x"), std::string::npos);
    EXPECT_NE(readAll(LogFilePolicy::rotatedPath(path, 1)).find("\n3x"), std::string::npos);
}

TEST_F(LogFileTest, DeletedFileIsRecreatedWithJustTheNextLine) {
    LogFile file(path);
    ASSERT_TRUE(file.append(std::string(1000, 'a') + "\n", kDate));
    fs::remove(path);
    ASSERT_TRUE(file.append("b\n", kDate));
    EXPECT_EQ(readAll(path), "b\n");
    // The counted size restarted: a file grown back just below the limit by these appends is
    // not rotated early.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(file.append("c\n", kDate));
    }
    EXPECT_FALSE(fs::exists(LogFilePolicy::rotatedPath(path, 1)));
}

TEST_F(LogFileTest, DeletedFolderLosesOneLineThenRecovers) {
    LogFile file(path);
    ASSERT_TRUE(file.append("a\n", kDate));
    fs::remove_all(folder);
    EXPECT_FALSE(file.append("lost\n", kDate));
    ASSERT_TRUE(file.append("back\n", kDate));
    EXPECT_EQ(readAll(path), "back\n");
}

TEST_F(LogFileTest, GrowthByAnotherWriterIsNoticedWithin64Appends) {
    LogFile file(path);
    ASSERT_TRUE(file.append("a\n", kDate));
    {
        std::ofstream other(path, std::ios::binary | std::ios::app);
        other << std::string(LogFilePolicy::maxBytes, 'o');
    }
    int appends = 0;
    while (!fs::exists(LogFilePolicy::rotatedPath(path, 1)) && appends < 100) {
        ASSERT_TRUE(file.append("b\n", kDate));
        ++appends;
    }
    EXPECT_LE(appends, 64);
    EXPECT_GE(appends, 60) << "the size is not read on every line";
}

TEST_F(LogFileTest, EnsureExistsCreatesOnceAndKeepsContent) {
    LogFile file(path);
    std::error_code ec;
    ASSERT_TRUE(file.ensureExists(ec)) << ec.message();
    EXPECT_EQ(fs::file_size(path), 0u);
    ASSERT_TRUE(file.append("a\n", kDate));
    ASSERT_TRUE(file.ensureExists(ec));
    EXPECT_EQ(readAll(path), "a\n");
}

TEST(RecentProblemLog, KeepsTheLatestLines) {
    RecentProblemLog log(200);
    for (int i = 1; i <= 201; ++i) {
        log.append("line " + std::to_string(i) + "\n");
    }
    log.append("");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front(), "line 2\n");
    EXPECT_EQ(lines.back(), "line 201\n");
    RecentProblemLog tiny(0);
    tiny.append("a");
    tiny.append("b");
    EXPECT_EQ(tiny.lines(), std::vector<std::string>{"b"});
}

TEST_F(LogFileTest, ConcurrentWritersKeepEveryLineWhole) {
    LogFile file(path);
    platform::fake::ManualClock clock;
    RecentProblemLog problems(200);
    const LogSink sink{LogLevel::info, &file, &problems, &clock};
    constexpr int kThreads = 16;
    constexpr int kLines = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                NerevoLog::emit(sink, LogLevel::info, "nv.test.stress",
                                {{"thread", std::to_string(t)}, {"i", std::to_string(i)}},
                                "并发写入");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::regex wellFormed(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  I  (nv\.test\.stress  )"
                                R"(thread=\d+  i=\d+  msg="并发写入"|nv\.diag\.log\.rotate  .*))");
    std::size_t total = 0;
    // Read oldest first so that each thread's lines come in the order it wrote them.
    for (int index : {2, 1, 0}) {
        const fs::path file = LogFilePolicy::rotatedPath(path, index);
        ASSERT_TRUE(fs::exists(file)) << file;
        const std::string text = readAll(file);
        ASSERT_TRUE(text.empty() || text.back() == '\n');
        for (const auto& line : splitLines(text)) {
            ASSERT_TRUE(std::regex_match(line, wellFormed)) << line;
            ++total;
        }
    }
    EXPECT_FALSE(fs::exists(LogFilePolicy::rotatedPath(path, 3)));
    EXPECT_GT(total, 3000u) << "two older files and the current one hold whole lines";
}

// Threads and exit handlers may still log while the process ends: the shared file and the
// problem list outlive every other object.
TEST(NerevoLog, SharedLogStillWorksWhileTheProcessEnds) {
    // The child is a fresh run of this test (its own paths); the folder reaches it by name.
    constexpr const char* kFolderVariable = "NEREVO_TEST_EXIT_FOLDER";
    std::optional<platform::fake::TemporaryDirectory> own;
    if (!std::getenv(kFolderVariable)) {
        own.emplace();
        ::setenv(kFolderVariable, own->path().c_str(), 1);
    }
    const fs::path folder = std::getenv(kFolderVariable);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
            // Registered before the shared objects exist, so it runs after their destructors
            // would have run.
            std::atexit([] {
                NerevoLog::event(LogLevel::warn, "nv.test.exit.late", {{"n", "2"}});
                std::_Exit(NerevoLog::recentProblemLines().size() == 2 ? 0 : 3);
            });
            NerevoLog::event(LogLevel::warn, "nv.test.exit.first", {{"n", "1"}});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv(kFolderVariable);
    const std::string text = readAll(folder / "Nerevo" / "log.txt");
    EXPECT_NE(text.find("nv.test.exit.first"), std::string::npos) << text;
    EXPECT_NE(text.find("nv.test.exit.late"), std::string::npos) << text;
}
