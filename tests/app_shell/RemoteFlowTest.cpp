// The cross-device engine under the delegate: a real engine over a scripted discovery and an
// in-memory key store, started on a real socket.

#include "ShellFixture.h"
#include "core/LogEventFormatter.h"
#include "platform/fake/FakeCredentialStore.h"
#include "platform/fake/FakeDnsServiceDiscovery.h"
#include "remote/RemoteEngineTestSupport.h"
#include "remote/ui/PairingWindowControls.h"
#include "remote/ui/RemotePairingWindowController.h"
#include "settings/SettingsWindow.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace nerevo::test {
namespace {

class RemoteFlowTest : public ::testing::Test {
protected:
    RemoteFlowTest() {
        store([](AppSettings& s) { s.remoteOpenEnabled = true; });
        shell.makeRemoteEngine = [this](RemoteIdentity identity, const std::string& instance) {
            madeFor.push_back(identity.name + "|" + instance);
            engine = RemoteEngine::create(std::move(identity), instance,
                                          {.main = shell.main,
                                           .credentials = credentials,
                                           .dnssd = dnssd,
                                           .clock = shell.clock,
                                           .storeDirectory = shell.folder.path() / "remote"});
            return engine;
        };
        shell.remoteIdentity = [](std::string_view name) {
            return RemoteIdentity{"0f0e0d0c-0000-4000-8000-000000000001",
                                  name.empty() ? "书房电脑" : std::string(name)};
        };
        shell.remoteTestLog = [this](std::string_view line) {
            std::lock_guard lock(testLogMutex);
            testLog.emplace_back(line);
        };
    }
    ~RemoteFlowTest() override {
        shell.delegate.reset();
        engine.reset();
        shell.runMain();
    }
    AppDelegate& start() {
        AppDelegate& delegate = shell.start();
        awaitListener();
        return delegate;
    }
    // Written before start-up, as a stored record.
    void store(const AppSettingsStore::Change& change) {
        AppSettingsStore(shell.defaults, shell.log).update(change);
    }
    void setRemote(bool on) {
        const bool wasRunning = engine && engine->isRunning();
        shell.delegate->applySettings([on](AppSettings& s) { s.remoteOpenEnabled = on; }, false);
        if (!wasRunning) {
            awaitListener();
        }
    }
    // A started engine reports its listener (after a taken default port) from its own thread:
    // that report comes before the tests look at the last line of a log.
    void awaitListener() {
        if (!engine || !engine->isRunning()) {
            return;
        }
        const auto heard = [this] {
            const auto lines = testLines();
            return std::size_t(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
                return line.find("nv.remote.listen.ok") != std::string::npos;
            }));
        };
        for (int i = 0; i < 5000 && heard() <= listened; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        listened = heard();
    }
    std::vector<std::string> testLines() {
        std::lock_guard lock(testLogMutex);
        return testLog;
    }
    // The other computer: an engine of its own serving on 127.0.0.1, on the wall clock as this
    // side's clock is set to.
    std::unique_ptr<nerevo::testing::EngineRig> otherComputer() {
        auto rig = std::make_unique<nerevo::testing::EngineRig>(nerevo::testing::EngineOptions{
            .realTime = true, .id = std::string(nerevo::testing::kPeerId), .name = "书房的电脑"});
        rig->engine->executeOpen = [this](const RemoteOpenRequest& request) {
            std::lock_guard lock(testLogMutex);
            openedThere.push_back(request.code);
            return RemoteOpenOutcome::success(request.action, "同花顺", request.code);
        };
        rig->engine->start(0);
        EXPECT_TRUE(
            nerevo::testing::eventually([&] { return rig->engine->listenPort().has_value(); }));
        return rig;
    }
    // Both computers' main queues, this side's also in time, until the condition holds.
    template <class Condition>
    bool pump(nerevo::testing::EngineRig& other, Condition condition,
              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return nerevo::testing::eventually(
            [&] {
                shell.manualMain.advance(std::chrono::milliseconds(20));
                other.main.advance(std::chrono::milliseconds(20));
                return condition();
            },
            timeout);
    }
    // This side's window pairs by the other's address and code, typed in; the other approves.
    void pairFromTheWindow(RemotePairingWindowController& window,
                           nerevo::testing::EngineRig& other) {
        const std::string code = other.engine->openCodeWindow().value();
        const auto& v = window.views();
        v.manualField->field()->setText(
            QString::fromStdString("127.0.0.1:" + std::to_string(*other.engine->listenPort())));
        v.codeField->field()->setText(QString::fromStdString(code));
        window.startManualPairing();
        ASSERT_TRUE(pump(other, [&] {
            return other.engine->pairingState().is<RemotePairingState::ResponderPendingApproval>();
        }));
        other.engine->approvePendingPairing();
        ASSERT_TRUE(pump(other, [&] {
            return engine->pairedPeer() && other.engine->pairedPeer() &&
                   v.pairedSection->isVisible();
        }));
    }
    // Started on the wall clock and paired with the other computer through this side's pairing
    // window, which is closed again.
    std::unique_ptr<nerevo::testing::EngineRig> startPaired() {
        shell.clock.setNow(std::chrono::system_clock::now());
        AppDelegate& delegate = start();
        delegate.showPairingWindow();
        shell.runMain();
        auto other = otherComputer();
        pairFromTheWindow(*delegate.pairingWindow(), *other);
        delegate.pairingWindow()->closeWindow();
        return other;
    }
    // This computer as the other one finds it at its address.
    RemoteDiscovery::Peer thisComputer() const {
        RemoteDiscovery::Peer peer;
        peer.id = engine->identity().id;
        peer.name = engine->identity().name;
        peer.version = 1;
        peer.minVersion = 1;
        peer.pairing = true;
        peer.endpoint = {"127.0.0.1", *engine->listenPort()};
        return peer;
    }
    std::vector<std::string> openedThere;
    ShellFixture shell;
    platform::fake::ScriptedDnsServiceDiscovery dnssd;
    platform::fake::MemoryCredentialStore credentials;
    std::shared_ptr<RemoteEngine> engine;
    std::vector<std::string> madeFor;
    std::mutex testLogMutex;
    std::vector<std::string> testLog;
    std::size_t listened = 0; // listener reports waited for
};

