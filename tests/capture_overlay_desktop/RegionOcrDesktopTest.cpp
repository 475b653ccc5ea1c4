// The region road on a real desktop: the hot key pressed with xdotool, the overlay windows
// shown over a window of another process, a drag around its text, the capture of the root
// window and Tesseract reading it, and the focus going back. Review screenshots of the overlay,
// light and dark, go to the build's screenshot folder.

#include "capture/RegionOCRController.h"
#include "capture/overlay/QtRegionOverlayHost.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/tesseract/TesseractRecognizer.h"
#include "platform/linux/x11/X11Capture.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/qt/QtMainQueue.h"
#include "support/ChildProcess.h"
#include "support/QtTestApp.h"
#include "ui/AppAppearance.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::Rect;
using test::ChildProcess;
using test::runProgram;
using test::waitUntil;
namespace x11 = platform::x11;

namespace {

constexpr std::uint32_t kS = 1;

struct TextWindow {
    std::unique_ptr<ChildProcess> process;
    std::string id;
    Rect text; // root-window pixels

    static std::unique_ptr<TextWindow> start() {
        auto window = std::make_unique<TextWindow>();
        window->process =
            std::make_unique<ChildProcess>(std::vector<std::string>{NEREVO_TEST_TEXTWINDOW}, true);
        while (auto line = window->process->readLine(15s)) {
            std::istringstream in(*line);
            std::string key;
            in >> key;
            if (key == "window") {
                in >> window->id;
            } else if (key == "text") {
                in >> window->text.x >> window->text.y >> window->text.width >> window->text.height;
            } else if (key == "ready") {
                return window;
            }
        }
        return nullptr;
    }
};

std::string activeWindow() {
    ChildProcess xdotool({"xdotool", "getactivewindow"}, true);
    xdotool.closeInput();
    return xdotool.readLine(5s).value_or("");
}

int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return runProgram(arguments);
}

std::string str(int value) {
    return std::to_string(value);
}

void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

class RegionOcrDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            return;
        }
        test::qtApp<QApplication>();
        // Translucent windows need a compositing manager; the private desktop has none of its
        // own.
        if (runProgram({"sh", "-c", "command -v xcompmgr >/dev/null"}) == 0) {
            compositor_ = new ChildProcess({"xcompmgr"}, true);
            pause(300);
        }
    }
    static void TearDownTestSuite() {
        delete compositor_;
        compositor_ = nullptr;
    }

    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs scripts/with-test-service.sh desktop";
        }
        if (platform::tesseract::installedDataFolder().empty()) {
            GTEST_SKIP() << "no tessdata folder (packages tesseract-ocr-chi-sim, -eng)";
        }
        main = std::make_unique<platform::qt::QtMainQueue>();
        hotkeys = x11::createGlobalHotkeys(*main);
        workspace = x11::createWorkspace(*main);
        screens = x11::createScreens();
        screenCapture = x11::createScreenCapture();
        recognizer = platform::tesseract::createTextRecognizer();
        work = platform::SerialQueue::create("test.capture");
        recognition = platform::SerialQueue::create("test.recognition");
        capture = std::make_unique<ScreenRegionCapture>(*screenCapture, *screens, *work, *main);
        host = std::make_unique<QtRegionOverlayHost>(*screens, capture.get());
        controller = RegionOCRController::create({*hotkeys, *workspace, *screens, *capture,
                                                  *recognizer, *host, *main, *recognition, &log});
        controller->onText = [this](const std::string& text, const std::optional<Rect>& r) {
            texts.emplace_back(text, r.value_or(Rect{}));
        };
        controller->onNotice = [this](const std::string& title, const std::string& message, bool) {
            notices.push_back(title + "｜" + message);
        };
        window = TextWindow::start();
        ASSERT_TRUE(window) << "the text window did not come up";
        ASSERT_EQ(xdotool({"windowactivate", "--sync", window->id}), 0);
        ASSERT_TRUE(waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->processId == window->process->pid();
        }));
    }

    void TearDown() override {
        AppAppearance::shared().setApplicationAppearance(std::nullopt);
        // Work under way holds the controller: let it end while what it uses is still there.
        controller.reset();
        recognition.reset();
        work.reset();
        pause(400);
        host.reset();
        capture.reset();
        pause(50);
    }

    QImage screenshot(const std::string& name) {
        const auto displays = screenCapture->shareableDisplays();
        EXPECT_TRUE(std::holds_alternative<std::vector<platform::CaptureDisplay>>(displays));
        if (!std::holds_alternative<std::vector<platform::CaptureDisplay>>(displays)) {
            return {};
        }
        // The whole root window: every monitor.
        Rect all;
        for (const auto& d : std::get<std::vector<platform::CaptureDisplay>>(displays)) {
            all.width = std::max(all.width, d.bounds.maxX());
            all.height = std::max(all.height, d.bounds.maxY());
        }
        const auto shot =
            screenCapture->captureImage({0, {}, all.width}, all, int(all.width), int(all.height));
        EXPECT_TRUE(std::holds_alternative<platform::Image>(shot));
        if (!std::holds_alternative<platform::Image>(shot)) {
            return {};
        }
        const auto& image = std::get<platform::Image>(shot);
        const QImage png = QImage(image.rgba.data(), image.width, image.height, image.width * 4,
                                  QImage::Format_RGBA8888)
                               .copy();
        const QString folder = QStringLiteral(NEREVO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        EXPECT_TRUE(png.save(folder + "/" + QString::fromStdString(name) + ".png"));
        return png;
    }

    // Opens the overlay with the hot key, as the user would.
    void openOverlay() {
        ASSERT_EQ(xdotool({"key", "alt+s"}), 0);
        ASSERT_TRUE(waitUntil([&] { return host->openWindows().size() == 1; }))
            << "no overlay after alt+s";
        const QRect screen = QApplication::primaryScreen()->geometry();
        ASSERT_TRUE(waitUntil([&] {
            const auto open = host->openWindows();
            return !open.empty() && open.front()->geometry() == screen;
        })) << "the overlay does not cover the screen";
        waitUntilOnScreen();
    }

    // Mapped and exposed by the display, so that the pointer's events go to the overlay, then
    // painted and composited.
    void waitUntilOnScreen() {
        EXPECT_TRUE(waitUntil([&] {
            for (const auto* w : host->openWindows()) {
                if (!w->windowHandle() || !w->windowHandle()->isExposed()) {
                    return false;
                }
            }
            return true;
        })) << "the overlay was not exposed";
        pause(400);
    }

    // Presses at one corner of the text's surroundings and drags to the other.
    Rect dragAroundText(bool release) {
        const int x0 = int(window->text.x) - 16, y0 = int(window->text.y) - 12;
        const int x1 = int(window->text.maxX()) + 16, y1 = int(window->text.maxY()) + 12;
        EXPECT_EQ(xdotool({"mousemove", str(x0), str(y0), "mousedown", "1", "mousemove",
                           str((x0 + x1) / 2), str((y0 + y1) / 2), "mousemove", str(x1), str(y1)}),
                  0);
        pause(300);
        // The view that took the press follows the drag, whichever window the pointer is over.
        const auto open = host->openWindows();
        EXPECT_TRUE(!open.empty() && open.front()->selectionView()->isDragging() &&
                    open.front()->selectionView()->selectionRect().width == x1 - x0)
            << "the drag did not reach the overlay";
        if (release) {
            EXPECT_EQ(xdotool({"mouseup", "1"}), 0);
        }
        // In global points: one 1280 × 800 screen at scale 1, y up from its bottom.
        const double height = screens->layout().primary()->frame.height;
        return {double(x0), height - y1, double(x1 - x0), double(y1 - y0)};
    }

    inline static ChildProcess* compositor_ = nullptr;
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    std::unique_ptr<platform::qt::QtMainQueue> main;
    std::unique_ptr<platform::GlobalHotkeys> hotkeys;
    std::unique_ptr<platform::Workspace> workspace;
    std::unique_ptr<platform::Screens> screens;
    std::unique_ptr<platform::ScreenCapture> screenCapture;
    std::unique_ptr<platform::TextRecognizer> recognizer;
    std::unique_ptr<platform::SerialQueue> work;
    std::unique_ptr<platform::SerialQueue> recognition;
    std::unique_ptr<ScreenRegionCapture> capture;
    std::unique_ptr<QtRegionOverlayHost> host;
    std::shared_ptr<RegionOCRController> controller;
    std::unique_ptr<TextWindow> window;
    std::vector<std::pair<std::string, Rect>> texts;
    std::vector<std::string> notices;
};

} // namespace

