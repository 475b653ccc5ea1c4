#include "card/base/ResultCardLabels.h"

#include <algorithm>
#include <cctype>

namespace nerevo::ResultCardLabels {

namespace {

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return result;
}

} // namespace

std::string header(int count) {
    return "识别到 " + std::to_string(count) + " 个标的";
}

std::string codeLine(const StockHit& hit) {
    const StockEntry& entry = *hit.entry;
    std::string line = entry.code + "." + upper(toRaw(entry.market));
    if (entry.prelisting) {
        if (present(entry.applyCode)) {
            line += std::string(wideSeparator) + "申购 " + *entry.applyCode;
        }
        if (present(entry.listingDate)) {
            line += std::string(wideSeparator) + "上市 " + *entry.listingDate;
        }
    }
    return line;
}

std::string detail(const StockHit& hit) {
    const StockEntry& entry = *hit.entry;
    std::string line;
    auto add = [&line](std::string_view part) {
        if (!line.empty()) {
            line += separator;
        }
        line += part;
    };
    if (entry.prelisting) {
        add("新股未上市");
    }
    add(shortName(entry.kind));
    if (const auto etf = entry.etfTypeLabel()) {
        add(*etf);
    }
    if (const auto connect = entry.connectLabel()) {
        add(*connect);
    }
    add(matchLabel(hit.matchKind));
    return line;
}

std::string_view matchLabel(MatchKind kind) {
    switch (kind) {
    case MatchKind::code:
        return "代码";
    case MatchKind::name:
        return "名称";
    case MatchKind::alias:
        return "别名";
    case MatchKind::pinyin:
        return "拼音";
    }
    return "代码";
}

std::string footerHint(std::span<const StockHit> hits, int count, bool keyboardNav,
                       std::string_view target) {
    const bool noneListed =
        !hits.empty() &&
        std::all_of(hits.begin(), hits.end(), [](const auto& h) { return h.entry->prelisting; });
    if (noneListed) {
        return "新股未上市，暂不可跳转";
    }
    std::string_view prefix;
    if (keyboardNav) {
        prefix = count == 1 ? "单击或回车跳转 " : "单击或按数字键跳转 ";
    } else {
        prefix = count == 1 ? "点击跳转 " : "点击任意一项跳转 ";
    }
    return std::string(prefix) + std::string(target);
}

std::string prelistingStatus(const std::optional<std::string>& applyCode) {
    std::string status = "暂不可跳转（行情页还没有这只票）";
    if (present(applyCode)) {
        status += std::string(wideSeparator) + "申购代码 " + *applyCode;
    }
    return status;
}

std::string pageRangeHeader(int start, int end) {
    return std::to_string(start + 1) + "–" + std::to_string(end) + " 只";
}

std::string pageLine(int page, int pageCount) {
    return std::to_string(page + 1) + " / " + std::to_string(pageCount);
}

std::string scrollRangeLine(int first, int last, int total) {
    return std::to_string(first + 1) + "–" + std::to_string(last) + " / " + std::to_string(total);
}

} // namespace nerevo::ResultCardLabels
