/*
 * Carries out one jump and tells its course in an Outcome. runJump builds a Run, and perform()
 * takes it through code check, launch, inspection, activation, typing and verification, with the
 * process id, window and deadline passed on in its fields. A stage that fails returns the Outcome
 * at once with a failure kind and a problem text. Concurrent runs meet in the shared
 * JumpCoordinator: its generation shows that a newer run has begun, its claim guards the typing.
 * On the accessibility bus elements are read, off it window titles and lines from the screen.
 */
#include "jump/JumpProbeRun.h"

#include "core/KeyNames.h"
#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "jump/JumpInjection.h"
#include "jump/JumpProbeInspection.h"
#include "jump/JumpProbeLaunch.h"
#include "recognition/StockCodeRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace nerevo::JumpProbe {

namespace {

using namespace std::chrono_literals;
using platform::AXElement;
using Generation = JumpCoordinator::Generation;

// Counts from the search for the window, after the launch wait, and also limits the reads of the
// verification. The caller's time-out bounds the launch wait only.
constexpr auto kInspectionBudget = 8s;
constexpr auto kActivationPoll = 1ms;
constexpr double kReturnPause = 0.6;
constexpr double kPauseSlice = 0.02;
constexpr double kBeforeVerification = 1.0;
constexpr auto kVerificationWindow = 1200ms;
// If the reads took no time, this pause would allow eight of them in the 1200 ms window, at 0, 150
// and so on up to 1050 ms.
constexpr double kVerificationPoll = 0.15;
// The baseline and the read it is compared with in verify() must use the same budget, or an
// unchanged page could differ merely in how much of it was read.
constexpr int kBaselineBudget = 300;
constexpr int kVerificationBudget = 240;
// How much of a refused code the problem text echoes.
constexpr std::size_t kEchoedCodeLimit = 32;

const std::string kSuperseded = "已被新的跳转取代";
const std::string kSupersededBeforeKeys = "已被新的跳转取代，没有发送按键。";
const std::string kSupersededAfterKeys = "已被新的跳转取代，部分按键已发送。";

// The time-out as the problem texts name it: truncated to whole seconds.
long long wholeSeconds(double seconds) {
    // NaN and infinity have no whole value, and converting a double beyond the range of long long
    // is undefined, hence this test and the clamp below. 12.9 gives 12.
    if (!std::isfinite(seconds)) {
        return 0;
    }
    return static_cast<long long>(std::clamp(std::trunc(seconds), -1e15, 1e15));
}

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string upper(std::string_view text) {
    std::string result(text);
    // The parameter is an unsigned char because std::toupper is undefined for negative values,
    // which the bytes of UTF-8 text can have as plain char.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return result;
}

// The separator depends on what has been gathered so far, so empty texts at the front add no
// space. The baseline and the read compared with it both go through here, which makes them
// comparable as single strings.
std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const std::string& text : texts) {
        if (!result.empty()) {
            result += ' ';
        }
        result += text;
    }
    return result;
}

bool isSearchCapable(std::string_view role) {
    return role == platform::ax::textFieldRole || role == platform::ax::searchFieldRole ||
           role == platform::ax::comboBoxRole;
}

bool isOneOfWindows(std::optional<std::uint32_t> window,
                    const std::vector<std::uint32_t>& windows) {
    // No active window counts as not being one of them, so the caller takes the program to be out
    // of focus.
    return window && std::find(windows.begin(), windows.end(), *window) != windows.end();
}

// Looks every 1 ms until the application is in front; false when it is not within the time.
bool waitUntilInFront(const platform::Clock& clock,
                      const std::function<void(double seconds)>& sleep,
                      const std::function<bool()>& inFront, std::chrono::milliseconds timeout) {
    const auto deadline = clock.monotonicNow() + timeout;
    // The look comes before the time test: inFront is asked at least once even with a time-out of
    // 0, and an application already in front costs no sleep.
    while (true) {
        if (inFront()) {
            return true;
        }
        if (clock.monotonicNow() >= deadline) {
            return false;
        }
        sleep(std::chrono::duration<double>(kActivationPoll).count());
    }
}

