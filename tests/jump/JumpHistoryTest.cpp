/*
 * Checks the list of past jumps kept in the preferences: its stored form, its order and length,
 * and how it copes with old, damaged or unsaved data. Each record reads the stored list, puts the
 * new entry in front, drops an older one with the same code, trims and writes back, and the tests
 * compare the returned list with a fresh load. The History fixture keeps the preferences in memory
 * and moves the clock by hand, so dates are exact.
 */
#include "jump/JumpHistory.h"

#include "platform/fake/FakePlatform.h"

#include <regex>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kLimit = 20;

std::chrono::system_clock::time_point newYear2024() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1704067200));
}

StockEntry security(std::string code, std::string name = "贵州茅台",
                    QuoteMarket market = QuoteMarket::sh) {
    return StockEntry(std::move(code), std::move(name), market, SecurityKind::a);
}

// The store is built from the members above it, and members are initialised in declaration order,
// so it has to stay last. Its log callback captures this, so a History must stay where it was
// made.
struct History {
    platform::fake::MemoryPreferences defaults;
    platform::fake::ManualClock clock{newYear2024()};
    std::vector<LogRecord> logged;
    JumpHistoryStore store{defaults, clock, [this](const LogRecord& r) { logged.push_back(r); }};

    // value() throws if nothing is stored, so call this only after a write.
    std::string stored() const { return defaults.data(JumpHistoryStore::kDefaultsKey).value(); }
    std::vector<JumpHistoryEntry> record(const std::string& code, std::int64_t limit = kLimit,
                                         QuoteMarket market = QuoteMarket::sh) {
        // Each record is one second later than the one before, which gives every entry a date of
        // its own.
        clock.advance(1s);
        return store.record(security(code, "名" + code, market), "同花顺", JumpPreference::ths,
                            true, limit);
    }
};

std::vector<std::string> codes(const std::vector<JumpHistoryEntry>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) {
        out.push_back(entry.code);
    }
    return out;
}

} // namespace

TEST(JumpHistory, StoredFormOfAKnownEntry) {
    History h;
    const auto list = h.store.record(security("600519"), "同花顺", JumpPreference::auto_, true, 20);
    ASSERT_EQ(list.size(), 1u);
    const std::string& id = list[0].id;
    // A random version 4 UUID in upper case: the third group starts with 4 and the fourth with 8,
    // 9, A or B. As it differs on each run, it is spliced into the expected text below.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    // Compared as exact text, so the order of the keys and a whole-second date without a fraction
    // are part of the stored form.
    EXPECT_EQ(h.stored(), "[{\"id\":\"" + id +
                              "\",\"name\":\"贵州茅台\",\"code\":\"600519\",\"market\":\"SH\","
                              "\"kind\":\"a\",\"target\":\"同花顺\",\"preference\":\"auto\","
                              "\"date\":725760000,\"lastSucceeded\":true}]");
    EXPECT_EQ(h.store.load(), list);

    // A moment between whole seconds keeps its fraction; a second record has its own id.
    h.clock.advance(1500ms);
    const auto two = h.store.record(security("00700", "腾讯控股", QuoteMarket::hk), "浏览器 · 雪球",
                                    JumpPreference::xueqiu, false, 20);
    EXPECT_NE(two[0].id, id);
    EXPECT_NE(h.stored().find("\"market\":\"HK\",\"kind\":\"a\""), std::string::npos);
    EXPECT_NE(h.stored().find("\"date\":725760001.5,\"lastSucceeded\":false"), std::string::npos);
    EXPECT_EQ(h.store.load(), two);
    // Dates are counted from the start of 2001 in UTC, which is 978307200 s after the Unix epoch:
    // 1704067200 - 978307200 = 725760000.
    EXPECT_EQ(JumpHistoryStore::referenceSeconds(newYear2024()), 725760000);
}

TEST(JumpHistory, OneEntryPerCodeNewestFirst) {
    History h;
    h.record("600519");
    h.record("000858");
    auto list = h.record("600519");
    EXPECT_EQ(codes(list), (std::vector<std::string>{"600519", "000858"}));
    // The repeated code was the third record, at one second each, so its entry carries the new
    // date and not the first one.
    EXPECT_EQ(list[0].date, newYear2024() + 3s);

    // Same code in another market: one entry, the newer market.
    list = h.record("000001", kLimit, QuoteMarket::sh);
    // The code alone identifies an entry; the market is not part of the key.
    list = h.record("000001", kLimit, QuoteMarket::sz);
    EXPECT_EQ(codes(list), (std::vector<std::string>{"000001", "600519", "000858"}));
    EXPECT_EQ(list[0].market, "SZ");
    EXPECT_EQ(h.store.load(), list);
}

