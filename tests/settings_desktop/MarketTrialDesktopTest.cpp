// "试一次" on a real desktop: a market application found by the folder scan, running as the
// fake market application, tried from the market-application sheet with a click. The trial is
// the program's own (the jumps' run over the X11 desktop, on a worker); its alert is Qt's.

#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "jump/JumpCoordinator.h"
#include "jump/JumpDispatch.h"
#include "platform/Applications.h"
#include "platform/ProcessLauncher.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/qt/QtAlerts.h"
#include "settings/DetailRows.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSheets.h"
#include "settings/SettingsWindow.h"
#include "support/DesktopTest.h"
#include "support/FakeApps.h"
#include "support/Files.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace nerevo;
using nerevo::test::waitUntil;
namespace fs = std::filesystem;
namespace x11 = platform::x11;
using namespace std::chrono_literals;

using nerevo::test::kMarket;

namespace {

// The same id serves as the desktop entry's file name, as the bundle id of the stored application
// and, after "custom:", as the target id. The three have to agree for the scan, the running
// process and the store to meet.
constexpr const char* kEntryId = "nerevo.fake.quote";

// Joins the real X11 desktop objects to a settings window, with only the capture and the text
// recognition faked. Its members refer to one another, so the order in SetUp, in TearDown and in
// the declarations matters.
class MarketTrialDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it touches the desktop.
        if (IsSkipped()) {
            return;
        }
        if (!*kMarket) {
            GTEST_SKIP() << "the fake market application is not built here";
        }
        // The coordinator is shared by the whole process, so state from an earlier test would
        // otherwise carry over into this one.
        JumpCoordinator::shared().reset();
        // Found by the scan through its category, known by its window's class once it runs.
        entry = fs::path(std::getenv("XDG_DATA_HOME")) / "applications" /
                (std::string(kEntryId) + ".desktop");
        fs::create_directories(entry.parent_path());
        // The stream is a temporary that is closed at the end of this statement, so the entry is
        // completely on disk before a scan can read it. The quotes around Exec keep a path with
        // spaces in one piece.
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=假行情\nExec=\"" << kMarket
                             << "\"\nCategories=Finance;\nStartupWMClass=nerevo-fake-market\n";
        launcher = platform::ProcessLauncher::create();
        workspace = x11::createWorkspace(jumpMain, launcher.get());
        accessibility = x11::createAccessibility(jumpMain);
        applications = platform::Applications::create(*launcher);
        screens = x11::createScreens();
        keys = x11::createKeyPoster();
        // The pointers created above are dereferenced here, so all of them must be filled first.
        // The same holds for the jumps, which are built from this object afterwards.
        desktop.reset(new JumpProbe::Desktop{*workspace,
                                             *accessibility,
                                             *applications,
                                             *launcher,
                                             *screens,
                                             capture,
                                             recognizer,
                                             names,
                                             platform::systemClock(),
                                             [](const LogRecord&) {},
                                             {},
                                             keys.get()});
        jumps = JumpDispatch::standardDependencies(*desktop);
        defaults = platform::Preferences::openFile(folder.path() / "preferences.json");
        store = std::make_unique<AppSettingsStore>(*defaults, log);
        // Every alert is read and answered with Return, as a user would.
        alertPoll = std::make_unique<QTimer>();
        alertPoll->setInterval(50);
        // A timer still fires while a modal box runs its own event loop, so the alert gets
        // answered even if the code that raised it is waiting for it to close.
        QObject::connect(alertPoll.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The key press needs a window that is on screen, so an unexposed box is left for the
            // next tick. A box already being answered is skipped, or its text would be recorded
            // twice and Return sent again.
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed() ||
                answering == box) {
                return;
            }
            answering = box;
            // The bar separates the message from its explanation, and the refusal test searches
            // for it to find where the explanation starts.
            alertTexts.push_back((box->text() + "|" + box->informativeText()).toStdString());
            // With --sync, xdotool waits until the box is active, which needs this thread to go on
            // handling events; running it here would hold both up. The window id is read before
            // the thread starts, so the widget itself is not used from there.
            std::thread([id = box->winId()] {
                xdotool({"windowactivate", "--sync", std::to_string(id), "key", "Return"});
            }).detach();
        });
        alertPoll->start();
    }
    void TearDown() override {
        // The poll goes first because its handler uses the fixture's members. The window follows
        // while the store, the alerts and the worker queue it was given still exist.
        alertPoll.reset();
        window.reset();
        market.reset();
        // TearDown also runs after a skipped SetUp, when no entry was written and the path is
        // still empty.
        if (!entry.empty()) {
            fs::remove(entry);
        }
        test::DesktopTest::TearDown();
    }

    JumpProbe::Target candidate() const {
        return {std::string("custom:") + kEntryId, "假行情", kEntryId, entry.string(), false};
    }
    // The fake market application runs, with these options, and the desktop knows it as the
    // entry's.
    void startMarket(std::vector<std::string> options) {
        // The program and its fixed arguments go in front, so the test's own options end up last
        // on the command line.
        options.insert(options.begin(), {kMarket, "--title", "假行情", "--keylog", keyLog()});
        market = std::make_unique<test::ChildProcess>(options);
        ASSERT_TRUE(market->waitForLine("ready", 20s));
        // The "ready" line only tells that the process is up. Looking the process up through the
        // desktop as well makes sure that a trial started next finds it running.
        ASSERT_TRUE(waitUntil(
            [&] { return JumpProbe::runningProcess(*desktop, candidate()).has_value(); }, 10000));
    }
    std::string keyLog() const { return (folder.path() / "market.keys").string(); }

    // The window over the desktop's jumps with the market-application sheet open, its scan
    // done; the trial is the program's.
    void openSheet() {
        SettingsWindowServices services;
        // Status and trial both come from the same jump dependencies, so the sheet and the trial
        // see the same applications.
        services.appStatus = jumps.status;
        services.alerts = alerts.get();
        services.tryJump = SettingsWindowServices::jumpTrial(jumps, *workers);
        window = std::make_unique<SettingsWindow>(*store, test::settingsCallbacks(), services);
        window->applySettings(store->current());
        window->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->controller().window()));
        window->sheets().presentApps();
        // The candidates are listed once the scan is done, so looking for a link earlier could
        // miss it. The short pause after it lets pending events run.
        ASSERT_TRUE(waitUntil([&] { return !window->sheets().candidateScanInFlight(); }, 10000));
        QTest::qWait(100);
    }
    PaperLinkButton* visibleLink(const QString& text) {
        for (auto* link : window->controller().window()->findChildren<PaperLinkButton*>()) {
            // Hidden links with the same text are passed over, since a click could not reach them.
            if (link->text() == text && link->isVisible()) {
                return link;
            }
        }
        return nullptr;
    }
    void clickTry() {
        PaperLinkButton* link = visibleLink(QStringLiteral("试一次"));
        ASSERT_NE(link, nullptr) << "the candidate is listed";
        // Parking the pointer in the corner makes the next move a real motion onto the link,
        // wherever the pointer was before.
        ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0);
        ASSERT_EQ(pointAt(link, link->rect().center()), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
    }
    // Reads the store afresh on each call and is empty until the application has been added, so
    // tests poll it to see a trial finish.
    std::optional<CustomJumpApp> stored() const {
        for (const CustomJumpApp& app : store->current().customApps) {
            if (app.bundleID == kEntryId) {
                return app;
            }
        }
        return std::nullopt;
    }
    // "标题 | 说明" of each list row of the open sheet.
    std::vector<std::string> listRows() {
        std::vector<std::string> rows;
        if (SettingsDetailSheet* sheet = window->controller().detailSheet()) {
            for (QWidget* row : sheet->rows()) {
                // Rows of other types are left out, and a row without a detail label gives an
                // empty text after the bar. With no sheet open the result is empty.
                if (auto* list = qobject_cast<DetailListRow*>(row)) {
                    rows.push_back((list->titleLabel()->text() + " | " +
                                    (list->detailLabel() ? list->detailLabel()->text() : ""))
                                       .toStdString());
                }
            }
        }
        return rows;
    }

    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    fs::path entry;
    platform::fake::ManualMainQueue jumpMain;
    std::unique_ptr<platform::ProcessLauncher> launcher;
    std::unique_ptr<platform::Workspace> workspace;
    std::unique_ptr<platform::Accessibility> accessibility;
    std::unique_ptr<platform::Applications> applications;
    std::unique_ptr<platform::Screens> screens;
    std::unique_ptr<platform::KeyPoster> keys;
    // The fake market application is on the bus: nothing is read from the screen.
    platform::fake::FakeScreenCapture capture;
    platform::fake::FakeTextRecognizer recognizer;
    JumpProbe::LexiconNames names;
    // Members are destroyed in reverse order, so the jumps below go before this object, and this
    // object goes before the platform objects it was built from.
    std::unique_ptr<JumpProbe::Desktop> desktop;
    JumpDispatch::Dependencies jumps;
    std::unique_ptr<platform::SerialQueue> workers =
        platform::SerialQueue::create("dev.nerevo.test.trial");
    std::unique_ptr<platform::Alerts> alerts = platform::qt::makeQtAlerts();
    std::unique_ptr<QTimer> alertPoll;
    // Becomes null when the box is destroyed, so a later box that happens to get the same address
    // is still answered.
    QPointer<QMessageBox> answering;
    std::vector<std::string> alertTexts;
    std::unique_ptr<platform::Preferences> defaults;
    std::unique_ptr<AppSettingsStore> store;
    std::unique_ptr<test::ChildProcess> market;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(MarketTrialDesktopTest, ATrialTypesTheCodeAndMarksTheApplicationVerified) {
    startMarket({"--sprite"});
    openSheet();
    clickTry();
    // The application is not in the store at first, so its presence is tested before its flag. On
    // a timeout the key log is printed to show how far the typing got.
    ASSERT_TRUE(waitUntil([&] { return stored() && stored()->verified; }, 60000))
        << test::readAll(keyLog());
    EXPECT_FALSE(stored()->trialFailed);
    EXPECT_NE(test::readAll(keyLog()).find("return text=600519"), std::string::npos)
        << test::readAll(keyLog());
    // The streamed part is evaluated only when the check fails, which is exactly when the list has
    // a first element.
    EXPECT_TRUE(alertTexts.empty()) << alertTexts.front();
    // Now one of the user's applications, listed above the candidates, not the jump target.
    QTest::qWait(100);
    // The whole list is compared, so the application must not appear a second time as a candidate.
    EXPECT_EQ(listRows(), std::vector<std::string>{"假行情 | 已安装 · 开着"});
    EXPECT_EQ(store->current().jumpPreference, AppSettings{}.jumpPreference);
}

TEST_F(MarketTrialDesktopTest, ARefusedTrialExplainsWhyAndMarksTheApplicationFailed) {
    // It waits on its sign-in page: nothing may be typed there.
    startMarket({"--signin", "password"});
    openSheet();
    clickTry();
    // The text is recorded before Return is sent, so this wait can end while the alert is still
    // open.
    ASSERT_TRUE(waitUntil([&] { return !alertTexts.empty(); }, 60000));
    // The message is set in bold.
    EXPECT_NE(alertTexts[0].find("假行情 没跳成"), std::string::npos) << alertTexts[0];
    EXPECT_NE(alertTexts[0].find("|假行情停在登录页（有密码输入框），没有发送按键。"),
              std::string::npos)
        << alertTexts[0];
    // There is no further wait here, so the failed mark has to be stored by the time the alert is
    // read. The assertion also guards the dereferences that follow.
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->trialFailed);
    EXPECT_FALSE(stored()->verified);
    // Looks for any key press at all and not only for the code, so a single stray key on the
    // sign-in page fails the test.
    EXPECT_EQ(test::readAll(keyLog()).find("press key="), std::string::npos) << "nothing typed";
}

} // namespace
