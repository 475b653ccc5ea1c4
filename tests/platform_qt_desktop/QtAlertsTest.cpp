// The alert as a real window: openbox on a private X server, answered with xdotool as a user
// would, checked with xprop, and photographed light and dark for review.

#include "platform/qt/QtAlerts.h"

#include "support/QtTestApp.h"
#include "support/Tools.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::platform;

namespace {

const Alert update{"新版本已下载", "1.2.0 已准备好。现在重启并安装吗？", {"现在安装", "稍后"}};

QString screenshotFolder() {
    if (const char* dir = std::getenv("NEREVO_SCREENSHOT_DIR")) {
        return QString::fromLocal8Bit(dir);
    }
    return QStringLiteral(NEREVO_SCREENSHOT_DIR);
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2A, 0x28));
    p.setColor(QPalette::WindowText, QColor(0xEC, 0xE8, 0xE1));
    p.setColor(QPalette::Base, QColor(0x1F, 0x1E, 0x1C));
    p.setColor(QPalette::Text, QColor(0xEC, 0xE8, 0xE1));
    p.setColor(QPalette::Button, QColor(0x3A, 0x38, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xEC, 0xE8, 0xE1));
    p.setColor(QPalette::Highlight, QColor(0x5E, 0x8C, 0x6A));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

struct Shown {
    WId window = 0;
    QPoint secondButton; // on the screen
    std::string title;   // as the X server has it
};

// Shows the alert and, once it is on the screen, photographs it and hands it to the user's
// action, which runs on a thread of its own while the alert waits for an answer.
std::size_t answer(Alerts& alerts, const QString& shot,
                   const std::function<void(const Shown&)>& act, Shown& shown) {
    std::thread user;
    QTimer poll;
    poll.setInterval(50);
    int exposedTicks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) {
            return;
        }
        if (++exposedTicks < 6) {
            return; // let the window manager frame it and the box paint itself
        }
        poll.stop();
        shown.window = box->winId();
        const auto buttons = box->buttons();
        for (QAbstractButton* button : buttons) {
            if (button->text() == QStringLiteral("稍后")) {
                shown.secondButton = button->mapToGlobal(button->rect().center());
            }
        }
        const QRect frame = box->frameGeometry();
        QDir().mkpath(screenshotFolder());
        box->screen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(screenshotFolder() + "/" + shot);
        shown.title = test::runTool({"xprop", "-id", std::to_string(shown.window), "_NET_WM_NAME",
                                     "_NET_WM_WINDOW_TYPE"})
                          .output;
        user = std::thread([act, shown] { act(shown); });
    });
    poll.start();
    const std::size_t chosen = alerts.runModal(update);
    if (user.joinable()) {
        user.join();
    }
    return chosen;
}

void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const test::ToolRun run = test::runTool(arguments);
    EXPECT_EQ(run.status, 0) << run.output;
}

class QtAlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop test service (scripts/with-test-service.sh)";
        }
        test::qtApp<QApplication>();
    }
    std::unique_ptr<Alerts> alerts = qt::makeQtAlerts();
};

} // namespace

TEST_F(QtAlertsTest, AClickOnTheSecondButtonAnswersItsIndex) {
    Shown shown;
    const std::size_t chosen = answer(
        *alerts, "alert-update-light.png",
        [](const Shown& s) {
            xdotool({"mousemove", std::to_string(s.secondButton.x()),
                     std::to_string(s.secondButton.y()), "click", "1"});
        },
        shown);
    EXPECT_EQ(chosen, 1u);
    EXPECT_NE(shown.title.find("_NET_WM_NAME(UTF8_STRING) = \"禾鸢\""), std::string::npos)
        << shown.title;
    EXPECT_NE(shown.title.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << shown.title;
}

TEST_F(QtAlertsTest, ReturnTakesTheFirstButtonAndEscapeTheLast) {
    const auto press = [](const char* key) {
        return [key](const Shown& s) {
            xdotool({"windowactivate", "--sync", std::to_string(s.window), "key",
                     "--clearmodifiers", key});
        };
    };
    Shown shown;
    QApplication::setPalette(darkPalette());
    EXPECT_EQ(answer(*alerts, "alert-update-dark.png", press("Return"), shown), 0u);
    QApplication::setPalette(QPalette());
    EXPECT_EQ(answer(*alerts, "alert-update-escape.png", press("Escape"), shown), 1u);
}