TEST_F(RemoteFlowTest, OneEngineMadeLastAtStartUpFollowsTheSwitchAndTheDeviceName) {
    AppDelegate& delegate = start();
    ASSERT_TRUE(engine);
    EXPECT_EQ(madeFor, (std::vector<std::string>{"书房电脑|"}));
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->bonjourTXT().at("name"), "书房电脑") << "a blank name is the computer's";
    EXPECT_EQ(engine->bonjourRevision,
              std::uint32_t(std::chrono::duration_cast<std::chrono::seconds>(
                                shell.clock.now().time_since_epoch())
                                .count()));
    // Unpaired: the card offers no sending.
    ASSERT_FALSE(shell.card->remoteActions.empty());
    EXPECT_FALSE(shell.card->remoteActions.back());

    // A rename reaches the advertisement without a restart. The port is known once the
    // listener's thread has reported it.
    ASSERT_TRUE(nerevo::testing::eventually([&] { return engine->listenPort().has_value(); }));
    const auto port = engine->listenPort();
    delegate.applySettings([](AppSettings& s) { s.remoteDeviceName = "交易台"; }, false);
    shell.runMain();
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->listenPort(), port);
    EXPECT_EQ(engine->bonjourTXT().at("name"), "交易台");
    setRemote(false);
    EXPECT_FALSE(engine->isRunning());
    setRemote(true);
    EXPECT_TRUE(engine->isRunning());
    delegate.remote().setUpRemoteEngine();
    EXPECT_EQ(madeFor.size(), 1u) << "never replaced";

    delegate.applicationWillTerminate();
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(RemoteFlowTest, SwitchedOffAtStartUpTheEngineExistsButDoesNotRun) {
    store([](AppSettings& s) { s.remoteOpenEnabled = false; });
    start();
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(RemoteFlowTest, APairedPeerGivesItsNameAndTheCardItsActionsWhileTheSwitchIsOn) {
    {
        // The engine's store holds the record before the engine starts.
        RemotePairStore store("", credentials, shell.folder.path() / "remote");
        ASSERT_TRUE(store.upsert(nerevo::testing::pairRecord("9a8b7c6d-0000-4000-8000-000000000002",
                                                             "客厅电脑", RemoteRole::responder,
                                                             nerevo::testing::pairKey())));
    }
    AppDelegate& delegate = start();
    shell.runMain();
    EXPECT_TRUE(delegate.isPeerPaired());
    EXPECT_EQ(delegate.remote().peerName(), "客厅电脑");
    EXPECT_TRUE(shell.card->remoteActions.back());
    EXPECT_TRUE(inOrder(testLines(), {"[已配对] 客厅电脑 role=responder"}));

    setRemote(false);
    EXPECT_FALSE(shell.card->remoteActions.back()) << "disabled while the switch is off";
    EXPECT_EQ(delegate.remote().peerTargetAvailability(),
              PeerTargetAvailability::disabled("跨设备已关闭"));
}

TEST_F(RemoteFlowTest, UnpairingWhileThePeerIsTheJumpChoiceFallsBackToAutoForGood) {
    store([](AppSettings& s) { s.jumpPreference = JumpPreference::peer; });
    AppDelegate& delegate = start();
    shell.runMain();
    // The engine found no record at start: the choice of a peer has gone too.
    EXPECT_EQ(delegate.settings()->jumpPreference, JumpPreference::auto_);

    delegate.applySettings([](AppSettings& s) { s.jumpPreference = JumpPreference::peer; }, false);
    // Reported from one of the engine's threads: the work moves to the main queue.
    std::thread([this] { engine->onPairedPeerChange(std::nullopt); }).join();
    EXPECT_EQ(delegate.settings()->jumpPreference, JumpPreference::peer);
    shell.runMain();
    EXPECT_EQ(delegate.settings()->jumpPreference, JumpPreference::auto_);
    EXPECT_EQ(delegate.remote().peerName(), std::nullopt);
    EXPECT_FALSE(shell.card->remoteActions.back());
    AppSettingsStore reread(shell.defaults, shell.log);
    EXPECT_EQ(reread.snapshot()->jumpPreference, JumpPreference::auto_) << "saved";
}

TEST_F(RemoteFlowTest, TestLogLinesOfPairingStatesPeersAndTheEnginesOwnLog) {
    start();
    using S = RemotePairingState;
    const std::pair<S, std::string> table[] = {
        {S::ResponderCode{"482913", {}}, "responderCode"},
        {S::ResponderPendingApproval{"客厅电脑", "AB12", true},
         "responderPendingApproval(客厅电脑, AB12, auto: true)"},
        {S::ResponderAwaitingFinish{"客厅电脑", "AB12"}, "responderAwaitingFinish(客厅电脑, AB12)"},
        {S::InitiatorAwaitingFingerprint{"客厅电脑", "AB12", false},
         "initiatorAwaitingFingerprint(客厅电脑, AB12, auto: false)"},
        {S::Paired{"客厅电脑"}, "paired(客厅电脑)"},
        {S::Failed{"对方拒绝了配对"}, "failed(对方拒绝了配对)"},
        {S::Idle{}, "idle"},
    };
    for (const auto& [state, description] : table) {
        engine->onPairingState(state);
        EXPECT_EQ(testLines().back(), "[配对状态] " + description);
    }
    for (const std::string& line : testLines()) {
        EXPECT_EQ(line.find("482913"), std::string::npos) << "a responder code was logged";
    }

    RemoteEngine::Peer first, second;
    first.name = "客厅电脑";
    second.name = "笔记本";
    engine->onPeersChange({first, second});
    EXPECT_EQ(testLines().back(), "[发现] 2 台：客厅电脑, 笔记本");
    engine->onPeersChange({});
    EXPECT_EQ(testLines().back(), "[发现] 0 台：");

    engine->onDiscoveryError("局域网发现不可用");
    EXPECT_EQ(testLines().back(), "[发现] 局域网发现不可用");
    // The engine's own discovery may fail too on this machine; this one is logged once.
    const auto failures = shell.journal.logLines("nv.remote.discover.fail");
    EXPECT_EQ(std::count_if(failures.begin(), failures.end(),
                            [](const std::string& line) {
                                return line.find("局域网发现不可用") != std::string::npos;
                            }),
              1);

    engine->onLog({LogLevel::info, "nv.remote.open.ok", {{"request_id", "r-1"}}, "已投递"});
    EXPECT_EQ(testLines().back(), LogEventFormatter::format(LogLevel::info, "nv.remote.open.ok",
                                                            {{"request_id", "r-1"}}, "已投递"));
    EXPECT_EQ(shell.journal.logLines("nv.remote.open.ok").size(), 1u);
}

TEST_F(RemoteFlowTest, PresenceOfThePairedComputer) {
    AppDelegate& delegate = start();
    EXPECT_EQ(delegate.remote().peerPresenceText(), "未连接");
    RemoteEngine::Peer seen;
    seen.id = "9a8b7c6d-0000-4000-8000-000000000002";
    seen.name = "客厅电脑";
    engine->peersDidChange({seen});
    EXPECT_EQ(delegate.remote().peerPresenceText(), "已发现未响应");
}

TEST_F(RemoteFlowTest, WithoutAnEngineFactoryNothingIsMadeAndPresenceIsDisconnected) {
    shell.makeRemoteEngine = {};
    AppDelegate& delegate = start();
    EXPECT_EQ(delegate.remote().engine(), nullptr);
    EXPECT_EQ(delegate.remote().peerPresenceText(), "未连接");
    EXPECT_FALSE(delegate.isPeerPaired());
    delegate.showPairingWindow();
    EXPECT_EQ(delegate.pairingWindow(), nullptr);
}

TEST_F(RemoteFlowTest, TheEngineOutlivingTheDelegateFindsItsHandlersGone) {
    start();
    shell.delegate.reset();
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->onLog);
    EXPECT_FALSE(engine->manualEndpointProvider);
    EXPECT_FALSE(engine->executeOpen);
    EXPECT_FALSE(engine->stateProvider);
}

