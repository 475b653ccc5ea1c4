/*
 * Exercises the store of paired computers against real files: handing out send numbers, refusing
 * repeated incoming ones, keeping keys out of the files, and coping with damaged or unwritable
 * folders. Stores opened through the fixture share its folder, its in-memory credential store and
 * its log list, so opening a second store plays a restart of the program. Many checks compare the
 * record in memory with the one on disk, which differ by design between two reservations. The
 * revoke store, with its own file in the same kind of folder, is tested at the end.
 */
#include "remote/RemotePairStore.h"

#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteRevokeStore.h"
#include "support/Files.h"

#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
namespace fs = std::filesystem;
using platform::CredentialError;
using platform::fake::MemoryCredentialStore;

namespace {

// The ends of both integer ranges, used where epochs and sequence numbers have to stop or wrap.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

using nerevo::test::readAll;

// The unnamed stream is closed at the end of its statement, so the text is on disk before a store
// opens the file.
void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Records keep times as fractional seconds while the store takes clock time points. The cast is
// needed because a floating-point duration does not convert to whole clock ticks by itself.
std::chrono::system_clock::time_point at(double seconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

// A key of 32 equal bytes in its stored text form. Different fill values give different keys, and
// a test can rebuild the raw form as Bytes(32, fill).
std::string keyText(std::uint8_t fill) {
    return RemoteCrypto::base64URLEncode(Bytes(32, fill));
}

// Sets identity, key and role but none of the counters, so the tests start from the record's
// defaults: number 0, and nothing reserved.
RemotePairRecord pairRecord(std::string peerId, double createdAt = 1767225600.0) {
    RemotePairRecord record;
    record.peerId = std::move(peerId);
    record.peerName = "书房的电脑";
    record.peerPlatform = "win";
    record.pairId = "0123456789abcdef";
    record.key = keyText(0x11);
    record.role = RemoteRole::responder;
    record.createdAt = createdAt;
    record.lastEndpoint = "192.168.1.20:25181";
    return record;
}

class RemotePairStoreTest : public ::testing::Test {
protected:
    // A folder below the temporary one and not created here, so that tests can delete, rename or
    // block it while the temporary folder itself stays.
    fs::path directory() const { return temp.path() / "remote"; }
    // Takes the stem from the same function as the product code; instance "b" gives
    // remote-pairs-b.json.
    fs::path pairFile(std::string_view instance = "") const {
        return directory() /
               (RemoteRecordFile<RemotePairRecord>::fileStem("remote-pairs", instance) + ".json");
    }

    // The log callback holds a pointer to the fixture, so a store must not outlive the test. The
    // unique_ptr lets a test end a store early, as the exclusive use test does.
    std::unique_ptr<RemotePairStore> openStore(std::string_view instance = "") {
        return std::make_unique<RemotePairStore>(instance, credentials, directory(),
                                                 [this](const LogRecord& r) { logs.push_back(r); });
    }

    // The record as the file holds it.
    RemoteJson::Value fileRecord(std::string_view instance = "") const {
        const auto document = RemoteJson::parseObject(readAll(pairFile(instance)));
        // Only the first record is returned, which is enough for tests that keep one peer. A file
        // that does not parse gives a null value, which matches none of the expected numbers.
        return document ? (*document)["records"][0] : RemoteJson::Value();
    }

    // Every byte written under the folder, so that a key can be looked for in all of them.
    std::string everyFileByte() const {
        std::string all;
        // Starts at the temporary folder, not at directory(), and descends, so that files set
        // aside and leftover temporaries are searched as well.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
            if (entry.is_regular_file()) {
                all += readAll(entry.path());
            }
        }
        return all;
    }

    // Makes the folder unusable (a plain file in its place) until restored.
    void breakDirectory() {
        // Renaming keeps the old content for restoreDirectory(), and the plain file makes every
        // path below it impossible. Taking away permissions instead would not stop a test run as
        // root.
        fs::rename(directory(), temp.path() / "moved");
        writeText(directory(), "not a folder");
    }
    void restoreDirectory() {
        // The blocking file has to go first, because a folder cannot be renamed onto a plain file.
        fs::remove(directory());
        fs::rename(temp.path() / "moved", directory());
    }

    platform::fake::TemporaryDirectory temp;
    MemoryCredentialStore credentials;
    // Collects from each store opened through openStore(), so a test that loops over cases has to
    // clear it between them.
    std::vector<LogRecord> logs;
};

} // namespace

