#pragma once

// An X server of the test's own: Xvfb on a display number it picks itself, so that tests run side
// by side never share one, named by DISPLAY while it lives. Each case runs as a process of its
// own, so no case meets another's grabs, posted keys, pointer or idle time.

#include "support/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace nerevo::test {

class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1280x800x24")
        : server_(
              {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              /*quiet=*/true) {
        if (const char* display = std::getenv("DISPLAY")) {
            saved_ = display;
        }
        // The server writes its display number once it accepts clients.
        if (const auto number = server_.readLine(std::chrono::seconds(10));
            number && !number->empty()) {
            name_ = ":" + *number;
            ::setenv("DISPLAY", name_.c_str(), 1);
        }
    }
    ~PrivateDisplay() {
        if (saved_) {
            ::setenv("DISPLAY", saved_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether Xvfb could be run at all, and whether it then took clients.
    bool installed() const { return server_.started(); }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    ChildProcess server_;
    std::optional<std::string> saved_;
    std::string name_;
};

} // namespace nerevo::test

// The case's own display, as a local named `display`: the case skips where there is no Xvfb, and
// fails where it is there but did not start.
#define NEED_PRIVATE_DISPLAY(display)                                                              \
    const nerevo::test::PrivateDisplay display;                                                    \
    if (!display.installed()) {                                                                    \
        GTEST_SKIP() << "Xvfb not found: this case needs an X server of its own";                  \
    }                                                                                              \
    ASSERT_TRUE(display.ok()) << "Xvfb did not start"
