#include "platform/Preferences.h"

#include <cmath>

namespace nerevo::platform {

template <typename T>
std::optional<T> Preferences::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&it->second)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::string> Preferences::data(std::string_view key) const {
    if (auto d = get<Data>(key)) {
        return std::move(d->bytes);
    }
    return std::nullopt;
}

std::optional<std::string> Preferences::string(std::string_view key) const {
    return get<std::string>(key);
}

std::optional<std::vector<std::string>> Preferences::stringList(std::string_view key) const {
    return get<std::vector<std::string>>(key);
}

std::optional<std::int64_t> Preferences::integer(std::string_view key) const {
    return get<std::int64_t>(key);
}

std::optional<bool> Preferences::flag(std::string_view key) const {
    return get<bool>(key);
}

std::optional<double> Preferences::number(std::string_view key) const {
    if (const auto value = get<double>(key)) {
        return value;
    }
    if (const auto whole = get<std::int64_t>(key)) {
        return static_cast<double>(*whole);
    }
    return std::nullopt;
}

bool Preferences::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

bool Preferences::set(std::string_view key, std::optional<Value> value) {
    Map values;
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        if (value) {
            values_.insert_or_assign(std::string(key), std::move(*value));
        } else {
            const auto it = values_.find(key);
            if (it == values_.end()) {
                return true;
            }
            values_.erase(it);
        }
        values = values_;
        change = ++changes_;
    }
    // The disk is written outside the values' lock, so that a reader on another thread never
    // waits for it; saves go one at a time, and one overtaken by a newer save (which holds its
    // change too) is left out.
    std::lock_guard saving(saveMutex_);
    if (change < savedChange_) {
        return lastSaveOk_;
    }
    savedChange_ = change;
    lastSaveOk_ = persist(values);
    return lastSaveOk_;
}

bool Preferences::setData(std::string_view key, std::string bytes) {
    return set(key, Value{Data{std::move(bytes)}});
}
bool Preferences::setString(std::string_view key, std::string text) {
    return set(key, Value{std::move(text)});
}
bool Preferences::setStringList(std::string_view key, std::vector<std::string> list) {
    return set(key, Value{std::move(list)});
}
bool Preferences::setInteger(std::string_view key, std::int64_t value) {
    return set(key, Value{value});
}
bool Preferences::setFlag(std::string_view key, bool value) {
    return set(key, Value{value});
}
bool Preferences::setNumber(std::string_view key, double value) {
    return std::isfinite(value) && set(key, Value{value});
}
bool Preferences::remove(std::string_view key) {
    return set(key, std::nullopt);
}

} // namespace nerevo::platform
