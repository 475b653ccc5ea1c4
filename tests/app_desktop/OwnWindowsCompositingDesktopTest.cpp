// The program's windows that cast a shadow of their own (the first-run window, the settings
// window and its hot-key recorder), opened as the user opens them, follow the program's one
// monitor of the compositing manager while they are open: xcompmgr started and stopped under
// them. With it the corners outside the rounded content show what lies below, a soft shadow
// falls under the window and the pointer over that shadow is over the window below; without it
// each is an opaque rectangle with no shadow. Review shots light and dark, with and without.

#include "ProgramDesktop.h"
#include "settings/HotkeyRecorderController.h"
#include "settings/SettingsWindow.h"
#include "support/ChildProcess.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindowShadow.h"
#include "windows/WelcomeWindowController.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <functional>

namespace nerevo::test {
namespace {

// Blue, so that what shows through a corner is told from any paper of the program.
const QColor kPage(0x20, 0x50, 0xc0);

class OwnWindowsCompositingDesktopTest : public ProgramDesktopTest {
protected:
    void SetUp() override {
        ProgramDesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        QDir().mkpath(screenshotFolder());
        page = std::make_unique<BluePage>();
        page->setWindowTitle(QStringLiteral("页面"));
        page->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override {
        compositor.reset();
        page.reset();
        ProgramDesktopTest::TearDown();
    }

    // A window of the program as the user opens it, and its shadow.
    struct Opened {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> close;
        // It opens over another window of the program.
        bool overAnother = false;
    };
    std::vector<Opened> windows() {
        return {
            {"welcome",
             [this]() -> QWidget* {
                 delegate->showWelcomeWindow();
                 return topLevelTitled(WelcomeWindowController::kTitle);
             },
             [this] {
                 if (QWidget* w = topLevelTitled(WelcomeWindowController::kTitle)) {
                     w->close();
                 }
             }},
            {"settings",
             [this]() -> QWidget* {
                 delegate->settingsWiring().openSettingsWindow();
                 return delegate->settingsWiring().window()->window();
             },
             [this] { delegate->settingsWiring().window()->closeWindow(); }},
            {"recorder",
             [this]() -> QWidget* {
                 SettingsWiring& wiring = delegate->settingsWiring();
                 wiring.openSettingsWindow();
                 wiring.settingsWindow()->actions.recordReturnHotkey();
                 HotkeyRecorderController* recorder = wiring.window()->hotkeyRecorder.get();
                 return recorder ? recorder->panel() : nullptr;
             },
             [this] {
                 SettingsWiring& wiring = delegate->settingsWiring();
                 if (HotkeyRecorderController* recorder = wiring.window()->hotkeyRecorder.get()) {
                     recorder->cancelButton()->onTap();
                 }
                 wiring.window()->closeWindow();
             },
             true},
        };
    }

    static QWidget* topLevelTitled(const char* title) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == QString::fromUtf8(title)) {
                return window;
            }
        }
        return nullptr;
    }
    static QRect contentOnScreen(const QWidget* window) {
        const auto* shadow = window->findChild<PaperWindowShadow*>();
        const QRect content = shadow ? shadow->contentRect() : window->rect();
        return {window->mapToGlobal(content.topLeft()), content.size()};
    }
    static QRgb screenPixel(QPoint at) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), 1, 1)
            .toImage()
            .pixel(0, 0);
    }
    static bool isPage(QRgb seen) { return qBlue(seen) > qRed(seen) + 80 && qBlue(seen) > 0x80; }
    // The top-level window the pointer is over there, as the display tells it.
    static std::string windowUnder(QPoint at) {
        const std::string shell = runTool({"xdotool", "mousemove", "--sync", std::to_string(at.x()),
                                           std::to_string(at.y()), "getmouselocation", "--shell"})
                                      .output;
        const std::size_t found = shell.find("WINDOW=");
        std::string window = found == std::string::npos ? std::string() : shell.substr(found + 7);
        window.erase(window.find_last_not_of(" \n") + 1);
        return window;
    }

    bool startCompositor() {
        compositor =
            std::make_unique<ChildProcess>(std::vector<std::string>{"xcompmgr", "-n"}, true);
        return compositor->started() &&
               waitUntil([&] { return desktop->compositing().composited(); });
    }
    bool stopCompositor() {
        compositor.reset();
        return waitUntil([&] { return !desktop->compositing().composited(); });
    }

    struct BluePage final : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kPage); }
    };
    // Made once the application object is there.
    std::unique_ptr<BluePage> page;
    std::unique_ptr<ChildProcess> compositor;
};

