#include "ControllerFixture.h"
#include "card/EscapablePanel.h"
#include "card/NoticeCardView.h"
#include "ui/PaperRowView.h"
#include "ui/SettingsTheme.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::test;

namespace {

QString q(const char* text) {
    return QString::fromUtf8(text);
}

// --- Show, dismiss and timers ------------------------------------------------------------------

TEST_F(ControllerTest, EmptyShowClosesTheOpenCardAndShowsNothing) {
    show(cardHits(3));
    ASSERT_TRUE(controller->isVisible());
    controller->show({}, std::nullopt, true, {10, 10});
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(controller->cardView(), nullptr);
}

TEST_F(ControllerTest, SourceApplicationIsTheFrontmostOtherProgram) {
    show(cardHits(2));
    EXPECT_EQ(controller->sourceAppPID(), kTextApp.processId);
    EXPECT_EQ(forwarder.source(), kTextApp.processId);

    workspace->bringToFront(workspace->currentApplication());
    show(cardHits(2));
    EXPECT_EQ(controller->sourceAppPID(), std::nullopt);
    EXPECT_EQ(forwarder.source(), std::nullopt);
}

TEST_F(ControllerTest, KeyboardOnlyWhenTheCaptureAndTheSettingsAllowIt) {
    struct Case {
        bool allowed, setting, takes;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false},
                          Case{true, false, false}, Case{false, false, false}}) {
        settings.popupKeyboardNav = c.setting;
        controller->applySettings(settings);
        focusTaken = 0;
        show(cardHits(3), c.allowed);
        EXPECT_EQ(controller->panel()->acceptsKey(), c.takes) << c.allowed << c.setting;
        EXPECT_EQ(focusTaken, c.takes ? 1 : 0);
        EXPECT_EQ(card().keyboardNav(), c.takes);
    }
}

TEST_F(ControllerTest, HeightCapBelowTheLeastStillShowsTheLeastHeight) {
    // A working area 50 points high: the cap falls under 60 points.
    layout = platform::ScreenLayout(
        {platform::DisplayMonitor{"A", {0, 0, 1280, 800}, {0, 0, 1280, 50}}}, 1);
    show(cardHits(3));
    EXPECT_EQ(controller->panel()->contentFrame().height(), 60);
}

TEST_F(ControllerTest, ShowLogsItsSizeAndPlace) {
    show(cardHits(3));
    EXPECT_EQ(logCount("nv.card.show.ok"), 1);
    tick(0.4);
    EXPECT_EQ(logCount("nv.card.resize.ok"), 0);
}

TEST_F(ControllerTest, DismissTimerFollowsTheSettings) {
    struct Case {
        double seconds;
        double openUntil; // -1: never closes by itself
    };
    for (const Case& c : {Case{4.5, 4.5}, Case{2, 2}, Case{0, -1}}) {
        settings.autoDismissSeconds = c.seconds;
        controller->applySettings(settings);
        show(cardHits(2));
        if (c.openUntil < 0) {
            tick(600);
            EXPECT_TRUE(controller->isVisible());
            // Keys and hovering start no countdown either.
            key(Qt::Key_Down);
            hoverCard(true);
            hoverCard(false);
            tick(600);
            EXPECT_TRUE(controller->isVisible());
            controller->dismiss();
            continue;
        }
        tick(c.openUntil - 0.05);
        EXPECT_TRUE(controller->isVisible()) << c.seconds;
        tick(0.1);
        EXPECT_FALSE(controller->isVisible()) << c.seconds;
    }
}

TEST_F(ControllerTest, PointerOnTheCardHoldsItAndLeavingRestartsTheCountdown) {
    show(cardHits(2));
    tick(4);
    hoverCard(true);
    tick(30);
    EXPECT_TRUE(controller->isVisible());
    hoverCard(false);
    tick(4.4);
    EXPECT_TRUE(controller->isVisible());
    tick(0.2);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, StatusMessageClosesTheCardUnderThePointerAfterItsOwnTime) {
    show(cardHits(2));
    hoverCard(true);
    controller->setStatus("已发出", false);
    EXPECT_EQ(footer(), q("已发出"));
    tick(1.55);
    EXPECT_TRUE(controller->isVisible());
    tick(0.1);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, ErrorAndPendingStatusesKeepTheCard) {
    show(cardHits(2));
    controller->setStatus("没连上", true);
    EXPECT_TRUE(footerIsError());
    tick(120);
    EXPECT_TRUE(controller->isVisible());
    controller->showPendingStatus("正在问另一台…");
    EXPECT_FALSE(footerIsError());
    tick(120);
    EXPECT_TRUE(controller->isVisible());
    controller->showSendingStatus(RemoteAction::hint);
    EXPECT_EQ(footer(), q("正在让对方提示…"));
}

