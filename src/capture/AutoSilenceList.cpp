#include "capture/AutoSilenceList.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace nerevo {

using Json = nlohmann::json;

namespace {

// Stored times are outside input: clamped to what the clock can represent (±292 years).
std::chrono::system_clock::time_point timePoint(double secondsSince1970) {
    const double clamped = std::clamp(secondsSince1970, -9.0e9, 9.0e9);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(clamped)));
}

} // namespace

AutoSilenceList::AutoSilenceList(platform::Preferences& defaults, const platform::Clock& clock)
    : defaults_(defaults)
    , clock_(clock) {
    // Data stored under another type counts as nothing stored.
    if (const std::optional<std::string> data = defaults_.data(kDefaultsKey)) {
        if (std::optional<State> state = decode(*data)) {
            state_ = std::move(*state);
        } else {
            // Kept aside so that the next save does not destroy the only copy.
            defaults_.setData(kCorruptKey, *data);
        }
    }
}

std::optional<AutoSilenceList::State> AutoSilenceList::decode(std::string_view bytes) {
    const Json json = Json::parse(bytes, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto silenced = json.find("silenced");
    const auto everSucceeded = json.find("everSucceeded");
    const auto revived = json.find("revived");
    if (silenced == json.end() || !silenced->is_object() || everSucceeded == json.end() ||
        !everSucceeded->is_array() || revived == json.end() || !revived->is_array()) {
        return std::nullopt;
    }
    State state;
    for (const auto& [bundleId, time] : silenced->items()) {
        if (!time.is_number()) {
            return std::nullopt;
        }
        state.silenced[bundleId] = time.get<double>();
    }
    for (const auto& [list, into] :
         {std::pair{&*everSucceeded, &state.everSucceeded}, std::pair{&*revived, &state.revived}}) {
        for (const Json& bundleId : *list) {
            if (!bundleId.is_string()) {
                return std::nullopt;
            }
            into->insert(bundleId.get<std::string>());
        }
    }
    return state;
}

std::optional<std::string> AutoSilenceList::encode(const State& state) {
    Json json = Json::object();
    json["silenced"] = Json::object();
    for (const auto& [bundleId, time] : state.silenced) {
        json["silenced"][bundleId] = time;
    }
    json["everSucceeded"] = state.everSucceeded;
    json["revived"] = state.revived;
    try {
        return json.dump();
    } catch (const Json::exception&) {
        return std::nullopt; // a bundle id that is not UTF-8
    }
}

double AutoSilenceList::now() const {
    return std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
}

void AutoSilenceList::save() {
    if (const std::optional<std::string> encoded = encode(state_)) {
        defaults_.setData(kDefaultsKey, *encoded);
    }
}

bool AutoSilenceList::isSilenced(std::string_view bundleId) {
    const auto it = state_.silenced.find(bundleId);
    if (it == state_.silenced.end()) {
        return false;
    }
    if (now() - it->second < silenceDuration) {
        return true;
    }
    state_.revived.insert(it->first);
    state_.silenced.erase(it);
    save();
    return false;
}

bool AutoSilenceList::recordFailure(std::string_view bundleId) {
    const double t = now();
    const std::string id(bundleId);
    if (const auto it = state_.revived.find(bundleId); it != state_.revived.end()) {
        state_.revived.erase(it);
        state_.silenced[id] = t;
        save();
        return true;
    }
    const auto last = lastFailureAt_.find(bundleId);
    int& streak = failures_[id];
    if (last == lastFailureAt_.end() || t - last->second > kStreakGap) {
        streak = 0;
    }
    ++streak;
    lastFailureAt_[id] = t;
    const int threshold =
        state_.everSucceeded.contains(bundleId) ? kSucceededFailureThreshold : kFailureThreshold;
    if (streak < threshold) {
        return false;
    }
    streak = 0;
    lastFailureAt_.erase(id);
    state_.silenced[id] = t;
    save();
    return true;
}

void AutoSilenceList::recordSuccess(std::string_view bundleId) {
    const std::string id(bundleId);
    failures_.erase(id);
    lastFailureAt_.erase(id);
    state_.silenced.erase(id);
    state_.revived.erase(id);
    state_.everSucceeded.insert(id);
    save();
}

std::vector<std::pair<std::string, std::chrono::system_clock::time_point>>
AutoSilenceList::silencedApps() const {
    const double t = now();
    std::vector<std::pair<std::string, std::chrono::system_clock::time_point>> apps;
    for (const auto& [bundleId, since] : state_.silenced) {
        if (t - since < silenceDuration) {
            apps.emplace_back(bundleId, timePoint(since));
        }
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return apps;
}

void AutoSilenceList::unsilence(std::string_view bundleId) {
    const std::string id(bundleId);
    state_.silenced.erase(id);
    state_.revived.erase(id);
    failures_.erase(id);
    lastFailureAt_.erase(id);
    save();
}

void AutoSilenceList::clearAll() {
    state_.silenced.clear();
    state_.revived.clear();
    failures_.clear();
    lastFailureAt_.clear();
    save();
}

} // namespace nerevo
