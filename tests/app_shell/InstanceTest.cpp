// One instance per user and instance name: the lock file, the socket beside it on which the
// running instance hears of a second start, and the program itself started twice.

#include "ShellFixture.h"
#include "core/BuildInfo.h"
#include "platform/LocalSignal.h"
#include "remote/RemoteRuntime.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/PrivateDisplay.h"
#include "support/Tools.h"

#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>

using namespace nerevo;
using namespace std::chrono_literals;
using test::inOrder;

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool lockIsFree(const fs::path& path) {
    std::error_code ec;
    return platform::FileLock::tryExclusive(path, ec).has_value();
}

// Waits for a process to take the lock; false when none did within a few seconds.
bool waitUntilHeld(const fs::path& path) {
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (!platform::FileLock::tryExclusive(path, ec) &&
            ec == std::errc::resource_unavailable_try_again) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Waits on the real clock for another thread's post to reach the manual main queue.
bool runMainUntil(test::ShellFixture& shell, const std::function<bool()>& condition) {
    for (int i = 0; i < 400 && !condition(); ++i) {
        std::this_thread::sleep_for(5ms);
        shell.runMain();
    }
    return condition();
}

// The program in folders of its own under `home`, as another login would see them.
std::vector<std::string> program(const fs::path& home, std::vector<std::string> arguments = {}) {
    std::vector<std::string> command = {"env",
                                        "HOME=" + home.string(),
                                        "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                        "XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "XDG_DATA_HOME=" + (home / "data").string(),
                                        "XDG_STATE_HOME=" + (home / "state").string(),
                                        "XDG_CACHE_HOME=" + (home / "cache").string(),
                                        NEREVO_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string lastLine(const std::string& output) {
    std::string text = output;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

} // namespace

TEST(InstanceLockTest, EachInstanceNameHasItsOwnOwnerOnlyLock) {
    platform::fake::TemporaryDirectory folder;
    const fs::path runtime = folder.path() / "run" / "Nerevo";
    EXPECT_EQ(InstanceLock::lockPath(runtime, ""), runtime / "dev.nerevo.Nerevo.instance.lock");
    EXPECT_EQ(InstanceLock::lockPath(runtime, "b"), runtime / "dev.nerevo.Nerevo.b.instance.lock");
    EXPECT_EQ(InstanceLock::signalPath(runtime, "b"),
              runtime / "dev.nerevo.Nerevo.b.instance.sock");

    const auto sleepNever = [](platform::Duration) { FAIL() << "no retry without the flag"; };
    auto plain = InstanceLock::acquire(InstanceLock::lockPath(runtime, ""), 1, 200ms, sleepNever);
    auto named = InstanceLock::acquire(InstanceLock::lockPath(runtime, "b"), 1, 200ms, sleepNever);
    EXPECT_EQ(plain.state, InstanceLock::Outcome::State::acquired);
    EXPECT_EQ(named.state, InstanceLock::Outcome::State::acquired);
    EXPECT_EQ(modeOf(runtime), 0700u);
    EXPECT_EQ(modeOf(InstanceLock::lockPath(runtime, "")), 0600u);
    EXPECT_EQ(modeOf(InstanceLock::lockPath(runtime, "b")), 0600u);
    auto again = InstanceLock::acquire(InstanceLock::lockPath(runtime, "b"), 1, 200ms, sleepNever);
    EXPECT_EQ(again.state, InstanceLock::Outcome::State::heldElsewhere);
    EXPECT_EQ(again.attempts, 1);
}

TEST(InstanceLockTest, TheRelaunchFlagWaitsUpToSixteenAttemptsAndIsRemoved) {
    struct Case {
        bool afterRelaunch;
        int releasedAfterSleeps; // 0: never
        bool acquired;
        int sleeps;
    };
    for (const Case& c : {Case{false, 0, false, 0}, Case{true, 0, false, 15},
                          Case{true, 3, true, 3}, Case{true, 15, true, 15}}) {
        SCOPED_TRACE(std::to_string(c.afterRelaunch) + " " + std::to_string(c.releasedAfterSleeps));
        test::ShellFixture shell;
        std::error_code ec;
        fs::create_directories(shell.lockPath().parent_path());
        std::optional<platform::FileLock> predecessor =
            platform::FileLock::tryExclusive(shell.lockPath(), ec);
        ASSERT_TRUE(predecessor);
        int sleeps = 0;
        shell.whileSleeping = [&] {
            if (++sleeps == c.releasedAfterSleeps) {
                predecessor.reset();
            }
        };
        if (c.afterRelaunch) {
            shell.defaults.setFlag(AppDelegate::kRelaunchAfterRenameKey, true);
        }
        AppDelegate& delegate = shell.make();
        EXPECT_EQ(delegate.acquireInstanceLock(), c.acquired);
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(delegate.holdsInstanceLock(), c.acquired);
        EXPECT_FALSE(shell.defaults.contains(AppDelegate::kRelaunchAfterRenameKey));
    }
}

TEST(InstanceLockTest, ASecondInstanceTellsTheFirstAndQuitsBeforeShowingAnything) {
    test::ShellFixture first;
    first.start();
    ASSERT_TRUE(first.delegate->holdsInstanceLock());

    test::ShellFixture second;
    second.paths.runtimeDir = first.paths.runtimeDir; // the same user
    second.start();
    second.runMain();
    EXPECT_TRUE(inOrder(second.timeline(),
                        {"tell " + std::string(AppDelegate::kAlreadyRunningLine), "quit"}));
    EXPECT_EQ(second.statusItem, nullptr);
    EXPECT_TRUE(second.journal.logLines("nv.app.start.ok").empty());
    EXPECT_TRUE(second.fakeHotkeys.registrations().empty());

    ASSERT_TRUE(runMainUntil(first, [&] { return !first.card->notices.empty(); }));
    EXPECT_EQ(first.card->notices[0].title, "禾鸢已经在运行");
    EXPECT_EQ(first.card->notices[0].buttonTitle, "知道了");
    EXPECT_EQ(first.card->notices[0].message,
              "多开会让取词监听和「回到刚才的窗口」热键重复生效，也会挤占托盘；"
              "这次启动的实例已退出，当前这个继续工作。");
}

TEST(InstanceLockTest, AnUnusableLockFileSkipsTheGuard) {
    test::ShellFixture shell;
    // A file where the runtime folder should be: nothing can be made inside it.
    fs::create_directories(shell.paths.runtimeDir.parent_path());
    std::ofstream(shell.paths.runtimeDir) << "x";
    shell.start();
    EXPECT_FALSE(shell.delegate->holdsInstanceLock());
    const auto skipped = shell.journal.logLines("nv.app.instance.skip");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("code=app_lock_unavailable  msg=\"锁文件不可用，跳过单开检查。\""),
              std::string::npos);
    EXPECT_EQ(shell.journal.logLines("nv.app.start.ok").size(), 1u);
}

TEST(InstanceLockTest, AChildOfTheProgramDoesNotKeepTheLockOnceTheProgramIsGone) {
    test::ShellFixture shell;
    shell.start();
    ASSERT_TRUE(shell.delegate->holdsInstanceLock());
    // Started without closing anything: it has every descriptor not marked close-on-exec.
    pid_t child = 0;
    char sleepProgram[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleepProgram, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);

    EXPECT_FALSE(lockIsFree(shell.lockPath()));
    shell.delegate.reset();
    EXPECT_TRUE(lockIsFree(shell.lockPath()));
    EXPECT_FALSE(fs::exists(InstanceLock::signalPath(shell.paths.runtimeDir, "")));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(ProgramTest, ASecondStartHandsOverAndExitsWithOneLine) {
    NEED_PRIVATE_DISPLAY(display); // the program grabs its keys there
    platform::fake::TemporaryDirectory home;
    test::ChildProcess first(program(home.path()), /*quiet=*/true);
    const fs::path lock = InstanceLock::lockPath(home.path() / "runtime" / "Nerevo", "");
    ASSERT_TRUE(waitUntilHeld(lock));
    const fs::path socket = InstanceLock::signalPath(home.path() / "runtime" / "Nerevo", "");
    for (int i = 0; i < 400 && !fs::exists(socket); ++i) {
        std::this_thread::sleep_for(10ms);
    }

    const test::ToolRun second = test::runTool(program(home.path()));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, std::string(AppDelegate::kAlreadyRunningLine) + "\n");
    EXPECT_TRUE(first.wait(0ms) == std::nullopt) << "the first keeps running";

    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.wait(10s), 0);
    EXPECT_TRUE(lockIsFree(lock));
    const std::string log = test::readAll(home.path() / "data" / "Nerevo" / "log.txt");
    EXPECT_NE(log.find("nv.app.start.ok"), std::string::npos) << log;
    EXPECT_NE(log.find("nv.app.exit.ok"), std::string::npos) << log;
}

TEST(ProgramTest, TheRunningInstanceShowsThatASecondStartEnded) {
    NEED_PRIVATE_DISPLAY(display); // the program grabs its keys there
    platform::fake::TemporaryDirectory home;
    test::ShellFixture first;
    first.paths.runtimeDir = home.path() / "runtime" / "Nerevo";
    first.start();
    ASSERT_TRUE(first.delegate->holdsInstanceLock());

    const test::ToolRun second = test::runTool(program(home.path()));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.output, std::string(AppDelegate::kAlreadyRunningLine) + "\n");
    ASSERT_TRUE(runMainUntil(first, [&] { return !first.card->notices.empty(); }));
    EXPECT_EQ(first.card->notices[0].title, "禾鸢已经在运行");
    EXPECT_EQ(first.card->notices.size(), 1u);
}

