#include "recognition/LexiconDocument.h"

#include "recognition/JsonDecoding.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace nerevo {

namespace {

using JsonDecoding::ValueType;
using Json = nlohmann::json;

// What a key selects. `unknown` values are skipped whatever their shape.
enum class Field {
    unknown,
    // document
    version,
    count,
    items,
    nicknames,
    // item
    code,
    name,
    market,
    kind,
    pinyin,
    aliases,
    etfType,
    prelisting,
    applyCode,
    listingDate,
    connect,
    // nickname
    alias,
    nicknameCode,
    strength,
};

enum class Scope { document, items, item, stringList, nicknames, nickname };

struct FieldSpec {
    std::string_view key;
    Field field;
    ValueType type;
    bool required;
};

constexpr FieldSpec kDocumentFields[] = {
    {"version", Field::version, ValueType::string, true},
    {"count", Field::count, ValueType::integer, true},
    {"items", Field::items, ValueType::array, true},
    {"nicknames", Field::nicknames, ValueType::array, false},
};

constexpr FieldSpec kItemFields[] = {
    {"code", Field::code, ValueType::string, true},
    {"name", Field::name, ValueType::string, true},
    {"market", Field::market, ValueType::string, true},
    {"kind", Field::kind, ValueType::string, false},
    {"pinyin", Field::pinyin, ValueType::string, false},
    {"aliases", Field::aliases, ValueType::array, false},
    {"etf_type", Field::etfType, ValueType::string, false},
    {"prelisting", Field::prelisting, ValueType::boolean, false},
    {"apply_code", Field::applyCode, ValueType::string, false},
    {"listing_date", Field::listingDate, ValueType::string, false},
    {"connect", Field::connect, ValueType::array, false},
};

constexpr FieldSpec kNicknameFields[] = {
    {"alias", Field::alias, ValueType::string, true},
    {"code", Field::nicknameCode, ValueType::string, true},
    {"strength", Field::strength, ValueType::string, false},
};

template <std::size_t N>
const FieldSpec* findField(const FieldSpec (&fields)[N], std::string_view key) {
    for (const FieldSpec& spec : fields) {
        if (spec.key == key) {
            return &spec;
        }
    }
    return nullptr;
}

// Builds the document from the parser's events, checking every value against the key it
// belongs to. The first failure stops the parser.
class Decoder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit Decoder(std::string_view text)
        : text_(text) {}

    LexiconDocument document;
    std::string error;

    bool null() {
        if (skipDepth_ > 0) {
            return true;
        }
        const Verdict verdict = check(ValueType::null);
        if (verdict == Verdict::take) {
            clearOptional();
        }
        return verdict != Verdict::fail;
    }

    bool boolean(bool v) {
        if (skipDepth_ > 0) {
            return true;
        }
        const Verdict verdict = check(ValueType::boolean);
        if (verdict == Verdict::take) {
            document.items.back().prelisting = v;
        }
        return verdict != Verdict::fail;
    }

    bool number_integer(number_integer_t v) { return number(v); }
    bool number_unsigned(number_unsigned_t v) {
        constexpr auto largest = static_cast<number_unsigned_t>(INT64_MAX);
        return number(v <= largest ? std::optional<std::int64_t>(static_cast<std::int64_t>(v))
                                   : std::nullopt);
    }
    bool number_float(number_float_t v, const string_t&) {
        // 3.0 is an integer as well; 3.5 and 1e300 are not.
        const bool integral = std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18;
        return number(integral ? std::optional<std::int64_t>(static_cast<std::int64_t>(v))
                               : std::nullopt);
    }

    bool string(string_t& v) {
        if (skipDepth_ > 0) {
            return true;
        }
        const Verdict verdict = check(ValueType::string);
        if (verdict == Verdict::take) {
            if (scopes_.back() == Scope::stringList) {
                list_->push_back(std::move(v));
            } else {
                storeString(std::move(v));
            }
        }
        return verdict != Verdict::fail;
    }

    bool binary(binary_t&) { return fail(JsonDecoding::syntaxError(text_, 0)); }

