#pragma once

#include <optional>
#include <string_view>

namespace nerevo {

class UpdateService {
public:
    // "beta" when the update feed address names the beta channel (in any letter case), else
    // "stable"; the diagnostics report prints it.
    static std::string_view channel(std::optional<std::string_view> feed);
};

} // namespace nerevo
