#pragma once

// The most recent jumps, newest first, one per security code, kept in the preferences under
// "Nerevo.jumpHistory" as one JSON array. The store keeps no copy: each operation loads the list,
// changes it, saves it and returns it. Callers pass the settings' effectiveHistoryLimit().

#include "appsettings/AppSettings.h"
#include "jump/JumpProbe.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "recognition/StockModel.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

struct JumpHistoryEntry {
    std::string id; // a random UUID, upper case with hyphens
    std::string name;
    std::string code;   // the de-duplication key
    std::string market; // the QuoteMarket raw value upper-cased ("SH" … "UNKNOWN")
    std::string kind;   // the SecurityKind raw value
    std::string target; // the title of the target the jump went to
    std::string preference;
    std::chrono::system_clock::time_point date;
    std::optional<bool> lastSucceeded; // absent in entries written without it
    bool operator==(const JumpHistoryEntry&) const = default;
};

class JumpHistoryStore {
public:
    static constexpr std::string_view kDefaultsKey = "Nerevo.jumpHistory";
    // Where a stored value that does not read is kept before anything saves over it.
    static constexpr std::string_view kCorruptKey = "Nerevo.jumpHistory.corrupt";
    static constexpr int kMinimumLimit = 5;

    explicit JumpHistoryStore(platform::Preferences& defaults,
                              const platform::Clock& clock = platform::systemClock(),
                              JumpProbe::LogFunction log = JumpProbe::sharedLog());

    // Empty when nothing is stored or the stored value does not read; such a value is first
    // copied to kCorruptKey (once) and logged.
    std::vector<JumpHistoryEntry> load() const;
    // False when nothing could be written (the list does not encode, or the store could not save
    // it: then the preferences still hold it for this run).
    bool save(const std::vector<JumpHistoryEntry>& list);
    void clear();

    // A new entry for the jump, put in front; returns the list as it now stands.
    std::vector<JumpHistoryEntry> record(const StockEntry& security, std::string_view target,
                                         JumpPreference preference, bool succeeded,
                                         std::int64_t limit);
    // The entry again, dated now and marked failed, keeping its id.
    std::vector<JumpHistoryEntry> recordRetryFailure(const JumpHistoryEntry& entry,
                                                     std::int64_t limit);
    // Replaces every entry of the code with this one, in front, and keeps at most
    // max(5, limit) entries (limit clamped to the settings' range first).
    std::vector<JumpHistoryEntry> upsert(const JumpHistoryEntry& entry, std::int64_t limit);

    // The stored form: none when the bytes are not an array of whole entries.
    static std::optional<std::vector<JumpHistoryEntry>> decode(std::string_view bytes);
    // None when a text is not valid UTF-8.
    static std::optional<std::string> encode(const std::vector<JumpHistoryEntry>& list);
    // Seconds since 2001-01-01 00:00:00 UTC, the stored form of a date, and back.
    static double referenceSeconds(std::chrono::system_clock::time_point date);
    static std::chrono::system_clock::time_point fromReferenceSeconds(double seconds);

private:
    platform::Preferences& defaults_;
    const platform::Clock& clock_;
    JumpProbe::LogFunction log_;
};

} // namespace nerevo
