#include "jump/JumpTargetModel.h"

#include "appsettings/AppSettingsStore.h"
#include "jump/JumpTargetLabels.h"
#include "platform/fake/FakePlatform.h"

#include <set>

#include <gtest/gtest.h>

using namespace nerevo;
using JumpProbe::AppStatus;
using JumpProbe::Target;
namespace Model = JumpTargetModel;

namespace {

const CustomJumpApp kFutu{"com.futunn.niuniu", "富途牛牛", "/apps/futu.desktop", true, false};
const CustomJumpApp kTiger{"com.tiger.trade", "老虎", "/apps/tiger.desktop", false, false};
const std::string kThs = JumpProbe::thsTarget.bundleIdentifier;
const std::string kEm = JumpProbe::emTarget.bundleIdentifier;

struct Installed {
    std::set<std::string> installed{};
    std::set<std::string> running{};
    TargetStatus status() const {
        return [this](const Target& t) {
            return AppStatus{t.title, t.bundleIdentifier, installed.contains(t.bundleIdentifier),
                             running.contains(t.bundleIdentifier)};
        };
    }
};

std::vector<std::string> hints(const std::vector<TrayTargetOption>& options) {
    std::vector<std::string> out;
    for (const auto& option : options) {
        out.push_back(option.id + "=" + option.hint);
    }
    return out;
}

} // namespace

TEST(JumpTargetModel, RawValuesAreTheStoredTexts) {
    std::vector<std::string> raws;
    for (JumpTargetKind kind : kAllJumpTargetKinds) {
        raws.emplace_back(toRaw(kind));
        EXPECT_EQ(jumpTargetKindFromRaw(toRaw(kind)), kind);
    }
    for (AutoJumpDecision decision : kAllAutoJumpDecisions) {
        raws.emplace_back(toRaw(decision));
        EXPECT_EQ(autoJumpDecisionFromRaw(toRaw(decision)), decision);
    }
    for (PeerAskKind kind : {PeerAskKind::idle, PeerAskKind::missing}) {
        raws.emplace_back(toRaw(kind));
        EXPECT_EQ(peerAskKindFromRaw(toRaw(kind)), kind);
    }
    for (PeerPresence presence : {PeerPresence::online, PeerPresence::discoveredNoResponse,
                                  PeerPresence::blocked, PeerPresence::disconnected}) {
        raws.emplace_back(std::string(toRaw(presence)) + ":" + std::string(label(presence)));
        EXPECT_EQ(peerPresenceFromRaw(toRaw(presence)), presence);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"auto", "localApp", "browser", "peer", "LOCAL",
                                              "BROWSER", "PEER_OPEN", "PEER_HINT", "ASK_IDLE",
                                              "ASK_MISSING", "ASK_IDLE", "ASK_MISSING",
                                              "online:在线", "discoveredNoResponse:已发现未响应",
                                              "blocked:不可投递", "disconnected:未连接"}));
    EXPECT_EQ(jumpTargetKindFromRaw("Auto"), std::nullopt);
    EXPECT_EQ(autoJumpDecisionFromRaw("local"), std::nullopt);
}

