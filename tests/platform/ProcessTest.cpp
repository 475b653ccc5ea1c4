#include "platform/Process.h"

#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace nerevo::platform;
using namespace std::chrono_literals;
using End = ProcessRun::End;
namespace fs = std::filesystem;

namespace {

// Waits for a file another process writes.
std::string waitForFile(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(50ms); // let the writer finish its line
    return nerevo::test::readAll(path);
}

} // namespace

TEST(Process, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    fake::TemporaryDirectory dir;
    const ProcessRun run = runProcess({"printf", "%s|", "a b", "it's", "$(touch pwned)", "*"},
                                      {.workingDirectory = dir.path()});
    EXPECT_TRUE(run.succeeded()) << run.describe();
    EXPECT_EQ(run.output, "a b|it's|$(touch pwned)|*|");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Process, EndsAreReported) {
    const struct {
        std::vector<std::string> arguments;
        End end;
        int status;
        std::string describe;
    } cases[] = {
        {{"sh", "-c", "echo no >&2; exit 3"}, End::exited, 3, "exit status 3: no\n"},
        {{"sh", "-c", "kill -9 $$"}, End::signalled, 9, "signal 9"},
        {{"sleep", "20"}, End::timedOut, -1, "time-out"},
        {{"/nonexistent/program"},
         End::notStarted,
         -1,
         "/nonexistent/program: No such file or directory"},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.timeout = 300ms;
        const ProcessRun run = runProcess(c.arguments, options);
        EXPECT_EQ(run.end, c.end) << c.arguments[0];
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        EXPECT_EQ(run.describe(), c.describe) << c.arguments[0];
        EXPECT_FALSE(run.succeeded());
    }
}

TEST(Process, OutputIsDrainedAndItsTailKept) {
    ProcessOptions options;
    options.outputLimit = 100;
    // Far more than a pipe holds: a child that is not drained would block forever.
    const ProcessRun run = runProcess({"sh", "-c", "yes abc | head -c 1000000; echo end"}, options);
    EXPECT_TRUE(run.succeeded()) << run.describe();
    EXPECT_EQ(run.output.size(), 100u);
    EXPECT_TRUE(run.output.ends_with("abc\nend\n")) << run.output;
}

TEST(Process, AGrandchildHoldingTheOutputDoesNotHoldTheWait) {
    ProcessOptions options;
    options.timeout = 20s;
    const ProcessRun run = runProcess({"sh", "-c", "sleep 3 & echo started"}, options);
    EXPECT_EQ(run.end, End::exited) << run.describe();
    EXPECT_EQ(run.output, "started\n");
}

TEST(Process, TheChildGetsNoDescriptorOfOurs) {
    fake::TemporaryDirectory dir;
    const int inherited = ::open((dir.path() / "open").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(inherited, 3);
    const std::string check = "[ -e /proc/self/fd/" + std::to_string(inherited) +
                              " ] && echo open || echo closed; readlink /proc/self/fd/0";
    const ProcessRun run = runProcess({"sh", "-c", check});
    ::close(inherited);
    EXPECT_EQ(run.output, "closed\n/dev/null\n");
}

TEST(Process, ADetachedProcessRunsInASessionOfItsOwn) {
    fake::TemporaryDirectory dir;
    const fs::path out = dir.path() / "out";
    std::error_code ec;
    // Its pid, its session (field 6 of /proc/<pid>/stat) and where its output goes.
    const auto pid = startDetachedProcess(
        {"sh", "-c",
         "echo $$ $(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/1) > \"$0.tmp\" && mv "
         "\"$0.tmp\" \"$0\"",
         out.string()},
        ec);
    ASSERT_TRUE(pid) << ec.message();
    EXPECT_EQ(waitForFile(out), std::to_string(*pid) + " " + std::to_string(*pid) + " /dev/null\n");

    EXPECT_FALSE(startDetachedProcess({"/nonexistent/program"}, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}
