/*
 * Checks how a jump is routed to the preferred application, to another running one, or to a quote
 * page in the browser, and how the hits of a recognition lead to a direct jump. World plays the
 * desktop: its sets say what runs and what is installed, and its fake run and browser note each
 * call and return an outcome. The tests compare both the calls made and the steps reported, since
 * a reroute must also tell its reason. Later tests ask the same routing questions without
 * performing a jump.
 */
#include "jump/JumpDispatch.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
using JumpProbe::AppStatus;
using JumpProbe::Outcome;
using JumpProbe::Target;

namespace {

// The cases below treat kFutu as verified and kTiger as unverified. An unverified application can
// be the preferred target but not a fallback. Their target ids are the bundle id after "custom:".
const CustomJumpApp kFutu{"com.futunn.niuniu", "富途牛牛", "/apps/futu.desktop", true, false};
const CustomJumpApp kTiger{"com.tiger.trade", "老虎", "/apps/tiger.desktop", false, true};
const std::string kThs = JumpProbe::thsTarget.bundleIdentifier;
const std::string kEm = JumpProbe::emTarget.bundleIdentifier;

// The base outcome that the fakes return and that the peer test alters; steps, problem and failure
// stay at their defaults.
Outcome succeeded(std::string target, std::string targetID, std::string code) {
    Outcome outcome;
    outcome.target = std::move(target);
    outcome.targetID = std::move(targetID);
    outcome.code = std::move(code);
    outcome.success = true;
    return outcome;
}

// A desktop in sets of bundle ids, and the run and the browser that note what they were asked.
struct World {
    // The first three members are filled by position in the tests, as in World{running, installed,
    // typingBlocked}, so their order matters.
    std::set<std::string> running{};
    std::set<std::string> installed{};
    std::set<std::string> typingBlocked{}; // the run finds the focus in a text field
    std::vector<std::string> calls{};      // "run <target id>", "browse <site>"
    std::vector<double> timeouts{};

    // The functions capture this, so the World must outlive them. They read the sets at the time
    // of the call, and a test may change a set in between.
    JumpDispatch::Dependencies dependencies() {
        JumpDispatch::Dependencies d;
        d.runJump = [this](const std::string& code, const Target& target,
                           const JumpProbe::LaunchDependencies&, double timeout) {
            calls.push_back("run " + target.id);
            timeouts.push_back(timeout);
            Outcome outcome = succeeded(target.title, target.id, code);
            // One recorded step per run, and one per browser call below, so that a text added by
            // the dispatch stands out from the recorded ones.
            outcome.recordStep("键入 " + code, true, 5);
            // A blocked run keeps its target and its recorded step. Only the success, the guard
            // flag and the failure kind differ from a good run.
            if (typingBlocked.contains(target.bundleIdentifier)) {
                outcome.success = false;
                outcome.blockedByTypingGuard = true;
                outcome.failure = JumpProbe::FailureKind::typingBlocked;
            }
            return outcome;
        };
        d.openInBrowser = [this](const std::string& code, QuoteSite site,
                                 const JumpProbe::BrowserDependencies&) {
            calls.push_back("browse " + std::string(toRaw(site)));
            Outcome outcome = succeeded("浏览器 · " + std::string(displayName(site)), "", code);
            outcome.recordStep("已交给系统默认浏览器", true, 3);
            return outcome;
        };
        d.isRunning = [this](const Target& t) { return running.contains(t.bundleIdentifier); };
        d.status = [this](const Target& t) { return status(t); };
        return d;
    }
    // A running application counts as installed even if the installed set lacks it, so a case need
    // not list it twice.
    AppStatus status(const Target& t) const {
        return {t.title, t.bundleIdentifier,
                installed.contains(t.bundleIdentifier) || running.contains(t.bundleIdentifier),
                running.contains(t.bundleIdentifier)};
    }
};

// Settings for one case. Without a chosen id, a custom preference takes the first application of
// the list.
AppSettings settingsWith(JumpPreference preference, std::vector<CustomJumpApp> apps = {},
                         std::optional<std::string> chosen = {}, std::string webSite = "xueqiu") {
    AppSettings settings;
    settings.jumpPreference = preference;
    settings.customApps = std::move(apps);
    settings.customTargetBundleID = std::move(chosen);
    settings.webSite = std::move(webSite);
    return settings;
}

// A hit with an unnamed entry. Position and match kind are what the presentation test varies,
// besides the code.
StockHit hit(std::string code, int position, MatchKind kind) {
    StockHit h;
    h.entry = StockEntry(std::move(code), {}, QuoteMarket::unknown, SecurityKind::a);
    h.position = position;
    h.matchKind = kind;
    return h;
}

} // namespace

