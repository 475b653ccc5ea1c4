// The tray icon on a real desktop: a private X server with openbox and Debian's trayer as the
// system tray, xdotool as the user. The icon docks (also into a tray that starts later), shows
// its tooltip, and its clicks arrive with their kinds; the program's own icon looks as it
// should, light and dark, running and paused, and the settings alert is a real window. Review
// pictures go to build/screenshots/.

#include "app_shell/ShellFixture.h"
#include "appsettings/AppSettingsStore.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtStatusItem.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Tools.h"
#include "ui/BrandLogo.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

// The variable wins over the folder built in at compile time. The folder need not exist: the
// callers make it before they save.
QString screenshotFolder() {
    if (const char* dir = std::getenv("NEREVO_SCREENSHOT_DIR")) {
        return QString::fromLocal8Bit(dir);
    }
    return QStringLiteral(NEREVO_SCREENSHOT_DIR);
}

// One run can carry several actions, as in "keydown ctrl click 1 keyup ctrl". A failed run is
// recorded as a test failure but does not stop the caller, which goes on to its own checks.
void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const test::ToolRun run = test::runTool(arguments);
    EXPECT_EQ(run.status, 0) << run.output;
}

// Waits on the real clock, handling the toolkit's events.
void settle(int ms) {
    // The condition does not come true, so the wait lasts its full time. A plain sleep would leave
    // the toolkit unable to dock, paint or take clicks meanwhile.
    test::waitUntil([] { return false; }, ms);
}

// The pointer comes to rest over the point. A pointer put straight into a window brings no
// motion inside it, and tooltips wait for one: it moves on by a pixel.
void hover(const QPoint& point) {
    // The pointer is first taken well below the tray, so that it enters the icon anew even when it
    // rested there before, and an earlier tooltip can go.
    xdotool({"mousemove", "10", "400"});
    settle(200);
    xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y())});
    settle(100);
    // The two dashes end the options, so that what follows is read as the offset.
    xdotool({"mousemove_relative", "--", "1", "0"});
}

// The text must match as well: a tooltip still up with an older text does not end the wait. After
// five seconds the answer is false.
bool showsToolTip(const char* text) {
    return test::waitUntil(
        [text] { return QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8(text); },
        5000);
}

// Debian's XEmbed tray along the top edge, on a light or a dark panel.
std::unique_ptr<test::ChildProcess> startTray(bool dark = false) {
    // The width of 96 and the height of 28 are repeated in docked, in photographTray and in the
    // tests' own limits, and have to change together. The caller keeps the returned process for as
    // long as it needs the tray.
    return std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                 "pixel", "--width", "96", "--height", "28", "--transparent",
                                 "true", "--alpha", "0", "--tint", dark ? "0x2B2A28" : "0xF0EEE9",
                                 "--SetDockType", "true"},
        /*quiet=*/true);
}

// The icon's place in display pixels, from its place in global points.
QRect onDisplay(const platform::Screens& screens, const platform::Rect& global) {
    // The layout turns global points, with y going up, into display pixels. The casts then drop
    // fractions, so 1230.6 becomes 1230.
    const platform::Rect display = screens.layout().toDisplay(global);
    return QRect(int(display.x), int(display.y), int(display.width), int(display.height));
}

// The icon sits in the tray's corner of the screen: the tray took it.
bool docked(const platform::Screens& screens, const platform::StatusItem& item) {
    // An item without an anchor is not docked. Otherwise its left edge has to lie in the tray's
    // 96: on a screen 1280 wide it must be beyond 1184, so an icon at 1230 passes.
    const auto anchor = item.anchor();
    return anchor &&
           onDisplay(screens, *anchor).left() > screens.layout().primary()->frame.width - 96;
}

// The tray's corner of the screen, enlarged for review.
void photographTray(const QString& name) {
    QDir().mkpath(screenshotFolder());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect corner(screen->geometry().width() - 96, 0, 96, 28);
    // Window 0 stands for the whole screen, so the picture includes the tray, which belongs to
    // another process.
    const QPixmap shot =
        screen->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height());
    // Six times larger, 96x28 becomes 576x168. The fast transformation repeats pixels instead of
    // blending them, which keeps the icon's edges as they were drawn.
    shot.scaled(shot.size() * 6, Qt::KeepAspectRatio, Qt::FastTransformation)
        .save(screenshotFolder() + "/" + name);
}

class TrayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop test service (scripts/with-test-service.sh)";
        }
        // The shell's "command -v" ends with a status other than 0 when the program is not
        // installed.
        if (test::runTool({"sh", "-c", "command -v trayer"}).status != 0) {
            GTEST_SKIP() << "trayer not found (package trayer)";
        }
        // The tray icon and the alerts need a widget application, so it has to exist before a test
        // body makes them.
        test::qtApp<QApplication>();
    }

    // Made along with the fixture object, which is before SetUp runs. As a member it outlives the
    // status items and shells that the test bodies make from it.
    std::unique_ptr<platform::Screens> screens = platform::x11::createScreens();
};

} // namespace

TEST_F(TrayDesktopTest, TheIconDocksShowsItsTooltipAndReportsEachKindOfClick) {
    auto tray = startTray();
    // The tray announces itself some time after its process starts, so the icon is made once the
    // toolkit can see it.
    ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    auto item = platform::qt::makeStatusItem(*screens);
    std::vector<platform::StatusItemClick> clicks;
    item->setOnClick([&](const platform::StatusItemClick& click) { clicks.push_back(click); });
    platform::Image square(18, 18);
    // The fill covers all four channels, alpha included; a fresh image left at zero alpha would
    // show nothing in the tray.
    std::fill(square.rgba.begin(), square.rgba.end(), 0xC0);
    item->setImage({{square}, false});
    item->setToolTip("禾鸢 v0.1.0 · 运行中｜选中股票名，一眼看行情");
    item->show();
    EXPECT_TRUE(item->isTrayAvailable());
    // An assertion, because the anchor is dereferenced right after it.
    ASSERT_TRUE(test::waitUntil([&] { return docked(*screens, *item); }, 5000));

    // At the right end of the top edge, in global points (y up from the bottom).
    const platform::Rect anchor = *item->anchor();
    const platform::Rect screen = screens->layout().primary()->frame;
    // As y goes up, the top edge has the large values: on a screen 800 high the icon has to lie
    // above 772.
    EXPECT_GT(anchor.x, screen.width - 96);
    EXPECT_GT(anchor.y, screen.height - 28);
    const QPoint centre = onDisplay(*screens, anchor).center();

    hover(centre);
    EXPECT_TRUE(showsToolTip("禾鸢 v0.1.0 · 运行中｜选中股票名，一眼看行情"))
        << QToolTip::text().toStdString();

    using Kind = platform::StatusItemClick::Kind;
    // The X buttons are 1 for left, 2 for middle and 3 for right. The second field of a click
    // tells whether ctrl was held; ctrl goes down and up within one run, so it does not leak into
    // the next case.
    const struct {
        std::vector<std::string> keys;
        platform::StatusItemClick expected;
    } cases[] = {
        {{"click", "1"}, {Kind::trigger, false}},
        {{"click", "3"}, {Kind::context, false}},
        {{"keydown", "ctrl", "click", "1", "keyup", "ctrl"}, {Kind::trigger, true}},
        {{"click", "2"}, {Kind::middle, false}},
    };
    for (const auto& c : cases) {
        // The pointer still rests on the icon from the tooltip check, so the cases give no
        // position. Counting the clicks first lets the wait end at a new one, which is then the
        // last in the list.
        const std::size_t before = clicks.size();
        settle(600); // further apart than a double click
        xdotool(c.keys);
        ASSERT_TRUE(test::waitUntil([&] { return clicks.size() > before; }, 5000))
            << c.keys.front();
        EXPECT_EQ(clicks.back(), c.expected) << c.keys.front();
    }
}

