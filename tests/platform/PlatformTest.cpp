#include "platform/Base64.h"
#include "platform/CoarseTicker.h"
#include "platform/Files.h"
#include "platform/Hex.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nerevo::platform;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

using nerevo::test::readAll;

std::size_t entriesIn(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

} // namespace

TEST(Paths, XdgVariablesAndPrivateFolders) {
    fake::TemporaryDirectory dir;
    ::setenv("XDG_DATA_HOME", (dir.path() / "d").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    const AppPaths paths = AppPaths::fromEnvironment();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(paths.dataDir, dir.path() / "d" / "Nerevo");
    EXPECT_EQ(paths.configDir.filename(), "Nerevo");
    EXPECT_TRUE(paths.configDir.is_absolute());

    std::error_code ec;
    ASSERT_TRUE(ensurePrivateDirectory(paths.dataDir, ec)) << ec.message();
    EXPECT_EQ(modeOf(paths.dataDir), 0700u);
    fs::permissions(paths.dataDir, fs::perms::owner_all | fs::perms::group_read);
    ASSERT_TRUE(ensurePrivateDirectory(paths.dataDir, ec));
    EXPECT_EQ(modeOf(paths.dataDir), 0700u);

    std::ofstream(dir.path() / "file") << "x";
    EXPECT_FALSE(ensurePrivateDirectory(dir.path() / "file", ec));
}

// Without HOME or XDG_RUNTIME_DIR (a bare environment), the folders are still this account's
// own, never ones that every user of the machine would share under the temporary folder.
TEST(Paths, WithoutHomeTheAccountsOwnFolders) {
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    const AppPaths paths = AppPaths::fromEnvironment();
    for (const auto& [name, value] : saved) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        }
    }

    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(paths.dataDir, fs::path(account->pw_dir) / ".local/share/Nerevo");
    EXPECT_EQ(paths.runtimeDir.parent_path(),
              fs::temp_directory_path() / ("nerevo-" + std::to_string(::geteuid())));
}

TEST(Files, AtomicWriteReplacesWithOwnerOnlyFile) {
    fake::TemporaryDirectory dir;
    const fs::path target = dir.path() / "record.json";
    std::error_code ec;
    ASSERT_TRUE(writeFileAtomically(target, "old", ec));
    ASSERT_TRUE(writeFileAtomically(target, "new", ec));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file left";

    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "x", "y", ec));
    EXPECT_TRUE(ec);
    // A target that cannot be replaced (a folder) leaves nothing behind.
    fs::create_directory(dir.path() / "folder");
    EXPECT_FALSE(writeFileAtomically(dir.path() / "folder", "y", ec));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(Files, ReadIsBoundedBeforeBuffering) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "f";
    std::ofstream(file) << "12345";
    std::error_code ec;
    EXPECT_EQ(readFileLimited(file, 5, ec), "12345");
    EXPECT_FALSE(readFileLimited(file, 4, ec));
    EXPECT_EQ(ec, std::errc::file_too_large);
    EXPECT_FALSE(readFileLimited(dir.path() / "none", 10, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(readFileLimited(dir.path(), 10, ec));
    // A pipe without a writer is refused at once rather than waited for.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(readFileLimited(dir.path() / "pipe", 10, ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
}

// A reader holding the folder keeps reading the generation it opened while the link is
// switched to another, and the switch never leaves the link missing or half made.
TEST(Files, AnOpenFolderOutlivesASwitchOfTheLinkToIt) {
    fake::TemporaryDirectory dir;
    std::error_code ec;
    for (const char* generation : {"1", "2"}) {
        fs::create_directory(dir.path() / generation);
        ASSERT_TRUE(writeFileAtomically(dir.path() / generation / "a", generation, ec));
        ASSERT_TRUE(writeFileAtomically(dir.path() / generation / "b", generation, ec));
    }
    const fs::path link = dir.path() / "current";
    ASSERT_TRUE(replaceSymbolicLink(link, "1", ec)) << ec.message();
    std::optional<OpenFolder> folder = OpenFolder::open(link, ec);
    ASSERT_TRUE(folder) << ec.message();
    std::optional<ReadOnlyFile> a = folder->openFile("a", ec);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 1u);
    EXPECT_EQ(a->read(10, ec), "1");

    ASSERT_TRUE(replaceSymbolicLink(link, "2", ec)) << ec.message();
    EXPECT_EQ(fs::read_symlink(link), "2");
    std::optional<ReadOnlyFile> b = folder->openFile("b", ec);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->read(10, ec), "1");
    EXPECT_EQ(readAll(link / "b"), "2");
    EXPECT_EQ(entriesIn(dir.path()), 3u) << "no temporary link left";

    EXPECT_FALSE(folder->openFile("../2/a", ec)) << "names are one component";
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_FALSE(folder->openFile("missing", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // A real folder in the link's place stays, and so does everything in it.
    const fs::path occupied = dir.path() / "occupied";
    fs::create_directory(occupied);
    ASSERT_TRUE(writeFileAtomically(occupied / "kept", "x", ec));
    EXPECT_FALSE(replaceSymbolicLink(occupied, "1", ec));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(occupied)));
    EXPECT_EQ(entriesIn(dir.path()), 4u);
}