TEST(JumpDispatch, PreferenceRulesAndTheirFallbacks) {
    // The expected calls are in order, and the expected steps include the reason that the dispatch
    // puts in front when it changes course.
    struct Case {
        const char* name;
        AppSettings settings;
        std::set<std::string> running;
        std::set<std::string> installed;
        std::set<std::string> typingBlocked;
        std::vector<std::string> calls;
        std::vector<std::string> steps;
    };
    // The reason distinguishes an installed application that is not open (没开) from one that is
    // absent (未安装). For 同花顺 installed, with only 东方财富 running, the call is "run em" and the first
    // step says 没开; without the installed entry it says 未安装. A preferred target stopped by the
    // typing guard goes to the browser, while a fallback stopped the same way is returned as it
    // is, so there is at most one reroute.
    const std::vector<Case> cases{
        {"custom without applications, nothing running",
         settingsWith(JumpPreference::custom),
         {},
         {},
         {},
         {"browse xueqiu"},
         {"还没有指定 App，按自动选择", "已交给系统默认浏览器"}},
        {"custom without applications, 东方财富 running",
         settingsWith(JumpPreference::custom),
         {kEm},
         {},
         {},
         {"run em"},
         {"还没有指定 App，按自动选择", "键入 600519"}},
        {"custom chosen and unverified is still preferred",
         settingsWith(JumpPreference::custom, {kFutu, kTiger}, kTiger.bundleID),
         {kTiger.bundleID},
         {},
         {},
         {"run custom:com.tiger.trade"},
         {"键入 600519"}},
        {"an unverified application is no fallback candidate",
         settingsWith(JumpPreference::custom, {kFutu, kTiger}, kFutu.bundleID),
         {kTiger.bundleID},
         {kFutu.bundleID},
         {},
         {"browse xueqiu"},
         {"富途牛牛没开，也没有其它行情软件在运行，改用浏览器", "已交给系统默认浏览器"}},
        {"a verified one is",
         settingsWith(JumpPreference::custom, {kTiger, kFutu}, kTiger.bundleID),
         {kFutu.bundleID},
         {kTiger.bundleID},
         {},
         {"run custom:com.futunn.niuniu"},
         {"老虎没开，按自动改跳富途牛牛", "键入 600519"}},
        {"a chosen id no longer listed takes the first application",
         settingsWith(JumpPreference::custom, {kFutu, kTiger}, "com.gone"),
         {kFutu.bundleID, kTiger.bundleID},
         {},
         {},
         {"run custom:com.futunn.niuniu"},
         {"键入 600519"}},
        {"同花顺 installed, not open, 东方财富 running",
         settingsWith(JumpPreference::ths),
         {kEm},
         {kThs},
         {},
         {"run em"},
         {"同花顺没开，按自动改跳东方财富", "键入 600519"}},
        {"东方财富 not installed, nothing running",
         settingsWith(JumpPreference::em),
         {},
         {},
         {},
         {"browse xueqiu"},
         {"东方财富未安装，也没有其它行情软件在运行，改用浏览器", "已交给系统默认浏览器"}},
        {"同花顺 running with the focus in a text field",
         settingsWith(JumpPreference::ths, {}, {}, "tencent"),
         {kThs},
         {},
         {kThs},
         {"run ths", "browse tencent"},
         {"同花顺焦点在输入框，已中止键入，改用浏览器", "已交给系统默认浏览器"}},
        {"a fallback's run is returned as it is, its guard included",
         settingsWith(JumpPreference::ths),
         {kEm},
         {},
         {kEm},
         {"run em"},
         {"同花顺未安装，按自动改跳东方财富", "键入 600519"}},
        {"auto with nothing running: a plain quote page on webSite",
         settingsWith(JumpPreference::auto_, {kFutu}, {}, "tencent"),
         {},
         {kThs},
         {},
         {"browse tencent"},
         {"已交给系统默认浏览器"}},
        {"auto takes the built-ins first, then the verified applications",
         settingsWith(JumpPreference::auto_, {kTiger, kFutu}),
         {kFutu.bundleID, kTiger.bundleID},
         {},
         {},
         {"run custom:com.futunn.niuniu"},
         {"键入 600519"}},
        {"a webSite that differs from tencent only in case is 雪球",
         settingsWith(JumpPreference::auto_, {}, {}, "Tencent"),
         {},
         {},
         {},
         {"browse xueqiu"},
         {"已交给系统默认浏览器"}},
        {"the site preferences ignore webSite",
         settingsWith(JumpPreference::xueqiu, {}, {}, "tencent"),
         {kThs},
         {},
         {},
         {"browse xueqiu"},
         {"已交给系统默认浏览器"}},
        {"",
         settingsWith(JumpPreference::tencent),
         {kThs},
         {},
         {},
         {"browse tencent"},
         {"已交给系统默认浏览器"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world{c.running, c.installed, c.typingBlocked};
        const Outcome outcome = JumpDispatch::perform("600519", c.settings, world.dependencies());
        EXPECT_EQ(world.calls, c.calls);
        EXPECT_EQ(outcome.steps, c.steps);
        // The reason goes into steps without a record, so a rerouted outcome has two texts but one
        // record. After a blocked run the steps of that run are dropped as well, and the single
        // record is the browser's.
        EXPECT_EQ(outcome.stepRecords.size(), 1u) << "only the step texts get the reason";
        EXPECT_EQ(outcome.code, "600519");
        // No timeout is passed to perform, so this is the value it supplies itself. Cases that
        // only browse have no entry to check.
        for (double timeout : world.timeouts) {
            EXPECT_EQ(timeout, 60);
        }
    }
}

TEST(JumpDispatch, AFailedRunIsReturnedWithoutAFallback) {
    // 东方财富 is running too, so a fallback would have a candidate and would show up in calls.
    World world{{kThs, kEm}};
    auto d = world.dependencies();
    // A copy of the recording fake, taken before d.runJump is replaced, so that the replacement
    // can call it and the run is still noted.
    const auto run = d.runJump;
    d.runJump = [&](const std::string& code, const Target& target,
                    const JumpProbe::LaunchDependencies& launch, double timeout) {
        Outcome outcome = run(code, target, launch, timeout);
        outcome.success = false;
        outcome.problem = "同花顺没有响应";
        // This kind is returned to the caller, whereas typingBlocked on a preferred target leads
        // to the browser.
        outcome.failure = JumpProbe::FailureKind::notReady;
        return outcome;
    };
    const Outcome outcome = JumpDispatch::perform("600519", settingsWith(JumpPreference::ths), d);
    EXPECT_EQ(world.calls, std::vector<std::string>{"run ths"});
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.problem, "同花顺没有响应");
    EXPECT_EQ(outcome.steps, std::vector<std::string>{"键入 600519"});
}

TEST(JumpDispatch, PeerSkipsEverythingHere) {
    // 同花顺 is running and installed, so only the peer preference can explain that nothing is
    // called.
    World world{{kThs}, {kThs}};
    const Outcome outcome =
        JumpDispatch::perform("600519", settingsWith(JumpPreference::peer), world.dependencies());
    EXPECT_TRUE(world.calls.empty());
    // The whole outcome is compared: besides the listed fields, the steps, the records and the
    // failure kind must be at their defaults. A skipped jump is not a success, but it has no
    // failure kind either.
    Outcome expected = succeeded("另一台", "peer", "600519");
    expected.success = false;
    expected.problem = "「另一台」走远端投递，本机跳转已跳过。";
    EXPECT_EQ(outcome, expected);
}

TEST(JumpDispatch, AJumpAgainUsesTheGivenPreferenceAndChoice) {
    World world{{kFutu.bundleID}};
    // The application is passed directly, with no settings to look it up in, and the site stays
    // unused because kFutu is running.
    const Outcome outcome = JumpDispatch::performWithPreference(
        "00700", JumpPreference::custom, QuoteSite::tencent, {}, kFutu, world.dependencies());
    EXPECT_EQ(world.calls, std::vector<std::string>{"run custom:com.futunn.niuniu"});
    EXPECT_EQ(outcome.code, "00700");
}

TEST(JumpDispatch, QuestionsAboutLocalTargets) {
    // No chosen id, so kTiger, the first of the list, is the preferred application although it is
    // unverified.
    const AppSettings custom = settingsWith(JumpPreference::custom, {kTiger, kFutu});
    struct Case {
        AppSettings settings;
        std::set<std::string> running;
        std::optional<std::string> local;
    };
    // The preferred target wins when it runs, otherwise the built-ins and then the verified
    // applications are tried. For custom, kTiger beats a running 同花顺 as the preference, but under
    // auto it is only a candidate and is passed over. The site and peer preferences have no local
    // target whatever is running.
    const std::vector<Case> cases{
        {settingsWith(JumpPreference::auto_, {kFutu}), {kFutu.bundleID, kEm}, "em"},
        {settingsWith(JumpPreference::em), {kThs, kEm}, "em"},
        {settingsWith(JumpPreference::em), {kThs}, "ths"},
        {custom, {kTiger.bundleID, kThs}, "custom:com.tiger.trade"},
        {custom, {kFutu.bundleID}, "custom:com.futunn.niuniu"},
        {settingsWith(JumpPreference::auto_, {kTiger}), {kTiger.bundleID}, std::nullopt},
        {settingsWith(JumpPreference::xueqiu), {kThs}, std::nullopt},
        {settingsWith(JumpPreference::peer), {kThs}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toRaw(c.settings.jumpPreference)));
        const World world{c.running};
        const auto local = JumpDispatch::runningLocalTarget(
            c.settings, [&](const Target& t) { return world.status(t).running; });
        EXPECT_EQ(local ? std::optional(local->id) : std::nullopt, c.local);
    }

    // A custom application with a built-in's id is counted once; unverified ones count.
    const CustomJumpApp sameAsThs{kThs, "同花顺（自己加的）", "", true, false};
    // Nothing runs here, so the count rests on the installed set alone: 同花顺 in its two guises is
    // one, kTiger makes two, and 东方财富 is absent.
    World world{{}, {kThs, kTiger.bundleID}};
    const auto status = [&](const Target& t) { return world.status(t); };
    EXPECT_EQ(JumpDispatch::installedMarketAppCount(
                  settingsWith(JumpPreference::auto_, {sameAsThs, kTiger}), status),
              2);
    EXPECT_EQ(JumpDispatch::installedMarketAppCount(settingsWith(JumpPreference::auto_), status),
              1);

    // The fallback after a failure skips the failed target and unverified applications.
    world.running = {kThs, kTiger.bundleID, kFutu.bundleID};
    // 东方财富 is not running and kTiger is unverified, so with 同花顺 as the failed target only kFutu is
    // left.
    const AppSettings settings = settingsWith(JumpPreference::ths, {kTiger, kFutu});
    EXPECT_EQ(JumpDispatch::fallbackTarget(settings, "ths", status)->id,
              "custom:com.futunn.niuniu");
    // With another target failed, 同花顺 is a candidate again and comes before the custom
    // applications.
    EXPECT_EQ(JumpDispatch::fallbackTarget(settings, "em", status)->id, "ths");
    // The status function refers to world, so it sees this change. Without kFutu, only the failed
    // target and an unverified application are running.
    world.running = {kThs, kTiger.bundleID};
    EXPECT_EQ(JumpDispatch::fallbackTarget(settings, "ths", status), std::nullopt);
}

