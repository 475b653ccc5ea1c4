#include "platform/ProcessLauncher.h"

#include "platform/fake/FakePlatform.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nerevo::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

LaunchRequest shell(const std::string& script, std::vector<std::string> arguments = {}) {
    LaunchRequest request;
    request.arguments = {"/bin/sh", "-c", script, "sh"};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    return request;
}

// A line of /proc/<pid>/status ("SigIgn:\t0000000000000000" → "0000000000000000").
std::string statusField(int pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(name + ":")) {
            std::istringstream fields(line.substr(name.size() + 1));
            std::string value;
            fields >> value;
            return value;
        }
    }
    return {};
}

// The session of a process: the sixth field of /proc/<pid>/stat.
int sessionOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string state;
    int parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    return session;
}

// The standard signals of a signal mask field (glibc keeps two real-time signals of its own).
std::uint64_t standardSignals(const std::string& hex) {
    return std::stoull(hex, nullptr, 16) & 0x7FFFFFFFu; // signals 1 to 31
}

class ProcessLauncherTest : public ::testing::Test {
protected:
    std::unique_ptr<ProcessLauncher> launcher = ProcessLauncher::create();

    ChildStatus run(const LaunchRequest& request) {
        const LaunchResult started = launcher->launch(request);
        EXPECT_TRUE(started.ok()) << std::strerror(started.error);
        auto status = launcher->waitForExit(started.processId, 20s);
        EXPECT_TRUE(status && status->exit) << "the child did not end";
        return status.value_or(ChildStatus{});
    }
};

} // namespace

TEST_F(ProcessLauncherTest, ArgumentsTravelAsTheyAreAndErrorOutputIsKept) {
    const ChildStatus status =
        run(shell("echo to-null; printf '[%s]' \"$@\" >&2; exit 3",
                  {"a b", "$(touch /tmp/nerevo-never)", "'q'", "; rm -rf x", ""}));
    EXPECT_EQ(status.exit, (ProcessExit{3, 0}));
    EXPECT_EQ(status.errorTail, "[a b][$(touch /tmp/nerevo-never)]['q'][; rm -rf x][]");
    EXPECT_FALSE(fs::exists("/tmp/nerevo-never"));
}

TEST_F(ProcessLauncherTest, EnvironmentAndWorkingFolder) {
    fake::TemporaryDirectory folder;
    ::setenv("NEREVO_LAUNCHER_GONE", "inherited", 1);
    ::setenv("NEREVO_LAUNCHER_KEPT", "inherited", 1);
    LaunchRequest request =
        shell("printf '%s|%s|%s|%s' \"$NEREVO_X\" \"${NEREVO_LAUNCHER_GONE-unset}\" "
              "\"$NEREVO_LAUNCHER_KEPT\" \"$(pwd)\" >&2");
    request.environment = {{"NEREVO_X", "set here"}, {"NEREVO_LAUNCHER_GONE", std::nullopt}};
    request.workingDirectory = folder.path();
    EXPECT_EQ(run(request).errorTail,
              "set here|unset|inherited|" + fs::canonical(folder.path()).string());
    ::unsetenv("NEREVO_LAUNCHER_GONE");
    ::unsetenv("NEREVO_LAUNCHER_KEPT");
}

TEST_F(ProcessLauncherTest, ChildrenStartCleanInASessionOfTheirOwn) {
    // What this process has that a child must not get: an ignored and a blocked signal, and a
    // descriptor without close-on-exec.
    const auto oldHandler = std::signal(SIGUSR1, SIG_IGN);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const int leaked = ::open("/dev/null", O_RDONLY);

    LaunchRequest request;
    request.arguments = {"sleep", "30"}; // found in PATH
    const LaunchResult started = launcher->launch(request);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    std::signal(SIGUSR1, oldHandler);
    ASSERT_TRUE(started.ok());
    const int pid = started.processId;

    EXPECT_EQ(sessionOf(pid), pid);
    EXPECT_EQ(standardSignals(statusField(pid, "SigIgn")), 0u);
    EXPECT_EQ(standardSignals(statusField(pid, "SigBlk")), 0u);

    // What the child holds open, as it sees it.
    const std::string fd = "/proc/self/fd/" + std::to_string(leaked);
    const ChildStatus open =
        run(shell("[ -e " + fd +
                  " ] && echo leaked >&2; "
                  "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); "
                  "printf '%s %s' \"$in\" \"$out\" >&2"));
    EXPECT_EQ(open.errorTail, "/dev/null /dev/null");

    const auto running = launcher->status(pid);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->exit, std::nullopt);
    EXPECT_EQ(launcher->waitForExit(pid, 50ms)->exit, std::nullopt);
    ::kill(pid, SIGKILL);
    EXPECT_EQ(launcher->waitForExit(pid, 10s)->exit, (ProcessExit{0, SIGKILL}));
    ::close(leaked);
}

