// The console on a desktop of its own (scripts/with-test-service.sh desktop): Xvfb with openbox,
// another Qt application that takes the focus, trayer as the tray, xdotool as the user. Review
// pictures of its states go to build/screenshots/.

#include "appsettings/AppSettingsStore.h"
#include "card/CardScreens.h"
#include "platform/Preferences.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/qt/QtStatusItem.h"
#include "support/DesktopTest.h"
#include "support/TextAppProcess.h"
#include "support/Tools.h"
#include "windows/ConsolePinnedDeck.h"
#include "windows/ConsoleViews.h"
#include "windows/ConsoleWindowController.h"
#include "windows/TrayPanel.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <filesystem>

#include <stdlib.h>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::TextApp;
using nerevo::test::waitUntil;
namespace T = nerevo::SettingsTheme;

namespace {

void settle(int ms) {
    waitUntil([] { return false; }, ms);
}

// A picture standing in for a pinned card.
QImage cardPicture(int index) {
    QImage image(264, 200, QImage::Format_ARGB32_Premultiplied);
    const QColor tones[] = {QColor(0xf6, 0xf1, 0xe7), QColor(0xe8, 0xef, 0xf4),
                            QColor(0xf3, 0xe6, 0xe6), QColor(0xe9, 0xf1, 0xe4)};
    image.fill(tones[index % 4]);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.setFont(T::font(26, QFont::DemiBold));
    const char* names[] = {"贵州茅台", "宁德时代", "腾讯控股", "比亚迪"};
    painter.drawText(QPointF(20, 50), QString::fromUtf8(names[index % 4]));
    painter.setFont(T::digitFont(22));
    painter.setPen(QColor(0xc0, 0x39, 0x2b));
    painter.drawText(QPointF(20, 100),
                     QStringLiteral("+%1.%2%").arg(index + 1).arg(index * 7 % 10));
    painter.fillRect(QRectF(20, 130, 224, 2), QColor(0xcc, 0xcc, 0xcc));
    return image;
}

std::vector<PinnedCardSummary> pinnedCards(int count) {
    std::vector<PinnedCardSummary> cards;
    for (int i = 0; i < count; ++i) {
        cards.push_back({"00000000-0000-4000-8000-00000000000" + std::to_string(i),
                         "卡片 " + std::to_string(i + 1), "600519", i == 0, cardPicture(i)});
    }
    return cards;
}

ConsoleModel modelFor(ConsoleModel::StatusKind kind, int pinned, const AppSettings& settings = {}) {
    ConsoleModelInputs inputs;
    inputs.trusted = kind != ConsoleModel::StatusKind::blocked;
    inputs.paused = kind == ConsoleModel::StatusKind::paused;
    inputs.settings = settings;
    inputs.week = {"12-28 → 01-03", 12, 3, 1};
    inputs.pinnedCards = pinnedCards(pinned);
    inputs.peerAvailability = PeerTargetAvailability::enabled();
    inputs.peerName = "书房的电脑";
    inputs.peerPresence = PeerPresence::online;
    JumpHistoryEntry newest;
    newest.name = "贵州茅台";
    newest.date = std::chrono::system_clock::now() - 20min;
    inputs.history = {newest};
    inputs.targetStatus = [](const JumpProbe::Target& target) {
        JumpProbe::AppStatus status;
        status.title = target.title;
        status.installed = target.id == "ths";
        status.running = target.id == "ths";
        return status;
    };
    return makeConsoleModel(inputs);
}

// A rectangle in global points (y up) as the Qt window rectangle it stands for.
QRect onQt(const platform::Rect& global) {
    return CardScreens::toQt(global, CardScreens::layout());
}

class ConsoleDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        QDir().mkpath(screenshotFolder());
    }

    // An anchor 24 points square at the top right of the primary screen, as a tray's icon.
    static platform::Rect topRightAnchor() {
        const platform::Screen* primary = CardScreens::layout().primary();
        return {primary->frame.maxX() - 60, primary->frame.maxY() - 26, 24, 24};
    }

    void startClient() {
        client = TextApp::start({"--at", "60,300"});
        ASSERT_NE(client, nullptr);
    }
    void focusClient() { ASSERT_EQ(xdotool({"windowactivate", client->window}), 0); }
    // Shown and holding the keyboard.
    void showConsole(ConsoleWindowController& console, const ConsoleModel& model,
                     std::optional<platform::Rect> anchor) {
        console.show(model, anchor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&console.panel()));
        ASSERT_TRUE(waitUntil([&] { return focusedWindow() == id(&console.panel()); }))
            << "the console did not take the focus";
        // The server's focus can run ahead of Qt's; a focus change before Qt has seen this
        // one would reach a panel Qt still holds inactive.
        ASSERT_TRUE(waitUntil([&] { return console.panel().isActiveWindow(); }));
        ASSERT_TRUE(waitUntil([&] { return placed(&console.panel()); }));
    }

    platform::fake::ManualClock clock;
    std::unique_ptr<TextApp> client;
};

} // namespace