TEST(ProgramTest, TwoInstanceNamesRunSideBySide) {
    NEED_PRIVATE_DISPLAY(display); // the program grabs its keys there
    platform::fake::TemporaryDirectory home;
    const fs::path runtime = home.path() / "runtime" / "Nerevo";
    test::ChildProcess a(program(home.path(), {"--remote-instance", "a"}), true);
    test::ChildProcess b(program(home.path(), {"--remote-instance", "b"}), true);
    for (const char* name : {"a", "b"}) {
        const fs::path lock = InstanceLock::lockPath(runtime, name);
        EXPECT_TRUE(waitUntilHeld(lock)) << name;
        EXPECT_EQ(modeOf(lock), 0600u) << name;
    }
    EXPECT_EQ(a.wait(0ms), std::nullopt);
    EXPECT_EQ(b.wait(0ms), std::nullopt);
    const test::ToolRun again = test::runTool(program(home.path(), {"--remote-instance", "a"}));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(lastLine(again.output), AppDelegate::kAlreadyRunningLine);
    EXPECT_EQ(b.wait(0ms), std::nullopt);
}

TEST(ProgramTest, AnUnusableInstanceNameStopsTheProgramBeforeTheLock) {
    platform::fake::TemporaryDirectory home;
    std::vector<std::string> command = program(home.path(), {"--remote-instance", "../x"});
    command.insert(command.begin() + 1, "-u");
    command.insert(command.begin() + 2, "DISPLAY");
    const test::ToolRun run = test::runTool(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, std::string(RemoteRuntime::instanceNameProblemMessage) + "\n");
    EXPECT_FALSE(fs::exists(home.path() / "runtime" / "Nerevo"));
}

