// Two computers as two processes: each engine in nerevo-remote-harness, each harness in a
// keyring session of its own (scripts/with-test-service.sh keyring) with a home that outlives
// it, so that a killed harness can be started again on the same keyring and files.

#include "platform/Hex.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteCrypto.h"
#include "support/Files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives two harness processes over pipes to test pairing, opens, quote state and unpairing
// between two engines. A Harness spawns one process through the wrapper script, writes commands to
// its stdin and reads its stdout line by line, and the fixture owns the two of them, the shared
// pair key and the temporary homes. Each test sends a command on one side and waits for lines on
// either side. Waiting consumes output, so waits on one harness must follow the order in which it
// prints. The homes outlive the processes, which lets a test end a harness, launch another on the
// same home and check what was kept.
extern char** environ;

using namespace nerevo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIdA = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1";
constexpr std::string_view kIdB = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2";

// One harness process and everything it printed.
class Harness {
public:
    // Spawns the script and waits for the harness's first line. A failure on the way sets skipped_
    // and leaves pid_ at 0, so the object can still be destroyed but must not be given commands.
    Harness(const fs::path& home, std::string_view id, std::string_view name,
            const std::vector<std::string>& options) {
        const char* script = std::getenv("NEREVO_WITH_TEST_SERVICE");
        const char* harness = std::getenv("NEREVO_REMOTE_HARNESS");
        if (!script || !harness) {
            skipped_ = "NEREVO_WITH_TEST_SERVICE and NEREVO_REMOTE_HARNESS are not set";
            return;
        }
        std::vector<std::string> arguments{script, "keyring",       "--",     harness,
                                           "--id", std::string(id), "--name", std::string(name)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> environment{"NEREVO_TEST_HOME=" + home.string()};
        // The inherited home setting is left out, so the child sees exactly one NEREVO_TEST_HOME,
        // the one added above.
        for (char** e = environ; *e; ++e) {
            if (!std::string_view(*e).starts_with("NEREVO_TEST_HOME=")) {
                environment.emplace_back(*e);
            }
        }
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps these descriptors out of other children. Without it the second
        // harness would inherit the first one's pipe ends, and closing them here would no longer
        // give end of file. The dup2 actions below clear the flag on the child's stdin and stdout.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            skipped_ = "no pipes";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char*> argv;
        // argv and envp hold pointers into these strings, so neither vector may change before
        // posix_spawn returns.
        for (auto& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // argv[0] is used as a path, with no search of PATH. The result is an error number rather
        // than -1 with errno.
        const int spawned =
            posix_spawn(&wrapper_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
        if (spawned != 0) {
            // The pid is unspecified after a failed spawn; 0 makes waitForExit return at once.
            wrapper_ = 0;
            skipped_ = "cannot start the harness";
            return;
        }
        // The script may print something else first, such as why it has no keyring; that line then
        // becomes the reason for skipping.
        const auto first = next(30s);
        if (!first || !first->starts_with("pid ")) {
            skipped_ = first.value_or("the harness said nothing");
            return;
        }
        // "pid 1234" gives 1234, the harness's own process, which need not be the spawned script
        // in wrapper_.
        pid_ = std::stoi(first->substr(4));
    }

    ~Harness() {
        // After kill() the pipe may have no reader left, and a write to it would raise SIGPIPE in
        // the test process, so quit goes only to a harness that was not killed.
        if (pid_ > 0 && running_) {
            command("quit");
            if (!waitForExit(10s)) {
                ::kill(pid_, SIGKILL);
            }
        }
        // Reaps the script after a forced kill or a skipped start, and returns at once if it was
        // already reaped.
        waitForExit(10s);
        if (input_ >= 0) {
            ::close(input_);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }

    // Why the harness could not run here (no keyring service …), or nothing.
    const std::optional<std::string>& skipped() const { return skipped_; }

    void command(const std::string& line) {
        const std::string text = line + "\n";
        // ASSERT_EQ needs a void function and leaves only this one: the calling test goes on after
        // a failed write.
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The first line from now on that matches; every line is kept.
    std::optional<std::string> waitFor(const std::string& pattern,
                                       std::chrono::milliseconds timeout = 15s) {
        const std::regex expression(pattern);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // The timeout covers the whole search, not each line: with 15 s allowed and 4 s used,
            // the next line gets 11 s.
            const auto line = next(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            // Nothing came before the deadline, or the output has ended; both are reported as a
            // failure below.
            if (!line) {
                break;
            }
            // The pattern may match anywhere in a line, log lines included, so short patterns need
            // ^ and $. Lines passed over stay in the transcript but cannot be matched by a later
            // wait.
            if (std::regex_search(*line, expression)) {
                return line;
            }
        }
        ADD_FAILURE() << "no line matching " << pattern << "; seen:\n" << transcript_;
        return std::nullopt;
    }

    // On a random port, or on the one given.
    std::uint16_t startEngine(std::uint16_t port = 0) {
        command("start " + std::to_string(port));
        // The port is taken from the engine's log line, because the harness's own reply to start
        // says only whether it is running. With port 0 this is how the chosen port becomes known.
        const auto line = waitFor(R"(nv\.remote\.listen\.ok.*port=(\d+))");
        std::smatch match;
        if (!line || !std::regex_search(*line, match, std::regex(R"(port=(\d+))"))) {
            // 0 stands for failure, which waitFor has already recorded if no line came.
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    }

    // SIGKILL for the harness itself; its keyring session then ends on its own.
    void kill() {
        ::kill(pid_, SIGKILL);
        // Keeps the destructor from sending quit to a dead process.
        running_ = false;
        waitForExit(10s);
    }

    // The reference ends with the Harness, so tests copy the text before they reset or replace
    // one.
    const std::string& transcript() const { return transcript_; }
    pid_t pid() const { return pid_; }

private:
    // Returns one line without its newline, or nothing on timeout, end of output or a read error.
    // A last piece without a newline stays in buffer_ and is not returned.
    std::optional<std::string> next(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Buffered lines come before the time check, since one read can bring several; they
            // are returned even when no time is left.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                transcript_ += line + "\n";
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd fd{output_, POLLIN, 0};
            // Covers both a timeout and an interrupted poll; the check of the time left ends the
            // loop.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    bool waitForExit(std::chrono::milliseconds timeout) {
        // 0 means that nothing was started or that the exit was already collected.
        if (wrapper_ <= 0) {
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(wrapper_, &status, WNOHANG) == wrapper_) {
                // A pid can be reaped once and may then be reused, so it is forgotten here.
                wrapper_ = 0;
                return true;
            }
            // Drains what is left so that the wrapper is never stuck on a full pipe.
            next(50ms);
        }
        // Still running: the destructor answers this by sending SIGKILL.
        return false;
    }

    // The spawned script, this process's child and therefore the one waitpid can collect; signals
    // go to pid_ instead.
    pid_t wrapper_ = 0;
    pid_t pid_ = 0;
    bool running_ = true;
    int input_ = -1;
    int output_ = -1;
    // Bytes read but not yet returned as lines.
    std::string buffer_;
    // Lines that next() has returned, including those drained while waiting for an exit.
    std::string transcript_;
    std::optional<std::string> skipped_;
};

class RemoteProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Bytes bytes = RemoteCrypto::randomBytes(32).value();
        // Both computers get this one key; keyForms holds the spellings in which a leak would be
        // looked for.
        key = RemoteCrypto::base64URLEncode(bytes);
        keyForms = {key, platform::encodeHex(bytes)};
        // Standard base64, as a careless writer might store it.
        std::string standard = key;
        // A key containing "a-b_" also gets the form "a+b/". A key with neither character yields
        // the same text twice, which does no harm.
        std::replace(standard.begin(), standard.end(), '-', '+');
        std::replace(standard.begin(), standard.end(), '_', '/');
        keyForms.push_back(standard);
    }

    // Returns null if the harness could not run. Tests skip on that for the first launch and
    // assert on later ones.
    std::unique_ptr<Harness> launch(const fs::path& home, std::string_view id,
                                    std::string_view name,
                                    const std::vector<std::string>& options = {}) {
        auto harness = std::make_unique<Harness>(home, id, name, options);
        if (harness->skipped()) {
            return nullptr;
        }
        return harness;
    }

    // Both computers started, seeded with one pairing (A initiated it) and each other's address.
    bool pairBoth(const std::vector<std::string>& optionsA = {}) {
        a = launch(homeA(), kIdA, "客厅的电脑", optionsA);
        if (!a) {
            return false;
        }
        b = launch(homeB(), kIdB, "书房的电脑");
        // The harness splits commands at spaces, so the names must contain none. The two records
        // share the key and have opposite roles.
        a->command("seed " + std::string(kIdB) + " 书房的电脑 initiator " + key);
        b->command("seed " + std::string(kIdA) + " 客厅的电脑 responder " + key);
        EXPECT_TRUE(a->waitFor("seeded .* ok=1"));
        EXPECT_TRUE(b->waitFor("seeded .* ok=1"));
        // Ports are random, so both engines must be listening before either can be told the
        // other's address.
        portA = a->startEngine();
        portB = b->startEngine();
        connect(*a, portB);
        connect(*b, portA);
        return true;
    }

    // The address is stored in the pair record, so a pairing must exist first.
    static void connect(Harness& harness, std::uint16_t port) {
        harness.command("endpoint 127.0.0.1:" + std::to_string(port));
        EXPECT_TRUE(harness.waitFor("endpoint ok=1"));
    }

    fs::path homeA() const { return temp.path() / "a"; }
    fs::path homeB() const { return temp.path() / "b"; }

    // No form of the pair key in any file of either home, nor in anything a harness printed.
    void expectKeyNowhere(const std::vector<std::string>& transcripts) const {
        // Tests stop both harnesses before calling this, so that no file changes during the scan.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string bytes = test::readAll(entry.path());
            for (const auto& form : keyForms) {
                EXPECT_EQ(bytes.find(form), std::string::npos) << entry.path();
            }
        }
        for (const auto& transcript : transcripts) {
            for (const auto& form : keyForms) {
                EXPECT_EQ(transcript.find(form), std::string::npos);
            }
        }
    }

    // Declared before the harnesses and so destroyed after them: the processes are stopped before
    // their homes are deleted.
    platform::fake::TemporaryDirectory temp;
    std::string key;
    std::vector<std::string> keyForms;
    std::unique_ptr<Harness> a;
    std::unique_ptr<Harness> b;
    std::uint16_t portA = 0;
    std::uint16_t portB = 0;
};

} // namespace

TEST_F(RemoteProcessTest, OpenHintAndStateBetweenTwoProcesses) {
    if (!pairBoth()) {
        GTEST_SKIP() << "no keyring session here";
    }
    a->command("send r1 cn 600519 open");
    EXPECT_TRUE(b->waitFor("execute rid=r1 action=open code=600519"));
    EXPECT_TRUE(a->waitFor("sent rid=r1 ok=1 action=open deduped=0"));

    a->command("send r2 hk 700 hint");
    // The short Hong Kong code 700 reaches the receiver padded to five digits, as 00700.
    EXPECT_TRUE(b->waitFor("execute rid=r2 action=hint code=00700"));
    EXPECT_TRUE(a->waitFor("sent rid=r2 ok=1 action=hint"));

    b->command("provide app");
    EXPECT_TRUE(b->waitFor("provided app"));
    a->command("probe");
    EXPECT_TRUE(a->waitFor("probe reachable=1 quote=readyApp code=-"));
    EXPECT_TRUE(b->waitFor(R"(nv\.remote\.state\.recv)"));

    b->command("send r3 us AAPL open");
    EXPECT_TRUE(a->waitFor("execute rid=r3 action=open code=AAPL"));
    EXPECT_TRUE(b->waitFor("sent rid=r3 ok=1"));
    // A was never told to provide a state, so it answers with an unknown quote yet counts as
    // reachable; "-" means no failure reason.
    b->command("probe");
    EXPECT_TRUE(b->waitFor("probe reachable=1 quote=unknown code=-"));

    const std::vector<std::string> printed{a->transcript(), b->transcript()};
    a.reset();
    b.reset();
    expectKeyNowhere(printed);
}

TEST_F(RemoteProcessTest, KilledAndRestartedComputersKeepTheirPairing) {
    if (!pairBoth()) {
        GTEST_SKIP() << "no keyring session here";
    }
    // The receiver dies while it carries out the open.
    b->command("block");
    EXPECT_TRUE(b->waitFor("blocked"));
    // The last word is the send timeout, 5 seconds, well inside the 15 seconds waitFor allows.
    a->command("send r1 cn 600519 open 5");
    EXPECT_TRUE(b->waitFor("execute rid=r1"));
    b->kill();
    EXPECT_TRUE(a->waitFor("send_failed rid=r1 code=E_PEER_OFFLINE"));
    a->command("paired");
    // ":key" means the stored record still has a readable key; without one the harness prints
    // ":nokey".
    EXPECT_TRUE(a->waitFor("paired " + std::string(kIdB) + ":key$"));

    // Started again on its keyring and files, without being seeded: the next open is taken.
    const std::string firstTranscript = b->transcript();
    // launch runs before the assignment destroys the old Harness, so the old process must already
    // be gone from this home; kill() saw to that.
    b = launch(homeB(), kIdB, "书房的电脑");
    ASSERT_TRUE(b);
    b->command("paired");
    EXPECT_TRUE(b->waitFor("paired " + std::string(kIdA) + ":key$"));
    portB = b->startEngine();
    // B listens on a new random port, so A needs the new address.
    connect(*a, portB);
    a->command("send r2 cn 600519 open");
    EXPECT_TRUE(b->waitFor("execute rid=r2"));
    EXPECT_TRUE(a->waitFor("sent rid=r2 ok=1"));

    // The sender dies and comes back: it never sends a number the receiver has seen.
    a->command("send r3 cn 000001 open");
    EXPECT_TRUE(a->waitFor("sent rid=r3 ok=1"));
    const std::string senderTranscript = a->transcript();
    a->kill();
    a = launch(homeA(), kIdA, "客厅的电脑");
    ASSERT_TRUE(a);
    // B is not told A's new port because only A sends from here on. A is not given B's address
    // again, so r4 relies on the one in A's stored record.
    a->startEngine();
    a->command("send r4 cn 000002 open");
    EXPECT_TRUE(a->waitFor("sent rid=r4 ok=1"));
    EXPECT_EQ(b->transcript().find("E_REPLAY"), std::string::npos);

    // Four transcripts, because each computer ran twice.
    const std::vector<std::string> printed{firstTranscript, senderTranscript, a->transcript(),
                                           b->transcript()};
    a.reset();
    b.reset();
    expectKeyNowhere(printed);
}

TEST_F(RemoteProcessTest, UnpairReachesAKilledComputerOnceItIsBack) {
    // A repeats an undelivered unpair notice every second, so that delivery fits into the waits
    // below.
    if (!pairBoth({"--revoke-retry", "1"})) {
        GTEST_SKIP() << "no keyring session here";
    }
    const std::string idA(kIdA);
    const std::string idB(kIdB);
    b->kill();
    a->command("unpair");
    EXPECT_TRUE(a->waitFor("unpaired result=unreachable"));
    a->command("paired");
    // A bare "paired" means no records. Without the anchors, a line that lists a peer would match
    // too.
    EXPECT_TRUE(a->waitFor("^paired$"));
    // The id selects the keyring entry to look up; the count covers every stored notice.
    a->command("tombstones " + idB);
    EXPECT_TRUE(a->waitFor("tombstones count=1 key=0")) << "a notice keeps no key in the keyring";

    // Back on its keyring, files and port, still paired until it is told.
    const std::string firstTranscript = b->transcript();
    b = launch(homeB(), kIdB, "书房的电脑");
    ASSERT_TRUE(b);
    b->command("paired");
    EXPECT_TRUE(b->waitFor("paired " + idA + ":key$"));
    // A retries at the address it knew, so B must come back on the same port.
    EXPECT_EQ(b->startEngine(portB), portB);
    EXPECT_TRUE(b->waitFor(R"(nv\.pair\.revoke\.recv.*收到解除配对)", 30s));
    EXPECT_TRUE(a->waitFor("解除配对通知已送达"));
    b->command("paired");
    EXPECT_TRUE(b->waitFor("^paired$"));
    a->command("tombstones " + idB);
    EXPECT_TRUE(a->waitFor("tombstones count=0 key=0"));

    const std::vector<std::string> printed{firstTranscript, a->transcript(), b->transcript()};
    a.reset();
    b.reset();
    expectKeyNowhere(printed);
}

TEST_F(RemoteProcessTest, PairByAddressAndCodeThenOpenBothWaysAcrossRestarts) {
    a = launch(homeA(), kIdA, "客厅的电脑");
    if (!a) {
        GTEST_SKIP() << "no keyring session here";
    }
    b = launch(homeB(), kIdB, "书房的电脑");
    ASSERT_TRUE(b);
    portA = a->startEngine();
    portB = b->startEngine();

    a->command("code");
    // The reply looks like "code 123456", and dropping its first five characters leaves the six
    // digits.
    const auto shown = a->waitFor(R"(^code \d{6}$)");
    ASSERT_TRUE(shown);
    const std::string code = shown->substr(5);
    b->command("manual 127.0.0.1:" + std::to_string(portA));
    // pairing=1 is expected because A opened its code window first. The harness remembers this
    // peer for the pair command.
    EXPECT_TRUE(b->waitFor("^manual ok id=" + std::string(kIdA) + " pairing=1$"));
    b->command("pair " + code);
    const std::regex checkCode(R"(fingerprint=(\d{3} \d{3}))");
    std::smatch match;
    // This line is printed before "pair started"; waiting for them the other way round would pass
    // over it.
    const auto initiating = b->waitFor("^pairing initiator_awaiting_fingerprint peer=客厅的电脑");
    EXPECT_TRUE(b->waitFor("^pair started$"));
    const auto asked = a->waitFor("^pairing responder_pending_approval peer=书房的电脑");
    ASSERT_TRUE(initiating && asked);
    ASSERT_TRUE(std::regex_search(*initiating, match, checkCode));
    // Copied out because the next search overwrites match.
    const std::string shownThere = match[1];
    ASSERT_TRUE(std::regex_search(*asked, match, checkCode));
    EXPECT_EQ(match[1], shownThere); // the same check code on both screens

    // The code went through the pipes only: never in a process's arguments.
    for (const auto* harness : {a.get(), b.get()}) {
        const std::string arguments =
            test::readAll("/proc/" + std::to_string(harness->pid()) + "/cmdline");
        // An empty read would let the search below pass without having looked at anything.
        EXPECT_FALSE(arguments.empty());
        EXPECT_EQ(arguments.find(code), std::string::npos);
    }

    a->command("approve");
    EXPECT_TRUE(a->waitFor("^pairing paired peer=书房的电脑$"));
    EXPECT_TRUE(b->waitFor("^pairing paired peer=客厅的电脑$"));
    // The responder learns the initiator's address as a user would type it.
    connect(*a, portB);
    // Reaches a and b through the fixture at each call, so it also works on the harnesses launched
    // after the restart.
    const auto opensBothWays = [&](const std::string& first, const std::string& second) {
        b->command("send " + first + " cn 600519 open");
        EXPECT_TRUE(a->waitFor("execute rid=" + first));
        EXPECT_TRUE(b->waitFor("sent rid=" + first + " ok=1"));
        a->command("send " + second + " us AAPL open");
        EXPECT_TRUE(b->waitFor("execute rid=" + second));
        EXPECT_TRUE(a->waitFor("sent rid=" + second + " ok=1"));
    };
    opensBothWays("r1", "r2");

    // Both restarted on their keyrings, files and ports: still paired.
    std::vector<std::string> printed{a->transcript(), b->transcript()};
    // Waits for each process to exit, which frees its home and port for the next launch.
    a.reset();
    b.reset();
    a = launch(homeA(), kIdA, "客厅的电脑");
    b = launch(homeB(), kIdB, "书房的电脑");
    ASSERT_TRUE(a && b);
    a->command("paired");
    EXPECT_TRUE(a->waitFor("^paired " + std::string(kIdB) + ":key$"));
    b->command("paired");
    EXPECT_TRUE(b->waitFor("^paired " + std::string(kIdA) + ":key$"));
    // Neither side is given an address again, so each must return on the port the other has
    // stored.
    EXPECT_EQ(a->startEngine(portA), portA);
    EXPECT_EQ(b->startEngine(portB), portB);
    opensBothWays("r3", "r4");
    printed.push_back(a->transcript());
    printed.push_back(b->transcript());
    a.reset();
    b.reset();

    // Nowhere on disk, and in no log line, of either computer.
    const std::regex alone("(^|[^0-9])" + code + "([^0-9]|$)");
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        if (entry.is_regular_file()) {
            EXPECT_FALSE(std::regex_search(test::readAll(entry.path()), alone)) << entry.path();
        }
    }
    for (const auto& transcript : printed) {
        std::istringstream lines(transcript);
        for (std::string line; std::getline(lines, line);) {
            // The reply to the code command prints the code on purpose, so only log lines are
            // checked.
            if (line.starts_with("log ")) {
                EXPECT_FALSE(std::regex_search(line, alone)) << line;
            }
        }
    }
}