TEST_F(RemoteFlowTest, TheEngineServesReceivedOpensAndStateThroughTheDelegate) {
    start();
    ASSERT_TRUE(engine->executeOpen);
    ASSERT_TRUE(engine->stateProvider);
    EXPECT_EQ(engine->stateProvider(), (RemoteQuoteState{"app", false, false, std::nullopt}));
    shell.runningTargets = {"ths"};
    EXPECT_EQ(engine->stateProvider(), (RemoteQuoteState{"app", true, true, "同花顺"}));

    RemoteOpenRequest received;
    received.id = "6f1c2b9a-4d3e-4f10-9a8b-7c6d5e4f3a21";
    received.from.name = "客厅电脑";
    received.code = "600519";
    received.market = "cn";
    received.name = "贵州茅台";
    received.action = "open";
    const RemoteOpenOutcome opened = engine->executeOpen(received);
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.opened, (RemoteOpened{"同花顺", "贵州茅台 600519"}));
    EXPECT_EQ(shell.jumpedCodes, std::vector<std::string>{"600519"});
    EXPECT_EQ(testLines().back().rfind("[执行] open id=", 0), 0u) << testLines().back();

    // A hint is a notification; its click opens the stock here by the jump preference.
    received.action = "hint";
    EXPECT_EQ(engine->executeOpen(received).effectiveAction, "hint");
    shell.runMain();
    ASSERT_EQ(shell.notifications.posted.size(), 1u);
    EXPECT_EQ(shell.notifications.posted[0].title, "另一台电脑发来：贵州茅台");
    shell.notifications.click(shell.notifications.posted[0].userInfo);
    shell.runMain();
    EXPECT_EQ(shell.workers.runAll(), 1);
    EXPECT_EQ(shell.jumpedCodes, (std::vector<std::string>{"600519", "600519"}));

    // A click whose jump fails says why on the open card.
    shell.nextJump.success = false;
    shell.nextJump.problem = "同花顺没有可用主窗口（可能停在启动页/登录页），没有发送按键。";
    shell.notifications.click(shell.notifications.posted[0].userInfo);
    shell.runMain();
    shell.workers.runAll();
    shell.runMain();
    ASSERT_FALSE(shell.card->statuses.empty());
    EXPECT_EQ(shell.card->statuses.back().text, *shell.nextJump.problem);
    EXPECT_TRUE(shell.card->statuses.back().isError);
}

