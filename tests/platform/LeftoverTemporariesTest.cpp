// Temporary files of the atomic writer that a dead process left, and their removal when a store
// opens its file. Saves run in child processes that are stopped or killed at random moments.

#include "platform/Files.h"
#include "platform/Preferences.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nerevo::platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kValueBytes = 1u << 20;

std::vector<fs::path> temporariesOf(const fs::path& file) {
    std::vector<fs::path> found;
    const std::string prefix = "." + file.filename().string() + ".tmp-";
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// The value of save number n: one letter repeated, so that a torn value shows.
std::string valueOf(std::uint64_t n) {
    return std::string(kValueBytes, static_cast<char>('a' + n % 26));
}

bool isWholeValue(const std::string& value) {
    return value.size() == kValueBytes &&
           value.find_first_not_of(value.front()) == std::string::npos;
}

// A child process that saves 1 MiB values through the store until it is killed, writing one
// byte per finished save to `results` ('1' saved, '0' failed).
pid_t startSaver(const fs::path& file, int results) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    auto prefs = Preferences::openFile(file);
    for (std::uint64_t n = 0;; ++n) {
        const char outcome = prefs->setString("value", valueOf(n)) ? '1' : '0';
        if (::write(results, &outcome, 1) != 1) {
            ::_exit(1);
        }
    }
}