TEST_F(ControllerTest, SecondShowReusesThePanelAndRestartsTheTimer) {
    show(cardHits(2));
    EscapablePanel* panel = controller->panel();
    ResultCardView* first = controller->cardView();
    tick(4);
    show(cardHits(5));
    EXPECT_EQ(controller->panel(), panel);
    EXPECT_NE(controller->cardView(), first);
    EXPECT_EQ(card().hits.size(), 5u);
    tick(4);
    EXPECT_TRUE(controller->isVisible());
    tick(0.6);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, PreparingAheadShowsNothingAndLeavesNothingBehind) {
    const auto windows = QApplication::topLevelWidgets().size();
    controller->prepare();
    main->runPending();
    EXPECT_EQ(controller->panel(), nullptr);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "the rehearsal card is gone";
    show(cardHits(2));
    EXPECT_EQ(card().hits.size(), 2u);

    // Asked again while a card is open, it leaves the card alone.
    ResultCardView* shown = controller->cardView();
    controller->prepare();
    main->runPending();
    EXPECT_EQ(controller->cardView(), shown);
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(ControllerTest, DismissAfterUseWaitsForThePointerToLeave) {
    show(cardHits(2));
    hoverCard(true);
    controller->dismissAfterUse();
    EXPECT_TRUE(controller->isVisible());
    hoverCard(false);
    EXPECT_FALSE(controller->isVisible());

    show(cardHits(2));
    controller->dismissAfterUse();
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, NewSettingsSwitchTheOpenCardsOverflowOnly) {
    std::vector<std::pair<ResultCardOverflowMode, double>> pinned;
    controller->applyToPinnedCards = [&](ResultCardOverflowMode mode, double scale) {
        pinned.push_back({mode, scale});
    };
    show(cardHits(23));
    key(Qt::Key_End);
    const double scale = card().scale();

    settings.autoDismissSeconds = 9;
    controller->applySettings(settings);
    EXPECT_TRUE(pinned.empty()) << "neither mode nor scale changed";

    settings.resultCardOverflowMode = ResultCardOverflowMode::scroll;
    controller->applySettings(settings);
    EXPECT_TRUE(card().isScrollMode());
    EXPECT_EQ(card().selectedGlobal, 22);

    settings.uiScale = settings.uiScale + 1;
    controller->applySettings(settings);
    EXPECT_EQ(card().scale(), scale) << "the open card keeps its size";
    ASSERT_EQ(pinned.size(), 2u);
    EXPECT_EQ(pinned[1].second, settings.uiScaleFactor());
}

// --- Outside clicks and activation -------------------------------------------------------------

TEST_F(ControllerTest, PressesInOtherProgramsCloseTheCard) {
    show(cardHits(2));
    clicks->up({5, 5});
    main->runPending();
    EXPECT_TRUE(controller->isVisible());
    clicks->down({5, 5});
    main->runPending();
    EXPECT_FALSE(controller->isVisible());

    show(cardHits(2));
    clicks->rightDown({5, 5});
    main->runPending();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(clicks->isStarted());
}

TEST_F(ControllerTest, ActivationClosesTheCardOnlyAfterTheGrace) {
    const platform::RunningApplication other{200, "other", "别的", false};
    struct Case {
        double after;
        bool ownProgram;
        bool closes;
    };
    for (const Case& c : {Case{1.1, false, false}, Case{1.3, false, true}, Case{4, true, false}}) {
        workspace->bringToFront(kTextApp);
        main->runPending();
        show(cardHits(2));
        tick(c.after);
        workspace->bringToFront(c.ownProgram ? workspace->currentApplication() : other);
        main->runPending();
        EXPECT_EQ(controller->isVisible(), !c.closes) << c.after;
        controller->dismiss();
    }
}

TEST_F(ControllerTest, DismissHandsTheKeyboardBackOnlyWhenThePanelHadIt) {
    show(cardHits(2), false);
    controller->dismiss();
    EXPECT_TRUE(workspace->activations().empty());
}

// --- Keys --------------------------------------------------------------------------------------

TEST_F(ControllerTest, EndAndHomeOnTwentyThreeHits) {
    show(cardHits(23));
    EXPECT_TRUE(key(Qt::Key_End));
    EXPECT_EQ(card().pageIndex, 2);
    EXPECT_EQ(card().selectedGlobal, 22);
    EXPECT_TRUE(key(Qt::Key_Home));
    EXPECT_EQ(card().pageIndex, 0);
    EXPECT_EQ(card().selectedGlobal, 0);
}

TEST_F(ControllerTest, DigitsPickTheRowsOfTheShownPage) {
    show(cardHits(13));
    key(Qt::Key_Right);
    ASSERT_EQ(card().pageIndex, 1);
    // Page 2 holds hits 11 to 13: the digit 4 names no row and is swallowed.
    EXPECT_TRUE(key(Qt::Key_4, {}, "4"));
    finishJumps();
    EXPECT_TRUE(performed.empty());
    EXPECT_TRUE(key(Qt::Key_3, {}, "3"));
    EXPECT_EQ(footer(), q("正在打开 股票13…"));
    finishJumps();
    EXPECT_EQ(performed, std::vector<std::string>{"600013"});
}

TEST_F(ControllerTest, ArrowsMoveTheSelectionAndPagesFollow) {
    show(cardHits(12));
    for (int i = 0; i < 11; ++i) {
        key(Qt::Key_Down);
    }
    EXPECT_EQ(card().selectedGlobal, 10);
    EXPECT_EQ(card().pageIndex, 1);
    key(Qt::Key_Up);
    EXPECT_EQ(card().pageIndex, 0);
    EXPECT_TRUE(key(Qt::Key_Return));
    finishJumps();
    EXPECT_EQ(performed, std::vector<std::string>{"600010"});
}

TEST_F(ControllerTest, KeysOfTheCardRestartTheCountdown) {
    show(cardHits(3));
    tick(4);
    key(Qt::Key_Down);
    tick(4);
    EXPECT_TRUE(controller->isVisible());
    tick(0.6);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, EscSupersedesTheJumpAndClosesEvenWithModifiersOff) {
    show(cardHits(3));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(superseded, 1);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, OwnPostedKeysAreSwallowed) {
    show(cardHits(3));
    ownKeycode = 116; // the display's Down
    EXPECT_TRUE(key(Qt::Key_Down, {}, {}, 116));
    EXPECT_EQ(card().selectedGlobal, std::nullopt);
}

TEST_F(ControllerTest, WithoutNavigationTheKeysPass) {
    settings.popupKeyboardNav = false;
    controller->applySettings(settings);
    show(cardHits(3));
    EXPECT_FALSE(key(Qt::Key_Down));
    EXPECT_FALSE(key(Qt::Key_3, {}, "3"));
    EXPECT_TRUE(performed.empty());
}

class PassThroughTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        show(cardHits(3));
        activate(controller->panel());
    }
};