TEST_F(RemoteFlowTest, TheRecentJumpsSendTellsItsAnswerInANotification) {
    store([](AppSettings& s) { s.remoteOpenEnabled = false; });
    AppDelegate& delegate = start();
    JumpHistoryEntry entry;
    entry.code = "600519";
    entry.name = "贵州茅台";
    entry.market = "SH";
    delegate.panels().showRecentJumps();
    ASSERT_NE(shell.windows.recentJumps, nullptr);
    shell.windows.recentJumps->handlers.onSendLatest(entry);
    ASSERT_EQ(shell.notifications.posted.size(), 1u);
    EXPECT_EQ(shell.notifications.posted[0].title, "跨设备");
    EXPECT_TRUE(shell.notifications.posted[0].userInfo.empty());
    EXPECT_EQ(shell.notifications.posted[0].body, "跨设备还没启用，先到设置里打开。");

    setRemote(true);
    JumpHistoryEntry beijing = entry;
    beijing.code = "830799";
    beijing.market = "BJ";
    delegate.remote().sendHistoryEntryToPeer(beijing);
    EXPECT_EQ(shell.notifications.posted.back().body, "这只票还不支持跨设备打开，没有发出去");
    ASSERT_EQ(shell.journal.logLines("nv.remote.open.block").size(), 1u);

    // Unpaired, the engine refuses; its answer reaches the notification on the main queue.
    delegate.remote().sendHistoryEntryToPeer(entry);
    EXPECT_EQ(shell.notifications.posted.size(), 2u);
    shell.runMain();
    ASSERT_EQ(shell.notifications.posted.size(), 3u);
    EXPECT_FALSE(shell.notifications.posted.back().body.empty());

    RemoteOpenResponse answer;
    answer.ok = true;
    answer.effectiveAction = "open";
    EXPECT_EQ(RemoteFlow::historySendText(answer, "贵州茅台"), "已发到另一台打开 贵州茅台");
    answer.effectiveAction = "hint";
    EXPECT_EQ(RemoteFlow::historySendText(answer, "贵州茅台"), "已在另一台提示 贵州茅台");
    answer.ok = false;
    EXPECT_EQ(RemoteFlow::historySendText(answer, "贵州茅台"), RemoteCopy::message("E_INTERNAL"));
    answer.reason = RemoteReason::make("E_QUOTE_APP_NOT_RUNNING");
    EXPECT_EQ(RemoteFlow::historySendText(answer, "贵州茅台"),
              RemoteCopy::message("E_QUOTE_APP_NOT_RUNNING"));
    EXPECT_EQ(RemoteFlow::historySendText(RemoteReason::make("E_PEER_OFFLINE"), "贵州茅台"),
              RemoteCopy::message("E_PEER_OFFLINE"));
}

StockHit hit(std::string code, std::string name, QuoteMarket market) {
    StockHit found;
    found.entry = StockEntry(std::move(code), std::move(name), market, SecurityKind::a);
    return found;
}