TEST_F(RemotePairStoreTest, ReservesSendNumbersInBlocksOnDisk) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));

    auto first = store->nextSendSequence("peer-a");
    ASSERT_TRUE(first);
    // The number handed out is the one before the increment: seq is 0 while the record already
    // shows 1 as the next.
    EXPECT_EQ(first->seq, 0u);
    EXPECT_EQ(first->record.sendNext, 1u);
    // The bound is exclusive: 1024 on disk covers the numbers 0 to 1023, and it is saved when the
    // first of them is handed out.
    EXPECT_EQ(fileRecord()["sendReservedHi"], 1024u);
    for (std::uint64_t expected = 1; expected <= 1023; ++expected) {
        ASSERT_EQ(store->nextSendSequence("peer-a")->seq, expected);
    }
    // Nothing was written within the block.
    EXPECT_EQ(fileRecord()["sendNext"], 0u);
    EXPECT_EQ(fileRecord()["sendReservedHi"], 1024u);

    const auto next = store->nextSendSequence("peer-a"); // the 1,025th
    // Number 1024 equals the old bound and so lies outside the block; the bound has to move to
    // 2048 before this number may leave.
    EXPECT_EQ(next->seq, 1024u);
    EXPECT_EQ(fileRecord()["sendReservedHi"], 2048u);
    // The record comes back together with its number, so the caller has key, role and epoch from
    // the same moment and needs no second lookup.
    EXPECT_EQ(next->record.keyData(), Bytes(32, 0x11));
    EXPECT_EQ(next->record.role, RemoteRole::responder);

    EXPECT_FALSE(store->nextSendSequence("nobody"));
}

TEST_F(RemotePairStoreTest, EveryNumberGoesOutOnceAcrossThreads) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    // Sized up front, so the elements do not move while the threads hold references to them. Each
    // thread writes to its own list, and no lock is needed here.
    std::vector<std::vector<std::uint64_t>> taken(8);
    std::vector<std::thread> threads;
    for (auto& mine : taken) {
        threads.emplace_back([&store, &mine] {
            for (int i = 0; i < 500; ++i) {
                mine.push_back(store->nextSendSequence("peer-a")->seq);
                // Keeps the receiving side busy on the same record, so both kinds of update
                // compete. The result is ignored because all eight threads bring the same numbers.
                store->acceptIncoming("peer-a", 0, static_cast<std::uint64_t>(i), at(1));
            }
        });
    }
    // The lists may be read only after every thread has ended.
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::uint64_t> all;
    for (const auto& mine : taken) {
        all.insert(mine.begin(), mine.end());
    }
    // Eight threads times 500 gives 4,000. With 4,000 different values and 3999 as the highest
    // there is neither a repeat nor a gap.
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(*all.rbegin(), 3999u);
    // Each number handed out must lie below the saved bound. With blocks of 1,024 the fourth block
    // reaches 4096.
    EXPECT_GE(fileRecord()["sendReservedHi"].get<std::uint64_t>(), 4000u);
}

TEST_F(RemotePairStoreTest, NewRunSkipsNumbersThatMayHaveGoneOut) {
    auto record = pairRecord("peer-a");
    record.sendNext = 5;
    record.sendReservedHi = 1024;
    // The unnamed store is destroyed at the end of the statement, which ends the first run before
    // the next one opens the file.
    ASSERT_TRUE(openStore()->upsert(record));

    auto store = openStore();
    // The file says 5, but the earlier run may have used anything below 1024 without writing it
    // down. Continuing at 5 could send a number twice under the same key, so the rest of the block
    // is given up.
    EXPECT_EQ(store->recordForPeer("peer-a")->sendNext, 1024u);
    EXPECT_EQ(store->nextSendSequence("peer-a")->seq, 1024u);
    EXPECT_EQ(fileRecord()["sendReservedHi"], 2048u);
}

TEST_F(RemotePairStoreTest, EpochRollsOverAtTheSequenceLimit) {
    // Opening lifts sendNext to the reserved bound first, and only then is the limit applied. The
    // second case starts at limit - 1, the last usable number, and stays in epoch 3; the first is
    // past the limit and moves to epoch 4. In the highest epoch there is nowhere left to go, so no
    // number is given.
    struct Case {
        std::uint32_t epoch;
        std::uint64_t sendNext;
        std::uint64_t reservedHi;
        std::optional<std::uint32_t> sealEpoch; // none: nothing may be sealed
    } cases[] = {
        {3, RemoteProtocol::sequenceLimit, RemoteProtocol::sequenceLimit + 10, 4},
        {3, RemoteProtocol::sequenceLimit - 1, RemoteProtocol::sequenceLimit - 1, 3},
        {kMaxU32 - 1, kMaxU64, kMaxU64, kMaxU32},
        {kMaxU32, RemoteProtocol::sequenceLimit, RemoteProtocol::sequenceLimit, std::nullopt},
        // A reservation near 2^64 read from the file lifts sendNext past the limit at once.
        {7, 0, kMaxU64, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epoch);
        // The cases share one folder, so the file of the previous case must go.
        fs::remove_all(directory());
        auto record = pairRecord("peer-a");
        record.sendEpoch = c.epoch;
        record.sendNext = c.sendNext;
        record.sendReservedHi = c.reservedHi;
        // One store saves the record and another reads it, because the lift to the reserved bound
        // belongs to reading the file.
        ASSERT_TRUE(openStore()->upsert(record));
        auto store = openStore();
        const auto position = store->nextSendSequence("peer-a");
        if (!c.sealEpoch) {
            EXPECT_FALSE(position);
            // Asked twice, since an exhausted record must stay exhausted and not start over at
            // epoch 0, where its numbers would repeat.
            EXPECT_FALSE(store->nextSendSequence("peer-a"));
            continue;
        }
        ASSERT_TRUE(position);
        EXPECT_EQ(position->record.sendEpoch, *c.sealEpoch);
        // A new epoch starts again at 0 and is saved together with its first block. Were the epoch
        // kept in memory alone, the next run could use the old one again.
        if (*c.sealEpoch != c.epoch) {
            EXPECT_EQ(position->seq, 0u);
            EXPECT_EQ(fileRecord()["sendEpoch"], *c.sealEpoch);
            EXPECT_EQ(fileRecord()["sendNext"], 0u);
            EXPECT_EQ(fileRecord()["sendReservedHi"], 1024u);
        } else {
            // Reached only by the case at limit - 1, where bound and next number are equal and the
            // lift changes nothing.
            EXPECT_EQ(position->seq, c.sendNext);
        }
    }
}

