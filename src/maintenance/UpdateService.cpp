#include "maintenance/UpdateService.h"

#include <algorithm>

namespace nerevo {

std::string_view UpdateService::channel(std::optional<std::string_view> feed) {
    if (!feed || feed->empty()) {
        return "stable";
    }
    // No letter outside ASCII lower-cases to one of "beta", so an ASCII fold is enough.
    constexpr std::string_view beta = "beta";
    const auto match =
        std::search(feed->begin(), feed->end(), beta.begin(), beta.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    return match != feed->end() ? "beta" : "stable";
}

} // namespace nerevo
