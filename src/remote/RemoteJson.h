#pragma once

// The strict JSON layer every cross-device message is read and written through.
//
// Reading: a required key that is missing, null or of another JSON type makes the whole message
// unreadable; an optional key that is missing or null gives no value, one of another type makes
// the message unreadable; unknown keys are ignored. Integers must be JSON integers that fit the
// field's width (never a fraction, never a value that went through a double).
//
// Writing: keys in the order the message lists them; an optional field without a value is left
// out, never written as null.

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nerevo::RemoteJson {

// What readers walk (key order carries no meaning on the wire).
using Value = nlohmann::json;
// What writers build: keys stay in the order they were put.
using Object = nlohmann::ordered_json;

// The text parsed as one JSON object; nothing for anything else (invalid JSON or UTF-8, another
// top-level type, trailing bytes).
std::optional<Value> parseObject(std::string_view text);
// The compact text of an object; nothing when a string in it is not valid UTF-8.
std::optional<std::string> serialize(const Object& object);

// A JSON integer that fits T exactly; nothing for any other value (fractions, truth values …).
template <std::integral T>
std::optional<T> integerValue(const Value& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max()) {
                return std::nullopt;
            }
        } else {
            if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
                return std::nullopt;
            }
        }
        return static_cast<T>(n);
    }
    return std::nullopt;
}

class Reader {
public:
    // A reader of anything but an object fails at once.
    explicit Reader(const Value& value);

    bool ok() const { return ok_; }
    // The record when every read succeeded.
    template <class T>
    std::optional<T> finish(T record) const {
        if (!ok_) {
            return std::nullopt;
        }
        return record;
    }

    std::string string(std::string_view key);
    bool boolean(std::string_view key);
    double number(std::string_view key);
    template <std::integral T>
    T integer(std::string_view key) {
        return integerAt<T>(find(key, true)).value_or(T{});
    }
    // A nested record read with its own T::fromJson.
    template <class T>
    T object(std::string_view key) {
        return objectAt<T>(find(key, true)).value_or(T{});
    }

    std::optional<std::string> optionalString(std::string_view key);
    std::optional<bool> optionalBoolean(std::string_view key);
    template <std::integral T>
    std::optional<T> optionalInteger(std::string_view key) {
        return integerAt<T>(find(key, false));
    }
    template <class T>
    std::optional<T> optionalObject(std::string_view key) {
        return objectAt<T>(find(key, false));
    }

    // The value under the key as it stands (null when absent), for fields with rules of their own.
    const Value& raw(std::string_view key) const;

private:
    // The value, or null for a missing or null key; a missing required key fails the reader.
    const Value* find(std::string_view key, bool required);
    std::optional<std::string> stringAt(const Value* value);
    std::optional<bool> booleanAt(const Value* value);

    template <std::integral T>
    std::optional<T> integerAt(const Value* value) {
        if (value == nullptr) {
            return std::nullopt;
        }
        if (auto n = integerValue<T>(*value)) {
            return n;
        }
        ok_ = false;
        return std::nullopt;
    }

    template <class T>
    std::optional<T> objectAt(const Value* value) {
        if (value == nullptr) {
            return std::nullopt;
        }
        if (auto record = T::fromJson(*value)) {
            return record;
        }
        ok_ = false;
        return std::nullopt;
    }

    const Value& value_;
    bool ok_;
};

// Puts an optional field only when it has a value.
template <class T>
void putOptional(Object& object, const char* key, const std::optional<T>& value) {
    if (value) {
        if constexpr (requires { value->toJson(); }) {
            object[key] = value->toJson();
        } else {
            object[key] = *value;
        }
    }
}

// One message from its JSON text (T::fromJson over a parsed object).
template <class T>
std::optional<T> decode(std::string_view text) {
    auto value = parseObject(text);
    if (!value) {
        return std::nullopt;
    }
    return T::fromJson(*value);
}
template <class T>
std::optional<T> decode(std::span<const std::uint8_t> bytes) {
    return decode<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The JSON text of one message (T::toJson); nothing when it cannot be encoded.
template <class T>
std::optional<std::string> encode(const T& record) {
    return serialize(record.toJson());
}

} // namespace nerevo::RemoteJson