TEST_F(TrayDesktopTest, AnIconShownWithoutATrayDocksOnceOneStarts) {
    // The tray of a test before has gone.
    ASSERT_TRUE(test::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    auto item = platform::qt::makeStatusItem(*screens);
    platform::Image square(18, 18);
    std::fill(square.rgba.begin(), square.rgba.end(), 0xC0);
    item->setImage({{square}, false});
    item->show();
    // Showing the icon without a tray is no error: the item stays undocked and has no place on the
    // screen.
    EXPECT_FALSE(item->isTrayAvailable());
    EXPECT_FALSE(item->anchor().has_value());
    // Leaves the item a while without a tray, so that the docking below is its answer to the
    // tray's start.
    settle(300);

    auto tray = startTray();
    // Nothing is called on the item after the tray has started; it has to find the tray by itself.
    EXPECT_TRUE(test::waitUntil([&] { return docked(*screens, *item); }, 5000));
    EXPECT_TRUE(item->isTrayAvailable());
}

TEST_F(TrayDesktopTest, TheProgramsIconRunningAndPausedLightAndDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Also waits for the tray of the previous round, which was on the other panel colour and
        // would spoil this round's pictures.
        ASSERT_TRUE(
            test::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
        auto tray = startTray(dark);
        ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
        // Declared after the tray, so the shell goes first and its icon leaves a tray that is
        // still running.
        test::ShellFixture shell;
        // Set before the start, so that the first icon drawn already fits the panel's tone.
        shell.systemAppearance->setDark(dark);
        platform::StatusItem* shown = nullptr;
        // The shell owns the item it is handed. The plain pointer kept here is good until the
        // delegate is reset at the end of the round.
        shell.realStatusItem = [&] {
            auto item = platform::qt::makeStatusItem(*screens);
            shown = item.get();
            return item;
        };
        shell.start();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return docked(*screens, *shown); }, 5000));
        // Docked does not mean painted yet; the picture waits until the tray shows the icon.
        settle(400);
        const QString variant = dark ? "dark" : "light";
        photographTray("tray-running-" + variant + ".png");
        const QPoint centre = onDisplay(*screens, *shown->anchor()).center();
        hover(centre);
        EXPECT_TRUE(showsToolTip("禾鸢 v0.1.0 · 运行中｜选中股票名，一眼看行情"))
            << QToolTip::text().toStdString();

        // The pause changes the image and the tooltip of the same item, so the icon's place from
        // before still holds for the hover below.
        shell.delegate->togglePause();
        settle(400);
        photographTray("tray-paused-" + variant + ".png");
        hover(centre);
        EXPECT_TRUE(showsToolTip("禾鸢 v0.1.0 · 已暂停｜选中股票名，一眼看行情"))
            << QToolTip::text().toStdString();
        // Takes the icon away while the tray and the screens still exist, and the settling lets
        // the toolkit carry that out before the tray goes.
        shell.delegate.reset();
        settle(200);
    }
}

TEST_F(TrayDesktopTest, TheSettingsAlertIsAWindowOfItsOwn) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2A, 0x28));
    dark.setColor(QPalette::WindowText, QColor(0xEC, 0xE8, 0xE1));
    dark.setColor(QPalette::Button, QColor(0x3A, 0x38, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xEC, 0xE8, 0xE1));
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        // The palette belongs to the application, so the light round sets the default one
        // explicitly, and the end of the test does so again for the tests that follow.
        QApplication::setPalette(darkMode ? dark : QPalette());
        test::ShellFixture shell;
        // Settings that cannot be parsed make the load fail, and the start then has a notice to
        // show.
        shell.defaults.setData(AppSettingsStore::kDefaultsKey, "{not json");
        auto alerts = platform::qt::makeQtAlerts();
        shell.realAlerts = alerts.get();
        // The alert is modal and holds up runMain until it is answered. The timer goes on ticking
        // in the alert's own event loop, which is how the test can look at the box and answer it.
        QTimer poll;
        poll.setInterval(50);
        std::string text;
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The tick is counted last in the chain, so ticks count just while the box is on the
            // screen. Five of them return and the sixth goes on, about 250 ms after the first,
            // which gives the box time to be painted.
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed() || ++ticks < 6) {
                return;
            }
            // Stopped before the picture and the answer, so that a later tick cannot do both
            // twice.
            poll.stop();
            text = (box->text() + "|" + box->informativeText()).toStdString();
            // The frame includes the window manager's title bar, so the picture shows the alert as
            // a window of its own.
            const QRect frame = box->frameGeometry();
            QDir().mkpath(screenshotFolder());
            box->screen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(screenshotFolder() + "/alert-settings-" + (darkMode ? "dark" : "light") +
                      ".png");
            // xdotool waits here for the window to become active. On a thread of its own it leaves
            // the toolkit free to handle that, and the thread gets the window's number by value,
            // so it does not touch the box.
            std::thread([id = box->winId()] {
                xdotool({"windowactivate", "--sync", std::to_string(id), "key", "Return"});
            }).detach();
        });
        // Started before the shell, since no line of the test runs between the alert's appearance
        // and its answer.
        poll.start();
        shell.start();
        shell.runMain(); // the alert, after start-up
        // The text stays empty if no alert came up, so these checks also prove that one was shown.
        EXPECT_NE(text.find("设置没有读出来"), std::string::npos) << text;
        EXPECT_NE(text.find(AppSettingsStore::kLoadNotice), std::string::npos) << text;
    }
    QApplication::setPalette(QPalette());
}