TEST_F(RemotePairStoreTest, FailedReservationHandsOutNothingAndIsTriedAgain) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    breakDirectory();
    // The bound must be on disk before a number leaves, so a failed save means no number at all.
    // The second call shows that the failure did not leave a block behind that is reserved in
    // memory only.
    EXPECT_FALSE(store->nextSendSequence("peer-a"));
    EXPECT_FALSE(store->nextSendSequence("peer-a"));
    EXPECT_EQ(store->recordForPeer("peer-a")->sendReservedHi, 0u);
    restoreDirectory();
    const auto position = store->nextSendSequence("peer-a");
    ASSERT_TRUE(position);
    // No number went out during the failures, so none is skipped: the first success still gives 0.
    EXPECT_EQ(position->seq, 0u);
    EXPECT_EQ(fileRecord()["sendReservedHi"], 1024u);
}

TEST_F(RemotePairStoreTest, FailedUpsertPutsTheEarlierRecordAndKeyBack) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    const auto before = store->recordForPeer("peer-a");
    // Differs from the saved record in both time and key, so a partial rollback would show in one
    // of the checks below.
    auto again = pairRecord("peer-a", 1767229200.0);
    again.key = keyText(0x22);
    breakDirectory();
    EXPECT_FALSE(store->upsert(again));
    // A peer that is new to the store takes the other rollback path: there is no earlier record to
    // restore, so the entry has to disappear again.
    EXPECT_FALSE(store->upsert(pairRecord("peer-b")));
    EXPECT_EQ(store->recordForPeer("peer-a"), before);
    EXPECT_FALSE(store->recordForPeer("peer-b"));
    EXPECT_EQ(store->all().size(), 1u);
    // The credential store is a second place that must be rolled back. The old key is there again,
    // and peer-b has left no entry.
    EXPECT_EQ(credentials.entries(),
              (MemoryCredentialStore::Entries{{{"remote-pairs", "peer-a"}, keyText(0x11)}}));
    restoreDirectory();
    // A fresh store reads the file itself, which proves that disk and memory agree after the
    // failure.
    EXPECT_EQ(openStore()->recordForPeer("peer-a"), before);
}

TEST_F(RemotePairStoreTest, ReplayWindow) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    const double t0 = 1767225600.0;
    // Each step builds on the ones before. Epoch 1 is first seen at t0 + 10, so number 6 of epoch
    // 0 at t0 + 130 is exactly 120 s late and passes, while number 7 one second later fails
    // although it was never seen. Epoch 3 fails because the peer may move ahead by one epoch at a
    // time.
    struct Step {
        std::uint32_t epoch;
        std::uint64_t seq;
        double now;
        bool accepted;
    } steps[] = {
        {0, 0, t0, true},
        {0, 0, t0, false},
        {0, 5, t0, true},
        {0, 3, t0, true}, // overtaken by 5 but never seen
        {0, 3, t0, false},
        {1, 0, t0 + 10, true},  // the peer's next epoch: any number
        {0, 6, t0 + 130, true}, // late message of epoch 0 within 120 s of the change
        {0, 6, t0 + 130, false},
        {0, 7, t0 + 131, false}, // past the grace
        {3, 1, t0 + 131, false},
        {1, 0, t0 + 131, false},
        {1, 1, t0 + 131, true},
        {kMaxU32, 9, t0 + 131, false}, // neither the current epoch nor a neighbour
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.epoch << "/" << step.seq);
        const auto record = store->acceptIncoming("peer-a", step.epoch, step.seq, at(step.now));
        EXPECT_EQ(record.has_value(), step.accepted);
    }
    // The grace period counts from the first message of the new epoch; later messages of that
    // epoch do not move the time.
    EXPECT_EQ(store->recordForPeer("peer-a")->recvEpochFirstSeen, t0 + 10);
    EXPECT_FALSE(store->acceptIncoming("nobody", 0, 0, at(t0)));

    // Walks up one epoch at a time, since a jump would be refused as in the table.
    for (std::uint32_t epoch = 2; epoch <= 5; ++epoch) {
        ASSERT_TRUE(store->acceptIncoming("peer-a", epoch, 1, at(t0 + 200)));
    }
    const auto kept = store->recordForPeer("peer-a")->recvLastSeq;
    // Only the current epoch and the one before it are kept, so the map cannot grow with each
    // change. The epochs are text because they are keys of a JSON object.
    EXPECT_EQ(kept, (std::map<std::string, std::uint64_t>{{"4", 1}, {"5", 1}}));
    // What was accepted is on disk.
    EXPECT_EQ(fileRecord()["recvEpoch"], 5u);
    EXPECT_EQ(fileRecord()["recvLastSeq"]["5"], 1u);
}

