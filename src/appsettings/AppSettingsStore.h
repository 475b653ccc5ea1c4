#pragma once

#include "appsettings/AppSettings.h"
#include "core/NerevoLog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nerevo {

namespace platform {
class Preferences;
}

// The one owner of the process's current settings record. Everyone who changes a setting does
// so through update(), which applies the change to the current record and saves it in one
// step, so that two holders changing different fields never undo each other's change by
// saving a stale whole copy. Listeners hear of every change.
//
// The record is loaded from the preferences when the owner is created: nothing stored gives
// the defaults; a stored record that cannot be read at all is copied unchanged to
// "Nerevo.settings.corrupt", leaves a notice for the user, is logged, and the defaults take its
// place until the next change saves them over it.
class AppSettingsStore {
public:
    static constexpr const char* kDefaultsKey = "Nerevo.settings";
    static constexpr const char* kCorruptKey = "Nerevo.settings.corrupt";
    static constexpr const char* kLoadNotice = "设置文件读取失败，已恢复默认；原数据已备份在本机。";

    using Snapshot = std::shared_ptr<const AppSettings>;
    using Change = std::function<void(AppSettings&)>;
    using Listener = std::function<void(const Snapshot&)>;
    using ListenerID = std::uint64_t;

    explicit AppSettingsStore(platform::Preferences& defaults,
                              LogFile& log = NerevoLog::sharedFile());
    AppSettingsStore(const AppSettingsStore&) = delete;
    AppSettingsStore& operator=(const AppSettingsStore&) = delete;

    // The current record, immutable; safe to keep and to read on any thread.
    Snapshot snapshot() const;
    // A copy of the current record.
    AppSettings current() const { return *snapshot(); }

    // Applies the change to the current record, makes the result current, saves it and then
    // tells the listeners on the calling thread. The change must not call back into the store.
    // Returns false when the record could not be saved (it is current all the same).
    bool update(const Change& change);

    // Listeners are called after each update with the new record; they may call update(). A
    // round of calls ends early once a newer update has replaced its record.
    ListenerID addListener(Listener listener);
    void removeListener(ListenerID id);

    // The notice the load left for the user, shown once at start-up; none after a clean load.
    const std::optional<std::string>& pendingLoadNotice() const { return pendingLoadNotice_; }

private:
    AppSettings load(LogFile& log);
    bool save(const AppSettings& settings);

    platform::Preferences& defaults_;
    std::optional<std::string> pendingLoadNotice_;

    std::mutex updateMutex_; // one update at a time, held while it saves
    mutable std::mutex currentMutex_;
    Snapshot current_;

    std::mutex listenersMutex_;
    std::vector<std::pair<ListenerID, std::shared_ptr<const Listener>>> listeners_;
    ListenerID nextListener_ = 1;
};

} // namespace nerevo