TEST(ProgramTest, WithoutADisplayItRunsTheRecognitionSelfTest) {
    platform::fake::TemporaryDirectory home;
    std::vector<std::string> command = program(home.path());
    command.insert(command.begin() + 1, "-u");
    command.insert(command.begin() + 2, "DISPLAY");
    const test::ToolRun run = test::runTool(command);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lastLine(run.output), "识别自检：51/51 通过") << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
}

// The arguments are read before anything starts: the usage, the version and a refusal come
// from the program alone, with no lock, window or folder of its own made.
TEST(ProgramTest, HelpVersionAndUnknownArgumentsAnswerWithoutStartingAnything) {
    const std::string usageStart = "用法：nerevo [选项]\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string firstLine; // empty: the usage itself
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--remote-instance", "a", "--help"}, 0, ""},
        {{"--version"},
         0,
         "禾鸢 " + std::string(BuildInfo::version) + "（构建 " + std::string(BuildInfo::build) +
             "）"},
        {{"--bogus"}, 2, "禾鸢：不认识的选项“--bogus”。"},
        {{"--log-level=debug", "extra"}, 2, "禾鸢：不认识的参数“extra”。"},
        {{"--log-level"}, 2, "禾鸢：选项“--log-level”后面缺少一个值。"},
        {{"--log-level", "loud"},
         2,
         "禾鸢：日志级别“loud”不认识，可用 trace、debug、info、warn、error、fatal。"},
        {{"--remote-pair-manual", "10.0.0.8:52101"},
         2,
         "禾鸢：选项“--remote-pair-manual”后面缺少两个值。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        platform::fake::TemporaryDirectory home;
        const test::ToolRun run = test::runTool(program(home.path(), c.arguments));
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.firstLine.empty()) {
            EXPECT_TRUE(run.output.starts_with(usageStart)) << run.output;
        } else if (c.status == 0) {
            EXPECT_EQ(run.output, c.firstLine + "\n");
        } else {
            // One line that says what is wrong, then the usage.
            EXPECT_TRUE(run.output.starts_with(c.firstLine + "\n\n" + usageStart)) << run.output;
        }
        if (c.status == 2 || c.firstLine.empty()) {
            for (const char* option : {"--help", "--version", "--log-level", "--remote-instance"}) {
                EXPECT_NE(run.output.find(option), std::string::npos) << option;
            }
        }
        EXPECT_FALSE(fs::exists(home.path() / "runtime" / "Nerevo"));
        EXPECT_FALSE(fs::exists(home.path() / "data" / "Nerevo"));
    }
}