TEST_F(RemotePairStoreTest, LateNumbersAreTakenOnceWithinTheWindowOfThisRun) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    // The window reaches 64 below the highest number seen. With 100 as the highest, 36 is still in
    // and 35 is not; once 170 arrives the lower edge is 106. A number inside the window is taken
    // once, so 99 fails the second time.
    struct Step {
        std::uint64_t seq;
        bool accepted;
    } steps[] = {
        {100, true},  {99, true},  {99, false},  {100, false}, {36, true}, // 64 below
        {35, false},                                                       // 65 below
        {170, true},  {106, true}, {105, false}, {171, true},              // the window moved up
        {106, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seq);
        EXPECT_EQ(store->acceptIncoming("peer-a", 0, step.seq, at(1)).has_value(), step.accepted);
    }
    // Only the highest is stored; a late number changes nothing on disk.
    EXPECT_EQ(fileRecord()["recvLastSeq"]["0"], 171u);

    // After a restart nothing at or below the stored highest is known to be unseen.
    auto reopened = openStore();
    // 150 is within 64 of 171, but which late numbers had arrived was known to the earlier run
    // only. Refusing them all may lose a late message but cannot accept one twice.
    EXPECT_FALSE(reopened->acceptIncoming("peer-a", 0, 150, at(1)));
    EXPECT_FALSE(reopened->acceptIncoming("peer-a", 0, 171, at(1)));
    EXPECT_TRUE(reopened->acceptIncoming("peer-a", 0, 174, at(1)));
    // 173 passes although it comes after 174: it is above the stored 171, so this run knows that
    // it has not been seen.
    EXPECT_TRUE(reopened->acceptIncoming("peer-a", 0, 173, at(1)));
    EXPECT_FALSE(reopened->acceptIncoming("peer-a", 0, 171, at(1)));

    // A record put back whole starts from what it says.
    auto record = *reopened->recordForPeer("peer-a");
    // Moves the highest number back from 174 to 10, which only a whole upsert can do.
    record.recvLastSeq = {{"0", 10}};
    ASSERT_TRUE(reopened->upsert(record));
    // The memory of seen numbers is dropped together with the old record, so 9 is treated like any
    // number below a stored highest: refused, because nothing is known about it.
    EXPECT_FALSE(reopened->acceptIncoming("peer-a", 0, 9, at(1)));
    EXPECT_TRUE(reopened->acceptIncoming("peer-a", 0, 11, at(1)));
}

TEST_F(RemotePairStoreTest, ReplayWindowWrapsAroundTheEpochs) {
    auto record = pairRecord("peer-a");
    record.recvEpoch = kMaxU32;
    // The key is the largest 32-bit epoch written as text, and the number is one below the largest
    // 64-bit value, which leaves room for exactly one more.
    record.recvLastSeq = {{"4294967295", kMaxU64 - 1}};
    auto store = openStore();
    ASSERT_TRUE(store->upsert(record));
    // Incoming numbers may go up to the very end of the range, where adding one to compare would
    // overflow.
    EXPECT_TRUE(store->acceptIncoming("peer-a", kMaxU32, kMaxU64, at(100)));
    EXPECT_FALSE(store->acceptIncoming("peer-a", kMaxU32, kMaxU64, at(100)));
    // After the highest epoch comes 0, so 0 counts as the next neighbour and not as a very old
    // epoch.
    EXPECT_TRUE(store->acceptIncoming("peer-a", 0, 3, at(100)));
    EXPECT_EQ(store->recordForPeer("peer-a")->recvLastSeq,
              (std::map<std::string, std::uint64_t>{{"0", 3}, {"4294967295", kMaxU64}}));
    // The largest numbers come back from the file exactly.
    EXPECT_EQ(openStore()->recordForPeer("peer-a")->recvLastSeq.at("4294967295"), kMaxU64);
    // Looks for the digits themselves: a number written as a double would appear rounded or with
    // an exponent.
    EXPECT_EQ(readAll(pairFile()).find("18446744073709551615") != std::string::npos, true);
}

