#include "appsettings/AppSettingsStore.h"

#include "platform/fake/FakePlatform.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using json = nlohmann::json;

namespace {

class AppSettingsStoreTest : public ::testing::Test {
protected:
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    platform::fake::MemoryPreferences defaults;

    json storedRecord() const {
        const auto data = defaults.data(AppSettingsStore::kDefaultsKey);
        return data ? json::parse(*data) : json();
    }

    std::vector<std::string> logLines() const {
        std::ifstream in(folder.path() / "log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

} // namespace

TEST_F(AppSettingsStoreTest, NothingStoredGivesTheDefaultsAndWritesNothing) {
    AppSettingsStore store(defaults, log);
    EXPECT_EQ(encodeAppSettings(store.current()), encodeAppSettings(AppSettings()));
    EXPECT_EQ(store.pendingLoadNotice(), std::nullopt);
    EXPECT_FALSE(defaults.contains(AppSettingsStore::kDefaultsKey));

    // A value of another kind under the key counts as nothing stored, not as damage.
    defaults.setString(AppSettingsStore::kDefaultsKey, "{\"historyLimit\": 5}");
    AppSettingsStore again(defaults, log);
    EXPECT_EQ(again.current().historyLimit, 20);
    EXPECT_EQ(again.pendingLoadNotice(), std::nullopt);
    EXPECT_FALSE(defaults.contains(AppSettingsStore::kCorruptKey));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(AppSettingsStoreTest, AReadableRecordLoadsWithoutNotice) {
    defaults.setData(AppSettingsStore::kDefaultsKey,
                     R"({"historyLimit": 8, "jumpPreference": "nowhere", "uiScale": 4})");
    AppSettingsStore store(defaults, log);
    EXPECT_EQ(store.current().historyLimit, 8);
    EXPECT_EQ(store.current().jumpPreference, JumpPreference::auto_);
    EXPECT_EQ(store.current().uiScale, 3);
    EXPECT_EQ(store.pendingLoadNotice(), std::nullopt);
    EXPECT_FALSE(defaults.contains(AppSettingsStore::kCorruptKey));
    EXPECT_TRUE(logLines().empty()) << "a bad value inside a readable record is not reported";
}

TEST_F(AppSettingsStoreTest, ADamagedRecordIsSetAsideByteForByte) {
    const std::string damaged[] = {"[1, 2]",
                                   "not json",
                                   "",
                                   "{\"remoteDeviceName\": \"\xff\"",
                                   "[\"贵州茅台\"",
                                   "null",
                                   "{\"selectionDelay\": -1e400}"};
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        platform::fake::TemporaryDirectory logFolder;
        LogFile ownLog(logFolder.path() / "log.txt");
        platform::fake::MemoryPreferences prefs;
        prefs.setData(AppSettingsStore::kCorruptKey, "an older copy");
        prefs.setData(AppSettingsStore::kDefaultsKey, bytes);

        for (int load = 1; load <= 2; ++load) {
            AppSettingsStore store(prefs, ownLog);
            EXPECT_EQ(encodeAppSettings(store.current()), encodeAppSettings(AppSettings()));
            EXPECT_EQ(prefs.data(AppSettingsStore::kCorruptKey), bytes);
            EXPECT_EQ(prefs.data(AppSettingsStore::kDefaultsKey), bytes)
                << "the damaged record stays until the next save";
            EXPECT_EQ(store.pendingLoadNotice(),
                      "设置文件读取失败，已恢复默认；原数据已备份在本机。");

            std::ifstream in(logFolder.path() / "log.txt");
            std::vector<std::string> events;
            for (std::string line; std::getline(in, line);) {
                if (line.find("nv.app.settings.fail") != std::string::npos) {
                    events.push_back(line);
                }
            }
            ASSERT_EQ(events.size(), static_cast<std::size_t>(load)) << "one event per load";
            const std::string& line = events.back();
            EXPECT_NE(line.find("  I  nv.app.settings.fail  code=app_settings_load  msg=\""),
                      std::string::npos)
                << line;
            EXPECT_NE(line.find("；原数据已备份到 Nerevo.settings.corrupt\""), std::string::npos)
                << line;
            EXPECT_EQ(line.find("贵州茅台"), std::string::npos) << "no stored content in the log";
        }

        // The next change saves a readable record over it; the copy and the notice stay.
        AppSettingsStore store(prefs, ownLog);
        EXPECT_TRUE(store.update([](AppSettings& s) { s.historyLimit = 9; }));
        const auto saved = prefs.data(AppSettingsStore::kDefaultsKey);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(json::parse(*saved)["historyLimit"], 9);
        EXPECT_EQ(prefs.data(AppSettingsStore::kCorruptKey), bytes);
        EXPECT_TRUE(store.pendingLoadNotice().has_value());
    }
}

TEST_F(AppSettingsStoreTest, UpdateAppliesSavesAndTellsListeners) {
    AppSettingsStore store(defaults, log);
    const AppSettingsStore::Snapshot before = store.snapshot();

    std::vector<std::int64_t> heard;
    const auto id = store.addListener([&](const AppSettingsStore::Snapshot& settings) {
        heard.push_back(settings->historyLimit);
    });
    EXPECT_TRUE(store.update([](AppSettings& s) { s.historyLimit = 12; }));

    EXPECT_EQ(before->historyLimit, 20) << "a snapshot never changes under its holder";
    EXPECT_EQ(store.snapshot()->historyLimit, 12);
    EXPECT_EQ(storedRecord()["historyLimit"], 12);
    EXPECT_EQ(heard, std::vector<std::int64_t>{12});

    // A listener may itself change the record, as the shell does when it moves a region hot
    // key aside; the store neither deadlocks nor loses the listener's change.
    store.addListener([&](const AppSettingsStore::Snapshot& settings) {
        if (settings->ocrRegionHotkeyBinding == settings->returnHotkeyBinding) {
            store.update([](AppSettings& s) { s.ocrRegionHotkeyBinding = "Ctrl+Alt+Shift+S"; });
        }
    });
    store.update([](AppSettings& s) { s.ocrRegionHotkeyBinding = "Alt+Q"; });
    EXPECT_EQ(store.snapshot()->ocrRegionHotkeyBinding, "Ctrl+Alt+Shift+S");
    EXPECT_EQ(storedRecord()["ocrRegionHotkeyBinding"], "Ctrl+Alt+Shift+S");

    // A listener after the one that changed the record again ends up with the newest record,
    // not with the one its change replaced.
    std::string lastHeard;
    store.addListener([&](const AppSettingsStore::Snapshot& settings) {
        lastHeard = settings->ocrRegionHotkeyBinding;
    });
    store.update([](AppSettings& s) { s.ocrRegionHotkeyBinding = "Alt+Q"; });
    EXPECT_EQ(store.snapshot()->ocrRegionHotkeyBinding, "Ctrl+Alt+Shift+S");
    EXPECT_EQ(lastHeard, "Ctrl+Alt+Shift+S");

    store.removeListener(id);
    heard.clear();
    store.update([](AppSettings& s) { s.historyLimit = 5; });
    EXPECT_TRUE(heard.empty());
}

TEST_F(AppSettingsStoreTest, TwoHoldersChangingDifferentFieldsKeepBothChanges) {
    AppSettingsStore store(defaults, log);
    // The settings window and the lexicon updater each hold the record they were shown, and
    // each changes only its own field.
    const AppSettingsStore::Snapshot windowCopy = store.snapshot();
    const AppSettingsStore::Snapshot updaterCopy = store.snapshot();
    store.update([](AppSettings& s) { s.showNotThis = true; });
    store.update([](AppSettings& s) {
        s.lexiconUpdatedAt = 1767225600;
        s.lexiconFailureText.clear();
    });
    EXPECT_FALSE(windowCopy->showNotThis);
    EXPECT_EQ(updaterCopy->lexiconUpdatedAt, 0);

    EXPECT_TRUE(store.snapshot()->showNotThis);
    EXPECT_EQ(store.snapshot()->lexiconUpdatedAt, 1767225600);
    AppSettingsStore reloaded(defaults, log);
    EXPECT_TRUE(reloaded.current().showNotThis);
    EXPECT_EQ(reloaded.current().lexiconUpdatedAt, 1767225600);

    // The same from two threads at once: no change is ever lost.
    constexpr int kRounds = 500;
    std::thread marks([&] {
        for (int i = 0; i < kRounds; ++i) {
            store.update(
                [i](AppSettings& s) { s.hiddenApps.push_back("custom:app." + std::to_string(i)); });
        }
    });
    std::thread counter([&] {
        for (int i = 0; i < kRounds; ++i) {
            store.update([](AppSettings& s) { ++s.historyLimit; });
            EXPECT_GE(store.snapshot()->historyLimit, 21 + i);
        }
    });
    marks.join();
    counter.join();
    EXPECT_EQ(store.snapshot()->hiddenApps.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(store.snapshot()->historyLimit, 20 + kRounds);
    EXPECT_EQ(storedRecord()["hiddenApps"].size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(storedRecord()["historyLimit"], 20 + kRounds);
}

TEST_F(AppSettingsStoreTest, AFailedSaveKeepsTheChangeCurrentAndTheStoredRecord) {
    AppSettingsStore store(defaults, log);
    store.update([](AppSettings& s) { s.historyLimit = 6; });
    const auto before = defaults.data(AppSettingsStore::kDefaultsKey);

    // A text that cannot be encoded stores nothing and reports nothing.
    EXPECT_FALSE(store.update([](AppSettings& s) { s.remoteDeviceName = "\xc3"; }));
    EXPECT_EQ(defaults.data(AppSettingsStore::kDefaultsKey), before);
    EXPECT_EQ(store.snapshot()->remoteDeviceName, "\xc3");

    defaults.setFailSaves(true);
    EXPECT_FALSE(store.update([](AppSettings& s) {
        s.remoteDeviceName = "书房";
        s.historyLimit = 7;
    }));
    EXPECT_EQ(store.snapshot()->historyLimit, 7);
    EXPECT_TRUE(logLines().empty());
}
