#pragma once

// The test text application (TextApp.cpp) started as another program and placed: its window
// and where its fields and word are, as it reported them.

#include "platform/Geometry.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace nerevo::test {

// The program where the build made it; empty where Qt is missing and it was not built.
#ifdef NEREVO_TEST_TEXTAPP
inline constexpr const char* kTextAppProgram = NEREVO_TEST_TEXTAPP;
#else
inline constexpr const char* kTextAppProgram = "";
#endif

#define NEED_TEXT_APP()                                                                            \
    if (!*nerevo::test::kTextAppProgram) {                                                         \
        GTEST_SKIP() << "the Qt text application is not built here";                               \
    }

struct TextApp {
    std::unique_ptr<ChildProcess> process;
    std::string window;
    platform::Rect line, area, password, button; // root-window pixels
    platform::Point word;

    int pid() const { return process->pid(); }
    // A command on its stdin, answered "ok".
    bool command(const std::string& line) {
        return process->write(line + "\n") && process->waitForLine("ok", std::chrono::seconds(5));
    }

    // None when it did not report itself ready in time.
    static std::unique_ptr<TextApp> start(std::vector<std::string> arguments = {}) {
        auto app = std::make_unique<TextApp>();
        arguments.insert(arguments.begin(), kTextAppProgram);
        app->process = std::make_unique<ChildProcess>(arguments);
        while (auto line = app->process->readLine(std::chrono::seconds(15))) {
            std::istringstream in(*line);
            std::string key;
            in >> key;
            auto rect = [&] {
                platform::Rect r;
                in >> r.x >> r.y >> r.width >> r.height;
                return r;
            };
            if (key == "window") {
                in >> app->window;
            } else if (key == "line") {
                app->line = rect();
            } else if (key == "area") {
                app->area = rect();
            } else if (key == "password") {
                app->password = rect();
            } else if (key == "button") {
                app->button = rect();
            } else if (key == "word") {
                in >> app->word.x >> app->word.y;
            } else if (key == "ready") {
                return app;
            }
        }
        return nullptr;
    }
};

} // namespace nerevo::test