TEST_F(RemotePairStoreTest, UnsavedAcceptanceRefusesTheMessageAndItsRepeat) {
    auto store = openStore();
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    breakDirectory();
    // If the message were accepted without being saved, a restart would forget it and accept its
    // repeat. Refusing loses one message instead.
    EXPECT_FALSE(store->acceptIncoming("peer-a", 0, 4, at(100)));
    restoreDirectory();
    // The number stays used in memory although the save failed, unlike a failed send reservation,
    // which is tried again. The sender has to come with a new number, as 5 shows.
    EXPECT_FALSE(store->acceptIncoming("peer-a", 0, 4, at(100)));
    EXPECT_TRUE(store->acceptIncoming("peer-a", 0, 5, at(100)));
}

TEST_F(RemotePairStoreTest, FileDecodesWholeOrNotAtAll) {
    const std::string good =
        R"({"version":1,"peerId":"p","peerName":"n","peerPlatform":"mac","pairId":"x","key":"",)"
        R"("role":"initiator","sendEpoch":0,"sendNext":0,"sendReservedHi":0,"recvEpoch":0,)"
        R"("recvLastSeq":{},"recvEpochFirstSeen":0,"createdAt":1.5})";
    // Renames the peer and can add keys. It looks for the value "n" with its quotes, three
    // characters, which occurs once in the record; extra goes in before the closing brace and must
    // therefore begin with a comma.
    const auto withPeer = [&](std::string_view name, std::string_view extra = "") {
        std::string record = good;
        record.replace(record.find("\"n\""), 3, "\"" + std::string(name) + "\"");
        record.insert(record.size() - 1, extra);
        return record;
    };
    // The bad files are made from the good record by replacing a piece of known length, so a
    // change to that text must keep those lengths right. In the case without createdAt a complete
    // record stands beside the damaged one, and still nothing is read.
    struct Case {
        const char* label;
        std::string file;
        std::optional<std::string> peerName; // none: reads as an empty store
    } cases[] = {
        {"plain", R"({"version":1,"records":[)" + good + "]}", "n"},
        {"duplicate peer: the later one wins",
         R"({"version":1,"records":[)" + withPeer("first") + "," + withPeer("second") + "]}",
         "second"},
        {"other versions and unknown keys",
         " {\"records\":[" + withPeer("v7", R"(,"future":[1])").replace(1, 11, R"("version":7)") +
             "],\"version\":7,\"x\":0}\n",
         "v7"},
        {"missing createdAt",
         R"({"version":1,"records":[)" + good + "," +
             std::string(good).replace(good.find(R"(,"createdAt":1.5)"), 16, "") + "]}",
         std::nullopt},
        {"unknown role",
         R"({"version":1,"records":[)" +
             std::string(good).replace(good.find("initiator"), 9, "observer") + "]}",
         std::nullopt},
        {"negative counter",
         R"({"version":1,"records":[)" +
             std::string(good).replace(good.find(R"("sendNext":0)"), 12, R"("sendNext":-1)") + "]}",
         std::nullopt},
        {"fractional epoch",
         R"({"version":1,"records":[)" +
             std::string(good).replace(good.find(R"("recvEpoch":0)"), 13, R"("recvEpoch":0.5)") +
             "]}",
         std::nullopt},
        {"no version", R"({"records":[]})", std::nullopt},
        {"not JSON", "{\"version\":1,", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Folder and logs belong to the fixture and would otherwise carry the previous case into
        // this one.
        fs::remove_all(directory());
        logs.clear();
        writeText(pairFile(), c.file);
        auto store = openStore();
        // The file is read no later than this call, so the checks on logs and set-aside files have
        // to follow it.
        const auto all = store->all();
        if (c.peerName) {
            ASSERT_EQ(all.size(), 1u);
            EXPECT_EQ(all[0].peerName, *c.peerName);
            EXPECT_TRUE(logs.empty());
            continue;
        }
        EXPECT_TRUE(all.empty());
        // One bad record does not cost every pairing: the file is kept aside, and logged.
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(directory())) {
            // Compares the start of the name only, as what follows differs from one set-aside file
            // to the next.
            if (entry.path().filename().string().starts_with("remote-pairs.json.corrupt-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        // Compared byte for byte: the damaged file is moved as it is, so that its pairings can
        // still be recovered by hand.
        EXPECT_EQ(readAll(aside[0]), c.file);
        EXPECT_FALSE(fs::exists(pairFile()));
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].event, "nv.remote.store.corrupt");
        // Saving must work again right away, in a new file, and must leave the copy that was set
        // aside alone.
        ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
        EXPECT_EQ(readAll(aside[0]), c.file);
    }
}

TEST_F(RemotePairStoreTest, ListsOldestFirstAndFindsByKeyId) {
    auto store = openStore();
    // Times 300, 100 and 200 are inserted in this order, so the expected order b, c, a matches
    // neither insertion nor peer id.
    auto late = pairRecord("peer-a", 300);
    auto early = pairRecord("peer-b", 100);
    early.key = keyText(0x22);
    auto keyless = pairRecord("peer-c", 200);
    keyless.key = "";
    ASSERT_TRUE(store->upsert(late));
    ASSERT_TRUE(store->upsert(early));
    ASSERT_TRUE(store->upsert(keyless));

    std::vector<std::string> order;
    for (const auto& record : store->all()) {
        order.push_back(record.peerId);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"peer-b", "peer-c", "peer-a"}));

    // The id is computed from the key bytes, so a record can be found without knowing which peer
    // it belongs to.
    EXPECT_EQ(store->recordForKeyId(RemoteCrypto::keyId(Bytes(32, 0x22)))->peerId, "peer-b");
    EXPECT_FALSE(store->recordForKeyId("0000000000000000"));
    EXPECT_EQ(keyless.keyData(), std::nullopt);
    EXPECT_EQ(store->recordForKeyId(RemoteCrypto::keyId({}))->peerId, "peer-c");
    // Only a 32-byte key is a key.
    auto shortKey = pairRecord("peer-d");
    shortKey.key = RemoteCrypto::base64URLEncode(Bytes(16, 0x33));
    // The text decodes without trouble, but 16 bytes are no key, so the record behaves as if it
    // had none: no key data, and the id of empty bytes.
    EXPECT_EQ(shortKey.keyData(), std::nullopt);
    EXPECT_EQ(shortKey.keyId(), RemoteCrypto::keyId({}));

    ASSERT_TRUE(store->updateLastEndpoint("peer-a", std::nullopt));
    // Read through a new store to show that clearing the endpoint reached the file.
    EXPECT_FALSE(openStore()->recordForPeer("peer-a")->lastEndpoint);
    EXPECT_FALSE(store->updateLastEndpoint("nobody", "10.0.0.1:1"));
}