TEST(Preferences, FileRoundTripOfEveryType) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "Nerevo" / "defaults.json";
    const std::string binary("\0\xff\x01{\"json\"}", 10);
    {
        auto prefs = Preferences::openFile(file);
        EXPECT_TRUE(prefs->loadProblem().empty());
        EXPECT_TRUE(prefs->setData("Nerevo.settings", binary));
        EXPECT_TRUE(prefs->setString("s", "禾鸢"));
        EXPECT_TRUE(prefs->setStringList("l", {"a", "b"}));
        EXPECT_TRUE(prefs->setInteger("i", -9007199254740993));
        EXPECT_TRUE(prefs->setFlag("f", true));
        EXPECT_TRUE(prefs->setNumber("n", 1767225600.25));
        EXPECT_TRUE(prefs->setNumber("whole", 3.0));
        EXPECT_FALSE(prefs->setNumber("nan", std::nan("")));
        EXPECT_TRUE(prefs->setFlag("gone", true));
        EXPECT_TRUE(prefs->remove("gone"));
    }
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    auto prefs = Preferences::openFile(file);
    EXPECT_EQ(prefs->data("Nerevo.settings"), binary);
    EXPECT_EQ(prefs->string("s"), "禾鸢");
    EXPECT_EQ(prefs->stringList("l"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(prefs->integer("i"), -9007199254740993);
    EXPECT_EQ(prefs->flag("f"), true);
    EXPECT_EQ(prefs->number("n"), 1767225600.25);
    // A number stays a number though it is whole; a whole number also reads as a number.
    EXPECT_EQ(prefs->number("whole"), 3.0);
    EXPECT_FALSE(prefs->integer("whole"));
    EXPECT_EQ(prefs->number("i"), -9007199254740992.0);
    EXPECT_FALSE(prefs->contains("nan"));
    EXPECT_FALSE(prefs->contains("gone"));
    // A value of another type reads as absent.
    EXPECT_FALSE(prefs->integer("s"));
    EXPECT_FALSE(prefs->data("s"));
    EXPECT_FALSE(prefs->flag("i"));
}

TEST(Preferences, UnreadableFileIsSetAsideNotOverwritten) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "defaults.json";
    std::ofstream(file) << "{not json";
    auto prefs = Preferences::openFile(file);
    EXPECT_FALSE(prefs->loadProblem().empty());
    EXPECT_FALSE(prefs->contains("anything"));
    ASSERT_TRUE(prefs->setFlag("f", false));
    bool foundAside = false;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) {
            foundAside = readAll(entry.path()) == "{not json";
        }
    }
    EXPECT_TRUE(foundAside);
    // Values of unknown shape are skipped one by one.
    std::ofstream(file, std::ios::trunc)
        << R"({"ok": 1, "bad": [1, 2], "f": {"nested": 1}, "n": 1.5, "none": null})";
    prefs = Preferences::openFile(file);
    EXPECT_EQ(prefs->integer("ok"), 1);
    EXPECT_EQ(prefs->number("n"), 1.5);
    EXPECT_FALSE(prefs->contains("bad"));
    EXPECT_FALSE(prefs->contains("f"));
    EXPECT_FALSE(prefs->contains("none"));
}