TEST_F(TrayDesktopTest, TheProgramPutsItsIconIntoTheTrayAndQuitsOnSigterm) {
    auto tray = startTray();
    ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    test::ChildProcess program({NEREVO_PROGRAM}, /*quiet=*/true);
    // The program's window (class "nerevo") inside the tray's corner.
    const auto iconPlace = [] {
        // The tree lists the windows of the whole display, one to a line, and the program may have
        // others besides its icon.
        const std::string tree = test::runTool({"xwininfo", "-root", "-tree"}).output;
        std::size_t at = tree.find("(\"nerevo\" \"Nerevo\")");
        while (at != std::string::npos) {
            const std::size_t end = tree.find('\n', at);
            const std::string line = tree.substr(at, end - at);
            // The last " +" of the line starts the window's place on the screen. Skipping those
            // two characters, atoi reads 1230 from " +1230+3" and stops at the next plus. On a
            // screen 1280 wide that lies beyond 1184, so the line is the icon's.
            const std::size_t plus = line.rfind(" +");
            const int width = QGuiApplication::primaryScreen()->geometry().width();
            if (plus != std::string::npos && std::atoi(line.c_str() + plus + 2) > width - 96) {
                return line;
            }
            // Goes on from the end of the line. After a last line without a line break that is
            // npos, the search finds nothing and the loop ends.
            at = tree.find("(\"nerevo\" \"Nerevo\")", end);
        }
        return std::string();
    };
    EXPECT_TRUE(test::waitUntil([&] { return !iconPlace().empty(); }, 10000));
    ::kill(program.pid(), SIGTERM);
    // The signal has to lead to an orderly quit with status 0. A process killed by it would not
    // have written the exit line looked for below, and waiting first makes sure the log is
    // complete.
    EXPECT_EQ(program.wait(10s), 0);
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const std::string log = test::readAll(std::filesystem::path(data) / "Nerevo" / "log.txt");
    EXPECT_NE(log.find("nv.app.start.ok"), std::string::npos);
    EXPECT_NE(log.find("nv.app.exit.ok"), std::string::npos);
}

TEST_F(TrayDesktopTest, ARightClickOnTheProgramsIconOpensItsConsoleAndAnotherClosesIt) {
    auto tray = startTray();
    ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    test::ChildProcess program({NEREVO_PROGRAM}, /*quiet=*/true);
    // "… ("nerevo" "Nerevo")  22x22+0+0  +1230+3": the icon's window, docked in the corner.
    QPoint icon;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::string tree = test::runTool({"xwininfo", "-root", "-tree"}).output;
            for (std::size_t at = tree.find("(\"nerevo\" \"Nerevo\")"); at != std::string::npos;
                 at = tree.find("(\"nerevo\" \"Nerevo\")", at + 1)) {
                const std::string line = tree.substr(at, tree.find('\n', at) - at);
                const std::size_t plus = line.rfind(" +");
                int x = 0, y = 0;
                // Both numbers have to be read for the line to count: " +1230+3" gives 1230 and 3.
                // The click then goes to 1238,11, which is inside an icon of 22 pixels rather than
                // on its edge.
                if (plus != std::string::npos &&
                    std::sscanf(line.c_str() + plus, " +%d+%d", &x, &y) == 2 &&
                    x > QGuiApplication::primaryScreen()->geometry().width() - 96) {
                    icon = QPoint(x + 8, y + 8);
                    return true;
                }
            }
            return false;
        },
        10000));
    const auto consoleShown = [] {
        // The search ends with status 0 when it finds a window. Hidden windows are left out, so a
        // console that is merely hidden counts as closed.
        return test::runTool({"xdotool", "search", "--onlyvisible", "--name", "控制台"}).status ==
               0;
    };
    settle(500);
    // Moving and clicking in one run leaves no gap in which the pointer could be elsewhere.
    xdotool({"mousemove", std::to_string(icon.x()), std::to_string(icon.y()), "click", "3"});
    EXPECT_TRUE(test::waitUntil(consoleShown, 5000));
    // The title names the program once, as the panel gives it.
    const std::string console =
        test::runTool({"xdotool", "search", "--onlyvisible", "--name", "控制台"}).output;
    // The search prints one window number to a line and the first is taken. The property is
    // compared whole, line break included, so a title with anything added would fail.
    EXPECT_EQ(test::runTool({"xprop", "-id", console.substr(0, console.find('\n')), "_NET_WM_NAME"})
                  .output,
              "_NET_WM_NAME(UTF8_STRING) = \"禾鸢 · 控制台\"\n");
    // Keeps the two right clicks apart, so that the second is taken as a new click and meets a
    // console that is fully open.
    settle(500);
    xdotool({"mousemove", std::to_string(icon.x()), std::to_string(icon.y()), "click", "3"});
    EXPECT_TRUE(test::waitUntil([&] { return !consoleShown(); }, 5000));
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(10s), 0);
}