TEST_F(PassThroughTest, ShortcutsReachTheSourceWithTheirKeyCodeAndState) {
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier, "\x03", 54));
    EXPECT_TRUE(key(Qt::Key_X, {}, "x", 53));
    ASSERT_EQ(forwarder.sent().size(), 2u);
    EXPECT_EQ(forwarder.sent()[0], (platform::fake::FakeKeyForwarder::Sent{100, 54, 0x4}));
    EXPECT_EQ(forwarder.sent()[1], (platform::fake::FakeKeyForwarder::Sent{100, 53, 0}));
    // Only the shortcut with Ctrl is logged, with the source's name.
    EXPECT_EQ(logCount("nv.card.shortcut.pass"), 1);
    EXPECT_EQ(logCount("app=文本"), 1);
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(PassThroughTest, SourceGoneMeansNoPassThrough) {
    workspace->setRunning({});
    EXPECT_FALSE(key(Qt::Key_X, {}, "x", 53));
    EXPECT_TRUE(forwarder.sent().empty());
}

// --- Not this one ------------------------------------------------------------------------------

TEST_F(ControllerTest, MarkingTheOnlyHitClosesTheCard) {
    std::vector<std::string> marked;
    controller->onNotThis = [&](const StockHit& hit) { marked.push_back(hit.entry->code); };
    show(cardHits(1));
    controller->markNotThis(card().hits[0]);
    EXPECT_EQ(marked, std::vector<std::string>{"600001"});
    EXPECT_FALSE(controller->isVisible());
    // A mark while no card is shown still reaches the shell.
    controller->markNotThis(cardHit("600009", "别的"));
    EXPECT_EQ(marked.size(), 2u);
}

