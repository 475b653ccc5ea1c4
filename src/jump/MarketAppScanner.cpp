#include "jump/MarketAppScanner.h"

#include "core/Utf8Text.h"
#include "platform/ApplicationEntries.h"
#include "remote/RemoteText.h"

#include <algorithm>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace nerevo::MarketAppScanner {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntryExtension = ".desktop";

bool isEntryFile(const fs::path& path) {
    return RemoteText::lowercased(path.extension().string()) == kEntryExtension;
}

bool isHiddenFile(const fs::path& path) {
    return path.filename().string().starts_with('.');
}

// The folder's entries without hidden ones, by name; none when it cannot be read.
std::vector<fs::directory_entry> listing(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isHiddenFile(it->path())) {
            entries.push_back(*it);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

struct EntryFile {
    std::string id; // below the folder, a sub-folder joined with "-", without the extension
    fs::path file;
};

// The entries directly in the folder and one sub-folder level down.
std::vector<EntryFile> entryFiles(const fs::path& folder) {
    std::vector<EntryFile> files;
    for (const fs::directory_entry& entry : listing(folder)) {
        std::error_code error;
        if (isEntryFile(entry.path())) {
            files.push_back({entry.path().stem().string(), entry.path()});
        } else if (entry.is_directory(error)) {
            const std::string prefix = entry.path().filename().string() + "-";
            for (const fs::directory_entry& inner : listing(entry.path())) {
                if (isEntryFile(inner.path())) {
                    files.push_back({prefix + inner.path().stem().string(), inner.path()});
                }
            }
        }
    }
    return files;
}

// The language and country of a locale such as "zh_CN.UTF-8@modifier", as ICU names it.
icu::Locale icuLocale(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return icu::Locale::getRoot();
    }
    return icu::Locale(std::string(locale).c_str());
}

} // namespace

const std::vector<std::string_view>& marketWords() {
    static const std::vector<std::string_view> words{
        "行情",   "证券",   "股票",   "炒股",  "自选股", "同花顺", "东方财富",
        "通达信", "大智慧", "指南针", "雪球",  "富途",   "老虎",   "长桥",
        "微牛",   "涨乐",   "君弘",   "e海通", "金太阳"};
    return words;
}

const std::vector<std::string_view>& knownMakerPrefixes() {
    static const std::vector<std::string_view> prefixes{
        "cn.com.10jqka", "com.10jqka",     "com.eastmoney", "com.xueqiu", "com.tdx",
        "com.guotai",    "com.gtja",       "com.htsc",      "com.citics", "com.cmschina",
        "com.gf",        "com.cib",        "com.swhysc",    "com.htsec",  "com.futunn",
        "com.tiger",     "com.longbridge", "com.webull",    "com.htzq",   "com.pingan",
        "com.cms",       "com.xyzq"};
    return prefixes;
}

std::vector<fs::path> defaultFolders() {
    return platform::applicationEntryFolders();
}

std::vector<MarketAppMetadata> scan(const std::vector<fs::path>& folders, std::string_view locale,
                                    const JumpProbe::LogFunction& log) {
    std::vector<MarketAppMetadata> apps;
    std::set<std::string> hiddenEarlier;
    for (const fs::path& folder : folders) {
        std::set<std::string> hiddenHere;
        for (const EntryFile& file : entryFiles(folder)) {
            const auto info = platform::readApplicationEntry(file.file, locale);
            if (!info) {
                continue;
            }
            if (info->hidden) {
                hiddenHere.insert(file.id);
                continue;
            }
            // What is not UTF-8 could never be stored as a custom application's id.
            if (!info->isApplication || hiddenEarlier.contains(file.id) ||
                !Utf8Text::isValid(file.id)) {
                continue;
            }
            const bool finance = std::find(info->categories.begin(), info->categories.end(),
                                           "Finance") != info->categories.end();
            apps.push_back({file.id,
                            JumpProbe::outsideText(info->name.value_or(file.file.stem().string())),
                            file.file.string(),
                            finance ? std::optional<std::string>(financeCategory) : std::nullopt});
        }
        hiddenEarlier.merge(hiddenHere);
    }
    const auto matched =
        std::count_if(apps.begin(), apps.end(), [](const auto& app) { return matchReason(app); });
    log(LogRecord{LogLevel::info,
                  "nv.jump.adapter.discover",
                  {{"dirs", std::to_string(folders.size())},
                   {"scanned", std::to_string(apps.size())},
                   {"matched", std::to_string(matched)}},
                  std::nullopt});
    return apps;
}

std::vector<MarketAppMetadata> scan() {
    return scan(defaultFolders(), platform::userMessageLocale());
}

std::optional<std::string> matchReason(const MarketAppMetadata& app) {
    if (app.category == financeCategory) {
        return "财经分类";
    }
    const std::string title = RemoteText::lowercased(app.title);
    for (const std::string_view word : marketWords()) {
        if (title.find(RemoteText::lowercased(word)) != std::string::npos) {
            return "名字含「" + std::string(word) + "」";
        }
    }
    const std::string bundleID = RemoteText::lowercased(app.bundleID);
    for (const std::string_view prefix : knownMakerPrefixes()) {
        if (bundleID.starts_with(RemoteText::lowercased(prefix))) {
            return "已知厂商";
        }
    }
    return std::nullopt;
}

std::vector<MarketAppCandidate> candidates(const std::vector<MarketAppMetadata>& apps,
                                           const std::set<std::string>& skipBundleIDs,
                                           const std::set<std::string>& presentTargetIDs,
                                           std::string_view locale) {
    std::vector<MarketAppCandidate> offered;
    std::set<std::string> taken;
    for (const MarketAppMetadata& app : apps) {
        if (skipBundleIDs.contains(app.bundleID) || taken.contains(app.bundleID)) {
            continue;
        }
        const std::optional<std::string> reason = matchReason(app);
        if (!reason) {
            continue;
        }
        // Taken even when already present, so that a later record of the id is not offered.
        taken.insert(app.bundleID);
        if (presentTargetIDs.contains(app.bundleID) ||
            presentTargetIDs.contains("custom:" + app.bundleID)) {
            continue;
        }
        offered.push_back({app.bundleID, app.title, app.path, *reason});
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icuLocale(locale), status));
    if (U_SUCCESS(status) && collator) {
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        std::stable_sort(offered.begin(), offered.end(), [&](const auto& a, const auto& b) {
            UErrorCode error = U_ZERO_ERROR;
            return collator->compareUTF8(a.title, b.title, error) == UCOL_LESS;
        });
    }
    return offered;
}

std::vector<MarketAppCandidate> candidates(const std::vector<MarketAppMetadata>& apps,
                                           const std::set<std::string>& skipBundleIDs,
                                           const std::set<std::string>& presentTargetIDs) {
    return candidates(apps, skipBundleIDs, presentTargetIDs, platform::userMessageLocale());
}

} // namespace nerevo::MarketAppScanner
