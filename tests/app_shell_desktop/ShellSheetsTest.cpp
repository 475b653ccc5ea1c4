// Review sheets of what the shell puts on the card, drawn by the card's own views on the test
// display, light and dark: the failed direct jump's notice with its two buttons, the paused
// region's notice, the demonstration card, and a send to the paired computer under way and
// failed with its "重试"/"在本机打开" row. The texts come from the shell's flows.

#include "app_shell/ShellFixture.h"
#include "card/NoticeCardView.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardView.h"
#include "jump/JumpTargetLabels.h"
#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "remote/RemoteEngine.h"
#include "ui/AppAppearance.h"
#include "ui/SettingsTheme.h"

#include <QDir>
#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// An empty variable counts as unset, and the folder built in at compile time is used instead.
QString sheetFolder() {
    if (const char* dir = std::getenv("NEREVO_SCREENSHOT_DIR"); dir && *dir) {
        return QString::fromLocal8Bit(dir);
    }
    return QStringLiteral(NEREVO_SCREENSHOT_DIR);
}

// The view at its size on a plain backdrop, grabbed once it is on the screen.
QImage photograph(QWidget* view, QSize size) {
    // The window becomes the view's parent and so its owner, and it goes at the end of this
    // function. Callers pass a view made with new and must not touch it afterwards.
    QWidget window;
    // The view is attached before the window is shown: a child added to a window already visible
    // would stay hidden and be missing from the picture.
    view->setParent(&window);
    // A margin of 24 on each side makes the window 48 larger both ways, so a view 302 wide is
    // photographed 350 wide.
    view->setGeometry(24, 24, size.width(), size.height());
    window.resize(size.width() + 48, size.height() + 48);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(150);
    return window.grab().toImage();
}

class ShellSheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop test service (scripts/with-test-service.sh)";
        }
    }
    // The appearance is shared by the whole process. Clearing it here also covers a test that
    // stopped at a failed assertion while dark was set.
    void TearDown() override { AppAppearance::shared().setApplicationAppearance(std::nullopt); }
};

TEST_F(ShellSheetsTest, NoticesAndTheDemonstrationCardLightAndDark) {
    test::ShellFixture f;
    f.accessibility.setTrusted(true);
    f.start();
    f.runMain();

    // A direct jump into 同花顺 fails while 东方财富 runs.
    f.runningTargets = {"ths", "em"};
    // The outcome is scripted before the jump starts, as the worker picks it up when it runs.
    f.nextJump.success = false;
    f.nextJump.steps = {"打开同花顺", "没有找到代码输入框"};
    f.delegate->jumps().jumpDirectly(ShellCommands::demoHits()[0]);
    // The jump runs on the workers and its notice comes back through the main queue, so the
    // workers go first. In the other order the notice would still be waiting in the queue.
    f.workers.runAll();
    f.runMain();
    // The pause has to precede the region's text, since the second notice is the answer to text
    // arriving while paused.
    f.delegate->togglePause();
    f.delegate->capture().handleRegionText("贵州茅台", platform::Rect{0, 0, 40, 40});
    // The order of the notices matters below: the failed jump is at 0 and the paused region at 1,
    // matching the file names in the loop.
    ASSERT_EQ(f.card->notices.size(), 2u);
    f.delegate->commands().previewCard({100, 100});
    // A single result card, from the preview: neither the failed jump nor the paused region has
    // shown one.
    ASSERT_EQ(f.card->shown.size(), 1u);

    QDir().mkpath(sheetFolder());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // The appearance is set before the views are made, so new ones are built for each tone.
        AppAppearance::shared().setApplicationAppearance(appearance);
        const QString tone = appearance == Appearance::dark ? "dark" : "light";
        const char* names[] = {"shell-jump-failure", "shell-region-paused"};
        for (std::size_t i = 0; i < 2; ++i) {
            const CardNotice& notice = f.card->notices[i];
            auto* view = new NoticeCardView(
                QString::fromStdString(notice.title), QString::fromStdString(notice.message),
                QString::fromStdString(notice.buttonTitle), 302, 1,
                notice.secondButtonTitle
                    ? std::optional<QString>(QString::fromStdString(*notice.secondButtonTitle))
                    : std::nullopt,
                notice.isError);
            // A fractional height is rounded up, so 87.2 would become 88, and the last row of the
            // notice is not cut off.
            const QImage shot =
                photograph(view, QSize(view->width(), int(std::ceil(view->fittingHeight()))));
            EXPECT_TRUE(shot.save(sheetFolder() + "/" + names[i] + "-" + tone + ".png"));
        }
        const auto& hits = f.card->shown[0].hits;
        const AppSettings settings;
        auto* card = new ResultCardView(hits, QStringLiteral("同花顺"),
                                        {.keyboardNav = true,
                                         .width = ResultCardFonts::fittedCardWidth(
                                             hits, int(hits.size()), true, 1, settings, "同花顺")});
        // The size is taken while the card still exists; photograph deletes the card along with
        // its window.
        EXPECT_TRUE(photograph(card, card->sizeHint())
                        .save(sheetFolder() + "/shell-demo-card-" + tone + ".png"));
    }
}