TEST(HitPresentation, DirectJumpOnlyForOneMatchedText) {
    // One matched text can stand for several securities. These three share position 3 and the
    // match kind, so they count as one text.
    const StockHit a = hit("600519", 3, MatchKind::name);
    const StockHit b = hit("000858", 3, MatchKind::name);
    const StockHit c = hit("00700", 3, MatchKind::name);
    struct Case {
        std::vector<StockHit> hits;
        HitAction action;
        std::optional<StockHit> direct;
    };
    // A direct jump takes the first hit, and only if all hits agree in position and match kind.
    // Moving the second hit to position 9, or making it an alias, leaves no single text and gives
    // no direct hit. Under showPopup there is none even for a single hit.
    const std::vector<Case> cases{
        {{a}, HitAction::showPopup, std::nullopt},
        {{a, b, c}, HitAction::showPopup, std::nullopt},
        {{}, HitAction::jumpDirectly, std::nullopt},
        {{a}, HitAction::jumpDirectly, a},
        {{a, b, c}, HitAction::jumpDirectly, a},
        {{a, hit("000858", 9, MatchKind::name)}, HitAction::jumpDirectly, std::nullopt},
        {{a, hit("000858", 3, MatchKind::alias)}, HitAction::jumpDirectly, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(HitPresentation::directJumpHit(cases[i].hits, cases[i].action), cases[i].direct)
            << "case " << i;
    }
}