// Under the anchor with the right edges aligned, 4 pt below it, sticky and out of the taskbar,
// with the keyboard; Esc closes it.
TEST_F(ConsoleDesktopTest, OpensUnderTheAnchorWithTheKeyboardAndClosesOnEscape) {
    ConsoleWindowController console(1, clock);
    const platform::Rect anchor = topRightAnchor();
    showConsole(console, modelFor(ConsoleModel::StatusKind::watching, 0), anchor);
    const QRect icon = onQt(anchor);
    const QRect frame = console.panel().geometry();
    EXPECT_EQ(frame.right(), icon.right());
    EXPECT_EQ(frame.top(), icon.bottom() + 1 + 4);
    EXPECT_EQ(frame.width(), 388);
    const std::string states =
        test::runTool({"xprop", "-id", id(&console.panel()), "_NET_WM_STATE"}).output;
    // openbox has no sticky state; it shows the window on every desktop by its desktop number.
    const std::string desktop =
        test::runTool({"xprop", "-id", id(&console.panel()), "_NET_WM_DESKTOP"}).output;
    EXPECT_NE(desktop.find("4294967295"), std::string::npos) << desktop;
    EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;

    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !console.isVisible(); }));
    EXPECT_TRUE(console.lastClosedAt().has_value());
}

// Another window taking the focus closes it only after the grace; the toggle that follows at
// once is too soon to open it again.
TEST_F(ConsoleDesktopTest, FocusToAnotherClientClosesItOnlyAfterTheGrace) {
    NEED_TEXT_APP();
    startClient();
    ConsoleWindowController console(1, clock);
    const ConsoleModel model = modelFor(ConsoleModel::StatusKind::watching, 0);

    showConsole(console, model, topRightAnchor());
    clock.advance(200ms);
    focusClient();
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == client->window; }));
    settle(300);
    EXPECT_TRUE(console.isVisible()) << "closed within the grace";

    console.hide();
    clock.advance(1s);
    showConsole(console, model, topRightAnchor());
    clock.advance(300ms);
    focusClient();
    EXPECT_TRUE(waitUntil([&] { return !console.isVisible(); }, 10000));
    EXPECT_TRUE(console.reopensTooSoon());
    clock.advance(600ms);
    EXPECT_FALSE(console.reopensTooSoon());
}

// The chip writes the stored record through the store, and the console follows the store.
TEST_F(ConsoleDesktopTest, CommandChipFlipsTheStoredSetting) {
    char folder[] = "/tmp/nerevo-console-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path file = std::filesystem::path(folder) / "defaults.json";
    std::unique_ptr<platform::Preferences> defaults = platform::Preferences::openFile(file);
    ASSERT_NE(defaults, nullptr);
    AppSettingsStore store(*defaults);
    ConsoleWindowController console(1, clock);
    console.onToggleCommandC = [&] {
        store.update([](AppSettings& s) { s.enableCommandCTrigger = !s.enableCommandCTrigger; });
    };
    const auto listener = store.addListener([&](const AppSettingsStore::Snapshot& record) {
        console.update(modelFor(ConsoleModel::StatusKind::watching, 0, *record));
    });
    showConsole(console, modelFor(ConsoleModel::StatusKind::watching, 0, store.current()),
                topRightAnchor());
    ASSERT_FALSE(store.current().enableCommandCTrigger);
    ConsoleChip* chip = console.commandChip();
    ASSERT_EQ(pointAt(chip, QPoint(chip->width() / 2, chip->height() / 2)), 0);
    // Qt's own word that the pointer is over the chip, before it is pressed.
    ASSERT_TRUE(waitUntil([&] { return chip->underMouse(); }))
        << "pointer " << test::runTool({"xdotool", "getmouselocation"}).output << "panel at "
        << console.panel().geometry().x() << "," << console.panel().geometry().y() << " ("
        << test::runTool({"xwininfo", "-id", id(&console.panel())}).output << ")";
    for (const bool expected : {true, false}) {
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        EXPECT_TRUE(waitUntil([&] { return store.current().enableCommandCTrigger == expected; }));
        EXPECT_EQ(chip->isOn(), expected);
        // What a later start reads from the file.
        std::unique_ptr<platform::Preferences> reread = platform::Preferences::openFile(file);
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(AppSettingsStore(*reread).current().enableCommandCTrigger, expected);
        settle(400);
    }
    EXPECT_TRUE(console.isVisible());
    store.removeListener(listener);
    std::filesystem::remove_all(folder);
}