    bool start_object(std::size_t) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        if (scopes_.empty()) {
            scopes_.push_back(Scope::document);
            return true;
        }
        switch (check(ValueType::object)) {
        case Verdict::fail:
            return false;
        case Verdict::skip:
            skipDepth_ = 1;
            return true;
        case Verdict::take:
            break;
        }
        seen_ = 0;
        if (scopes_.back() == Scope::items) {
            document.items.emplace_back();
            scopes_.push_back(Scope::item);
        } else {
            document.nicknames->emplace_back();
            scopes_.push_back(Scope::nickname);
        }
        return true;
    }

    bool start_array(std::size_t) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        switch (check(ValueType::array)) {
        case Verdict::fail:
            return false;
        case Verdict::skip:
            skipDepth_ = 1;
            return true;
        case Verdict::take:
            break;
        }
        switch (field_) {
        case Field::items:
            // A repeated key replaces the earlier value.
            document.items.clear();
            scopes_.push_back(Scope::items);
            break;
        case Field::nicknames:
            document.nicknames.emplace();
            scopes_.push_back(Scope::nicknames);
            break;
        case Field::aliases:
            list_ = &document.items.back().aliases.emplace();
            scopes_.push_back(Scope::stringList);
            break;
        default: // connect
            list_ = &document.items.back().connect.emplace();
            scopes_.push_back(Scope::stringList);
            break;
        }
        return true;
    }

    bool key(string_t& k) {
        if (skipDepth_ > 0) {
            return true;
        }
        switch (scopes_.back()) {
        case Scope::document:
            spec_ = findField(kDocumentFields, k);
            break;
        case Scope::item:
            spec_ = findField(kItemFields, k);
            break;
        default:
            spec_ = findField(kNicknameFields, k);
            break;
        }
        field_ = spec_ ? spec_->field : Field::unknown;
        return true;
    }

    bool end_object() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        const Scope scope = scopes_.back();
        scopes_.pop_back();
        switch (scope) {
        case Scope::document:
            return checkRequired(kDocumentFields, documentSeen_, "");
        case Scope::item:
            return checkRequired(kItemFields, seen_, itemPath() + ".");
        default:
            return checkRequired(kNicknameFields, seen_, nicknamePath() + ".");
        }
    }

    bool end_array() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        scopes_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        return fail(JsonDecoding::syntaxError(text_, position));
    }