TEST(JumpHistory, LimitKeepsAtLeastFive) {
    // Limits below 5 count as 5, negative ones included.
    for (const auto& [limit, kept] : std::vector<std::pair<std::int64_t, std::size_t>>{
             {3, 5}, {-1, 5}, {5, 5}, {6, 6}, {20, 20}}) {
        History h;
        std::vector<JumpHistoryEntry> list;
        for (int i = 0; i < 25; ++i) {
            list = h.record(std::to_string(600000 + i), limit);
        }
        EXPECT_EQ(list.size(), kept) << limit;
        EXPECT_EQ(list.front().code, "600024") << limit;
        // The codes run from 600000 to 600024. With 5 kept, the oldest left is 600025 - 5 =
        // 600020.
        EXPECT_EQ(list.back().code, std::to_string(600025 - kept)) << limit;
        EXPECT_EQ(h.store.load().size(), kept);
    }
}

TEST(JumpHistory, AbsentFlagStaysAbsentAndARetryFailureKeepsItsID) {
    History h;
    // Written without "lastSucceeded", its id in lower case and its keys in another order.
    const std::string old = R"([{"date":725000000,"preference":"em","target":"东方财富",)"
                            R"("kind":"a","market":"SZ","code":"000858","name":"五粮液",)"
                            R"("id":"6f1c2a4e-9b7d-4c3a-8e5f-0a1b2c3d4e5f"}])";
    h.defaults.setData(JumpHistoryStore::kDefaultsKey, old);
    const auto loaded = h.store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].lastSucceeded, std::nullopt);
    // Ids are brought to upper case on reading, so an old entry compares equal to one written in
    // the current form.
    EXPECT_EQ(loaded[0].id, "6F1C2A4E-9B7D-4C3A-8E5F-0A1B2C3D4E5F");

    h.record("600519");
    // Recording another code rewrites the old entry with its keys in the current order. The
    // closing brace right after the date shows that no lastSucceeded was made up for it.
    EXPECT_NE(h.stored().find(R"("target":"东方财富","preference":"em","date":725000000})"),
              std::string::npos)
        << h.stored();

    h.clock.advance(1min);
    const auto list = h.store.recordRetryFailure(loaded[0], kLimit);
    EXPECT_EQ(codes(list), (std::vector<std::string>{"000858", "600519"}));
    // A failed retry changes only the date and the flag; the entry moves to the front under its
    // old id.
    JumpHistoryEntry expected = loaded[0];
    expected.date = h.clock.now();
    expected.lastSucceeded = false;
    EXPECT_EQ(list[0], expected);
    EXPECT_EQ(h.store.load(), list);
}

TEST(JumpHistory, AValueThatDoesNotReadIsKeptAsideOnce) {
    History h;
    h.record("600519");
    std::string damaged = h.stored();
    // Without its target the entry does not read, and one such entry makes the whole list
    // unreadable.
    damaged.replace(damaged.find("\"target\":\"同花顺\","),
                    std::string("\"target\":\"同花顺\",").size(), "");
    h.defaults.setData(JumpHistoryStore::kDefaultsKey, damaged);

    EXPECT_TRUE(h.store.load().empty());
    EXPECT_TRUE(h.store.load().empty());
    EXPECT_EQ(h.defaults.data(JumpHistoryStore::kCorruptKey), damaged);
    ASSERT_EQ(h.logged.size(), 1u) << "once for one damaged value";
    EXPECT_EQ(h.logged[0].level, LogLevel::info);
    EXPECT_EQ(h.logged[0].event, "nv.jump.history.fail");

    const auto list = h.record("000858");
    EXPECT_EQ(codes(list), std::vector<std::string>{"000858"});
    EXPECT_EQ(h.store.load(), list);
    // The new record replaces the damaged value under the main key, and the copy set aside must
    // survive that.
    EXPECT_EQ(h.defaults.data(JumpHistoryStore::kCorruptKey), damaged);

    // Wrong shapes, missing keys, a number too large for a double and bytes that are not UTF-8
    // give no list at all, which differs from the valid empty list checked after the loop.
    for (const std::string bytes :
         {"", "{}", "[1]", "[{\"id\":\"x\"}]", "[1e999]", "\xff", "null"}) {
        EXPECT_EQ(JumpHistoryStore::decode(bytes), std::nullopt) << bytes;
    }
    EXPECT_EQ(JumpHistoryStore::decode("[]"), std::vector<JumpHistoryEntry>{});
}

TEST(JumpHistory, AFailedSaveStillReturnsTheListAndClearRemovesIt) {
    History h;
    h.defaults.setFailSaves(true);
    EXPECT_EQ(codes(h.record("600519")), std::vector<std::string>{"600519"});
    EXPECT_EQ(codes(h.record("000858")), (std::vector<std::string>{"000858", "600519"}))
        << "held by the preferences for this run";

    h.defaults.setFailSaves(false);
    JumpHistoryEntry bad = h.store.load()[0];
    // This byte is not valid UTF-8. The list to save has one entry, so the two still loaded
    // afterwards show that the stored value was left alone.
    bad.name = "\xff";
    EXPECT_FALSE(h.store.save({bad}));
    EXPECT_EQ(h.store.load().size(), 2u) << "a list that does not encode writes nothing";

    h.store.clear();
    EXPECT_FALSE(h.defaults.contains(JumpHistoryStore::kDefaultsKey));
    EXPECT_TRUE(h.store.load().empty());
}
