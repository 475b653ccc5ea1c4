#include "recognition/LexiconDocument.h"

#include "recognition/JsonDecoding.h"
#include "recognition/Utf16.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include <simdjson.h>

namespace nerevo {

namespace {

using JsonDecoding::ValueType;
using Element = simdjson::dom::element;

ValueType typeOf(Element value) {
    switch (value.type()) {
    case simdjson::dom::element_type::ARRAY:
        return ValueType::array;
    case simdjson::dom::element_type::OBJECT:
        return ValueType::object;
    case simdjson::dom::element_type::STRING:
        return ValueType::string;
    case simdjson::dom::element_type::BOOL:
        return ValueType::boolean;
    case simdjson::dom::element_type::NULL_VALUE:
        return ValueType::null;
    default:
        return ValueType::number;
    }
}

// A value of the wrong type, or a missing required key: the sentence that names its place.
struct Fault {
    std::string message;
};

// Where a value stands: "count", "items[3]", "items[3].aliases", "items[3].aliases[1]". Only
// spelled out for a fault.
struct Path {
    std::string_view key;                   // of the document
    std::optional<std::size_t> row = {};    // in its array
    std::string_view field = {};            // of the row
    std::optional<std::size_t> member = {}; // in the field's list

    std::string text() const {
        std::string out(key);
        if (row) {
            out += "[" + std::to_string(*row) + "]";
        }
        if (!field.empty()) {
            out += "." + std::string(field);
        }
        if (member) {
            out += "[" + std::to_string(*member) + "]";
        }
        return out;
    }
};

Fault mismatch(const Path& path, ValueType expected, Element actual) {
    return {JsonDecoding::typeMismatch(path.text(), expected, typeOf(actual))};
}

// The fields of one object, as the keys of the file name them. `required` keys must be present,
// with a value of their type (null included: a null required value is a mismatch).
template <class Target>
struct Field {
    std::string_view key;
    bool required;
    // Stores the value, or returns the fault. Null of an optional key arrives here too.
    std::optional<Fault> (*store)(Target& target, Element value, const Path& path);
};

std::optional<Fault> text(std::string& target, Element value, const Path& path) {
    std::string_view read;
    if (value.get_string().get(read)) {
        return mismatch(path, ValueType::string, value);
    }
    // Appended to the emptied target: nearly always a fresh string, whose own buffer holds
    // codes and short names, so this is a copy and no general replacement.
    target.clear();
    target.append(read);
    return std::nullopt;
}

std::optional<Fault> optionalText(std::optional<std::string>& target, Element value,
                                  const Path& path) {
    if (value.is_null()) {
        target.reset();
        return std::nullopt;
    }
    return text(target.emplace(), value, path);
}

std::optional<Fault> textList(std::optional<std::vector<std::string>>& target, Element value,
                              const Path& path) {
    if (value.is_null()) {
        target.reset();
        return std::nullopt;
    }
    simdjson::dom::array array;
    if (value.get_array().get(array)) {
        return mismatch(path, ValueType::array, value);
    }
    std::vector<std::string>& list = target.emplace();
    list.reserve(array.size());
    for (Element member : array) {
        std::string_view read;
        if (member.get_string().get(read)) {
            Path place = path;
            place.member = list.size();
            return mismatch(place, ValueType::string, member);
        }
        list.emplace_back(read);
    }
    return std::nullopt;
}

constexpr Field<LexiconDocument::Item> kItemFields[] = {
    {"code", true,
     [](auto& item, Element value, const Path& path) { return text(item.code, value, path); }},
    {"name", true,
     [](auto& item, Element value, const Path& path) { return text(item.name, value, path); }},
    {"market", true,
     [](auto& item, Element value, const Path& path) { return text(item.market, value, path); }},
    {"kind", false,
     [](auto& item, Element value, const Path& path) {
         return optionalText(item.kind, value, path);
     }},
    {"pinyin", false,
     [](auto& item, Element value, const Path& path) {
         return optionalText(item.pinyin, value, path);
     }},
    {"aliases", false,
     [](auto& item, Element value, const Path& path) {
         return textList(item.aliases, value, path);
     }},
    {"etf_type", false,
     [](auto& item, Element value, const Path& path) {
         return optionalText(item.etfType, value, path);
     }},
    {"prelisting", false,
     [](auto& item, Element value, const Path& path) -> std::optional<Fault> {
         if (value.is_null()) {
             item.prelisting.reset();
             return std::nullopt;
         }
         bool flag = false;
         if (value.get_bool().get(flag)) {
             return mismatch(path, ValueType::boolean, value);
         }
         item.prelisting = flag;
         return std::nullopt;
     }},
    {"apply_code", false,
     [](auto& item, Element value, const Path& path) {
         return optionalText(item.applyCode, value, path);
     }},
    {"listing_date", false,
     [](auto& item, Element value, const Path& path) {
         return optionalText(item.listingDate, value, path);
     }},
    {"connect", false,
     [](auto& item, Element value, const Path& path) {
         return textList(item.connect, value, path);
     }},
};

constexpr Field<LexiconDocument::Nickname> kNicknameFields[] = {
    {"alias", true,
     [](auto& row, Element value, const Path& path) { return text(row.alias, value, path); }},
    {"code", true,
     [](auto& row, Element value, const Path& path) { return text(row.code, value, path); }},
    {"strength", false,
     [](auto& row, Element value, const Path& path) {
         return optionalText(row.strength, value, path);
     }},
};

// The bits of the required fields, as readObject marks the fields it has seen.
template <class Target, std::size_t N>
constexpr unsigned requiredFields(const Field<Target> (&fields)[N]) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < N; ++i) {
        bits |= fields[i].required ? 1u << i : 0u;
    }
    return bits;
}

