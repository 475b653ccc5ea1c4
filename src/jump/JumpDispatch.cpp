#include "jump/JumpDispatch.h"

#include "recognition/RecognitionService.h"

#include <set>
#include <utility>

namespace nerevo {

namespace JumpDispatch {

namespace {

using JumpProbe::Outcome;
using JumpProbe::Target;

Outcome withFirstStep(Outcome outcome, std::string step) {
    outcome.steps.insert(outcome.steps.begin(), std::move(step));
    return outcome;
}

Outcome run(const std::string& code, const Target& target, const Dependencies& d) {
    return d.runJump(code, target, d.launch, d.timeout);
}

Outcome browse(const std::string& code, QuoteSite site, const Dependencies& d) {
    return d.openInBrowser(code, site, d.browser);
}

Outcome automatic(const std::string& code, QuoteSite site, const std::vector<Target>& customTargets,
                  const Dependencies& d) {
    if (const auto running = JumpProbe::firstTarget(customTargets, d.isRunning)) {
        return run(code, *running, d);
    }
    return browse(code, site, d);
}

Outcome skippedForPeer(const std::string& code) {
    Outcome outcome;
    outcome.target = "另一台";
    outcome.targetID = std::string(peerTargetID);
    outcome.code = code;
    outcome.problem = "「另一台」走远端投递，本机跳转已跳过。";
    return outcome;
}

std::vector<Target> candidates(const AppSettings& settings) {
    std::vector<Target> list = JumpProbe::builtInTargets();
    for (Target& target : settings.customTargets()) {
        list.push_back(std::move(target));
    }
    return list;
}

} // namespace

Dependencies standardDependencies(const JumpProbe::Desktop& desktop, RunJump runJump) {
    Dependencies d;
    if (runJump) {
        d.runJump = std::move(runJump);
    }
    d.launch = JumpProbe::standardLaunchDependencies(desktop);
    d.browser = JumpProbe::standardBrowserDependencies(desktop);
    d.isRunning = [&desktop](const Target& target) {
        return JumpProbe::runningProcess(desktop, target).has_value();
    };
    d.status = [&desktop](const Target& target) { return JumpProbe::appStatus(desktop, target); };
    return d;
}

Outcome perform(const std::string& code, const AppSettings& settings,
                const Dependencies& dependencies) {
    return performWithPreference(code, settings.jumpPreference, settings.quoteSite(),
                                 settings.customTargets(), settings.chosenCustomApp(),
                                 dependencies);
}

Outcome performWithPreference(const std::string& code, JumpPreference preference, QuoteSite site,
                              const std::vector<Target>& customTargets,
                              const std::optional<CustomJumpApp>& chosenCustomApp,
                              const Dependencies& d) {
    switch (preference) {
    case JumpPreference::auto_:
        break;
    case JumpPreference::ths:
        return performPreferred(code, JumpProbe::thsTarget, site, customTargets, d);
    case JumpPreference::em:
        return performPreferred(code, JumpProbe::emTarget, site, customTargets, d);
    case JumpPreference::custom:
        if (chosenCustomApp) {
            return performPreferred(code, chosenCustomApp->jumpTarget(), site, customTargets, d);
        }
        return withFirstStep(automatic(code, site, customTargets, d), "还没有指定 App，按自动选择");
    case JumpPreference::xueqiu:
        return browse(code, QuoteSite::xueqiu, d);
    case JumpPreference::tencent:
        return browse(code, QuoteSite::tencent, d);
    case JumpPreference::peer:
        return skippedForPeer(code);
    }
    return automatic(code, site, customTargets, d);
}

Outcome performPreferred(const std::string& code, const Target& preferred, QuoteSite site,
                         const std::vector<Target>& customTargets, const Dependencies& d) {
    if (d.isRunning(preferred)) {
        Outcome outcome = run(code, preferred, d);
        if (!outcome.blockedByTypingGuard) {
            return outcome;
        }
        return withFirstStep(browse(code, site, d),
                             preferred.title + "焦点在输入框，已中止键入，改用浏览器");
    }
    const std::string reason =
        preferred.title + (d.status(preferred).installed ? "没开" : "未安装");
    if (const auto running = JumpProbe::firstTarget(customTargets, d.isRunning)) {
        return withFirstStep(run(code, *running, d), reason + "，按自动改跳" + running->title);
    }
    return withFirstStep(browse(code, site, d), reason + "，也没有其它行情软件在运行，改用浏览器");
}

std::optional<Target> runningLocalTarget(const AppSettings& settings,
                                         const std::function<bool(const Target&)>& isRunning) {
    const std::vector<Target> customTargets = settings.customTargets();
    std::optional<Target> preferred;
    switch (settings.jumpPreference) {
    case JumpPreference::auto_:
        break;
    case JumpPreference::ths:
        preferred = JumpProbe::thsTarget;
        break;
    case JumpPreference::em:
        preferred = JumpProbe::emTarget;
        break;
    case JumpPreference::custom:
        if (const auto chosen = settings.chosenCustomApp()) {
            preferred = chosen->jumpTarget();
        }
        break;
    case JumpPreference::xueqiu:
    case JumpPreference::tencent:
    case JumpPreference::peer:
        return std::nullopt;
    }
    if (preferred && isRunning(*preferred)) {
        return preferred;
    }
    return JumpProbe::firstTarget(customTargets, isRunning);
}

std::optional<Target> runningLocalTarget(const AppSettings& settings,
                                         const JumpProbe::Desktop& desktop) {
    return runningLocalTarget(settings, [&desktop](const Target& target) {
        return JumpProbe::appStatus(desktop, target).running;
    });
}

int installedMarketAppCount(const AppSettings& settings,
                            const std::function<JumpProbe::AppStatus(const Target&)>& status) {
    std::set<std::string> installed;
    for (const Target& target : JumpProbe::builtInTargets()) {
        if (status(target).installed) {
            installed.insert(target.bundleIdentifier);
        }
    }
    for (const CustomJumpApp& app : settings.customApps) {
        if (status(app.jumpTarget()).installed) {
            installed.insert(app.bundleID);
        }
    }
    return static_cast<int>(installed.size());
}

int installedMarketAppCount(const AppSettings& settings, const JumpProbe::Desktop& desktop) {
    return installedMarketAppCount(settings, [&desktop](const Target& target) {
        return JumpProbe::appStatus(desktop, target);
    });
}

std::optional<Target>
fallbackTarget(const AppSettings& settings, const std::string& failedTargetID,
               const std::function<JumpProbe::AppStatus(const Target&)>& status) {
    for (const Target& target : candidates(settings)) {
        if (target.id != failedTargetID && status(target).running) {
            return target;
        }
    }
    return std::nullopt;
}

std::optional<Target> fallbackTarget(const AppSettings& settings, const std::string& failedTargetID,
                                     const JumpProbe::Desktop& desktop) {
    return fallbackTarget(settings, failedTargetID, [&desktop](const Target& target) {
        return JumpProbe::appStatus(desktop, target);
    });
}

} // namespace JumpDispatch

namespace HitPresentation {

std::optional<StockHit> directJumpHit(const std::vector<StockHit>& hits, HitAction action) {
    if (action != HitAction::jumpDirectly || hits.empty()) {
        return std::nullopt;
    }
    if (hits.size() == 1 || RecognitionService::isSingleMatch(hits)) {
        return hits.front();
    }
    return std::nullopt;
}

} // namespace HitPresentation

} // namespace nerevo
