#include "jump/JumpHistory.h"

#include "core/Utf8Text.h"
#include "remote/RemoteCrypto.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace nerevo {

namespace {

using Json = nlohmann::ordered_json;

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200;
// Within what the system clock can hold (about ±292 years around 1970).
constexpr double kLatestUnixSeconds = 9e9;

bool isUUID(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::optional<JumpHistoryEntry> decodeEntry(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto text = [&](const char* key) -> const std::string* {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    JumpHistoryEntry entry;
    const std::pair<const char*, std::string*> fields[] = {{"id", &entry.id},
                                                           {"name", &entry.name},
                                                           {"code", &entry.code},
                                                           {"market", &entry.market},
                                                           {"kind", &entry.kind},
                                                           {"target", &entry.target},
                                                           {"preference", &entry.preference}};
    for (const auto& [key, field] : fields) {
        const std::string* value = text(key);
        if (!value) {
            return std::nullopt;
        }
        *field = *value;
    }
    if (!isUUID(entry.id)) {
        return std::nullopt;
    }
    entry.id = upperCased(std::move(entry.id));
    const auto date = json.find("date");
    if (date == json.end() || !date->is_number()) {
        return std::nullopt;
    }
    entry.date = JumpHistoryStore::fromReferenceSeconds(date->get<double>());
    if (const auto flag = json.find("lastSucceeded"); flag != json.end() && !flag->is_null()) {
        if (!flag->is_boolean()) {
            return std::nullopt;
        }
        entry.lastSucceeded = flag->get<bool>();
    }
    return entry;
}

Json dateJson(double seconds) {
    // A whole number of seconds is written without a fraction, as the platform's encoder does.
    if (std::floor(seconds) == seconds && std::fabs(seconds) < 9e15) {
        return static_cast<std::int64_t>(seconds);
    }
    return seconds;
}

} // namespace

JumpHistoryStore::JumpHistoryStore(platform::Preferences& defaults, const platform::Clock& clock,
                                   JumpProbe::LogFunction log)
    : defaults_(defaults)
    , clock_(clock)
    , log_(std::move(log)) {}

double JumpHistoryStore::referenceSeconds(std::chrono::system_clock::time_point date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count() - kReferenceEpoch;
}

std::chrono::system_clock::time_point JumpHistoryStore::fromReferenceSeconds(double seconds) {
    const double unix =
        std::clamp(seconds + kReferenceEpoch, -kLatestUnixSeconds, kLatestUnixSeconds);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(unix)));
}

std::optional<std::vector<JumpHistoryEntry>> JumpHistoryStore::decode(std::string_view bytes) {
    const Json json = Json::parse(bytes, nullptr, false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<JumpHistoryEntry> list;
    for (const Json& element : json) {
        auto entry = decodeEntry(element);
        if (!entry) {
            return std::nullopt;
        }
        list.push_back(std::move(*entry));
    }
    return list;
}

std::optional<std::string> JumpHistoryStore::encode(const std::vector<JumpHistoryEntry>& list) {
    Json json = Json::array();
    for (const JumpHistoryEntry& entry : list) {
        for (const std::string* text : {&entry.id, &entry.name, &entry.code, &entry.market,
                                        &entry.kind, &entry.target, &entry.preference}) {
            if (!Utf8Text::isValid(*text)) {
                return std::nullopt;
            }
        }
        Json element = {{"id", entry.id},
                        {"name", entry.name},
                        {"code", entry.code},
                        {"market", entry.market},
                        {"kind", entry.kind},
                        {"target", entry.target},
                        {"preference", entry.preference},
                        {"date", dateJson(referenceSeconds(entry.date))}};
        if (entry.lastSucceeded) {
            element["lastSucceeded"] = *entry.lastSucceeded;
        }
        json.push_back(std::move(element));
    }
    return json.dump();
}

std::vector<JumpHistoryEntry> JumpHistoryStore::load() const {
    // A value stored under another type counts as nothing stored.
    const std::optional<std::string> data = defaults_.data(kDefaultsKey);
    if (!data) {
        return {};
    }
    if (auto list = decode(*data)) {
        return std::move(*list);
    }
    // Kept aside, byte for byte, before a save replaces the only copy; once per damaged value.
    if (defaults_.data(kCorruptKey) != data) {
        defaults_.setData(kCorruptKey, *data);
        log_(LogRecord{LogLevel::info,
                       "nv.jump.history.fail",
                       {{"code", "jump_history_corrupt"}, {"bytes", std::to_string(data->size())}},
                       "最近跳转记录读不出来，已从空列表重新开始；原数据已备份到 " +
                           std::string(kCorruptKey)});
    }
    return {};
}

bool JumpHistoryStore::save(const std::vector<JumpHistoryEntry>& list) {
    const std::optional<std::string> encoded = encode(list);
    return encoded && defaults_.setData(kDefaultsKey, *encoded);
}

void JumpHistoryStore::clear() {
    defaults_.remove(kDefaultsKey);
}

std::vector<JumpHistoryEntry> JumpHistoryStore::record(const StockEntry& security,
                                                       std::string_view target,
                                                       JumpPreference preference, bool succeeded,
                                                       std::int64_t limit) {
    const std::optional<std::string> id = RemoteCrypto::randomUUID();
    if (!id) {
        return load(); // no secure random number: nothing recorded
    }
    JumpHistoryEntry entry{upperCased(*id),
                           security.name,
                           security.code,
                           upperCased(std::string(toRaw(security.market))),
                           std::string(toRaw(security.kind)),
                           std::string(target),
                           std::string(toRaw(preference)),
                           clock_.now(),
                           succeeded};
    return upsert(entry, limit);
}

std::vector<JumpHistoryEntry> JumpHistoryStore::recordRetryFailure(const JumpHistoryEntry& entry,
                                                                   std::int64_t limit) {
    JumpHistoryEntry again = entry;
    again.date = clock_.now();
    again.lastSucceeded = false;
    return upsert(again, limit);
}

std::vector<JumpHistoryEntry> JumpHistoryStore::upsert(const JumpHistoryEntry& entry,
                                                       std::int64_t limit) {
    std::vector<JumpHistoryEntry> list = load();
    std::erase_if(list, [&](const JumpHistoryEntry& e) { return e.code == entry.code; });
    list.insert(list.begin(), entry);
    const std::int64_t kept = std::max<std::int64_t>(
        kMinimumLimit, std::clamp<std::int64_t>(limit, 0, AppSettings::maxHistoryLimit));
    if (static_cast<std::int64_t>(list.size()) > kept) {
        list.resize(static_cast<std::size_t>(kept));
    }
    save(list);
    return list;
}

} // namespace nerevo
