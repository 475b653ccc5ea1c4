#pragma once

// A market application a jump can go to. The jump code owns what is done with it; the type sits
// here because the settings record builds one for every application the user added, and the
// settings are below the jump code.

#include <string>
#include <utility>

namespace nerevo::JumpProbe {

struct Target {
    Target(std::string id, std::string title, std::string bundleIdentifier, std::string appPath,
           bool isTested)
        : id(std::move(id))
        , title(std::move(title))
        , bundleIdentifier(std::move(bundleIdentifier))
        , appPath(std::move(appPath))
        , isTested(isTested) {}

    std::string id;               // "ths", "em", or "custom:" + bundle identifier
    std::string title;            // the name shown to the user
    std::string bundleIdentifier; // finds the application installed or running
    std::string appPath;          // where it is expected when the identifier does not resolve
    bool isTested;                // a test jump to it succeeded

    bool operator==(const Target&) const = default;
};

} // namespace nerevo::JumpProbe