TEST_F(ControllerTest, MarkingMovesTheSelectionAsTheListShrinks) {
    struct Case {
        int selected;
        int marked;
        int expected;
    };
    for (const Case& c : {Case{2, 2, 2}, Case{4, 4, 3}, Case{3, 1, 2}, Case{1, 3, 1}}) {
        show(cardHits(5));
        card().selectedGlobal = c.selected;
        card().showKeyboardSelection();
        controller->markNotThis(card().hits[std::size_t(c.marked)]);
        EXPECT_EQ(card().hits.size(), 4u);
        EXPECT_EQ(card().selectedGlobal, c.expected) << c.selected << " " << c.marked;
    }
}

TEST_F(ControllerTest, DeleteMarksTheSelectedHit) {
    show(cardHits(3));
    key(Qt::Key_Down);
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_EQ(card().hits.size(), 2u);
    EXPECT_EQ(card().hits[0].entry->code, "600002");
}

TEST_F(ControllerTest, OneListingInTwoRowsLosesBoth) {
    auto hits = cardHits(3);
    hits.push_back(hits[1]);
    hits.back().matchKind = MatchKind::code;
    show(hits);
    controller->markNotThis(hits[1]);
    EXPECT_EQ(card().hits.size(), 2u);
}

TEST_F(ControllerTest, TheFooterHintComesBackAfterTheLastOfQuickMarks) {
    show(cardHits(5));
    const QString hint = footer();
    controller->markNotThis(card().hits[0]);
    EXPECT_EQ(footer(), q("已记为识别错误，可在设置里撤销"));
    tick(2);
    controller->markNotThis(card().hits[0]);
    tick(2);
    EXPECT_EQ(footer(), q("已记为识别错误，可在设置里撤销"));
    tick(0.6);
    EXPECT_NE(footer(), q("已记为识别错误，可在设置里撤销"));
    EXPECT_FALSE(footer().isEmpty());
}

// --- Picks, jumps and outcomes -----------------------------------------------------------------

TEST_F(ControllerTest, PickFollowsTheJumpPreference) {
    std::vector<std::string> autoJumps;
    std::vector<std::pair<std::string, RemoteAction>> remote;
    controller->onRemoteOpen = [&](const StockHit& hit, RemoteAction a) {
        remote.push_back({hit.entry->code, a});
    };
    struct Case {
        JumpPreference preference;
        bool withAuto;
        const char* expected; // local, auto, peer
    };
    for (const Case& c :
         {Case{JumpPreference::ths, true, "local"}, Case{JumpPreference::xueqiu, true, "local"},
          Case{JumpPreference::auto_, true, "auto"}, Case{JumpPreference::auto_, false, "local"},
          Case{JumpPreference::peer, true, "peer"}}) {
        performed.clear();
        autoJumps.clear();
        remote.clear();
        settings.jumpPreference = c.preference;
        controller->applySettings(settings);
        controller->onAutoJump = c.withAuto
                                     ? std::function<void(const StockHit&)>([&](const StockHit& h) {
                                           autoJumps.push_back(h.entry->code);
                                       })
                                     : nullptr;
        show(cardHits(2));
        controller->pick(card().hits[0]);
        finishJumps();
        const std::string got = !performed.empty()   ? "local"
                                : !autoJumps.empty() ? "auto"
                                : !remote.empty()    ? "peer"
                                                     : "none";
        EXPECT_EQ(got, c.expected) << int(c.preference) << c.withAuto;
    }
    EXPECT_EQ(footer(), q("正在发到另一台…"));
}