TEST_F(RegionOcrDesktopTest, DragAroundTextReadsItAndGivesTheFocusBack) {
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    controller->setEnabled(true);
    ASSERT_TRUE(controller->isRegistered()) << controller->lastError.value_or("");
    openOverlay();
    screenshot("region-overlay-light");
    const Rect dragged = dragAroundText(false);
    screenshot("region-overlay-selection-light");
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);

    ASSERT_TRUE(waitUntil([&] { return !texts.empty() || !notices.empty(); }, 90000))
        << "overlay windows still open: " << host->openWindows().size();
    ASSERT_TRUE(notices.empty()) << notices.front();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].first.find("贵州茅台"), std::string::npos) << texts[0].first;
    EXPECT_NE(texts[0].first.find("600519"), std::string::npos) << texts[0].first;
    EXPECT_EQ(texts[0].second, dragged);
    EXPECT_TRUE(host->openWindows().empty());
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window->id; }, 3000));
}

TEST_F(RegionOcrDesktopTest, EscapeClosesTheOverlayAndGivesTheFocusBack) {
    AppAppearance::shared().setApplicationAppearance(Appearance::dark);
    controller->setEnabled(true);
    openOverlay();
    screenshot("region-overlay-dark");
    dragAroundText(false);
    screenshot("region-overlay-selection-dark");
    // Escape in the middle of the drag.
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return host->openWindows().empty(); }));
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window->id; }, 3000));
    pause(300);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(RegionOcrDesktopTest, AChordHeldByAnotherClientFailsAndIsRetried) {
    // Another X client (a connection of its own) grabs the same combination first.
    const auto other = x11::createGlobalHotkeys(*main);
    ASSERT_EQ(other->registerHotkey(kS, platform::HotkeyModifier::option,
                                    {platform::kHotkeySignature, 7}, [] {}),
              platform::HotkeyStatus::ok);
    controller->setEnabled(true);
    EXPECT_FALSE(controller->isRegistered());
    EXPECT_EQ(controller->lastError, "Alt+S 注册失败（10）");
    EXPECT_TRUE(controller->retryPending());
    ASSERT_TRUE(other->unregisterHotkey({platform::kHotkeySignature, 7}));
    EXPECT_TRUE(waitUntil([&] { return controller->isRegistered(); }, 3000));
    EXPECT_EQ(controller->lastError, std::nullopt);
    openOverlay();
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return host->openWindows().empty(); }));
}

