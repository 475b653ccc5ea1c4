/*
 * Parses message text into a JSON object, writes one back, and reads typed fields with a failure
 * flag that sticks. A missing required key or a value of the wrong type clears ok_, and from then
 * on find returns null at once. Callers read their fields without checks and ask ok or finish at
 * the end.
 */
#include "remote/RemoteJson.h"

namespace nerevo::RemoteJson {

namespace {

const Value& nullValue() {
    static const Value null;
    return null;
}

} // namespace

std::optional<Value> parseObject(std::string_view text) {
    // With exceptions off, broken text gives a discarded value, which is not an object either, so
    // one check covers both "{" and "[1]".
    Value value = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> serialize(const Object& object) {
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Keeps a reference, so the value must outlive the reader.
Reader::Reader(const Value& value)
    : value_(value)
    , ok_(value.is_object()) {}

const Value* Reader::find(std::string_view key, bool required) {
    if (!ok_) {
        return nullptr;
    }
    const auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) {
        if (required) {
            ok_ = false;
        }
        return nullptr;
    }
    return &*it;
}

// Neither looks at ok_ nor changes it; the caller judges the value.
const Value& Reader::raw(std::string_view key) const {
    if (!value_.is_object()) {
        return nullValue();
    }
    const auto it = value_.find(key);
    return it == value_.end() ? nullValue() : *it;
}

std::optional<std::string> Reader::stringAt(const Value* value) {
    // Null means find has already decided; failing here would make missing optional keys an error.
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<bool> Reader::booleanAt(const Value* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->get<bool>();
}

std::string Reader::string(std::string_view key) {
    return stringAt(find(key, true)).value_or(std::string());
}

bool Reader::boolean(std::string_view key) {
    return booleanAt(find(key, true)).value_or(false);
}

double Reader::number(std::string_view key) {
    const Value* value = find(key, true);
    if (value == nullptr) {
        return 0;
    }
    if (!value->is_number()) {
        ok_ = false;
        return 0;
    }
    return value->get<double>();
}

std::optional<std::string> Reader::optionalString(std::string_view key) {
    return stringAt(find(key, false));
}

std::optional<bool> Reader::optionalBoolean(std::string_view key) {
    return booleanAt(find(key, false));
}

} // namespace nerevo::RemoteJson