TEST_F(RemoteFlowTest, SendsThatCannotGoOutSayWhyOnTheCard) {
    store([](AppSettings& s) { s.remoteOpenEnabled = false; });
    AppDelegate& delegate = start();
    ASSERT_TRUE(shell.card->onRemoteOpen);
    shell.card->onRemoteOpen(hit("600519", "贵州茅台", QuoteMarket::sh), RemoteAction::open);
    ASSERT_FALSE(shell.card->statuses.empty());
    EXPECT_EQ(shell.card->statuses.back().text, "跨设备还没启用，先到设置 › 它把你送到哪 打开。");
    EXPECT_TRUE(shell.card->statuses.back().isError);

    // A Beijing stock has no wire market: blocked, its code only as a hash, nothing probed.
    setRemote(true);
    shell.card->onRemoteOpen(hit("830799", "艾融软件", QuoteMarket::bj), RemoteAction::hint);
    EXPECT_EQ(shell.card->statuses.back().text, "这只票还不支持跨设备打开，没有发出去");
    const auto start = shell.journal.logLines("nv.remote.open.start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_NE(start[0].find("timeout_s=10"), std::string::npos) << start[0];
    EXPECT_NE(start[0].find("code_hash="), std::string::npos) << start[0];
    EXPECT_EQ(start[0].find("830799"), std::string::npos) << start[0];
    const auto blocked = shell.journal.logLines("nv.remote.open.block");
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].find("830799"), std::string::npos) << blocked[0];
    EXPECT_TRUE(shell.card->choices.empty()) << "no retry for what cannot be sent";
    (void)delegate;
}

TEST_F(RemoteFlowTest, AFailedSendOffersRetryOrLocalWhileTheCardStillShowsItsHits) {
    start();
    // Unpaired, the engine refuses at once; the answer is handled on a later main-queue turn.
    shell.card->onRemoteOpen(hit("600519", "贵州茅台", QuoteMarket::sh), RemoteAction::hint);
    EXPECT_EQ(shell.card->statuses.back().text, "正在让对方提示…");
    shell.runMain();
    ASSERT_EQ(shell.card->choices.size(), 1u);
    EXPECT_EQ(shell.card->choices[0].left, "重试");
    EXPECT_EQ(shell.card->choices[0].right, "在本机打开");
    EXPECT_TRUE(shell.card->statuses.back().isError);
    EXPECT_EQ(shell.journal.logLines("nv.remote.open.fail").size(), 1u);
    EXPECT_TRUE(shell.notifications.posted.empty());

    shell.card->choices[0].rightAction();
    EXPECT_EQ(shell.timeline().back(), "card.openLocally 600519");
    shell.card->choices[0].leftAction();
    EXPECT_EQ(shell.journal.logLines("nv.remote.open.start").size(), 2u) << "sent again";
}

TEST_F(RemoteFlowTest, ALateResultAfterTheCardMovedOnBecomesANotification) {
    start();
    shell.card->onRemoteOpen(hit("600519", "贵州茅台", QuoteMarket::sh), RemoteAction::hint);
    const std::size_t statuses = shell.card->statuses.size();
    shell.card->generation = 2; // other hits now
    shell.runMain();
    EXPECT_EQ(shell.card->statuses.size(), statuses) << "the new card is untouched";
    EXPECT_TRUE(shell.card->choices.empty());
    ASSERT_EQ(shell.notifications.posted.size(), 1u);
    EXPECT_EQ(shell.notifications.posted[0].title, "跨设备");
    EXPECT_FALSE(shell.notifications.posted[0].body.empty());
    EXPECT_EQ(shell.notifications.posted[0].body.find("正在"), std::string::npos);
}

TEST_F(RemoteFlowTest, APinnedCardHearsTheAnswerOfItsSendWhileItIsOpen) {
    start();
    shell.card->pinnedOpen = {"pinned-1"};
    ASSERT_TRUE(shell.card->onRemoteOpenFromPinned);
    shell.card->onRemoteOpenFromPinned(hit("600519", "贵州茅台", QuoteMarket::sh),
                                       RemoteAction::hint, "pinned-1");
    ASSERT_EQ(shell.card->pinnedStatuses.size(), 1u);
    EXPECT_EQ(shell.card->pinnedStatuses[0].text, "正在发到另一台…");
    EXPECT_FALSE(shell.card->pinnedStatuses[0].isError);
    shell.runMain();
    ASSERT_EQ(shell.card->pinnedStatuses.size(), 2u);
    EXPECT_EQ(shell.card->pinnedStatuses[1].id, "pinned-1");
    EXPECT_TRUE(shell.card->pinnedStatuses[1].isError);
    ASSERT_EQ(shell.card->choices.size(), 1u);
    EXPECT_EQ(shell.card->choices[0].pinnedCard, "pinned-1");
    EXPECT_TRUE(shell.card->statuses.empty()) << "the open card is left alone";
    EXPECT_TRUE(shell.notifications.posted.empty());
    shell.card->choices[0].rightAction();
    EXPECT_EQ(shell.timeline().back(), "pinned.openLocally pinned-1 600519");

    // Closed before the answer came: it becomes a notification.
    shell.card->choices[0].leftAction();
    shell.card->pinnedOpen.clear();
    shell.runMain();
    EXPECT_EQ(shell.card->choices.size(), 1u);
    ASSERT_EQ(shell.notifications.posted.size(), 1u);
    EXPECT_EQ(shell.notifications.posted[0].title, "跨设备");

    // The automatic choice without a paired computer opens on the pinned card.
    shell.card->pinnedOpen = {"pinned-1"};
    ASSERT_TRUE(shell.card->onAutoJumpFromPinned);
    shell.card->onAutoJumpFromPinned(hit("600519", "贵州茅台", QuoteMarket::sh), "pinned-1");
    EXPECT_EQ(shell.timeline().back(), "pinned.openLocally pinned-1 600519");
}