TEST_F(RemotePairStoreTest, KeysLiveInTheCredentialStoreOnly) {
    auto store = openStore("b");
    ASSERT_TRUE(store->upsert(pairRecord("peer-a")));
    // The service name follows the file stem, so instances do not share entries; the account is
    // the peer id.
    const platform::CredentialKey entry{"remote-pairs-b", "peer-a"};
    EXPECT_EQ(credentials.entries().at({entry.service, entry.account}), keyText(0x11));
    EXPECT_EQ(pairFile("b").filename(), "remote-pairs-b.json");
    // The fallback "?" tells a key that is missing from the file from one that is present but
    // emptied.
    EXPECT_EQ(fileRecord("b").value("key", "?"), "");
    // Counters change often; the key is written to the keyring only when it changes.
    const int stores = credentials.stores();
    store->nextSendSequence("peer-a");
    store->acceptIncoming("peer-a", 0, 1, at(1));
    // A reservation and an accepted message each rewrote the file, while the number of writes to
    // the credential store did not move.
    EXPECT_EQ(credentials.stores(), stores);

    // A new run finds the key again through the credential store.
    EXPECT_EQ(openStore("b")->recordForPeer("peer-a")->keyData(), Bytes(32, 0x11));

    // A newer key replaces the entry; removing the record deletes it.
    auto repaired = pairRecord("peer-a");
    repaired.key = keyText(0x44);
    ASSERT_TRUE(store->upsert(repaired));
    EXPECT_EQ(credentials.entries().at({entry.service, entry.account}), keyText(0x44));
    store->remove("peer-a");
    EXPECT_TRUE(credentials.entries().empty());
    EXPECT_TRUE(store->all().empty());

    // A record put back without a key takes its old key out of the keyring too.
    ASSERT_TRUE(store->upsert(pairRecord("peer-b")));
    auto keyless = pairRecord("peer-b");
    keyless.key.clear();
    ASSERT_TRUE(store->upsert(keyless));
    // The old entry must go as well; otherwise the next start would find it and give the record a
    // key it no longer has.
    EXPECT_TRUE(credentials.entries().empty());
    EXPECT_FALSE(openStore("b")->recordForPeer("peer-b")->keyData());

    const std::string everything = everyFileByte();
    // Both keys used in this test are searched for in two forms, as stored text and as raw bytes.
    // The search comes last, so it sees whatever the steps above left behind.
    for (const std::uint8_t fill : {0x11, 0x44}) {
        EXPECT_EQ(everything.find(keyText(fill)), std::string::npos);
        const Bytes raw(32, fill);
        EXPECT_EQ(everything.find(std::string(raw.begin(), raw.end())), std::string::npos);
    }
}