// The state of one jump, made for a single perform(): the outcome and its steps gather in fields
// that nothing resets. The target and the dependencies are held by reference and must outlive the
// object.
class Run {
public:
    // Without a desktop the system clock times the launch wait; perform() then ends the run before
    // anything else needs the desktop.
    Run(std::string_view code, const Target& target, const LaunchDependencies& deps, double timeout)
        : rawCode_(code)
        , target_(target)
        , deps_(deps)
        , timeout_(timeout)
        , coordinator_(JumpCoordinator::shared())
        , clock_(deps.desktop ? deps.desktop->clock : platform::systemClock()) {}

    Outcome perform() {
        // Taken before the code is checked, so the outcome carries a generation on every path, a
        // refused code included.
        generation_ = coordinator_.beginJump();
        code_ = StockCodeRules::normalize(rawCode_);
        outcome_.target = target_.title;
        outcome_.targetID = target_.id;
        outcome_.code = code_;
        outcome_.generation = generation_;
        start_ = clock_.monotonicNow();

        // Judged on the code as it was given, not on the normalized one. Without a market the run
        // ends here, before anything is launched.
        const auto market = StockCodeRules::market(rawCode_);
        if (!market) {
            return end(FailureKind::notAccepted,
                       "“" + Utf8Text::singleLine(rawCode_, kEchoedCodeLimit) +
                           "”不是合法的证券代码，没有发送任何按键。",
                       "代码形态不合法");
        }
        step("代码校验：" + code_ + " · 市场 " + upper(toRaw(*market)), true);

        // Has to be asked before waitForLaunch: once that has answered ready, a cold start can no
        // longer be told from an application that was running all along.
        const bool wasRunning = deps_.running(target_).has_value();
        const auto launchStart = clock_.monotonicNow();
        const LaunchDecision decision = waitForLaunch(target_, deps_, timeout_, clock_);
        const std::string seconds = std::to_string(wholeSeconds(timeout_));
        switch (decision.kind) {
        case LaunchDecision::Kind::launchFailed:
            return end(FailureKind::launchFailed,
                       "启动" + target_.title + "失败：" + decision.message,
                       "启动失败：" + decision.message);
        case LaunchDecision::Kind::signInTimeout:
            return end(FailureKind::notReady,
                       target_.title + "已启动，但 " + seconds + " 秒内仍停在登录页。",
                       "登录页等待超时");
        case LaunchDecision::Kind::notReady:
            return end(FailureKind::notReady,
                       target_.title + "已启动，但行情界面没有在 " + seconds + " 秒内就绪。",
                       "启动后等待行情界面超时");
        case LaunchDecision::Kind::notInstalled:
            return end(FailureKind::notInstalled, target_.title + "没有安装，无法打开。",
                       "目标未安装");
        case LaunchDecision::Kind::ready:
            break;
        }
        pid_ = decision.processId;

        // The process may have ended since it was found ready. The null test must come first, as
        // isRunningApplication() dereferences the desktop.
        if (!deps_.desktop || !isRunningApplication(pid_)) {
            return end(FailureKind::notReady, target_.title + "已启动，但读取进程信息失败。",
                       "读取进程信息失败");
        }
        const Desktop& desktop = *deps_.desktop;
        if (!wasRunning) {
            const double took =
                std::chrono::duration<double>(clock_.monotonicNow() - launchStart).count();
            step("冷启动：已启动并就绪（" + oneDecimal(took) + " 秒）", true);
        }
        return inspectAndType(desktop);
    }

private:
    // Each check that can refuse stands before the first key, so its problem text can say that
    // none was sent. The budget is tested again after the slow stages, since a scan cut short by
    // the deadline could otherwise pass for a page without a sign-in.
    Outcome inspectAndType(const Desktop& desktop) {
        const Inspection in{desktop.accessibility, clock_};
        // The page as the sign-in scan reads it is read once: the baseline takes it again.
        // The focus, the search field and the verification are read live.
        ReadCache pageReads;
        const Inspection page{desktop.accessibility, clock_, &pageReads};
        // Replaces the unlimited deadline the field starts with; from here on overBudget() can be
        // true.
        deadline_ = clock_.monotonicNow() + kInspectionBudget;
        const AXElement application = applicationElement(pid_);
        auto found = findMainWindow(desktop, page, target_, pid_);
        if (!found) {
            return end(FailureKind::noWindow,
                       target_.title + "没有可用主窗口（可能停在启动页/登录页），没有发送按键。",
                       "没有可用主窗口");
        }
        window_ = std::move(*found);
        outcome_.road = std::string(toRaw(window_.road));
        const bool onBus = window_.road == Road::accessibility;
        step("主窗口：" + (window_.title ? outsideText(*window_.title) : "（无标题）"), true);

        if (overBudget()) {
            return timedOut();
        }
        // Off the bus the title is all there is to see before the window is in front; its page
        // is read once it is, before any key.
        if (const auto reason = onBus ? signInReason(page, window_.element, deadline_)
                                      : signInReasonOf({window_.title.value_or("")})) {
            return signInPage(*reason);
        }
        if (overBudget()) {
            return timedOut();
        }
        // A superseded run must not pull its application to the front over that of the newer one.
        if (!coordinator_.isCurrent(generation_)) {
            return end(FailureKind::cancelled, kSupersededBeforeKeys, kSuperseded);
        }
        const bool activated = onBus ? activateAndWait(desktop.workspace, clock_, deps_.sleep, pid_)
                                     : activateWindowAndWait(desktop.workspace, clock_, deps_.sleep,
                                                             window_.window.id, window_.windows);
        if (!activated) {
            return end(FailureKind::activationFailed,
                       "无法把" + target_.title + "切到前台，没有发送按键。", "无法切到前台");
        }
        step("已切到前台", true);
        if (overBudget()) {
            return timedOut();
        }
        // Only this target has its search field focused first. A failure is recorded as a step but
        // does not end the run; on the bus the focus check below still has its say.
        if (target_.bundleIdentifier == emTarget.bundleIdentifier) {
            if (onBus) {
                focusSearchField(in, application, window_.element);
                pageReads.clear(); // pressing the field may change the page
            } else {
                step("聚焦行情搜索框失败", false); // a window off the bus has no fields to find
            }
        }
        if (overBudget()) {
            return timedOut();
        }
        // Off the bus nothing tells where the keyboard focus is: no step and no guard.
        if (const auto focused = onBus ? focusedElement(in, application) : std::nullopt) {
            const std::string role = readText(in, *focused, platform::ax::role).value_or("未知");
            const std::string title =
                outsideText(readText(in, *focused, platform::ax::title).value_or(""));
            const std::string value = readText(in, *focused, platform::ax::value).value_or("");
            step("键入前焦点：role=" + role + (title.empty() ? "" : " title=" + title), true);
            if (typingGuardBlocks(role, value, target_.isTested)) {
                outcome_.blockedByTypingGuard = true;
                return end(
                    FailureKind::typingBlocked,
                    "焦点停在" +
                        (title.empty() ? std::string("一个输入框") : "「" + title + "」输入框") +
                        "里" + "（可能是登录页），不确定会敲到哪里，已中止。",
                    "焦点在输入框，已中止键入");
            }
        }
        if (overBudget()) {
            return timedOut();
        }
        // Refused as a whole here, so that a code over the limit is never typed in part.
        if (!JumpInjectionPlan::canInject(code_)) {
            return end(FailureKind::notAccepted, "代码长度超出单次注入上限，没有发送任何按键。",
                       "代码超出单次注入上限");
        }

        // The baseline comes before the claim: a slow application must not keep the keyboard
        // from a newer run while it is read.
        const std::vector<std::string> baselineTexts = pageTexts(desktop, page, kBaselineBudget);
        if (!onBus) {
            // The title was judged before the window was in front. Now the lines read from the
            // screen are judged with it, and they can show a sign-in page that the title does not
            // give away.
            if (const auto reason =
                    signInReasonOf({window_.title.value_or(""), false, 0, {}, baselineTexts})) {
                return signInPage(*reason);
            }
        }
        const std::string baseline = joined(baselineTexts);

        JumpCoordinator::TypingClaim claim(coordinator_, generation_);
        // The claim can be missed in two ways. A run that is still the newest found an earlier one
        // typing for too long; one that is not was superseded. The second test also stops a run
        // that got the claim but was overtaken meanwhile.
        if (!claim.held() && coordinator_.isCurrent(generation_)) {
            return end(FailureKind::cancelled, "上一次跳转还在键入，这次没有发送按键。",
                       "等待键盘超时");
        }
        if (!claim.held() || !coordinator_.isCurrent(generation_)) {
            return end(FailureKind::cancelled, kSupersededBeforeKeys, kSuperseded);
        }
        if (auto stopped = typeAndReturn(desktop)) {
            return *stopped;
        }
        claim.release(); // the verification posts no keys
        return verify(desktop, in, baseline);
    }