TEST_F(RemoteFlowTest, ThePairingWindowFollowsTheEngine) {
    AppDelegate& delegate = start();
    delegate.showPairingWindow();
    RemotePairingWindowController* window = delegate.pairingWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    delegate.showPairingWindow();
    EXPECT_EQ(delegate.pairingWindow(), window);
    // The engine's reports reach the open window through the main queue.
    std::thread([this] {
        engine->onDiscoveryError("局域网发现不可用");
        engine->onPeersChange({});
    }).join();
    shell.runMain();
    delegate.applySettings([](AppSettings& s) { s.uiScale = 3; }, false);
    delegate.showPairingWindow();
    ASSERT_NE(delegate.pairingWindow(), nullptr);
    EXPECT_TRUE(delegate.pairingWindow()->isVisible()) << "built anew for the larger scale";
}

TEST_F(RemoteFlowTest, ThePairingWindowFollowsEveryStateOfAPairingByAddressAndCode) {
    using S = RemotePairingState;
    shell.clock.setNow(std::chrono::system_clock::now());
    AppDelegate& delegate = start();
    delegate.showPairingWindow();
    RemotePairingWindowController* window = delegate.pairingWindow();
    ASSERT_NE(window, nullptr);
    const auto& v = window->views();
    shell.runMain();
    const auto shown = engine->pairingState();
    ASSERT_TRUE(shown.is<S::ResponderCode>()) << "the window opened a code";
    const std::string code = std::get<S::ResponderCode>(shown.value).code;
    auto other = otherComputer();

    // The other computer types this one's address and code. The request shows here on the next
    // turns of the main queue, with nothing clicked and less than a second of its time passed.
    other->engine->startPairing(thisComputer(), code, [](std::optional<RemoteReason>) {});
    ASSERT_TRUE(nerevo::testing::eventually(
        [&] { return engine->pairingState().is<S::ResponderPendingApproval>(); }));
    const auto arrived = shell.clock.monotonicNow();
    shell.runMain();
    EXPECT_TRUE(v.fingerprintSection->isVisible());
    EXPECT_TRUE(v.confirm->isVisible());
    EXPECT_EQ(v.requestTitle->text(), "书房的电脑 请求配对");
    EXPECT_LT(shell.clock.monotonicNow() - arrived, std::chrono::seconds(1));

    // Approved here: both are paired and this window shows the paired face on its own.
    window->approvePairing();
    ASSERT_TRUE(pump(*other, [&] {
        return other->engine->pairedPeer() && engine->pairedPeer() && v.pairedSection->isVisible();
    }));
    EXPECT_EQ(v.subtitle->text(), "已与 书房的电脑 配对。");
    EXPECT_FALSE(v.fingerprintSection->isVisible());
    EXPECT_EQ(delegate.remote().peerName(), "书房的电脑");

    // Unpaired from the other side, which tells this one: the window goes back to a code.
    other->engine->setManualEndpoint("127.0.0.1:" + std::to_string(*engine->listenPort()));
    other->engine->unpair();
    ASSERT_TRUE(
        pump(*other, [&] { return !engine->pairedPeer() && !v.pairedSection->isVisible(); }));
    ASSERT_TRUE(pump(*other, [&] { return engine->pairingState().is<S::ResponderCode>(); }));
    EXPECT_TRUE(v.modeChoice->isVisible());
    EXPECT_EQ(delegate.remote().peerName(), std::nullopt);

    // A code of the other computer that has run out: its own text, in red, on the manual face.
    other->engine->pairingTTL = 0.2;
    other->engine->openCodeWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    window->views().modeChoice->onSelect(1);
    const std::string expired =
        std::get<S::ResponderCode>(other->engine->pairingState().value).code;
    v.manualField->field()->setText(
        QString::fromStdString("127.0.0.1:" + std::to_string(*other->engine->listenPort())));
    v.codeField->field()->setText(QString::fromStdString(expired));
    window->startManualPairing();
    // The other computer's timers wait: nothing renews its code meanwhile.
    ASSERT_TRUE(nerevo::testing::eventually([&] {
        shell.runMain();
        return v.status->text() == "配对码已过期，请在另一台电脑上重新生成。";
    }));
    EXPECT_EQ(v.status->color().resolved(), SettingsTheme::danger().resolved());
    // This side's own code goes on counting meanwhile.
    shell.manualMain.advance(std::chrono::seconds(2));
    EXPECT_TRUE(v.countdown->text().endsWith(" 后换新")) << v.countdown->text().toStdString();
}