TEST_F(ControllerTest, PrelistingPickStartsNoJump) {
    for (const JumpPreference preference : {JumpPreference::ths, JumpPreference::peer}) {
        settings.jumpPreference = preference;
        controller->applySettings(settings);
        bool sent = false;
        controller->onRemoteOpen = [&](const StockHit&, RemoteAction) { sent = true; };
        show({cardHit("787001", "新股", true)});
        controller->pick(card().hits[0]);
        finishJumps();
        EXPECT_TRUE(performed.empty());
        EXPECT_FALSE(sent);
        EXPECT_EQ(card().headerLabel()->text(), q("新股未上市"));
    }
}

TEST_F(ControllerTest, SuccessClosesTheCardUnderThePointerAfterAMoment) {
    std::vector<std::string> reported;
    controller->onJumped = [&](const StockHit& hit, const std::string& target,
                               const JumpProbe::Outcome&) {
        reported.push_back(hit.entry->code + ">" + target);
    };
    int willJump = 0;
    controller->onWillJump = [&] { ++willJump; };
    show(cardHits(2));
    hoverCard(true);
    controller->pick(card().hits[1]);
    EXPECT_EQ(willJump, 1);
    finishJumps();
    EXPECT_EQ(footer(), q("已送到 同花顺"));
    EXPECT_EQ(reported, std::vector<std::string>{"600002>同花顺"});
    tick(0.85);
    EXPECT_TRUE(controller->isVisible());
    tick(0.1);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, FailureOffersAnotherApplicationAndTheBrowser) {
    int failures = 0;
    controller->onJumpFailed = [&](const StockHit&, const std::string&, const JumpProbe::Outcome&) {
        ++failures;
    };
    outcomes = {failed(), failed(), failed()};
    show(cardHits(2));
    controller->pick(card().hits[0]);
    finishJumps();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(footer(), q("跳转失败"));
    EXPECT_TRUE(footerIsError());
    EXPECT_FALSE(controller->hasDismissTimer());
    ASSERT_NE(card().actionLeftButton(), nullptr);
    EXPECT_EQ(card().actionLeftButton()->text(), q("换一家"));
    EXPECT_EQ(card().actionRightButton()->text(), q("改用浏览器"));

    // No other market application: the choices stay.
    card().leftActionTapped();
    EXPECT_EQ(fallbackAskedFor, std::vector<std::string>{"ths"});
    EXPECT_EQ(footer(), q("没有别的行情软件在运行，可以改用浏览器"));
    ASSERT_NE(card().actionLeftButton(), nullptr);

    // Another one runs, and fails too: the choices come back.
    fallback = JumpProbe::emTarget;
    card().leftActionTapped();
    EXPECT_EQ(footer(), q("正在打开 股票01…"));
    EXPECT_TRUE(card().jumpActionRow()->isHidden());
    finishJumps();
    EXPECT_EQ(performed.back(), "600001@em");
    EXPECT_EQ(failures, 2);
    ASSERT_NE(card().actionRightButton(), nullptr);

    // The browser fails as well: its own text, and nothing further.
    card().rightActionTapped();
    finishJumps();
    EXPECT_EQ(performed.back(), "600001@browser");
    EXPECT_EQ(footer(), q("浏览器也没打开"));
    EXPECT_TRUE(card().jumpActionRow()->isHidden());
    EXPECT_EQ(failures, 3);
    tick(120);
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(ControllerTest, AFailureShowsItsProblemAndNeverAnEmptyFooter) {
    struct Case {
        std::optional<std::string> problem;
        const char* footer;
    };
    for (const Case& c :
         {Case{"同花顺没装", "同花顺没装"}, Case{"", "跳转失败"}, Case{" \n", "跳转失败"}}) {
        outcomes = {failed(c.problem)};
        show(cardHits(2));
        controller->pick(card().hits[0]);
        finishJumps();
        EXPECT_EQ(footer(), q(c.footer)) << c.footer;
        EXPECT_TRUE(footerIsError());
    }
    // A failed send the shell reports without a text says what a send failure says.
    show(cardHits(2));
    controller->setStatus("", true, controller->currentGeneration());
    EXPECT_EQ(footer(), q("另一台没有打开"));
    EXPECT_TRUE(footerIsError());
    controller->setStatus("另一台行情软件没开，这次没打开", true, controller->currentGeneration());
    EXPECT_EQ(footer(), q("另一台行情软件没开，这次没打开"));
}

TEST_F(ControllerTest, OutcomeAfterDismissReachesOnlyTheCallbacks) {
    int jumpedCount = 0;
    controller->onJumped = [&](const StockHit&, const std::string&, const JumpProbe::Outcome&) {
        ++jumpedCount;
    };
    show(cardHits(2));
    controller->pick(card().hits[0]);
    controller->dismiss();
    finishJumps();
    EXPECT_EQ(jumpedCount, 1);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, LateOutcomeLeavesANewerCardAlone) {
    int jumpedCount = 0;
    int failedCount = 0;
    controller->onJumped = [&](const StockHit&, const std::string&, const JumpProbe::Outcome&) {
        ++jumpedCount;
    };
    controller->onJumpFailed = [&](const StockHit&, const std::string&, const JumpProbe::Outcome&) {
        ++failedCount;
    };
    outcomes = {jumped(), failed()};
    show(cardHits(2));
    controller->pick(card().hits[0]);
    controller->pick(card().hits[1]);
    const auto cardA = controller->currentGeneration();
    show(cardHits(4));
    EXPECT_NE(controller->currentGeneration(), cardA);
    const QString hint = footer();
    finishJumps();
    EXPECT_EQ(jumpedCount, 1);
    EXPECT_EQ(failedCount, 1);
    // B keeps its hint, its full countdown and no choices.
    EXPECT_EQ(footer(), hint);
    EXPECT_TRUE(card().jumpActionRow()->isHidden());
    tick(1);
    EXPECT_TRUE(controller->isVisible());
    // A status tagged with A's generation is dropped too.
    controller->setStatus("已送到另一台", false, cardA);
    controller->showActionChoices(
        "重试", [] {}, "在本机打开", [] {}, cardA);
    EXPECT_EQ(footer(), hint);
    EXPECT_TRUE(card().jumpActionRow()->isHidden());
    controller->setStatus("已送到另一台", false, controller->currentGeneration());
    EXPECT_EQ(footer(), q("已送到另一台"));
}

TEST_F(ControllerTest, ShellChoicesEndTheAskAndHoldTheCard) {
    show(cardHits(2));
    int retried = 0;
    controller->askPeer(
        PeerAskKind::idle, "书房", [] {}, [] {}, [] {});
    controller->showActionChoices(
        "重试", [&] { ++retried; }, "在本机打开", [] {});
    EXPECT_FALSE(controller->isAsking());
    EXPECT_EQ(card().actionLeftButton()->text(), q("重试"));
    card().leftActionTapped();
    EXPECT_EQ(retried, 1);
    tick(60);
    EXPECT_TRUE(controller->isVisible());
}

// --- Notices and the pin limit -----------------------------------------------------------------

TEST_F(ControllerTest, NoticeWithoutKeysLeavesTheKeyboardAndClosesAfterEightSeconds) {
    int acted = 0;
    controller->showNotice(
        {"禾鸢已经在运行", "这次启动的实例已退出", "好", {}, {}, false, false, [&] { ++acted; }});
    ASSERT_NE(controller->noticeView(), nullptr);
    EXPECT_EQ(controller->cardView(), nullptr);
    EXPECT_FALSE(controller->panel()->acceptsKey());
    EXPECT_EQ(focusTaken, 0);
    EXPECT_GE(controller->panel()->contentFrame().height(), 120);
    EXPECT_FALSE(keys->isStarted());
    tick(7.9);
    EXPECT_TRUE(controller->isVisible());
    tick(0.2);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(acted, 0);
}

TEST_F(ControllerTest, NoticeWithKeysClosesOnEscAnywhere) {
    controller->showNotice({"需要权限", "打开设置", "去设置", "以后", {}, true, true, [] {}});
    EXPECT_TRUE(controller->panel()->acceptsKey());
    EXPECT_EQ(focusTaken, 1);
    keys->type(53, true);
    main->runPending();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(keys->isStarted());
}

TEST_F(ControllerTest, NoticeButtonsCloseThenAct) {
    std::vector<std::string> acts;
    controller->showNotice(
        {"跳转失败", "同花顺没有打开", "改用浏览器", "换一家",
         [&] { acts.push_back("alt:" + std::to_string(controller->isVisible())); }, false, true,
         [&] { acts.push_back("main"); }});
    controller->noticeView()->fireAlt();
    EXPECT_EQ(acts, std::vector<std::string>{"alt:0"});
}

TEST_F(ControllerTest, TallNoticeIsCutToTheScreensLimit) {
    layout = platform::ScreenLayout(
        {platform::DisplayMonitor{"A", {0, 0, 1280, 800}, {0, 0, 1280, 200}}}, 1);
    std::string message;
    for (int i = 0; i < 40; ++i) {
        message += "很长的一段说明文字，";
    }
    controller->showNotice({"标题", message, "好", {}, {}, false, false, [] {}});
    EXPECT_LE(controller->panel()->contentFrame().height(), 200);
}

TEST_F(ControllerTest, PinLimitSaysSoAndRestoresTheHint) {
    int pinned = 5;
    controller->pinnedCardCount = [&] { return pinned; };
    bool handedOver = false;
    controller->onPin = [&](const std::vector<StockHit>&, int, const platform::Rect&) {
        handedOver = true;
    };
    show(cardHits(3));
    const QString hint = footer();
    card().pinTapped();
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(footer(), q("最多钉 5 张，先关掉一张"));
    EXPECT_TRUE(footerIsError());
    tick(2.5);
    EXPECT_EQ(footer(), hint);

    pinned = 4;
    card().pinTapped();
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, CloseAllWithNoPinnedCardsDoesNothing) {
    int closed = 0;
    controller->pinnedCardCount = [] { return 0; };
    controller->closePinnedCards = [&] { ++closed; };
    controller->closeAllPinnedCards();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(logCount("nv.pin.close.ok"), 0);
}

// --- The paired computer -----------------------------------------------------------------------

class AskTest : public ControllerTest {
protected:
    void ask() {
        controller->askPeer(
            PeerAskKind::missing, "书房", [this] { ++sent; }, [this] { ++stayed; },
            [this] { ++timedOut; });
    }
    int sent = 0;
    int stayed = 0;
    int timedOut = 0;
};

TEST_F(AskTest, TimeoutRunsTenSecondsLaterAndRestoresTheHint) {
    show(cardHits(2));
    const QString hint = footer();
    ask();
    EXPECT_TRUE(card().isAsking());
    EXPECT_NE(footer(), hint);
    tick(9.9);
    EXPECT_EQ(timedOut, 0);
    tick(0.2);
    EXPECT_EQ(timedOut, 1);
    EXPECT_FALSE(controller->isAsking());
    EXPECT_EQ(footer(), hint);
}

TEST_F(AskTest, PointerOnTheCardPausesTheCountdown) {
    show(cardHits(2));
    ask();
    tick(4);
    hoverCard(true);
    tick(30);
    EXPECT_EQ(timedOut, 0);
    hoverCard(false);
    tick(5.9);
    EXPECT_EQ(timedOut, 0);
    tick(0.2);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(AskTest, ResumingWithNothingLeftEndsTheAskAtOnce) {
    show(cardHits(2));
    ask();
    // The pointer comes in just as the time runs out, before the timer could fire.
    clock.advance(std::chrono::seconds(10));
    hoverCard(true);
    EXPECT_EQ(timedOut, 0);
    hoverCard(false);
    EXPECT_EQ(timedOut, 1);
    EXPECT_FALSE(controller->isAsking());
}

TEST_F(AskTest, NewAskCancelsTheFirstWithoutItsAction) {
    show(cardHits(2));
    ask();
    tick(5);
    ask();
    tick(9);
    EXPECT_EQ(timedOut, 0);
    tick(1.1);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(AskTest, RemoteRowHidesDuringTheAsk) {
    controller->setRemoteActionsAvailable(true);
    show(cardHits(2));
    EXPECT_FALSE(card().remoteActionRow()->isHidden());
    ask();
    EXPECT_TRUE(card().remoteActionRow()->isHidden());
    controller->cancelAsk();
    EXPECT_FALSE(card().remoteActionRow()->isHidden());
    controller->setRemoteActionsAvailable(false);
    EXPECT_TRUE(card().remoteActionRow()->isHidden());
    ask();
    controller->cancelAsk();
    EXPECT_TRUE(card().remoteActionRow()->isHidden());
}

// The question takes the lines it needs on the card's width, and the card grows to show them
// all; when the ask ends the footer is one line again and the card as high as before.
TEST_F(AskTest, PromptWrapsAndTheCardFollows) {
    show(cardHits(2));
    PaperWrappingLabel* label = card().footerLabel();
    const int before = controller->panel()->contentFrame().height();
    const int line = label->height();
    controller->askPeer(
        PeerAskKind::idle, "书房里那台旧的笔记本电脑", [] {}, [] {}, [] {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int lines = label->lineCount(label->width());
    ASSERT_GE(lines, 2) << label->text().toStdString();
    EXPECT_FALSE(label->isTruncated(label->width()));
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line in view";
    EXPECT_GE(controller->panel()->contentFrame().height(), before + (lines - 1) * line - 1);

    controller->cancelAsk();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(label->heightForWidth(label->width()), line);
    EXPECT_EQ(controller->panel()->contentFrame().height(), before);
}

// What rebuilds the card while it asks (a page turned by key or button, a row marked not this
// one) leaves the question in the footer with its buttons; the hint is back once it ends.
TEST_F(AskTest, ThePromptOutlastsARebuild) {
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"Right", [this] { key(Qt::Key_Right); }},
        {"下一页", [this] { card().nextPageTapped(); }},
        {"Delete",
         [this] {
             key(Qt::Key_Down);
             key(Qt::Key_Delete);
             tick(2.6); // past the footer's note of the mark
         }},
    };
    for (const auto& c : cases) {
        show(cardHits(14));
        ask();
        const QString prompt = footer();
        ASSERT_TRUE(prompt.contains(QStringLiteral("要发过去提示吗"))) << prompt.toStdString();
        c.act();
        EXPECT_EQ(footer(), prompt) << c.what;
        EXPECT_EQ(card().footerLabel()->maxLines(), 0) << c.what << ": wrapped, not cut";
        EXPECT_EQ(card().actionLeftButton()->text(), q("发过去提示")) << c.what;
        controller->cancelAsk();
        EXPECT_FALSE(footer().contains(QStringLiteral("要发过去提示吗"))) << c.what;
        EXPECT_EQ(card().footerLabel()->maxLines(), 1) << c.what;
        controller->dismiss();
    }
}

// The card's own dismiss time is shorter than the ask's: a key on the card during the ask must
// not close it before the ask has its answer, or the jump would be dropped with none.
TEST_F(AskTest, CardKeysDuringTheAskLeaveItsCountdownInCharge) {
    show(cardHits(14));
    ask();
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    tick(settings.autoDismissSeconds + 1);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(controller->isAsking());
    tick(10 - settings.autoDismissSeconds);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(AskTest, KeysAnswerTheAsk) {
    show(cardHits(2));
    ask();
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(stayed, 1);
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_FALSE(card().askFocusOnStay);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(key(Qt::Key_Return, Qt::AltModifier));
    EXPECT_EQ(sent, 2);
}

TEST_F(AskTest, PickAndDismissEndTheAskWithoutItsAction) {
    show(cardHits(2));
    ask();
    controller->pick(card().hits[0]);
    EXPECT_FALSE(controller->isAsking());
    ask();
    controller->dismiss();
    tick(20);
    EXPECT_EQ(timedOut, 0);
}

TEST_F(AskTest, TimeoutStatusChangesOnlyTheFooter) {
    show(cardHits(2));
    tick(2);
    controller->showAskTimeoutStatus();
    EXPECT_EQ(footer(), q("没等到选择，已在本机打开"));
    tick(2.4);
    EXPECT_TRUE(controller->isVisible());
    tick(0.2);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ControllerTest, SendRowAndShortcutSendTheSelectedOrFirstHit) {
    std::vector<std::pair<std::string, RemoteAction>> remote;
    controller->onRemoteOpen = [&](const StockHit& hit, RemoteAction a) {
        remote.push_back({hit.entry->code, a});
    };
    controller->setRemoteActionsAvailable(true);
    show(cardHits(3));
    card().remoteHintTapped();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_TRUE(key(Qt::Key_Return, Qt::AltModifier));
    EXPECT_TRUE(key(Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier));
    const std::vector<std::pair<std::string, RemoteAction>> expected{
        {"600001", RemoteAction::hint},
        {"600002", RemoteAction::open},
        {"600002", RemoteAction::hint}};
    EXPECT_EQ(remote, expected);
    EXPECT_EQ(logCount("nv.pin.shortcut.remote"), 2);
    EXPECT_EQ(footer(), q("正在发到另一台…"));
    EXPECT_FALSE(controller->hasDismissTimer());
}

} // namespace