    // The texts the page shows: its elements' (inputs left out) on the bus, else the lines
    // read from the screen inside the window, each read bounded by the inspection deadline.
    std::vector<std::string> pageTexts(const Desktop& desktop, const Inspection& in, int budget) {
        // The budget counts on the bus only. Off it the call also renews the stored window, and a
        // read that fails gives no texts, just like an empty page.
        std::vector<std::string> texts;
        if (window_.road == Road::accessibility) {
            collectTexts(in, applicationElement(pid_), budget, deadline_, texts);
            return texts;
        }
        // Where the window is now: it may have moved since it was found.
        for (const platform::AppWindow& shown :
             desktop.workspace.windowsOf(pid_, target_.bundleIdentifier)) {
            // If the window is no longer listed, the frame known last stays in use.
            if (shown.id == window_.window.id) {
                window_.window = shown;
            }
        }
        return desktop.pages.read(window_.window.frame, deadline_, clock_)
            .value_or(std::vector<std::string>{});
    }

    // Whether the text shows the code: as a text on the bus, where inputs are left out; on a
    // line read from the screen only beside the security's name, as the search field the code
    // was typed into cannot be told from the page there.
    bool showsCode(const std::string& text, const std::vector<std::string>& names) const {
        if (window_.road == Road::accessibility) {
            return text.find(code_) != std::string::npos;
        }
        return lineShowsSecurity(text, code_, names);
    }