TEST_F(RemotePairStoreTest, ReadableKeyInTheFileMovesToTheCredentialStore) {
    auto legacy = pairRecord("peer-a");
    // The record's own JSON still contains the key, unlike the file a store writes, which makes it
    // a way to build such an old file.
    writeText(pairFile(), R"({"version":1,"records":[)" +
                              RemoteJson::serialize(legacy.toJson()).value() + "]}");
    auto store = openStore();
    // The caller notices nothing of the move: the key is there on the first read, although by then
    // the file no longer holds it.
    EXPECT_EQ(store->recordForPeer("peer-a")->key, keyText(0x11));
    EXPECT_EQ(fileRecord()["key"], "");
    EXPECT_EQ(credentials.entries().at({"remote-pairs", "peer-a"}), keyText(0x11));
    // Covers temporaries and copies too; rewriting the file would be of little use if the old text
    // stayed beside it.
    EXPECT_EQ(everyFileByte().find(keyText(0x11)), std::string::npos);
}

TEST_F(RemotePairStoreTest, WithoutAKeyringNoKeyIsSavedAnywhere) {
    credentials.setFailure(CredentialError::unavailable);
    auto store = openStore();
    // Without a place for the key the whole record is refused. Falling back to the file would
    // write a readable key to disk.
    EXPECT_FALSE(store->upsert(pairRecord("peer-a")));
    ASSERT_TRUE(store->keyStorageProblem());
    EXPECT_NE(store->keyStorageProblem()->find("钥匙环"), std::string::npos);
    EXPECT_FALSE(fs::exists(pairFile()));
    EXPECT_FALSE(store->recordForPeer("peer-a")); // nothing kept in memory either
    EXPECT_FALSE(store->nextSendSequence("peer-a"));
    // The failed upsert is logged once, and the later lookups that found nothing add no further
    // entries.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].event, "nv.remote.key.fail");

    // A readable key left in a file stays there untouched rather than being lost.
    const std::string legacy = R"({"version":1,"records":[)" +
                               RemoteJson::serialize(pairRecord("peer-b").toJson()).value() + "]}";
    fs::remove_all(directory());
    writeText(pairFile(), legacy);
    // The key is used from the file as long as it cannot be moved. Emptying it there first would
    // lose the only copy.
    EXPECT_EQ(openStore()->recordForPeer("peer-b")->keyData(), Bytes(32, 0x11));
    EXPECT_EQ(readAll(pairFile()), legacy);

    credentials.setFailure(std::nullopt);
    // The next success also clears the reported problem, so no restart is needed once the keyring
    // is back.
    EXPECT_TRUE(store->upsert(pairRecord("peer-a")));
    EXPECT_FALSE(store->keyStorageProblem());
}

TEST_F(RemotePairStoreTest, RecordWithoutKeyEntryReadsWithEmptyKey) {
    ASSERT_TRUE(openStore()->upsert(pairRecord("peer-a")));
    // Goes past the store, as if the user had deleted the entry in the keyring.
    credentials.remove({"remote-pairs", "peer-a"});
    const auto record = openStore()->recordForPeer("peer-a");
    // The record still exists, so the peer stays listed; only keyData() tells that nothing can be
    // sealed for it.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->key, "");
    EXPECT_FALSE(record->keyData());
}