TEST_F(ProcessLauncherTest, WhatCannotStartIsAnErrorAndNoChild) {
    LaunchRequest missing;
    missing.arguments = {"nerevo-no-such-program"};
    EXPECT_EQ(launcher->launch(missing).error, ENOENT);
    missing.program = "/nonexistent/program";
    EXPECT_EQ(launcher->launch(missing).error, ENOENT);

    LaunchRequest elsewhere = shell("exit 0");
    elsewhere.workingDirectory = "/nonexistent/folder";
    const LaunchResult refused = launcher->launch(elsewhere);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error, 0);
    EXPECT_EQ(launcher->launch(LaunchRequest{}).error, EINVAL);
    EXPECT_EQ(launcher->status(::getpid()), std::nullopt) << "not a child of the launcher";
}

TEST_F(ProcessLauncherTest, AFloodOnBothOutputsNeitherBlocksNorGrowsTheTail) {
    const auto started = std::chrono::steady_clock::now();
    const ChildStatus status = run(shell("yes out | head -c 1048576; "
                                         "yes err | head -c 1048575 >&2; printf '!' >&2"));
    EXPECT_EQ(status.exit, (ProcessExit{0, 0}));
    ASSERT_EQ(status.errorTail.size(), ProcessLauncher::kErrorTailBytes);
    EXPECT_TRUE(status.errorTail.ends_with("\nerr!")) << status.errorTail.substr(4080);
    EXPECT_EQ(status.errorTail.find("out"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(ProcessLauncherTest, EndedChildrenAreReapedAtOnceEvenWhenTheirOutputStaysOpen) {
    // The child ends at once; a process it left behind holds its error output for 3 s.
    const auto before = std::chrono::steady_clock::now();
    const ChildStatus status = run(shell("printf early >&2; sleep 3 >&2 & exit 0"));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(status.exit, (ProcessExit{0, 0}));
    EXPECT_EQ(status.errorTail, "early");

    const LaunchResult child = launcher->launch(shell("exit 7"));
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(launcher->waitForExit(child.processId, 10s)->exit, (ProcessExit{7, 0}));
    // No zombie: the launcher reaped it, so it is no child of ours any more.
    EXPECT_EQ(::waitpid(child.processId, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child.processId)));
}

TEST_F(ProcessLauncherTest, RunningApplicationsAreTheLiveChildrenStartedAsApplications) {
    LaunchRequest application;
    application.arguments = {"sleep", "30"};
    application.applicationId = "org.example.Quotes";
    const LaunchResult app = launcher->launch(application);
    LaunchRequest plain;
    plain.arguments = {"sleep", "30"};
    const LaunchResult other = launcher->launch(plain);
    ASSERT_TRUE(app.ok() && other.ok());
    EXPECT_EQ(launcher->runningApplications(),
              (std::vector<LaunchedApplication>{{app.processId, "org.example.Quotes"}}));
    ::kill(app.processId, SIGTERM);
    ::kill(other.processId, SIGTERM);
    launcher->waitForExit(app.processId, 10s);
    launcher->waitForExit(other.processId, 10s);
    EXPECT_TRUE(launcher->runningApplications().empty());
}

TEST_F(ProcessLauncherTest, AChildOutlivesTheLauncher) {
    LaunchRequest request;
    request.arguments = {"sleep", "30"};
    const int pid = launcher->launch(request).processId;
    ASSERT_GT(pid, 0);
    launcher.reset();
    EXPECT_EQ(::kill(pid, 0), 0) << "the launcher never kills";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}