    // The problem text says that no key was sent, so this may be called only before the typing.
    Outcome signInPage(const std::string& reason) {
        step("检测到登录页：" + reason, false);
        outcome_.failure = FailureKind::loginPage;
        outcome_.problem = target_.title + "停在登录页（" + reason + "），没有发送按键。" +
                           "登录后再点「试一次」。";
        return outcome_;
    }

    // Up to Return; an outcome when the run ended before it.
    std::optional<Outcome> typeAndReturn(const Desktop& desktop) {
        if (!desktop.keys) {
            return keyRefused();
        }
        // The last member lets the typing ask whether the keys would still reach the target. It
        // refers to this run and to the desktop, so the injection must not outlive the call.
        const KeyInjection injection{*desktop.keys, coordinator_, deps_.sleep,
                                     [this, &desktop] { return inFront(desktop.workspace); }};
        const Typing typing = typeCode(injection, code_, generation_);
        switch (typing.stop) {
        case Typing::Stop::superseded:
            return superseded(typing.events);
        case Typing::Stop::focusLost:
            return focusLost(typing.events);
        case Typing::Stop::keyRefused:
            return keyRefused();
        case Typing::Stop::finished:
            break;
        }
        // A newer run may have begun since the last key, and the claim alone does not show that.
        if (!coordinator_.isCurrent(generation_)) {
            return superseded(typing.events);
        }
        step("已直接键入 " + code_, true);
        // In slices, so that a superseded run lets go at once.
        for (double paused = 0; paused < kReturnPause - 1e-9; paused += kPauseSlice) {
            deps_.sleep(kPauseSlice);
            if (!coordinator_.isCurrent(generation_)) {
                return superseded(typing.events);
            }
        }
        // The focus may have moved during the pause, and Return in another program's window could
        // confirm something there.
        if (!injection.targetInFront()) {
            return focusLost(typing.events);
        }
        if (!pressReturn(injection)) {
            return keyRefused();
        }
        step("已发送 " + std::string(KeyNames::key(KeyNames::Key::enter)), true);
        NerevoLog::event(LogLevel::info, "nv.jump.inject.ok",
                         {{"target", target_.id},
                          {"stock", code_},
                          {"events", std::to_string(typing.events + 2)},
                          {"road", outcome_.road}});
        return std::nullopt;
    }

