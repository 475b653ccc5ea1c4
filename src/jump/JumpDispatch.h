#pragma once

// Where one recognised code's jump goes under the user's jump preference, and carrying it out:
// into a market application, onto a quote page, or nowhere here when it belongs to the paired
// computer. A fallback taken on the way is told by a step put in front of the outcome's steps.
// Pure functions over a copy of the settings; everything they touch comes in the dependencies.

#include "appsettings/AppSettings.h"
#include "jump/JumpProbe.h"
#include "jump/JumpProbeBrowser.h"
#include "jump/JumpProbeRun.h"
#include "recognition/StockModel.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

namespace JumpDispatch {

// The jump into a market application, as JumpProbe::runJump makes it.
using RunJump = std::function<JumpProbe::Outcome(
    const std::string& code, const JumpProbe::Target& target,
    const JumpProbe::LaunchDependencies& dependencies, double timeout)>;
// The quote page in the browser, as JumpProbe::openInBrowser opens it.
using OpenInBrowser = std::function<JumpProbe::Outcome(
    const std::string& code, QuoteSite site, const JumpProbe::BrowserDependencies& dependencies)>;

struct Dependencies {
    RunJump runJump = [](const std::string& code, const JumpProbe::Target& target,
                         const JumpProbe::LaunchDependencies& dependencies, double timeout) {
        return JumpProbe::runJump(code, target, dependencies, timeout);
    };
    OpenInBrowser openInBrowser = [](const std::string& code, QuoteSite site,
                                     const JumpProbe::BrowserDependencies& dependencies) {
        return JumpProbe::openInBrowser(code, site, dependencies);
    };
    JumpProbe::LaunchDependencies launch;
    JumpProbe::BrowserDependencies browser;
    // Whether the target's application runs at this moment (asked anew each time).
    std::function<bool(const JumpProbe::Target&)> isRunning;
    // A target's installed and running state, as JumpProbe::appStatus keeps it.
    std::function<JumpProbe::AppStatus(const JumpProbe::Target&)> status;
    double timeout = JumpProbe::defaultJumpTimeout;
};

// Over the desktop (which must outlive them), with the given run; none: JumpProbe::runJump.
Dependencies standardDependencies(const JumpProbe::Desktop& desktop, RunJump runJump = {});

// The target id of the outcome for the paired computer: nothing was done here, the caller
// hands the jump over.
inline constexpr std::string_view peerTargetID = "peer";

// With the settings' preference, quote site, custom targets and chosen custom application.
JumpProbe::Outcome perform(const std::string& code, const AppSettings& settings,
                           const Dependencies& dependencies);
JumpProbe::Outcome performWithPreference(const std::string& code, JumpPreference preference,
                                         QuoteSite site,
                                         const std::vector<JumpProbe::Target>& customTargets,
                                         const std::optional<CustomJumpApp>& chosenCustomApp,
                                         const Dependencies& dependencies);
// Into the preferred target when it runs; otherwise into the first running candidate, else the
// quote page, each with a step saying why. A run refused because the focus was in a text field
// goes to the quote page instead.
JumpProbe::Outcome performPreferred(const std::string& code, const JumpProbe::Target& preferred,
                                    QuoteSite site,
                                    const std::vector<JumpProbe::Target>& customTargets,
                                    const Dependencies& dependencies);

// The market application a jump would use now; none for the quote sites and the peer.
std::optional<JumpProbe::Target>
runningLocalTarget(const AppSettings& settings,
                   const std::function<bool(const JumpProbe::Target&)>& isRunning);
std::optional<JumpProbe::Target> runningLocalTarget(const AppSettings& settings,
                                                    const JumpProbe::Desktop& desktop);
// The installed built-in and custom applications (verified or not), each bundle id once.
int installedMarketAppCount(
    const AppSettings& settings,
    const std::function<JumpProbe::AppStatus(const JumpProbe::Target&)>& status);
int installedMarketAppCount(const AppSettings& settings, const JumpProbe::Desktop& desktop);
// The first other candidate that runs, to offer after the target with this id failed.
std::optional<JumpProbe::Target>
fallbackTarget(const AppSettings& settings, const std::string& failedTargetID,
               const std::function<JumpProbe::AppStatus(const JumpProbe::Target&)>& status);
std::optional<JumpProbe::Target> fallbackTarget(const AppSettings& settings,
                                                const std::string& failedTargetID,
                                                const JumpProbe::Desktop& desktop);

} // namespace JumpDispatch

namespace HitPresentation {

// The hit to jump to at once instead of showing the card: with jumpDirectly, the only hit, or
// the first of several listings of one matched text; none otherwise.
std::optional<StockHit> directJumpHit(const std::vector<StockHit>& hits, HitAction action);

} // namespace HitPresentation

} // namespace nerevo