TEST_F(ShellSheetsTest, ASendToThePairedComputerUnderWayAndFailedLightAndDark) {
    // These three are declared before the fixture and so outlive it, because the engine is given
    // references to the first two.
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    platform::fake::MemoryCredentialStore credentials;
    std::shared_ptr<RemoteEngine> engine;
    test::ShellFixture f;
    // The engine goes on the main queue, before the fixture's doubles.
    struct Teardown {
        test::ShellFixture& f;
        std::shared_ptr<RemoteEngine>& engine;
        // The delegate goes first and the engine's last holder here after it; the queue is then
        // run while it still exists, for whatever their end has posted. As a destructor this also
        // happens when an assertion leaves the test early.
        ~Teardown() {
            f.delegate.reset();
            engine.reset();
            f.runMain();
        }
    } teardown{f, engine};
    // The factory is in place before the start. The copy kept in engine is what lets the teardown
    // decide when the engine goes.
    f.makeRemoteEngine = [&](RemoteIdentity identity, const std::string& instance) {
        engine = RemoteEngine::create(std::move(identity), instance,
                                      {.main = f.main,
                                       .credentials = credentials,
                                       .dnssd = dnssd,
                                       .clock = f.clock,
                                       .storeDirectory = f.folder.path() / "remote"});
        return engine;
    };
    // Written through a store of its own on the same defaults, ahead of the start, so the shell
    // finds the remote feature turned on at launch.
    AppSettingsStore(f.defaults, f.log).update([](AppSettings& s) { s.remoteOpenEnabled = true; });
    f.start();
    f.runMain();
    // Nobody is paired: the engine turns the send down and the card offers the choice.
    const auto hits = ShellCommands::demoHits();
    // Calls the handler the shell has put on the card, as a press on the card's button would. The
    // refusal comes back on the main queue, which the next line runs.
    f.card->onRemoteOpen(hits[0], RemoteAction::open);
    f.runMain();
    ASSERT_EQ(f.card->choices.size(), 1u);
    // A copy of the latest status, which has to be the refusal: its text goes into the second
    // sheet.
    const auto failed = f.card->statuses.back();
    ASSERT_TRUE(failed.isError);

    QDir().mkpath(sheetFolder());
    const AppSettings settings;
    // Measured once for the same hits, so both sheets show cards of equal width.
    const double width =
        ResultCardFonts::fittedCardWidth(hits, int(hits.size()), true, 1, settings, "同花顺");
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        const QString tone = appearance == Appearance::dark ? "dark" : "light";
        auto* under = new ResultCardView(hits, QStringLiteral("同花顺"),
                                         {.keyboardNav = true, .width = width});
        under->setRemoteActionsAvailable(true);
        // The send is already over by now, so its footer is set from the label's constant. It has
        // the secondary text colour, while the refusal below has the danger colour.
        under->setFooter(QString::fromStdString(std::string(JumpTargetLabels::sendingOpenStatus)),
                         SettingsTheme::textSecondary());
        EXPECT_TRUE(photograph(under, under->sizeHint())
                        .save(sheetFolder() + "/shell-remote-sending-" + tone + ".png"));
        auto* refused = new ResultCardView(hits, QStringLiteral("同花顺"),
                                           {.keyboardNav = true, .width = width});
        refused->setRemoteActionsAvailable(true);
        refused->setFooter(QString::fromStdString(failed.text), SettingsTheme::danger());
        const auto& choice = f.card->choices[0];
        // The two titles are those the shell gave the card. The actions are empty because the card
        // is just photographed, not clicked.
        refused->showActionChoices(
            QString::fromStdString(choice.left), [] {}, QString::fromStdString(choice.right),
            [] {});
        EXPECT_TRUE(photograph(refused, refused->sizeHint())
                        .save(sheetFolder() + "/shell-remote-retry-" + tone + ".png"));
    }
}

} // namespace