    Outcome verify(const Desktop& desktop, const Inspection& in, const std::string& baseline) {
        // Read any sooner, the page could still be the one from before Return.
        deps_.sleep(kBeforeVerification);
        // Looked up off the bus only, where showsCode() needs a name beside the code; on the bus
        // the list stays empty and unused.
        const std::vector<std::string> names =
            window_.road == Road::x11 ? desktop.names.namesOf(code_) : std::vector<std::string>{};
        // Whichever comes first ends the reads: 1.2 s from now or what is left of the inspection
        // budget. With 0.5 s left, the window is 0.5 s.
        const auto verificationDeadline =
            std::min(deadline_, clock_.monotonicNow() + kVerificationWindow);
        bool found = false;
        while (!found && clock_.monotonicNow() < verificationDeadline) {
            const std::vector<std::string> texts = pageTexts(desktop, in, kVerificationBudget);
            found = std::any_of(texts.begin(), texts.end(),
                                [&](const std::string& text) { return showsCode(text, names); });
            if (!found) {
                deps_.sleep(kVerificationPoll);
            }
        }
        // Success rests on the code being seen on the page, not on the keys having been sent, so a
        // run that typed everything can still end as notAccepted.
        outcome_.success = found;
        if (found) {
            step("校验：页面里出现 " + code_, true);
            return outcome_;
        }
        // One more live read. It only words the last step: a page that changed without showing the
        // code is still a failure, left to the user to check.
        const bool changed = joined(pageTexts(desktop, in, kBaselineBudget)) != baseline;
        step("校验：页面里没有出现 " + code_ + "（内容" + (changed ? "有变化" : "未变化") + "）",
             false);
        outcome_.failure = FailureKind::notAccepted;
        outcome_.problem = "已键入代码并回车，但页面里没有出现该代码；请人工确认是否跳转成功。";
        return outcome_;
    }

    // 东方财富 takes the code in its quote search field, which may not have the focus.
    void focusSearchField(const Inspection& in, const AXElement& application,
                          const AXElement& window) {
        constexpr int kAttempts = 3;
        bool focused = false;
        for (int attempt = 1; attempt <= kAttempts && !focused && !overBudget(); ++attempt) {
            if (auto field = findSearchField(in, window, deadline_)) {
                // Set before the calls on the field below, so that an application that hangs does
                // not hold the run up for long.
                field->setMessagingTimeout(kElementTimeout);
                if (in.accessibility.setAttributeValue(*field, platform::ax::focused, true) ==
                    platform::AXError::success) {
                    in.accessibility.performAction(*field, platform::ax::pressAction);
                    deps_.sleep(0.15);
                    deps_.sleep(0.2);
                    const auto now = focusedElement(in, application);
                    focused =
                        now && isSearchCapable(readText(in, *now, platform::ax::role).value_or(""));
                }
            }
            // No pause after the last attempt, as no other follows it.
            if (!focused && attempt < kAttempts) {
                deps_.sleep(0.15);
            }
        }
        step(focused ? "已聚焦行情搜索框" : "聚焦行情搜索框失败", focused);
    }

    // Needs deps_.desktop to be set. An entry marked as terminated does not count, even if its
    // process id matches.
    bool isRunningApplication(int pid) const {
        const auto running = deps_.desktop->workspace.runningApplications();
        return std::any_of(running.begin(), running.end(),
                           [pid](const platform::RunningApplication& app) {
                               return app.processId == pid && !app.isTerminated;
                           });
    }