TEST(JumpTargetModel, DecisionsAroundThePeer) {
    using S = PeerQuoteState;
    using D = AutoJumpDecision;
    struct Case {
        bool local, reachable;
        S state;
        D decision;
    };
    for (const Case& c : std::vector<Case>{{true, true, S::readyApp, D::peerOpen},
                                           {false, true, S::readyBrowser, D::peerOpen},
                                           {true, true, S::idle, D::askIdle},
                                           {true, true, S::missing, D::askMissing},
                                           {true, true, S::unknown, D::peerHint},
                                           {true, false, S::readyApp, D::local},
                                           {false, false, S::readyApp, D::browser}}) {
        EXPECT_EQ(Model::autoDecision(c.local, c.reachable, c.state), c.decision)
            << c.local << c.reachable << toRaw(c.state);
    }
    EXPECT_EQ(askKind(D::askIdle), PeerAskKind::idle);
    EXPECT_EQ(askKind(D::askMissing), PeerAskKind::missing);
    for (D d : {D::local, D::browser, D::peerOpen, D::peerHint}) {
        EXPECT_FALSE(isAsk(d));
        EXPECT_EQ(askKind(d), std::nullopt);
    }
    EXPECT_TRUE(isAsk(D::askMissing));

    EXPECT_EQ(Model::askOutcome(PeerAskChoice::stayLocal, true),
              PeerAskOutcome::openLocally(D::local));
    EXPECT_EQ(Model::askOutcome(PeerAskChoice::timeout, false),
              PeerAskOutcome::openLocally(D::browser));
    EXPECT_NE(Model::askOutcome(PeerAskChoice::timeout, false),
              PeerAskOutcome::openLocally(D::local));
    EXPECT_EQ(Model::askOutcome(PeerAskChoice::sendToPeer, true), PeerAskOutcome::sendHint());
    EXPECT_EQ(Model::askOutcome(PeerAskChoice::cancelled, true),
              PeerAskOutcome::dismissWithoutJump());

    EXPECT_EQ(Model::peerOpenTimeout(S::idle), 75.0);
    EXPECT_EQ(Model::peerOpenTimeout(S::unknown), 75.0);
    EXPECT_EQ(Model::peerOpenTimeout(S::readyBrowser), 10.0);
    EXPECT_EQ(Model::peerOpenTimeout(S::readyApp), 10.0);

    EXPECT_EQ(Model::peerAvailability(false, true), PeerTargetAvailability::hidden());
    EXPECT_EQ(Model::peerAvailability(true, false),
              PeerTargetAvailability::disabled("跨设备已关闭"));
    EXPECT_NE(Model::peerAvailability(true, false), PeerTargetAvailability::disabled("别的"));
    EXPECT_EQ(Model::peerAvailability(true, true), PeerTargetAvailability::enabled());

    EXPECT_EQ(Model::peerPresence(true, true, true), PeerPresence::blocked);
    EXPECT_EQ(Model::peerPresence(false, true, false), PeerPresence::online);
    EXPECT_EQ(Model::peerPresence(true, false, false), PeerPresence::discoveredNoResponse);
    EXPECT_EQ(Model::peerPresence(false, false, false), PeerPresence::disconnected);

    struct Rediscovery {
        int count;
        double since;
        bool noneYet;
        bool expected;
    };
    for (const Rediscovery& r : std::vector<Rediscovery>{{0, 0, true, true},
                                                         {1, 2.9, false, false},
                                                         {1, 3.0, false, true},
                                                         {1, 0, true, true},
                                                         {2, 100, false, false},
                                                         {2, 0, true, false}}) {
        EXPECT_EQ(Model::shouldRediscoverPeer(r.count, r.since, r.noneYet), r.expected)
            << r.count << " " << r.since << " " << r.noneYet;
    }

    // The peer's report: delivery "app" needs both flags.
    EXPECT_EQ(peerQuoteStateFromRemote("app", false, std::nullopt), S::unknown);
    EXPECT_EQ(peerQuoteStateFromRemote("app", false, true), S::idle);
    EXPECT_EQ(peerQuoteStateFromRemote(std::nullopt, true, true), S::unknown);
}

TEST(JumpTargetLabels, PeerNamesAndTexts) {
    EXPECT_EQ(JumpTargetLabels::peerName(std::nullopt), "另一台");
    EXPECT_EQ(JumpTargetLabels::peerName(""), "另一台");
    EXPECT_EQ(JumpTargetLabels::peerName("书房的台式机一二三四五六"), "书房的台式机一二三四五六");
    EXPECT_EQ(JumpTargetLabels::peerName("书房的台式机一二三四五六七"),
              "书房的台式机一二三四五六…");
    // Characters are what the user sees: a family emoji of seven code points is one.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    std::string twelve;
    for (int i = 0; i < 12; ++i) {
        twelve += family;
    }
    EXPECT_EQ(JumpTargetLabels::peerName(twelve), twelve);
    EXPECT_EQ(JumpTargetLabels::peerName(twelve + "a"), twelve + "…");

    EXPECT_EQ(JumpTargetLabels::askPrompt(PeerAskKind::missing, "办公室"),
              "办公室没装行情软件。要发过去提示吗？");
    EXPECT_EQ(JumpTargetLabels::askPrompt(PeerAskKind::idle, std::nullopt),
              "另一台开着禾鸢，行情软件没开。要发过去让它提示吗？");
    EXPECT_EQ(JumpTargetLabels::askSendTitle(PeerAskKind::missing), "发过去提示");
    EXPECT_EQ(JumpTargetLabels::askSendTitle(PeerAskKind::idle), "发到另一台");
    EXPECT_EQ(JumpTargetLabels::hintSentStatus("贵州茅台"),
              "已让另一台提示 贵州茅台，请在那台打开行情软件");
    EXPECT_EQ(JumpTargetLabels::openSentStatus("贵州茅台"), "已发到另一台打开 贵州茅台");
}