// A right click on the icon in a real tray opens the console under the icon.
TEST_F(ConsoleDesktopTest, RightClickOnTheTrayIconOpensItUnderTheIcon) {
    if (test::runTool({"sh", "-c", "command -v trayer"}).status != 0) {
        GTEST_SKIP() << "trayer not found (package trayer)";
    }
    auto tray = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                 "pixel", "--width", "96", "--height", "28", "--SetDockType",
                                 "true"},
        /*quiet=*/true);
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    auto screens = platform::x11::createScreens();
    auto item = platform::qt::makeStatusItem(*screens);
    platform::Image square(18, 18);
    std::fill(square.rgba.begin(), square.rgba.end(), 0xC0);
    item->setImage({{square}, false});
    ConsoleWindowController console(1, clock);
    item->setOnClick([&](const platform::StatusItemClick& click) {
        if (click.kind == platform::StatusItemClick::Kind::context) {
            console.show(modelFor(ConsoleModel::StatusKind::watching, 1), item->anchor());
        }
    });
    item->show();
    ASSERT_TRUE(waitUntil([&] { return item->anchor().has_value(); }, 5000));
    settle(300);
    const platform::Rect anchor = *item->anchor();
    const QRect icon = onQt(anchor);
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(icon.center().x()),
                       std::to_string(icon.center().y())}),
              0);
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    ASSERT_TRUE(waitUntil([&] { return console.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console.panel()));
    const QRect frame = console.panel().geometry();
    EXPECT_EQ(frame.top(), icon.bottom() + 1 + 4);
    // Right edges aligned, unless the screen's margin pulls the panel in.
    EXPECT_LE(frame.right(), icon.right());
    EXPECT_GE(frame.right(), icon.right() - 9);
}

// Review pictures of the states, light and dark, at both interface scales, and one with a
// lifted thumbnail.
TEST_F(ConsoleDesktopTest, ReviewScreenshots) {
    using Kind = ConsoleModel::StatusKind;
    const struct {
        Kind kind;
        const char* name;
    } states[] = {
        {Kind::watching, "watching"}, {Kind::paused, "paused"}, {Kind::blocked, "blocked"}};
    const struct {
        double scale;
        std::vector<int> pinned;
    } scales[] = {{1.0, {0, 1, 8}}, {2.0, {0, 8}}};
    for (const auto& at : scales) {
        T::setUiScale(at.scale);
        ConsoleWindowController console(at.scale, clock);
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            for (const auto& state : states) {
                for (const int pinned : at.pinned) {
                    console.show(modelFor(state.kind, pinned), topRightAnchor());
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console.panel()));
                    settle(150);
                    const QString name =
                        QStringLiteral("%1/console-%2-%3pinned-%4-%5x.png")
                            .arg(screenshotFolder(), state.name, QString::number(pinned),
                                 appearance == Appearance::dark ? "dark" : "light",
                                 QString::number(at.scale, 'f', 1));
                    EXPECT_TRUE(console.panel().grab().save(name)) << name.toStdString();
                    console.hide();
                }
            }
        }
    }
    T::setUiScale(1);
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    ConsoleWindowController console(1, clock);
    console.show(modelFor(Kind::watching, 8), topRightAnchor());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console.panel()));
    ConsolePinnedDeck* deck = console.pinnedDeck();
    ConsolePinnedThumbnail* middle = deck->thumbnails()[4];
    ASSERT_EQ(pointAt(deck, middle->geometry().topLeft() + QPoint(10, 50)), 0);
    EXPECT_TRUE(waitUntil([&] { return middle->isHovered(); }));
    settle(150);
    EXPECT_TRUE(console.panel().grab().save(screenshotFolder() +
                                            "/console-watching-8pinned-lifted-light-1.0x.png"));
}