    bool overBudget() const { return clock_.monotonicNow() >= deadline_; }

    // Whether the keys would reach the application: its process is in front, or off the bus
    // one of its windows is the active one.
    bool inFront(platform::Workspace& workspace) const {
        // The same test that the activation waited for, so a window accepted there still counts as
        // in front here.
        if (window_.road == Road::accessibility) {
            return workspace.frontmostProcessId() == pid_;
        }
        return isOneOfWindows(workspace.activeWindow(), window_.windows);
    }

    // Times run from start_, which perform() sets before its first step.
    void step(std::string detail, bool ok) {
        outcome_.recordStep(std::move(detail), ok,
                            elapsedMilliseconds(start_, clock_.monotonicNow()));
    }

    // The common way to fail: the problem is the text for the whole run, while the last step
    // closes the list of steps as a failed one.
    Outcome end(FailureKind failure, std::string problem, std::string lastStep) {
        outcome_.failure = failure;
        outcome_.problem = std::move(problem);
        outcome_.success = false;
        step(std::move(lastStep), false);
        return outcome_;
    }

    // For use before the typing only, since its text says that no key was sent.
    Outcome timedOut() {
        return end(FailureKind::timeout, target_.title + "响应太慢，探测已超时，没有发送按键。",
                   "探测超时");
    }

    // The number of key events sent so far picks the text: 0 says that nothing was typed, anything
    // above it that part of the keys went out.
    Outcome superseded(int events) {
        return end(FailureKind::cancelled,
                   events > 0 ? kSupersededAfterKeys : kSupersededBeforeKeys, kSuperseded);
    }

    // With events above 0 the text also says that Return was not pressed, so this must not be
    // called after pressReturn().
    Outcome focusLost(int events) {
        return end(FailureKind::activationFailed,
                   target_.title + (events > 0
                                        ? "已不在前台，已停止键入，部分按键已发送，没有按回车。"
                                        : "已不在前台，已停止键入，没有发送按键。"),
                   "焦点已离开" + target_.title);
    }

    Outcome keyRefused() {
        return end(FailureKind::activationFailed, "无法向" + target_.title + "发送按键，已中止。",
                   "按键发送失败");
    }

    std::string rawCode_;
    const Target& target_;
    const LaunchDependencies& deps_;
    double timeout_;
    JumpCoordinator& coordinator_;
    const platform::Clock& clock_;
    Generation generation_ = 0;
    std::string code_;
    Outcome outcome_;
    std::chrono::steady_clock::time_point start_;
    // The greatest time point stands for no limit, so overBudget() is false until the inspection
    // begins.
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    int pid_ = 0;
    MainWindow window_;
};

} // namespace

Outcome runJump(std::string_view code, const Target& target, const LaunchDependencies& dependencies,
                double timeoutSeconds) {
    // The Run is a temporary that ends with this statement, so the references it holds to the
    // caller's arguments stay valid throughout.
    return Run(code, target, dependencies, timeoutSeconds).perform();
}

bool activateAndWait(platform::Workspace& workspace, const platform::Clock& clock,
                     const std::function<void(double seconds)>& sleep, int processId,
                     std::chrono::milliseconds timeout) {
    // The request alone proves nothing, as the desktop may delay or refuse it; the result comes
    // from reading the frontmost process afterwards.
    workspace.activate(processId);
    return waitUntilInFront(
        clock, sleep, [&] { return workspace.frontmostProcessId() == processId; }, timeout);
}

bool activateWindowAndWait(platform::Workspace& workspace, const platform::Clock& clock,
                           const std::function<void(double seconds)>& sleep, std::uint32_t window,
                           const std::vector<std::uint32_t>& windows,
                           std::chrono::milliseconds timeout) {
    // One window is asked for, but any in the list is accepted: a dialog of the same program may
    // take the focus in its place.
    workspace.activateWindow(window);
    return waitUntilInFront(
        clock, sleep, [&] { return isOneOfWindows(workspace.activeWindow(), windows); }, timeout);
}

} // namespace nerevo::JumpProbe