TEST(JumpTargetModel, SelectedTargetID) {
    AppSettings settings;
    const std::pair<JumpPreference, std::string> plain[] = {
        {JumpPreference::auto_, "auto"},    {JumpPreference::ths, "ths"},
        {JumpPreference::em, "em"},         {JumpPreference::custom, "auto"},
        {JumpPreference::xueqiu, "xueqiu"}, {JumpPreference::tencent, "tencent"},
        {JumpPreference::peer, "peer"}};
    for (const auto& [preference, id] : plain) {
        settings.jumpPreference = preference;
        EXPECT_EQ(selectedTargetID(settings), id) << toRaw(preference);
    }
    settings.jumpPreference = JumpPreference::custom;
    settings.customApps = {kTiger, kFutu};
    EXPECT_EQ(selectedTargetID(settings), "custom:com.tiger.trade");
    settings.customTargetBundleID = kFutu.bundleID;
    EXPECT_EQ(selectedTargetID(settings), "custom:com.futunn.niuniu");
}

TEST(JumpTargetModel, TrayOptionHints) {
    struct Case {
        const char* name;
        JumpPreference preference;
        std::optional<std::string> chosen;
        Installed desktop;
        std::vector<std::string> hints;
    };
    const std::vector<Case> cases{
        {"nothing installed",
         JumpPreference::auto_,
         {},
         {},
         {"auto=当前：雪球（浏览器）", "ths=未安装", "em=未安装", "custom:com.tiger.trade=未安装",
          "custom:com.futunn.niuniu=未安装", "xueqiu=网页跳转", "tencent=网页跳转"}},
        {"chosen running, chosen closed, automatic, running and closed",
         JumpPreference::ths,
         {},
         {{kThs, kEm, kTiger.bundleID, kFutu.bundleID}, {kThs, kEm, kTiger.bundleID}},
         {"auto=当前：同花顺", "ths=当前跳转", "em=已开启 · 未指定",
          "custom:com.tiger.trade=已开启 · 未指定", "custom:com.futunn.niuniu=未开启",
          "xueqiu=网页跳转", "tencent=网页跳转"}},
        {"em chosen but closed; an unverified application is never automatic",
         JumpPreference::em,
         {},
         {{kThs, kEm, kTiger.bundleID, kFutu.bundleID}, {kTiger.bundleID, kFutu.bundleID}},
         {"auto=当前：富途牛牛", "ths=未开启", "em=指定跳转 · 未开启",
          "custom:com.tiger.trade=已开启 · 未指定", "custom:com.futunn.niuniu=自动跳转",
          "xueqiu=网页跳转", "tencent=网页跳转"}},
        {"a custom row is chosen only by its own id",
         JumpPreference::custom,
         {},
         {{kTiger.bundleID, kFutu.bundleID}, {kTiger.bundleID}},
         {"auto=当前：雪球（浏览器）", "ths=未安装", "em=未安装",
          "custom:com.tiger.trade=已开启 · 未指定", "custom:com.futunn.niuniu=未开启",
          "xueqiu=网页跳转", "tencent=网页跳转"}},
        {"",
         JumpPreference::custom,
         kTiger.bundleID,
         {{kTiger.bundleID, kFutu.bundleID}, {kTiger.bundleID, kFutu.bundleID}},
         {"auto=当前：富途牛牛", "ths=未安装", "em=未安装", "custom:com.tiger.trade=当前跳转",
          "custom:com.futunn.niuniu=自动跳转", "xueqiu=网页跳转", "tencent=网页跳转"}},
        {"a site chosen",
         JumpPreference::tencent,
         {},
         {},
         {"auto=当前：雪球（浏览器）", "ths=未安装", "em=未安装", "custom:com.tiger.trade=未安装",
          "custom:com.futunn.niuniu=未安装", "xueqiu=网页跳转", "tencent=当前跳转"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.jumpPreference = c.preference;
        settings.customApps = {kTiger, kFutu};
        settings.customTargetBundleID = c.chosen;
        EXPECT_EQ(hints(trayTargetOptions(settings, c.desktop.status())), c.hints);
    }
}

TEST(JumpTargetModel, TrayOptionRowsHiddenSitesAndPeer) {
    AppSettings settings;
    settings.webSite = "tencent";
    settings.customApps = {kFutu};
    settings.hiddenApps = {"ths", "custom:com.futunn.niuniu"};
    const Installed nothing;
    const auto quiet = trayTargetOptions(settings, nothing.status());
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet.front(), (TrayTargetOption{"auto", "自动", "当前：腾讯自选股（浏览器）"}));

    // A hidden built-in that runs still names the automatic target, without a row of its own.
    const Installed thsRunning{{kThs}, {kThs}};
    const auto options =
        trayTargetOptions(settings, thsRunning.status(), TrayPeerOption{"书房", "在线"});
    EXPECT_EQ(options, (std::vector<TrayTargetOption>{{"auto", "自动", "当前：同花顺"},
                                                      {"em", "东方财富", "未安装"},
                                                      {"xueqiu", "雪球", "网页跳转"},
                                                      {"tencent", "腾讯自选股", "网页跳转"},
                                                      {"peer", "书房", "在线"}}));
}

TEST(JumpTargetModel, RemovingACustomApplication) {
    const CustomJumpApp other{"com.gf.app", "广发", "", true, false};
    struct Case {
        const char* name;
        JumpPreference preference;
        std::optional<std::string> chosen;
        std::vector<CustomJumpApp> apps;
        JumpPreference preferenceAfter;
        std::optional<std::string> chosenAfter;
        std::vector<CustomJumpApp> appsAfter;
    };
    const std::vector<Case> cases{
        {"the chosen one while custom: automatic, even with others left",
         JumpPreference::custom,
         kTiger.bundleID,
         {kTiger, other, kTiger},
         JumpPreference::auto_,
         std::nullopt,
         {other}},
        {"the chosen one under another preference",
         JumpPreference::ths,
         kTiger.bundleID,
         {kTiger, other},
         JumpPreference::ths,
         std::nullopt,
         {other}},
        {"another one while custom",
         JumpPreference::custom,
         other.bundleID,
         {kTiger, other},
         JumpPreference::custom,
         other.bundleID,
         {other}},
        {"the last one while custom",
         JumpPreference::custom,
         std::nullopt,
         {kTiger},
         JumpPreference::auto_,
         std::nullopt,
         {}},
        {"the last one under another preference",
         JumpPreference::em,
         std::nullopt,
         {kTiger},
         JumpPreference::em,
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.jumpPreference = c.preference;
        settings.customTargetBundleID = c.chosen;
        settings.customApps = c.apps;
        settings.hiddenApps = {"ths", kTiger.bundleID, "custom:com.gf.app",
                               "custom:com.tiger.trade", "custom:com.tiger.trade.pro"};
        removeCustomApp(settings, kTiger.bundleID);
        EXPECT_EQ(settings.jumpPreference, c.preferenceAfter);
        EXPECT_EQ(settings.customTargetBundleID, c.chosenAfter);
        EXPECT_EQ(settings.customApps, c.appsAfter);
        EXPECT_EQ(settings.hiddenApps, (std::vector<std::string>{"ths", "custom:com.gf.app",
                                                                 "custom:com.tiger.trade.pro"}));
    }
}

TEST(JumpTargetModel, RemovingThroughTheStoreKeepsOtherChanges) {
    platform::fake::MemoryPreferences defaults;
    AppSettingsStore store(defaults);
    ASSERT_TRUE(store.update([](AppSettings& s) {
        s.customApps = {kTiger, kFutu};
        s.jumpPreference = JumpPreference::custom;
        s.customTargetBundleID = kTiger.bundleID;
    }));
    // Another holder changed a field meanwhile; the removal changes only its own.
    ASSERT_TRUE(store.update([](AppSettings& s) { s.historyLimit = 7; }));
    ASSERT_TRUE(removeCustomApp(store, kTiger.bundleID));
    const AppSettings after = store.current();
    EXPECT_EQ(after.customApps, std::vector<CustomJumpApp>{kFutu});
    EXPECT_EQ(after.jumpPreference, JumpPreference::auto_);
    EXPECT_EQ(after.historyLimit, 7);
    AppSettingsStore reloaded(defaults);
    EXPECT_EQ(reloaded.current().customApps, std::vector<CustomJumpApp>{kFutu});
}