TEST_F(RemoteFlowTest, AnUnpairingThisSideMissedEndsAtItsNextSendAndTheJumpChoiceFallsBack) {
    shell.clock.setNow(std::chrono::system_clock::now());
    AppDelegate& delegate = start();
    delegate.showPairingWindow();
    RemotePairingWindowController* window = delegate.pairingWindow();
    ASSERT_NE(window, nullptr);
    shell.runMain();
    auto other = otherComputer();
    pairFromTheWindow(*window, *other);
    ASSERT_FALSE(HasFatalFailure());
    delegate.applySettings([](AppSettings& s) { s.jumpPreference = JumpPreference::peer; }, false);

    // The other computer unpairs while it knows no address of this one: it cannot tell it.
    std::optional<RemoteEngine::RemoteUnpairResult> told;
    other->engine->unpair([&](RemoteEngine::RemoteUnpairResult r) { told = r; });
    EXPECT_EQ(told, RemoteEngine::RemoteUnpairResult::unreachable);
    EXPECT_TRUE(delegate.isPeerPaired()) << "this side has heard nothing";

    // This side's next send asks the peer's state first, hears that the peer holds no such
    // pairing, and ends it here too.
    shell.card->onRemoteOpen(hit("600519", "贵州茅台", QuoteMarket::sh), RemoteAction::open);
    ASSERT_TRUE(pump(*other, [&] { return !delegate.isPeerPaired(); }));
    ASSERT_TRUE(pump(*other, [&] {
        return delegate.settings()->jumpPreference == JumpPreference::auto_ &&
               !window->views().pairedSection->isVisible();
    }));
    EXPECT_EQ(delegate.remote().peerName(), std::nullopt);
    EXPECT_EQ(delegate.remote().peerTargetAvailability().kind,
              PeerTargetAvailability::Kind::hidden);
    EXPECT_FALSE(shell.card->remoteActions.back());
    EXPECT_EQ(AppSettingsStore(shell.defaults, shell.log).snapshot()->jumpPreference,
              JumpPreference::auto_)
        << "saved";
    // "查看当前连接状态" has nothing to report any more.
    window->showConnectionStatus();
    shell.runMain();
    EXPECT_EQ(window->views().status->text().indexOf("配对记录正常"), -1);
    EXPECT_TRUE(openedThere.empty());

    // Once the other computer finds this one, its notice is answered and counts as delivered.
    other->engine->peersDidChange({thisComputer()});
    ASSERT_TRUE(pump(*other, [&] { return other->engine->revokeStore().all().empty(); }));
}

TEST_F(RemoteFlowTest, ADirectJumpToTheOtherComputerOpensThere) {
    auto other = startPaired();
    ASSERT_FALSE(HasFatalFailure());
    AppDelegate& delegate = *shell.delegate;
    delegate.applySettings(
        [](AppSettings& s) {
            s.hitAction = HitAction::jumpDirectly;
            s.jumpPreference = JumpPreference::peer;
        },
        false);

    // A selection names one stock: no card, the open goes to the other computer.
    delegate.capture().handleCapturedText("今天买了贵州茅台 600519", "编辑器", "AX 通知",
                                          platform::Point{10, 20}, std::nullopt, false, true);
    shell.workers.runAll();
    ASSERT_TRUE(pump(*other, [&] {
        std::lock_guard lock(testLogMutex);
        return !openedThere.empty();
    }));
    EXPECT_EQ(openedThere, std::vector<std::string>{"600519"});
    EXPECT_TRUE(shell.jumpedCodes.empty()) << "nothing opened here";
    // The card is gone: its outcome comes as the card's send tells one then.
    ASSERT_TRUE(pump(*other, [&] { return !shell.notifications.posted.empty(); }));
    EXPECT_EQ(shell.notifications.posted.back().title, "跨设备");
    EXPECT_EQ(shell.notifications.posted.back().body, "已发到另一台打开 贵州茅台");
    EXPECT_TRUE(shell.journal.logLines("nv.jump.fail").empty()) << "no failure here";
    // Both sides name the stock by the same hash ("sh" is sent as "cn").
    const auto received = other->logs.named("nv.remote.request.recv");
    ASSERT_EQ(received.size(), 1u);
    const auto started = shell.journal.logLines("nv.remote.open.start");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("code_hash=" + *nerevo::testing::field(received[0], "code_hash")),
              std::string::npos)
        << started[0];
}

