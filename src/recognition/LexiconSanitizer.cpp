#include "recognition/LexiconSanitizer.h"

#include "recognition/Utf16.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <unicode/uchar.h>

namespace nerevo::LexiconSanitizer {

namespace {

constexpr std::u16string_view kMarkerPrefixes[] = {u"*ST", u"ST", u"XD", u"XR", u"DR"};

constexpr std::u16string_view kShortNameExceptions[] = {
    u"万科", u"中鲁", u"京粮", u"南玻", u"和誉", u"商汤", u"宝信", u"富奥",
    u"希音", u"康佳", u"张裕", u"微博", u"德适", u"快手", u"招港", u"晨鸣",
    u"汇丽", u"江铃", u"海科", u"深粮", u"特力", u"瓦轴", u"皇庭", u"知乎",
    u"禾赛", u"科笛", u"美团", u"蔚来", u"贝壳", u"途虎", u"鲁泰",
};

constexpr std::u16string_view kFundNameMarkers[] = {u"ETF",  u"基金", u"LOF", u"指数",
                                                    u"REIT", u"债",   u"FUND"};

bool isShortNameException(std::u16string_view alias) {
    static const std::unordered_set<std::u16string_view> set(std::begin(kShortNameExceptions),
                                                             std::end(kShortNameExceptions));
    return set.contains(alias);
}

// Whether the name, upper-cased, begins with the marker and is longer than it. The markers are
// ASCII, so the name's first units are compared one by one after simple upper-casing.
bool hasMarker(std::u16string_view name, std::size_t nameLength, std::u16string_view marker) {
    if (nameLength <= marker.size() || name.size() < marker.size()) {
        return false;
    }
    for (std::size_t i = 0; i < marker.size(); ++i) {
        if (static_cast<char16_t>(u_toupper(name[i])) != marker[i]) {
            return false;
        }
    }
    return true;
}

// The name without the first marker that applies; only one marker is removed.
std::u16string_view markerStripped(std::u16string_view name, std::size_t nameLength) {
    for (std::u16string_view marker : kMarkerPrefixes) {
        if (hasMarker(name, nameLength, marker)) {
            return name.substr(marker.size());
        }
    }
    return name;
}

std::vector<std::u16string_view> clusters(std::u16string_view text) {
    std::vector<std::u16string_view> out;
    utf16::Graphemes walker(text);
    while (auto cluster = walker.next()) {
        out.push_back(*cluster);
    }
    return out;
}

// 万科 of 万科A: the marker-stripped name is the alias followed by an upper-case A or B.
bool isShareClassStem(std::u16string_view alias, std::u16string_view name, std::size_t nameLength) {
    const std::u16string_view stem = markerStripped(name, nameLength);
    const std::vector<std::u16string_view> parts = clusters(stem);
    if (parts.size() != 3 || (parts[2] != u"A" && parts[2] != u"B")) {
        return false;
    }
    return stem.substr(0, stem.size() - 1) == alias;
}

// Two characters are enough, except for the bare name of a marked share (样本 of *ST样本).
std::size_t minimumLength(std::u16string_view alias, std::u16string_view name,
                          std::size_t nameLength) {
    for (std::u16string_view marker : kMarkerPrefixes) {
        if (hasMarker(name, nameLength, marker) && name.substr(marker.size()) == alias) {
            return 3;
        }
    }
    return 2;
}

bool containsLetter(std::u16string_view text) {
    return !utf16::allCodePoints(text,
                                 [](char32_t c) { return !u_isalpha(static_cast<UChar32>(c)); });
}

bool passesKindRule(std::u16string_view alias, std::size_t aliasLength, SecurityKind kind) {
    const bool moderate = aliasLength >= 3 && aliasLength <= 20;
    switch (kind) {
    case SecurityKind::hk:
        // A Chinese name, or a Latin company name; never a bare number.
        return containsCJK(alias) || (moderate && containsLetter(alias));
    case SecurityKind::us:
        return moderate && containsCJK(alias);
    default:
        return true;
    }
}

} // namespace

std::span<const std::u16string_view> markerPrefixes() {
    return kMarkerPrefixes;
}

std::span<const std::u16string_view> shortNameExceptions() {
    return kShortNameExceptions;
}

std::span<const std::u16string_view> fundNameMarkers() {
    return kFundNameMarkers;
}

bool containsCJK(std::u16string_view text) {
    // The block lies in the BMP, and a surrogate unit is never inside it.
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return utf16::isCJKUnified(c); });
}

bool indexesFullName(std::string_view name, SecurityKind kind) {
    if (name.empty()) {
        return false;
    }
    if (kind == SecurityKind::us) {
        // Found by its Chinese name (波音公司) as by a Chinese alias; a Latin name never.
        // Most US names are Latin, and are refused before their characters are counted, an
        // ASCII one before it is even converted.
        if (std::all_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return false;
        }
        const std::u16string wide = utf16::fromUtf8(name);
        return containsCJK(wide) && passesKindRule(wide, utf16::graphemeCount(wide), kind);
    }
    if (kind != SecurityKind::fund) {
        return true;
    }
    // Asked for every fund of a lexicon: the markers are lower-cased once.
    static const std::vector<std::u16string> markers = [] {
        std::vector<std::u16string> lowered;
        for (std::u16string_view marker : kFundNameMarkers) {
            lowered.push_back(utf16::toLower(marker));
        }
        return lowered;
    }();
    const std::u16string lower = utf16::toLower(utf16::fromUtf8(name));
    return std::any_of(markers.begin(), markers.end(), [&](const std::u16string& marker) {
        return lower.find(marker) != std::u16string::npos;
    });
}

std::vector<std::string> acceptedAliases(std::string_view name,
                                         std::span<const std::string> aliases, SecurityKind kind) {
    std::vector<std::string> accepted;
    if (name.empty() || aliases.empty()) {
        return accepted;
    }
    const std::u16string wideName = utf16::fromUtf8(name);
    const std::size_t nameLength = utf16::graphemeCount(wideName);
    for (const std::string& alias : aliases) {
        if (alias.empty() || alias == name) {
            continue;
        }
        const std::u16string wide = utf16::fromUtf8(alias);
        const std::size_t length = utf16::graphemeCount(wide);
        if (length == 2 && isShareClassStem(wide, wideName, nameLength) &&
            !isShortNameException(wide)) {
            continue;
        }
        if (length < minimumLength(wide, wideName, nameLength)) {
            continue;
        }
        if (!passesKindRule(wide, length, kind)) {
            continue;
        }
        if (std::find(accepted.begin(), accepted.end(), alias) == accepted.end()) {
            accepted.push_back(alias);
        }
    }
    return accepted;
}

} // namespace nerevo::LexiconSanitizer
