#include "appsettings/AppSettingsStore.h"

#include "platform/Preferences.h"

#include <algorithm>

namespace nerevo {

AppSettingsStore::AppSettingsStore(platform::Preferences& defaults, LogFile& log)
    : defaults_(defaults) {
    current_ = std::make_shared<const AppSettings>(load(log));
}

AppSettings AppSettingsStore::load(LogFile& log) {
    // Data stored under another type counts as nothing stored.
    const std::optional<std::string> data = defaults_.data(kDefaultsKey);
    if (!data) {
        pendingLoadNotice_.reset();
        return AppSettings();
    }
    AppSettingsDecodeResult decoded = decodeAppSettings(*data);
    if (auto* settings = std::get_if<AppSettings>(&decoded)) {
        pendingLoadNotice_.reset();
        return std::move(*settings);
    }
    // The damaged record stays under its own key until the next save replaces it.
    defaults_.setData(kCorruptKey, *data);
    pendingLoadNotice_ = kLoadNotice;
    NerevoLog::event(LogLevel::info, "nv.app.settings.fail", {{"code", "app_settings_load"}},
                     std::get<AppSettingsDecodeError>(decoded).description + "；原数据已备份到 " +
                         kCorruptKey,
                     log);
    return AppSettings();
}

bool AppSettingsStore::save(const AppSettings& settings) {
    const std::optional<std::string> encoded = encodeAppSettings(settings);
    if (!encoded) {
        return false;
    }
    return defaults_.setData(kDefaultsKey, *encoded);
}

AppSettingsStore::Snapshot AppSettingsStore::snapshot() const {
    std::lock_guard lock(currentMutex_);
    return current_;
}

bool AppSettingsStore::update(const Change& change) {
    Snapshot next;
    bool saved = false;
    {
        std::lock_guard lock(updateMutex_);
        auto changed = std::make_shared<AppSettings>(*snapshot());
        change(*changed);
        saved = save(*changed);
        next = std::move(changed);
        std::lock_guard currentLock(currentMutex_);
        current_ = next;
    }
    std::vector<std::shared_ptr<const Listener>> listeners;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& entry : listeners_) {
            listeners.push_back(entry.second);
        }
    }
    for (const auto& listener : listeners) {
        // A listener may have changed the record again; that update tells everyone the newer
        // record, and the rest of this round would only hand them an outdated one.
        if (snapshot() != next) {
            break;
        }
        (*listener)(next);
    }
    return saved;
}

AppSettingsStore::ListenerID AppSettingsStore::addListener(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    const ListenerID id = nextListener_++;
    listeners_.emplace_back(id, std::make_shared<const Listener>(std::move(listener)));
    return id;
}

void AppSettingsStore::removeListener(ListenerID id) {
    std::lock_guard lock(listenersMutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace nerevo