// One object's fields in file order (a repeated key replaces the earlier value), then the
// required keys that were missing, in field order. The place is only spelled out for a fault.
template <class Target, std::size_t N>
std::optional<Fault> readObject(simdjson::dom::object object, const Field<Target> (&fields)[N],
                                Target& target, Path place) {
    unsigned seen = 0;
    // Files write the keys in one order, mostly that of the fields: the search for a key starts
    // after the field of the one before, and usually ends there.
    std::size_t after = 0;
    for (const simdjson::dom::key_value_pair field : object) {
        for (std::size_t k = 0; k < N; ++k) {
            const std::size_t i = after + k < N ? after + k : after + k - N;
            if (!utf16::same(fields[i].key, field.key)) {
                continue;
            }
            after = i + 1;
            place.field = fields[i].key;
            if (auto fault = fields[i].store(target, field.value, place)) {
                return fault;
            }
            seen |= 1u << i;
            break;
        }
    }
    if ((seen & requiredFields(fields)) == requiredFields(fields)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].required && !(seen & (1u << i))) {
            place.field = fields[i].key;
            return Fault{JsonDecoding::missingKey(place.text())};
        }
    }
    return std::nullopt;
}

template <class Row, std::size_t N>
std::optional<Fault> readRows(Element value, std::string_view key, const Field<Row> (&fields)[N],
                              std::vector<Row>& rows) {
    simdjson::dom::array array;
    if (value.get_array().get(array)) {
        return mismatch(Path{key}, ValueType::array, value);
    }
    rows.clear();
    rows.reserve(array.size());
    for (Element member : array) {
        const Path place{key, rows.size()};
        simdjson::dom::object object;
        if (member.get_object().get(object)) {
            return mismatch(place, ValueType::object, member);
        }
        if (auto fault = readObject(object, fields, rows.emplace_back(), place)) {
            return fault;
        }
    }
    return std::nullopt;
}

std::optional<Fault> readCount(Element value, std::int64_t& count) {
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        count = value.get_int64().value_unsafe();
        return std::nullopt;
    case simdjson::dom::element_type::DOUBLE: {
        // 3.0 is an integer as well; 3.5 and 1e300 are not.
        const double v = value.get_double().value_unsafe();
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18) {
            count = static_cast<std::int64_t>(v);
            return std::nullopt;
        }
        break;
    }
    default:
        break;
    }
    return mismatch(Path{"count"}, ValueType::integer, value);
}