// Each window, open while a compositing manager starts and stops, stays where it is and is drawn
// anew each time as the screen shows.
TEST_F(OwnWindowsCompositingDesktopTest, EachWindowFollowsTheCompositorWhileOpen) {
    for (const Opened& opened : windows()) {
        SCOPED_TRACE(opened.name);
        QWidget* window = opened.open();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        if (opened.overAnother) {
            // Moved off the window it opened over, to the page's corner, where what lies below
            // is known.
            window->move(24, 24);
            ASSERT_TRUE(waitUntil([&] { return window->pos() == QPoint(24, 24); }));
            QTest::qWait(200);
        }
        const auto* shadow = window->findChild<PaperWindowShadow*>();
        ASSERT_NE(shadow, nullptr);
        const QRect content = contentOnScreen(window);
        const QPoint corner = content.topLeft();
        const QPoint under(content.center().x(), content.bottom() + 6);
        const QPoint inside(content.center().x(), content.bottom() - 3);
        const auto opaqueShown = [&] {
            return !isPage(screenPixel(corner)) && screenPixel(under) == kPage.rgb() &&
                   !isPage(screenPixel(inside));
        };
        EXPECT_FALSE(shadow->composited());
        EXPECT_TRUE(waitUntil(opaqueShown)) << "square, opaque, no shadow";
        EXPECT_EQ(window->size(), content.size());
        const std::string pageWindow = windowUnder(under);
        xdotool({"mousemove", "1", "1"});

        if (!startCompositor()) {
            GTEST_SKIP() << "xcompmgr did not start (package xcompmgr)";
        }
        EXPECT_TRUE(shadow->composited());
        EXPECT_EQ(contentOnScreen(window), content) << "the content stays where it is";
        EXPECT_TRUE(waitUntil([&] {
            const int shade = qGray(screenPixel(under));
            return isPage(screenPixel(corner)) && shade < qGray(kPage.rgb()) - 4 &&
                   isPage(screenPixel(under)) && !isPage(screenPixel(inside));
        })) << "see-through corners and a soft shadow below: corner "
            << std::hex << screenPixel(corner) << ", under " << screenPixel(under);
        EXPECT_EQ(windowUnder(under), pageWindow) << "the pointer over the shadow is over the page";
        EXPECT_NE(windowUnder(inside), pageWindow);
        xdotool({"mousemove", "1", "1"});

        ASSERT_TRUE(stopCompositor());
        EXPECT_EQ(contentOnScreen(window), content);
        EXPECT_TRUE(waitUntil(opaqueShown))
            << "opaque again: corner " << std::hex << screenPixel(corner) << ", under "
            << screenPixel(under);
        opened.close();
        QTest::qWait(100);
    }
}

// The review sheets: every window light and dark, without and with a compositing manager.
TEST_F(OwnWindowsCompositingDesktopTest, ReviewScreenshots) {
    for (const bool composited : {false, true}) {
        if (composited && !startCompositor()) {
            GTEST_SKIP() << "xcompmgr did not start (package xcompmgr)";
        }
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            for (const Opened& opened : windows()) {
                xdotool({"mousemove", "1", "1"});
                QWidget* window = opened.open();
                ASSERT_NE(window, nullptr) << opened.name;
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    top->update();
                }
                QTest::qWait(300);
                const QRect area = window->geometry().adjusted(-24, -24, 24, 24);
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
                    0, area.x(), area.y(), area.width(), area.height());
                const QString file =
                    screenshotFolder() +
                    QStringLiteral("/own-window-%1-%2-%3.png")
                        .arg(QString::fromLatin1(opened.name),
                             composited ? QStringLiteral("composited") : QStringLiteral("opaque"),
                             appearance == Appearance::dark ? QStringLiteral("dark")
                                                            : QStringLiteral("light"));
                EXPECT_TRUE(shot.save(file)) << file.toStdString();
                opened.close();
                QTest::qWait(100);
            }
        }
    }
}

} // namespace
} // namespace nerevo::test