// The retries' waits run on a hand-moved clock; the grabs are the display's own.
TEST_F(RegionOcrDesktopTest, AChordHeldPastTheEighthRetryIsTakenWithinHalfAMinuteOfItsRelease) {
    const auto other = x11::createGlobalHotkeys(*main);
    const platform::HotkeyId otherId{platform::kHotkeySignature, 7};
    ASSERT_EQ(other->registerHotkey(kS, platform::HotkeyModifier::option, otherId, [] {}),
              platform::HotkeyStatus::ok);
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue timers{&clock};
    const auto held = RegionOCRController::create(
        {*hotkeys, *workspace, *screens, *capture, *recognizer, *host, timers, *recognition, &log});
    held->setEnabled(true);
    for (int retry = 1; retry <= RegionOCRController::kBackoffRetries; ++retry) {
        timers.advance(RegionOCRController::retryDelay(retry));
        ASSERT_FALSE(held->isRegistered()) << "retry " << retry;
    }
    EXPECT_TRUE(held->retryPending()) << "still trying after the eighth retry";

    ASSERT_TRUE(other->unregisterHotkey(otherId));
    timers.advance(RegionOCRController::kSteadyRetryInterval);
    ASSERT_TRUE(held->isRegistered()) << held->lastError.value_or("");
    // The display holds it for this program now: the other client cannot take it back.
    EXPECT_NE(other->registerHotkey(kS, platform::HotkeyModifier::option, otherId, [] {}),
              platform::HotkeyStatus::ok);
    held->setEnabled(false);
}

TEST_F(RegionOcrDesktopTest, OneWindowPerMonitorAndADragAcrossThem) {
    ASSERT_EQ(runProgram({"xrandr", "--setmonitor", "NV-LEFT", "640/160x800/200+0+0", "screen"}),
              0);
    ASSERT_EQ(runProgram({"xrandr", "--setmonitor", "NV-RIGHT", "640/160x800/200+640+0", "none"}),
              0);
    struct Monitors {
        ~Monitors() {
            runProgram({"xrandr", "--delmonitor", "NV-RIGHT"});
            runProgram({"xrandr", "--delmonitor", "NV-LEFT"});
        }
    } monitors;
    ASSERT_TRUE(waitUntil([&] {
        return screens->layout().screens().size() == 2 && QApplication::screens().size() == 2;
    })) << "two monitors";
    controller->setEnabled(true);
    ASSERT_EQ(xdotool({"key", "alt+s"}), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto open = host->openWindows();
        return open.size() == 2 && open[0]->geometry() == QRect(0, 0, 640, 800) &&
               open[1]->geometry() == QRect(640, 0, 640, 800);
    })) << "each monitor covered by its own window";
    waitUntilOnScreen();
    screenshot("region-overlay-two-monitors-light");

    // Begun on the left monitor, ended on the right: the drag stays with the left window, and
    // the region is read from the monitor under its centre (the left one), cut at its edge.
    const Rect dragged = dragAroundText(true);
    ASSERT_GT(window->text.maxX() + 16, 640);
    ASSERT_TRUE(waitUntil([&] { return !texts.empty() || !notices.empty(); }, 90000));
    ASSERT_TRUE(notices.empty()) << notices.front();
    EXPECT_EQ(texts[0].second, dragged);
    EXPECT_NE(texts[0].first.find("贵州茅台"), std::string::npos) << texts[0].first;
    EXPECT_NE(texts[0].first.find("600519"), std::string::npos) << texts[0].first;
}

// Last: it ends the compositing manager for the rest of the run.
TEST_F(RegionOcrDesktopTest, WithoutACompositorTheOverlayShowsTheScreenUnderItsDimming) {
    delete compositor_;
    compositor_ = nullptr;
    ASSERT_TRUE(waitUntil([&] { return !screenCapture->composited(); }))
        << "a compositing manager still runs";
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    controller->setEnabled(true);
    openOverlay();
    const QImage shot = screenshot("region-overlay-uncomposited-light");
    // The text window's paper, dimmed rather than black.
    const QColor paper = shot.pixelColor(int(window->text.x) + 4, int(window->text.maxY()) - 4);
    EXPECT_NEAR(paper.red(), 0xFA * 0.56, 6);
    EXPECT_NEAR(paper.blue(), 0xF0 * 0.56, 6);
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return host->openWindows().empty(); }));
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window->id; }, 3000));
}