std::optional<Fault> readDocument(Element root, LexiconDocument& document) {
    simdjson::dom::object object;
    if (root.get_object().get(object)) {
        return Fault{"顶层应为 JSON 对象，实际是" +
                     std::string(JsonDecoding::typeName(typeOf(root))) + "。"};
    }
    bool version = false;
    bool count = false;
    bool items = false;
    for (const simdjson::dom::key_value_pair field : object) {
        std::optional<Fault> fault;
        if (field.key == "version") {
            fault = text(document.version, field.value, Path{"version"});
            version = true;
        } else if (field.key == "count") {
            fault = readCount(field.value, document.count);
            count = true;
        } else if (field.key == "items") {
            fault = readRows(field.value, "items", kItemFields, document.items);
            items = true;
        } else if (field.key == "nicknames") {
            if (field.value.is_null()) {
                document.nicknames.reset();
            } else {
                fault = readRows(field.value, "nicknames", kNicknameFields,
                                 document.nicknames.emplace());
            }
        }
        if (fault) {
            return fault;
        }
    }
    for (auto [present, key] :
         {std::pair{version, "version"}, std::pair{count, "count"}, std::pair{items, "items"}}) {
        if (!present) {
            return Fault{JsonDecoding::missingKey(key)};
        }
    }
    return std::nullopt;
}

// Where a document that the decoder refused stops being JSON, found by a second parser that
// only reads: the byte position (from 1) of the first syntax error, or 0 when it finds none.
class SyntaxErrorLocator : public nlohmann::json_sax<nlohmann::json> {
public:
    std::size_t position = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string&,
                     const nlohmann::detail::exception&) override {
        position = std::max<std::size_t>(at, 1);
        return false;
    }
};

// The end (a byte position from 1) of the first integer outside strings that 64 bits do not
// hold, which JSON allows and the decoder refuses; 0 for none.
std::size_t oversizedIntegerEnd(std::string_view json) {
    const auto digits = [&](std::size_t i) {
        while (i < json.size() && json[i] >= '0' && json[i] <= '9') {
            ++i;
        }
        return i;
    };
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '"') {
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                i += json[i] == '\\' ? 1 : 0;
            }
            continue;
        }
        if (json[i] < '0' || json[i] > '9') {
            continue;
        }
        const bool negative = i > 0 && json[i - 1] == '-';
        const std::size_t start = i;
        const std::size_t integerEnd = digits(i);
        i = integerEnd;
        bool integral = true;
        if (i < json.size() && json[i] == '.') {
            integral = false;
            i = digits(i + 1);
        }
        if (i < json.size() && (json[i] == 'e' || json[i] == 'E')) {
            integral = false;
            i += i + 1 < json.size() && (json[i + 1] == '+' || json[i + 1] == '-') ? 2 : 1;
            i = digits(i);
        }
        const std::string_view magnitude = json.substr(start, integerEnd - start);
        // Beyond 18446744073709551615, or below -9223372036854775808.
        const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        if (integral && (magnitude.size() > limit.size() ||
                         (magnitude.size() == limit.size() && magnitude > limit))) {
            return i;
        }
        --i;
    }
    return 0;
}

std::string refusal(std::string_view json, simdjson::error_code error) {
    SyntaxErrorLocator locator;
    nlohmann::json::sax_parse(json.data(), json.data() + json.size(), &locator);
    if (locator.position > 0) {
        return JsonDecoding::syntaxError(json, locator.position);
    }
    if (error == simdjson::NUMBER_ERROR) {
        if (const std::size_t end = oversizedIntegerEnd(json)) {
            return JsonDecoding::oversizedInteger(json, end);
        }
    }
    // The locator takes a NUL byte for the end of the text; the decoder does not.
    return JsonDecoding::syntaxError(json, std::min(json.find('\0'), json.size()) + 1);
}

} // namespace

static_assert(kLexiconReadAhead >= simdjson::SIMDJSON_PADDING);

LexiconDecodeResult decodeLexiconDocument(std::string_view json, std::size_t readableAfter) {
    // A byte order mark is no part of the JSON text.
    std::string_view body = json;
    if (body.starts_with("\xEF\xBB\xBF")) {
        body.remove_prefix(3);
    }
    const bool copy = readableAfter < simdjson::SIMDJSON_PADDING;
    simdjson::dom::parser parser;
    Element root;
    simdjson::error_code error = parser.parse(body.data(), body.size(), copy).get(root);
    if (error == simdjson::DEPTH_ERROR) {
        // JSON sets no limit on nesting; a lexicon nests four levels, but an unknown key may
        // hold anything. Room for the deepest nesting the text allows.
        error = parser.allocate(body.size(), body.size() / 2 + 2);
        if (!error) {
            error = parser.parse(body.data(), body.size(), copy).get(root);
        }
    }
    if (error) {
        return LexiconDecodeError{refusal(json, error)};
    }
    LexiconDocument document;
    if (const std::optional<Fault> fault = readDocument(root, document)) {
        return LexiconDecodeError{fault->message};
    }
    return document;
}

} // namespace nerevo