private:
    enum class Verdict { fail, take, skip };

    // Checks a value, or the start of one, against the place where it stands. `skip` is the
    // value of an unknown key: it passes unchecked, contents and all.
    Verdict check(ValueType type) {
        if (scopes_.empty()) {
            fail("顶层应为 JSON 对象，实际是" + std::string(JsonDecoding::typeName(type)) + "。");
            return Verdict::fail;
        }
        switch (scopes_.back()) {
        case Scope::items:
            return expect(type, ValueType::object,
                          [&] { return "items[" + std::to_string(document.items.size()) + "]"; });
        case Scope::nicknames:
            return expect(type, ValueType::object, [&] {
                return "nicknames[" + std::to_string(document.nicknames->size()) + "]";
            });
        case Scope::stringList:
            return expect(type, ValueType::string, [&] {
                return itemPath() + "." + std::string(spec_->key) + "[" +
                       std::to_string(list_->size()) + "]";
            });
        default:
            break;
        }
        if (!spec_) {
            return Verdict::skip;
        }
        if (type == ValueType::null && !spec_->required) {
            return Verdict::take;
        }
        const bool integerField = spec_->type == ValueType::integer;
        const Verdict verdict =
            expect(type == ValueType::number && integerField ? ValueType::integer : type,
                   spec_->type, [&] { return fieldPath(); });
        if (verdict == Verdict::take) {
            markSeen();
        }
        return verdict;
    }

    // The path is only spelled out for the message of a mismatch.
    template <class Path>
    Verdict expect(ValueType type, ValueType expected, Path path) {
        if (type == expected) {
            return Verdict::take;
        }
        fail(JsonDecoding::typeMismatch(path(), expected, type));
        return Verdict::fail;
    }

    bool number(std::optional<std::int64_t> exact) {
        if (skipDepth_ > 0) {
            return true;
        }
        const Verdict verdict = check(ValueType::number);
        if (verdict != Verdict::take) {
            return verdict != Verdict::fail;
        }
        if (!exact) {
            return fail(JsonDecoding::typeMismatch("count", ValueType::integer, ValueType::number));
        }
        document.count = *exact;
        return true;
    }

    // Where a string value of the current key goes: a required text or an optional one.
    std::string* requiredText() {
        switch (field_) {
        case Field::version:
            return &document.version;
        case Field::code:
            return &document.items.back().code;
        case Field::name:
            return &document.items.back().name;
        case Field::market:
            return &document.items.back().market;
        case Field::alias:
            return &document.nicknames->back().alias;
        case Field::nicknameCode:
            return &document.nicknames->back().code;
        default:
            return nullptr;
        }
    }

    std::optional<std::string>* optionalText() {
        switch (field_) {
        case Field::kind:
            return &document.items.back().kind;
        case Field::pinyin:
            return &document.items.back().pinyin;
        case Field::etfType:
            return &document.items.back().etfType;
        case Field::applyCode:
            return &document.items.back().applyCode;
        case Field::listingDate:
            return &document.items.back().listingDate;
        case Field::strength:
            return &document.nicknames->back().strength;
        default:
            return nullptr;
        }
    }

    void storeString(std::string&& v) {
        if (std::string* text = requiredText()) {
            *text = std::move(v);
        } else if (std::optional<std::string>* text = optionalText()) {
            *text = std::move(v);
        }
    }

    // A null optional value counts as absent, also after an earlier value of the same key.
    void clearOptional() {
        if (std::optional<std::string>* text = optionalText()) {
            text->reset();
            return;
        }
        switch (field_) {
        case Field::nicknames:
            document.nicknames.reset();
            break;
        case Field::aliases:
            document.items.back().aliases.reset();
            break;
        case Field::prelisting:
            document.items.back().prelisting.reset();
            break;
        case Field::connect:
            document.items.back().connect.reset();
            break;
        default:
            break;
        }
    }

    void markSeen() {
        switch (scopes_.back()) {
        case Scope::document:
            documentSeen_ |= 1u << (spec_ - kDocumentFields);
            break;
        case Scope::item:
            seen_ |= 1u << (spec_ - kItemFields);
            break;
        default:
            seen_ |= 1u << (spec_ - kNicknameFields);
            break;
        }
    }

    template <std::size_t N>
    bool checkRequired(const FieldSpec (&fields)[N], unsigned seen, const std::string& prefix) {
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].required && !(seen & (1u << i))) {
                return fail(JsonDecoding::missingKey(prefix + std::string(fields[i].key)));
            }
        }
        return true;
    }

    std::string itemPath() const {
        return "items[" + std::to_string(document.items.size() - 1) + "]";
    }
    std::string nicknamePath() const {
        return "nicknames[" + std::to_string(document.nicknames->size() - 1) + "]";
    }
    std::string fieldPath() const {
        switch (scopes_.back()) {
        case Scope::item:
            return itemPath() + "." + std::string(spec_->key);
        case Scope::nickname:
            return nicknamePath() + "." + std::string(spec_->key);
        default:
            return std::string(spec_->key);
        }
    }

    bool fail(std::string message) {
        if (error.empty()) {
            error = std::move(message);
        }
        return false;
    }

    std::string_view text_;
    std::vector<Scope> scopes_;
    // The key whose value comes next in the innermost object; none for an unknown key.
    const FieldSpec* spec_ = nullptr;
    Field field_ = Field::unknown;
    std::vector<std::string>* list_ = nullptr;
    // Required keys seen in the current item or nickname, and in the document.
    unsigned seen_ = 0;
    unsigned documentSeen_ = 0;
    // Levels of an unknown key's value still open.
    int skipDepth_ = 0;
};

} // namespace

LexiconDecodeResult decodeLexiconDocument(std::string_view json) {
    Decoder decoder(json);
    const bool ok = Json::sax_parse(json.data(), json.data() + json.size(), &decoder);
    if (!ok || !decoder.error.empty()) {
        return LexiconDecodeError{decoder.error.empty() ? JsonDecoding::syntaxError(json, 0)
                                                        : decoder.error};
    }
    return std::move(decoder.document);
}

} // namespace nerevo
