#pragma once

// Finds the installed applications that look like market (quote or brokerage) software, so that
// the settings window can offer them as custom jump targets with a reason the user can read.
// Reads the application folders and each application's entry; changes nothing. Safe on any
// thread.

#include "jump/JumpProbe.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

struct MarketAppMetadata {
    std::string bundleID; // the application id (on Linux the desktop entry id)
    std::string title;
    std::string path; // the application's entry file
    std::optional<std::string> category;
    bool operator==(const MarketAppMetadata&) const = default;
};

struct MarketAppCandidate {
    std::string bundleID;
    std::string title;
    std::string path;
    std::string reason;
    bool operator==(const MarketAppCandidate&) const = default;
};

namespace MarketAppScanner {

inline constexpr std::string_view financeCategory = "public.app-category.finance";
// The words a market application's name holds, tried in this order.
const std::vector<std::string_view>& marketWords();
// The bundle id prefixes of known makers, tried in this order.
const std::vector<std::string_view>& knownMakerPrefixes();

// The desktop's application folders, the user's own first.
std::vector<std::filesystem::path> defaultFolders();

// Every application entry in the folders and in their direct sub-folders, in folder order (the
// same id found twice is listed twice; an entry the user hid hides its id in later folders).
// Titles are in the locale's language where the entry has one.
std::vector<MarketAppMetadata> scan(const std::vector<std::filesystem::path>& folders,
                                    std::string_view locale,
                                    const JumpProbe::LogFunction& log = JumpProbe::sharedLog());
std::vector<MarketAppMetadata> scan();

// "财经分类", "名字含「…」" or "已知厂商"; none for an application that looks like none.
std::optional<std::string> matchReason(const MarketAppMetadata& app);

// The applications to offer: those with a reason, one per bundle id (the first with a reason),
// except the ids to skip and those already present as targets (as the id or "custom:" + it),
// sorted by title in the locale's order with numbers compared by value.
std::vector<MarketAppCandidate> candidates(const std::vector<MarketAppMetadata>& apps,
                                           const std::set<std::string>& skipBundleIDs,
                                           const std::set<std::string>& presentTargetIDs,
                                           std::string_view locale);
std::vector<MarketAppCandidate> candidates(const std::vector<MarketAppMetadata>& apps,
                                           const std::set<std::string>& skipBundleIDs,
                                           const std::set<std::string>& presentTargetIDs);

} // namespace MarketAppScanner

} // namespace nerevo
