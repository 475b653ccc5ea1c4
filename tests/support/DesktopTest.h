#pragma once

// The program's windows on a real X display (scripts/with-test-service.sh desktop): the Qt
// application on xcb, xdotool as the user, another X client beside the program.

#include "support/ChildProcess.h"
#include "support/QtTestApp.h"
#include "support/Tools.h"
#include "support/X11Client.h"
#include "ui/AppAppearance.h"
#include "ui/SettingsTheme.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nerevo::test {

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "runs inside scripts/with-test-service.sh desktop";
        }
        qtApp<QApplication>();
        SettingsTheme::setUiScale(1.0);
        AppAppearance::shared().setApplicationAppearance(Appearance::light);
        // Away from wherever the last case left the pointer: over a new window it would hover.
        // (No --sync: where the pointer is there already, xdotool would wait for ever.)
        xdotool({"mousemove", "1", "1"});
    }
    void TearDown() override {
        SettingsTheme::setUiScale(1.0);
        AppAppearance::shared().setApplicationAppearance(std::nullopt);
    }

    static int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return runProgram(std::move(arguments));
    }
    static std::string id(const QWidget* window) { return std::to_string(window->winId()); }
    // The window that has the X focus, as xdotool names it.
    static std::string focusedWindow() {
        std::string name = runTool({"xdotool", "getwindowfocus"}).output;
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
            name.pop_back();
        }
        return name;
    }
#ifdef NEREVO_SCREENSHOT_DIR
    // Where review sheets go: NEREVO_SCREENSHOT_DIR when set, else the build's folder.
    static QString screenshotFolder() {
        if (const char* dir = std::getenv("NEREVO_SCREENSHOT_DIR"); dir && *dir) {
            return QString::fromLocal8Bit(dir);
        }
        return QStringLiteral(NEREVO_SCREENSHOT_DIR);
    }
#endif
    // Whether the window stands where it was put: mapToGlobal goes by the position the window
    // system has confirmed, geometry() by the one asked for. On a busy machine the window manager
    // may still be placing a window that already has the focus, and the pointer sent to one of
    // its parts would land beside it.
    static bool placed(const QWidget* window) {
        return window->mapToGlobal(QPoint()) == window->geometry().topLeft();
    }
    // Moves the pointer to a point of the widget, in the widget's coordinates.
    static int pointAt(const QWidget* widget, QPoint at) {
        // xdotool speaks the display's pixels, Qt its own points.
        const QPointF global = QPointF(widget->mapToGlobal(at)) * widget->devicePixelRatioF();
        return xdotool({"mousemove", "--sync", std::to_string(int(std::lround(global.x()))),
                        std::to_string(int(std::lround(global.y())))});
    }
};

} // namespace nerevo::test