void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Whether the process holds a flock on the file (/proc/locks: "1: FLOCK ADVISORY WRITE <pid>
// <major>:<minor>:<inode> 0 EOF").
bool holdsLock(pid_t pid, const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, holder, place;
        fields >> number >> kind >> mode >> access >> holder >> place;
        if (kind == "FLOCK" && holder == std::to_string(pid) &&
            place.ends_with(":" + std::to_string(st.st_ino))) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(LeftoverTemporaries, OnlyUnlockedTemporariesOfTheFileItselfAreRemoved) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "prefs.json";
    const auto make = [&](const std::string& name, std::string_view bytes) {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        return dir.path() / name;
    };
    make("prefs.json", "{}\n");
    make(".prefs.json.tmp-0123456789", "{\"half"); // a save that died while writing
    make(".prefs.json.tmp-abcdefghij", "");        // one that died before its first byte
    const auto locked = make(".prefs.json.tmp-inprogress", "{"); // a save of another thread
    const int holder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const std::vector<std::string> kept = {
        "prefs.json",
        ".prefs.json.tmp-inprogress",
        ".other.json.tmp-0123456789", // another file's
        ".prefs.json.tmp-012345678",  // not the writer's names
        ".prefs.json.tmp-01234567890",
        ".prefs.json.tmp-ABCDEFGHIJ",
        "prefs.json.tmp-0123456789",
        ".prefs.json.tmp-dir0000000",
        ".prefs.json.tmp-fifo000000",
        ".prefs.json.tmp-link000000",
        "outside",
    };
    for (const auto& name :
         {".other.json.tmp-0123456789", ".prefs.json.tmp-012345678", ".prefs.json.tmp-01234567890",
          ".prefs.json.tmp-ABCDEFGHIJ", "prefs.json.tmp-0123456789", "outside"}) {
        make(name, "x");
    }
    fs::create_directory(dir.path() / ".prefs.json.tmp-dir0000000");
    ASSERT_EQ(::mkfifo((dir.path() / ".prefs.json.tmp-fifo000000").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "outside", dir.path() / ".prefs.json.tmp-link000000");
    std::vector<std::string> expected = kept;
    if (::geteuid() == 0) {
        // Another user's file in the folder is theirs, whatever its name.
        const auto foreign = make(".prefs.json.tmp-nobody0000", "x");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        expected.push_back(".prefs.json.tmp-nobody0000");
    }

    EXPECT_EQ(removeLeftoverTemporaries(file), 2u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(nerevo::test::readAll(dir.path() / "outside"), "x");
    EXPECT_EQ(nerevo::test::readAll(file), "{}\n");

    ::close(holder);
    EXPECT_EQ(removeLeftoverTemporaries(file), 1u) << "its writer has let go";
}

TEST(LeftoverTemporaries, SavesKilledAtRandomLeaveAWholeFileAndNothingAfterTheNextOpen) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "prefs.json";
    std::mt19937 random(20260101);
    std::uniform_real_distribution<double> moment(0, 1);
    std::optional<std::chrono::steady_clock::duration> oneSave;
    std::size_t leftovers = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        int results[2];
        ASSERT_EQ(::pipe2(results, O_CLOEXEC), 0);
        const pid_t saver = startSaver(file, results[1]);
        ASSERT_GT(saver, 0);
        ::close(results[1]);
        // Once saving is under way, killed at a random moment of a save, however long a save
        // takes in this build.
        char outcome = 0;
        ASSERT_EQ(::read(results[0], &outcome, 1), 1);
        if (!oneSave) {
            const auto saved = std::chrono::steady_clock::now();
            ASSERT_EQ(::read(results[0], &outcome, 1), 1);
            oneSave = std::chrono::steady_clock::now() - saved;
        }
        if (round % 2 == 0) {
            std::this_thread::sleep_for(*oneSave * moment(random));
        } else {
            // Every other round waits for a temporary file to be there: in a slow build most of
            // a save is spent encoding, and random moments alone may never hit the write.
            const auto limit = std::chrono::steady_clock::now() + 5s;
            while (temporariesOf(file).empty() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::yield();
            }
        }
        killAndReap(saver);
        ::close(results[0]);

        // The old or the new file, whole (a file that does not read would be set aside, and
        // the store would start empty), and no temporary file after the open.
        leftovers += temporariesOf(file).size();
        const auto prefs = Preferences::openFile(file);
        EXPECT_TRUE(prefs->loadProblem().empty()) << prefs->loadProblem();
        EXPECT_EQ(temporariesOf(file), std::vector<fs::path>{});
        const auto value = prefs->string("value");
        ASSERT_TRUE(value && isWholeValue(*value));
    }
    // The rounds did leave temporaries behind for the opens to remove.
    EXPECT_GT(leftovers, 0u);
}

TEST(LeftoverTemporaries, ASaveInProgressInAnotherProcessIsNotDisturbed) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "prefs.json";
    int results[2];
    ASSERT_EQ(::pipe2(results, O_CLOEXEC), 0);
    const pid_t saver = startSaver(file, results[1]);
    ASSERT_GT(saver, 0);
    ::close(results[1]);
    ::fcntl(results[0], F_SETFL, O_NONBLOCK);

    // Stop the saver at a moment when it holds a temporary file, its save half done.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 3000);
    std::optional<fs::path> inProgress;
    for (int attempt = 0; attempt < 2000 && !inProgress; ++attempt) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(saver, SIGSTOP);
        int status = 0;
        ::waitpid(saver, &status, WUNTRACED);
        for (const auto& temp : temporariesOf(file)) {
            if (holdsLock(saver, temp)) {
                inProgress = temp;
            }
        }
        if (!inProgress) {
            ::kill(saver, SIGCONT);
        }
    }
    ASSERT_TRUE(inProgress) << "never caught a save in progress";

    // Opening the store (another process's view) cleans up, and leaves this one alone.
    const auto prefs = Preferences::openFile(file);
    EXPECT_EQ(removeLeftoverTemporaries(file), 0u);
    EXPECT_TRUE(fs::exists(*inProgress));

    char outcome = 0;
    while (::read(results[0], &outcome, 1) == 1) {
        // saves finished before the stop
    }
    ::kill(saver, SIGCONT);
    pollfd watch{results[0], POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 10000), 1);
    ASSERT_EQ(::read(results[0], &outcome, 1), 1);
    EXPECT_EQ(outcome, '1') << "the save that was in progress went through";
    killAndReap(saver);
    ::close(results[0]);

    const auto document = nlohmann::json::parse(nerevo::test::readAll(file), nullptr, false);
    ASSERT_TRUE(document.is_object());
    EXPECT_TRUE(isWholeValue(document.value("value", std::string())));
}