TEST(Preferences, AFileThatCannotBeReadIsNeverReplaced) {
    fake::TemporaryDirectory dir;
    const fs::path file = dir.path() / "defaults.json";
    // Stands for any read that fails (permissions, an I/O error, no descriptors left): here a
    // link to itself, which no open follows.
    fs::create_symlink(file.filename(), file);
    auto prefs = Preferences::openFile(file);
    EXPECT_FALSE(prefs->loadProblem().empty());
    EXPECT_FALSE(prefs->setFlag("f", true));
    EXPECT_EQ(prefs->flag("f"), true) << "held for this run";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(Preferences, MemoryFakeCountsAndFailsSaves) {
    fake::MemoryPreferences prefs;
    EXPECT_TRUE(prefs.setInteger("a", 1));
    prefs.setFailSaves(true);
    EXPECT_FALSE(prefs.setInteger("a", 2));
    EXPECT_EQ(prefs.integer("a"), 2) << "the value is held for this run";
    EXPECT_EQ(prefs.saves(), 2);
}

namespace {

// A disk that holds every save until it is let go, and tells which map each save wrote.
class HeldPreferences final : public Preferences {
public:
    void letGo() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    std::vector<std::int64_t> saved() {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    bool saving() {
        std::lock_guard lock(mutex_);
        return inSave_;
    }

protected:
    bool persist(const Map& values) override {
        std::unique_lock lock(mutex_);
        inSave_ = true;
        changed_.wait(lock, [this] { return !held_; });
        saved_.push_back(std::get<std::int64_t>(values.at("n")));
        inSave_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = true;
    bool inSave_ = false;
    std::vector<std::int64_t> saved_;
};

} // namespace

TEST(Preferences, ASlowSaveHoldsUpOnlyItsCaller) {
    HeldPreferences prefs;
    std::thread saver([&] { prefs.setInteger("n", 1); });
    while (!prefs.saving()) {
        std::this_thread::yield();
    }
    // While the disk holds the save, another thread reads the new value without waiting.
    auto read = std::async(std::launch::async, [&] { return prefs.integer("n"); });
    const bool answered = read.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the read waited for the disk";
    if (!answered) {
        prefs.letGo();
    }
    EXPECT_EQ(read.get(), 1);
    std::thread second([&] { prefs.setInteger("n", 2); });
    prefs.letGo();
    saver.join();
    second.join();
    EXPECT_EQ(prefs.integer("n"), 2);
    EXPECT_EQ(prefs.saved().back(), 2) << "the newest save is the last one written";
}

TEST(ManualMainQueue, TimersFireInOrderOfDueTime) {
    fake::ManualClock clock;
    fake::ManualMainQueue queue(&clock);
    const auto start = clock.now();
    std::vector<std::string> log;
    queue.after(std::chrono::milliseconds(300), [&] { log.push_back("300"); });
    queue.after(std::chrono::milliseconds(100), [&] {
        log.push_back("100");
        queue.async([&] { log.push_back("posted by 100"); });
    });
    queue.after(std::chrono::milliseconds(100), [&] { log.push_back("100 second"); });
    auto cancelled = queue.after(std::chrono::milliseconds(200), [&] { log.push_back("200"); });
    cancelled.cancel();
    queue.async([&] { log.push_back("async"); });

    EXPECT_EQ(queue.advance(std::chrono::milliseconds(99)), 1);
    EXPECT_EQ(log, std::vector<std::string>{"async"});
    queue.advance(std::chrono::milliseconds(201));
    EXPECT_EQ(log,
              (std::vector<std::string>{"async", "100", "posted by 100", "100 second", "300"}));
    EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(queue.activeTimers(), 0u);
}

TEST(ManualMainQueue, RepeatingTimerUntilCancelled) {
    fake::ManualMainQueue queue;
    int fired = 0;
    CancelToken token = queue.every(std::chrono::milliseconds(400), [&] { ++fired; });
    queue.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(fired, 2);
    queue.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(fired, 3);
    token.cancel();
    queue.advance(std::chrono::seconds(10));
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(queue.isCurrent());
}

TEST(CoarseTicker, ItsTasksShareOneTimerThatRestsWithoutThem) {
    fake::ManualMainQueue main;
    CoarseTicker ticker(main, std::chrono::seconds(30));
    int a = 0, b = 0;
    const CancelToken first = ticker.add([&] { ++a; });
    const CancelToken second = ticker.add([&] { ++b; });
    EXPECT_EQ(main.activeTimers(), 1u);
    main.advance(std::chrono::seconds(60));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    first.cancel();
    main.advance(std::chrono::seconds(30));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    second.cancel();
    main.advance(std::chrono::seconds(30));
    EXPECT_EQ(main.activeTimers(), 0u);
    // A task added again starts it again.
    const CancelToken third = ticker.add([&] { ++a; });
    main.advance(std::chrono::seconds(30));
    EXPECT_EQ(a, 3);
}

TEST(SerialQueue, RunsInOrderOnItsThreadAndDrainsOnDestruction) {
    std::vector<int> order;
    std::thread::id worker;
    {
        auto queue = SerialQueue::create("nerevo.test");
        for (int i = 0; i < 100; ++i) {
            queue->async([&, i, q = queue.get()] {
                order.push_back(i);
                if (!q->isCurrent()) {
                    order.push_back(-1);
                }
                worker = std::this_thread::get_id();
            });
        }
        EXPECT_FALSE(queue->isCurrent());
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(TaskPool, RunsTasksSideBySideAndFinishesThemWhenDestroyed) {
    std::promise<void> second;
    std::atomic<int> ran{0};
    {
        auto pool = createTaskPool("nerevo.test", 2);
        // The first task waits for the second, which a single thread would never start.
        pool->async([&] {
            EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(5)),
                      std::future_status::ready);
            ++ran;
        });
        pool->async([&] {
            ++ran;
            second.set_value();
        });
        for (int i = 0; i < 10; ++i) {
            pool->async([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 12);
}

TEST(SerialQueue, DestroyedByItsOwnTaskStillRunsWhatWasPosted) {
    std::unique_ptr<SerialQueue> queue = SerialQueue::create("nerevo.test");
    std::promise<void> gate;
    std::promise<std::vector<int>> done;
    auto order = std::make_shared<std::vector<int>>();
    queue->async([&gate] { gate.get_future().wait(); });
    queue->async([&queue, order] {
        queue.reset(); // the owner lets go of the queue from within one of its tasks
        order->push_back(1);
    });
    queue->async([order, &done] {
        order->push_back(2);
        done.set_value(*order);
    });
    gate.set_value();
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), (std::vector<int>{1, 2}));
}

// The doubles deliver no more than the real backends do: what is still queued when the monitor
// stops, the hot key goes or the browse ends never reaches its handler.
TEST(Fakes, NothingArrivesOnceStoppedUnregisteredOrGone) {
    fake::ManualMainQueue main;
    fake::FakeKeyboard keyboard(main);
    int keys = 0;
    keyboard.start([&](const ReceivedKeyEvent&) { ++keys; });
    keyboard.type(12, true);
    keyboard.stop();
    main.runPending();
    EXPECT_EQ(keys, 0);

    fake::FakeGlobalHotkeys hotkeys(main);
    const HotkeyId id{kHotkeySignature, 1};
    int presses = 0;
    ASSERT_EQ(hotkeys.registerHotkey(12, 0x0800, id, [&] { ++presses; }), HotkeyStatus::ok);
    EXPECT_TRUE(hotkeys.press(12, 0x0800));
    main.runPending();
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(hotkeys.press(12, 0x0800));
    hotkeys.unregisterHotkey(id);
    main.runPending();
    EXPECT_EQ(presses, 1);

    fake::ScriptedDnsServiceDiscovery discovery;
    std::vector<std::string> found;
    auto browse = discovery.browse(
        "_nerevo._tcp", main, [&](const DnsServiceEvent& event) { found.push_back(event.name); });
    discovery.found("书房");
    main.runPending();
    discovery.found("客厅");
    browse.reset();
    main.runPending();
    EXPECT_EQ(found, std::vector<std::string>{"书房"});
}

TEST(Hex, LowerCaseOutEitherCaseInAndStrictDecoding) {
    EXPECT_EQ(decodeHex("0aFF"), (std::vector<std::uint8_t>{0x0a, 0xff}));
    EXPECT_EQ(decodeHex(""), std::vector<std::uint8_t>{});
    for (const char* bad : {"abc", "zz", "+f", "0x", " 0"}) {
        EXPECT_FALSE(decodeHex(bad)) << bad;
    }
    EXPECT_EQ(encodeHex(std::vector<std::uint8_t>{0x00, 0xab, 0xff}), "00abff");
}

TEST(Base64, RoundTripAndStrictDecoding) {
    EXPECT_EQ(decodeBase64("aGk="), "hi");
    EXPECT_EQ(decodeBase64("aGkh"), "hi!");
    EXPECT_EQ(decodeBase64(""), "");
    for (const char* bad : {"aGk", "aGk=\n", " aGk=", "aG=k", "a===", "aGk-", "aGk=aGk="}) {
        EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(encodeBase64("hi"), "aGk=");
    EXPECT_EQ(encodeBase64(std::string(64, '\xff')).size(), 88u);
    const std::string binary("\0\x01\xfe\xff\x80", 5);
    for (std::size_t n = 0; n <= binary.size(); ++n) {
        EXPECT_EQ(decodeBase64(encodeBase64(binary.substr(0, n))), binary.substr(0, n));
    }
}