// The program quits while the other computer still works on a send: the engine goes with the
// delegate, and the answer that comes later reaches nothing of this side.
TEST_F(RemoteFlowTest, QuittingWhileASendIsInFlightEndsCleanly) {
    auto other = startPaired();
    ASSERT_FALSE(HasFatalFailure());
    AppDelegate& delegate = *shell.delegate;
    std::promise<void> arrived;
    std::promise<void> release;
    // Released at the latest when the test ends, whatever happens.
    std::shared_ptr<void> held(nullptr, [&release](void*) { release.set_value(); });
    std::atomic<int> opens{0};
    other->engine->executeOpen = [&arrived, &opens, released = release.get_future().share()](
                                     const RemoteOpenRequest& request) {
        if (opens++ == 0) {
            arrived.set_value();
        }
        released.wait();
        return RemoteOpenOutcome::success(request.action, "同花顺", request.code);
    };
    // A hint goes out at once, without asking the other computer's state first.
    shell.card->onRemoteOpen(hit("600519", "贵州茅台", QuoteMarket::sh), RemoteAction::hint);
    const std::future<void> there = arrived.get_future();
    ASSERT_TRUE(pump(*other, [&] {
        return there.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));

    delegate.applicationWillTerminate();
    const std::weak_ptr<RemoteEngine> weak = engine;
    engine.reset(); // this test's own reference
    const std::size_t posted = shell.notifications.posted.size();
    shell.delegate.reset();
    EXPECT_TRUE(weak.expired()) << "the engine went with the delegate";
    held.reset(); // the other computer answers now
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->main.runPending();
    shell.runMain();
    EXPECT_EQ(shell.notifications.posted.size(), posted) << "no answer reached this side";
    EXPECT_EQ(opens, 1);
}

// An answer already queued for the main thread when the flow is torn down is dropped there.
TEST_F(RemoteFlowTest, AnAnswerQueuedWhenTheFlowIsTornDownIsDropped) {
    auto other = startPaired();
    ASSERT_FALSE(HasFatalFailure());
    AppDelegate& delegate = *shell.delegate;
    shell.card->onRemoteOpen(hit("600519", "贵州茅台", QuoteMarket::sh), RemoteAction::hint);
    ASSERT_TRUE(nerevo::testing::eventually([&] {
        other->main.advance(std::chrono::milliseconds(20));
        std::lock_guard lock(testLogMutex);
        return !openedThere.empty();
    }));
    // This side's client thread hands the answer to the main queue, which has not run it yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    delegate.remote().tearDown();
    shell.journal.clear();
    shell.runMain();
    for (const std::string& entry : shell.timeline()) {
        EXPECT_EQ(entry.find("card.status"), std::string::npos) << entry;
    }
}

// The settings window of this computer while the two pair over loopback: it offers the other
// computer once paired, keeps that choice through other edits and a reopening, and follows the
// pairing's end while it is open.
TEST_F(RemoteFlowTest, TheSettingsWindowOffersThePairedComputerAndKeepsTheChoice) {
    shell.clock.setNow(std::chrono::system_clock::now());
    AppDelegate& delegate = start();
    SettingsWiring& wiring = delegate.settingsWiring();
    wiring.openSettingsWindow();
    const SettingsControls& c = wiring.settingsWindow()->controls();
    const QStringList unpaired{"自动", "指定一家", "浏览器"};
    EXPECT_EQ(c.jumpChoice->titles(), unpaired);

    delegate.showPairingWindow();
    shell.runMain();
    auto other = otherComputer();
    pairFromTheWindow(*delegate.pairingWindow(), *other);
    ASSERT_FALSE(HasFatalFailure());
    delegate.pairingWindow()->closeWindow();
    ASSERT_EQ(c.jumpChoice->titles(), unpaired + QStringList{"另一台"}) << "shown while open";

    c.jumpChoice->buttons().at(3)->performAction();
    EXPECT_EQ(delegate.settings()->jumpPreference, JumpPreference::peer);
    EXPECT_FALSE(c.peerTargetRow->isHidden());
    EXPECT_TRUE(c.peerTargetLabel->text().startsWith("书房的电脑 · "))
        << c.peerTargetLabel->text().toStdString();
    const bool pinyin = delegate.settings()->enablePinyin;
    c.pinyinBox->performAction();
    EXPECT_EQ(delegate.settings()->enablePinyin, !pinyin);
    EXPECT_EQ(delegate.settings()->jumpPreference, JumpPreference::peer) << "kept by the edit";

    wiring.window()->closeWindow();
    wiring.openSettingsWindow();
    EXPECT_EQ(c.jumpChoice->selectedIndex(), 3);
    EXPECT_EQ(AppSettingsStore(shell.defaults, shell.log).snapshot()->jumpPreference,
              JumpPreference::peer)
        << "saved";

    // The browser chosen, then the pairing ends (in the pairing window, say).
    c.jumpChoice->buttons().at(2)->performAction();
    ASSERT_EQ(delegate.settings()->jumpPreference, JumpPreference::xueqiu);
    engine->unpair();
    ASSERT_TRUE(pump(*other, [&] { return c.jumpChoice->titles() == unpaired; }));
    EXPECT_EQ(c.jumpChoice->selectedIndex(), 2);
    wiring.window()->closeWindow();
}

TEST(RemoteFlowText, FailureLines) {
    const std::pair<std::optional<std::string>, std::string> table[] = {
        {std::nullopt, "另一台没有打开"},
        {"E_PEER_OFFLINE", "另一台没连上，先确认两台在同一网络"},
        {"E_QUOTE_APP_NOT_INSTALLED", "另一台没装行情软件，这次没打开"},
        {"E_NO_QUOTE_APP", "另一台没装行情软件，这次没打开"},
        {"E_QUOTE_APP_NOT_RUNNING", "另一台行情软件没开，这次没打开"},
        {"E_INTERNAL", std::string(RemoteCopy::message("E_INTERNAL"))},
        {"E_REPLAY", std::string(RemoteCopy::message("E_REPLAY"))},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(RemoteFlow::peerSendFailureText(code ? std::optional(RemoteReason::make(*code))
                                                       : std::nullopt),
                  text)
            << code.value_or("none");
    }
}

} // namespace
} // namespace nerevo::test