TEST_F(RemotePairStoreTest, OwnerOnlyFilesAndRemoveAlwaysWrites) {
    auto store = openStore();
    // There is no such peer and no file yet, and still an empty document is written. The folder is
    // created on the way.
    store->remove("nobody");
    ASSERT_TRUE(fs::exists(pairFile()));
    EXPECT_EQ(readAll(pairFile()), R"({"version":1,"records":[]})");
    struct stat st {};
    ASSERT_EQ(::stat(pairFile().c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the owner
    // alone, and for the folder also the right to enter.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RemotePairStoreTest, OneStoreObjectAtATimeUsesAFile) {
    auto first = openStore();
    auto second = openStore();
    auto other = openStore("b");
    EXPECT_TRUE(first->acquireExclusiveUse());
    // Asking again through the same object succeeds, so callers need not remember whether they
    // already hold it.
    EXPECT_TRUE(first->acquireExclusiveUse());
    // The claim belongs to the store object and not to the process, so a second object is refused
    // even here.
    EXPECT_FALSE(second->acquireExclusiveUse());
    // Another instance has another file and does not compete.
    EXPECT_TRUE(other->acquireExclusiveUse());
    // Destroying the holder releases the claim, and the next object can take it at once.
    first.reset();
    EXPECT_TRUE(second->acquireExclusiveUse());
}

TEST(RemoteRecordDirectory, EnvironmentOverride) {
    const fs::path data = "/home/u/.local/share/Nerevo";
    // Without an override the folder is "remote" below the data folder. An override is taken as it
    // stands, with nothing appended.
    EXPECT_EQ(RemoteRecordDirectory::url(nullptr, data), data / "remote");
    EXPECT_EQ(RemoteRecordDirectory::url("", data), data / "remote");
    EXPECT_EQ(RemoteRecordDirectory::url("/tmp/b", data), fs::path("/tmp/b"));
}

TEST(RemoteRevokeStore, TombstonesPersistAndCountAttempts) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::MemoryCredentialStore credentials;
    const auto dir = temp.path() / "remote";
    // No log callback is given; the store has to work without one.
    RemoteRevokeStore store("b", credentials, dir, nullptr);
    EXPECT_EQ(store.fileURL(), dir / "remote-revokes-b.json");

    EXPECT_FALSE(store.recordAttempt("nobody", 5));
    // An attempt for an unknown peer changes nothing and is not saved, unlike remove() in the pair
    // store, which writes in any case.
    EXPECT_FALSE(fs::exists(store.fileURL())); // nothing written for it

    // The sixth value is what the list is sorted by: 200 here and 100 for peer-b, which is
    // therefore expected first although it is stored second.
    RemoteRevokeTombstone late{1, "peer-a", "甲", "10.0.0.2:25181", "ZW52", 200, 0, 0};
    RemoteRevokeTombstone early{1, "peer-b", "乙", std::nullopt, "ZW53", 100, 0, 0};
    ASSERT_TRUE(store.put(late));
    ASSERT_TRUE(store.put(early));
    const auto updated = store.recordAttempt("peer-a", 250.5);
    ASSERT_TRUE(updated);
    // Counts up from 0, and the time passed in becomes the time of the last attempt. The updated
    // tombstone is returned, so no second read is needed.
    EXPECT_EQ(updated->attempts, 1);
    EXPECT_EQ(updated->lastAttemptAt, 250.5);

    // A second store on the same folder reads the file, so the attempt seen below must have been
    // saved.
    RemoteRevokeStore reread("b", credentials, dir, nullptr);
    const auto all = reread.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], early);
    EXPECT_EQ(all[1].attempts, 1);
    EXPECT_EQ(all[1].endpoint, "10.0.0.2:25181");
    EXPECT_TRUE(credentials.entries().empty()) << "a tombstone keeps no key";

    // A key an earlier version kept beside its tombstone goes with it.
    ASSERT_FALSE(credentials.store({"remote-revokes-b", "peer-b"}, "旧密钥", "{}"));
    reread.remove("peer-b");
    // Removing an unknown peer must do no harm to the tombstone that remains.
    reread.remove("nobody");
    EXPECT_EQ(RemoteRevokeStore("b", credentials, dir, nullptr).all().size(), 1u);
    EXPECT_TRUE(credentials.entries().empty());
    EXPECT_EQ(readAll(store.fileURL()).find("\"endpoint\":null"), std::string::npos);
}

// Temporary files that saves of ended processes left beside a store's file go when the store
// first reads it; those of the other store and of other instances stay.
TEST_F(RemotePairStoreTest, OpeningRemovesTheStoresOwnLeftoverTemporaries) {
    const auto revokeFile = directory() / "remote-revokes.json";
    const std::vector<std::string> leftovers = {".remote-pairs.json.tmp-0123456789",
                                                ".remote-revokes.json.tmp-abcdefghij"};
    const std::vector<std::string> others = {".remote-pairs-b.json.tmp-0123456789",
                                             ".remote-pairs.json.lock", "remote-pairs.json"};
    for (const auto& name : leftovers) {
        // Cut off in the middle, as a save that was interrupted would leave it.
        writeText(directory() / name, R"({"version":1,"rec)");
    }
    for (const auto& name : others) {
        writeText(directory() / name, R"({"version":1,"records":[]})");
    }
    const auto exists = [&](const std::string& name) { return fs::exists(directory() / name); };

    EXPECT_TRUE(openStore()->all().empty());
    // The store matches its full file name in front of .tmp-, so the leftover of instance b, with
    // -b before .json, is not taken for its own.
    EXPECT_FALSE(exists(leftovers[0]));
    // Still there after the pair store has read its folder; the revoke store may be in the middle
    // of a save of its own.
    EXPECT_TRUE(exists(leftovers[1]));
    EXPECT_TRUE(RemoteRevokeStore("", credentials, directory(), nullptr).all().empty());
    EXPECT_FALSE(exists(leftovers[1]));
    for (const auto& name : others) {
        EXPECT_TRUE(exists(name)) << name;
    }
    // Reading and cleaning up create no file, so an unused store leaves no trace.
    EXPECT_FALSE(fs::exists(revokeFile));
}

TEST(RemoteRevokeStore, NothingIsKeptWhenTheFileCannotBeSaved) {
    platform::fake::TemporaryDirectory temp;
    platform::fake::MemoryCredentialStore credentials;
    const RemoteRevokeTombstone tombstone{1, "peer-a", "甲", std::nullopt, "ZW52", 200, 0, 0};
    // A folder that cannot be made.
    std::ofstream(temp.path() / "blocked") << "a file where the folder would go";
    // The path leads through a plain file, so creating the folder fails whatever the permissions
    // are.
    RemoteRevokeStore blocked("", credentials, temp.path() / "blocked" / "remote", nullptr);
    EXPECT_FALSE(blocked.put(tombstone));
    // A tombstone that is not on disk must not show up in the list either, as it would vanish with
    // the next start.
    EXPECT_TRUE(blocked.all().empty());
}