TEST_F(TrayDesktopTest, ANewMonitorLayoutIsLoggedOnce) {
    test::ShellFixture shell;
    // The shell borrows the fixture's screens, which outlive it, so that it sees the layout of the
    // real display.
    shell.realScreens = screens.get();
    AppDelegate& delegate = shell.start();
    const std::string before = delegate.screenWatchSignature();
    ASSERT_FALSE(before.empty());
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    // Halves of the real width, so the two monitors cover the screen without overlapping: 1280
    // gives 640 for each.
    const std::string half = std::to_string(width / 2);
    const std::string tall = std::to_string(height);
    // The geometry is pixels/millimetres for the width and the height, then the offset:
    // "640/170x800/210+0+0". The left monitor takes over the output "screen"; the right one is
    // given "none", as an output can belong to one monitor.
    EXPECT_EQ(test::runTool(
                  {"xrandr", "--setmonitor", "LEFT", half + "/170x" + tall + "/210+0+0", "screen"})
                  .status,
              0);
    EXPECT_EQ(test::runTool({"xrandr", "--setmonitor", "RIGHT",
                             half + "/170x" + tall + "/210+" + half + "+0", "none"})
                  .status,
              0);
    const std::string after = half + "x" + tall + "@1.00," + half + "x" + tall + "@1.00";
    // Both monitors reach the toolkit and the screens' backend (a thread of its own) before any
    // settle time passes on the manual clock, so a loaded machine cannot log the layout with one.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return QGuiApplication::screens().size() == 2 &&
                   screens->layout().screens().size() == 2;
        },
        10000));
    // The toolkit's signal, then the settle time on the manual clock.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // The shell's clock moves just when told to, so each look also advances it by 50 ms
            // until the settle time is over.
            shell.advance(50ms);
            return delegate.screenWatchSignature() == after;
        },
        5000))
        << delegate.screenWatchSignature();
    // Real time for signals that come late, then a second on the manual clock for whatever they
    // started. A second log line would have to turn up by now.
    settle(300);
    shell.advance(1s);
    const auto changed = shell.journal.logLines("nv.ui.dpi.changed");
    // Two monitors were set one after the other, yet the log goes from the old layout straight to
    // the finished one.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].find("from=" + before + "  to=" + after), std::string::npos) << changed[0];
    // The monitors live in the X server and would outlast this process, so they are removed for
    // the tests that come after.
    test::runTool({"xrandr", "--delmonitor", "RIGHT"});
    test::runTool({"xrandr", "--delmonitor", "LEFT"});
}

TEST_F(TrayDesktopTest, AnUnusableInstanceNameIsShownInAnAlertBeforeTheProgramStops) {
    // A runtime folder of its own: other programs on the test desktop make the shared one.
    std::string runtime =
        (std::filesystem::temp_directory_path() / "nerevo-runtime-XXXXXX").string();
    // mkdtemp replaces the six X in the string itself, so runtime holds the folder's real name
    // from here on.
    ASSERT_NE(mkdtemp(runtime.data()), nullptr);
    // env replaces itself with the program and keeps the process number, which is why the search
    // by process below finds the program's window.
    test::ChildProcess program(
        {"env", "XDG_RUNTIME_DIR=" + runtime, NEREVO_PROGRAM, "--remote-instance", "../x"},
        /*quiet=*/true);
    std::string window;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // By its process: windows this test program left are of the class "nerevo-tests".
            const auto found = test::runTool(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())});
            // Without a match the name is emptied, so the wait goes on; otherwise the first number
            // found is taken.
            window = found.status == 0 ? found.output.substr(0, found.output.find('\n')) : "";
            return !window.empty();
        },
        10000));
    const std::string name = test::runTool({"xprop", "-id", window, "_NET_WM_NAME"}).output;
    EXPECT_NE(name.find("禾鸢"), std::string::npos) << name;
    // A wait of no length just asks whether the process has ended. It has no status yet, because
    // the alert is still open.
    EXPECT_EQ(program.wait(0ms), std::nullopt) << "it waits for the answer";
    xdotool({"windowactivate", "--sync", window, "key", "Return"});
    // Status 2 sets this stop apart from the normal quit with 0, and it comes after the alert has
    // been answered.
    EXPECT_EQ(program.wait(10s), 2);
    // The name is refused before the program creates its folder in the runtime directory, so a bad
    // name leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(runtime) / "Nerevo"));
    std::filesystem::remove_all(runtime);
}
