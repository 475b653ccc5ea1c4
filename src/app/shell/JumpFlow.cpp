#include "app/shell/JumpFlow.h"

#include "core/NerevoLog.h"
#include "recognition/FalsePositiveBlocklist.h"
#include "remote/RemoteCrypto.h"

#include <algorithm>

namespace nerevo {

std::shared_ptr<JumpFlow> JumpFlow::create(Services services, Hooks hooks) {
    return std::shared_ptr<JumpFlow>(new JumpFlow(services, std::move(hooks)));
}

JumpFlow::JumpFlow(Services services, Hooks hooks)
    : s_(services)
    , hooks_(std::move(hooks)) {}

std::string JumpFlow::summaryLine(const std::string& name, const std::string& code,
                                  const std::string& target) {
    return name + " " + code + " → " + target;
}

void JumpFlow::wireCard() {
    if (!s_.card) {
        return;
    }
    std::weak_ptr<JumpFlow> weak = weak_from_this();
    s_.card->onWillJump = [weak] {
        if (auto self = weak.lock()) {
            self->rememberOrigin(self->s_.settings.snapshot()->jumpPreference);
        }
    };
    s_.card->onJumped = [weak](const StockHit& hit, const std::string& target,
                               const JumpProbe::Outcome& outcome) {
        if (auto self = weak.lock()) {
            self->handleJumpSucceeded(hit, target, outcome);
        }
    };
    s_.card->onJumpFailed = [weak](const StockHit& hit, const std::string& target,
                                   const JumpProbe::Outcome& outcome) {
        if (auto self = weak.lock()) {
            self->handleCardJumpFailed(hit, target, outcome);
        }
    };
    s_.card->onNotThis = [weak](const StockHit& hit) {
        if (auto self = weak.lock()) {
            self->handleNotThis(hit);
        }
    };
    s_.card->onPinnedCardsChanged = [weak] {
        if (auto self = weak.lock()) {
            self->refreshPanels();
        }
    };
}

void JumpFlow::refreshPanels() {
    hooks_.refreshPanels(true);
}

bool JumpFlow::isRunning(const JumpProbe::Target& target) const {
    return s_.jumps.isRunning && s_.jumps.isRunning(target);
}

bool JumpFlow::jumpLeavesForBrowser(JumpPreference preference) const {
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    auto running = [this](const JumpProbe::Target& target) { return isRunning(target); };
    const bool noneRunning = !JumpProbe::firstTarget(settings->customTargets(), running);
    switch (preference) {
    case JumpPreference::auto_:
        return noneRunning;
    case JumpPreference::ths:
    case JumpPreference::em:
        if (isRunning(preference == JumpPreference::ths ? JumpProbe::thsTarget
                                                        : JumpProbe::emTarget)) {
            return false;
        }
        return noneRunning;
    case JumpPreference::custom:
        if (const auto chosen = settings->chosenCustomApp();
            chosen && isRunning(chosen->jumpTarget())) {
            return false;
        }
        return noneRunning;
    case JumpPreference::xueqiu:
    case JumpPreference::tencent:
        return true;
    case JumpPreference::peer:
        return false;
    }
    return true;
}

void JumpFlow::rememberOrigin(JumpPreference preference) {
    if (s_.jumpReturn) {
        s_.jumpReturn->rememberOrigin(jumpLeavesForBrowser(preference));
    }
}

void JumpFlow::jumpDirectly(const StockHit& hit) {
    if (s_.card) {
        s_.card->dismiss();
    }
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    rememberOrigin(settings->jumpPreference);
    s_.workers.async([weak = weak_from_this(), &main = s_.main, &jumps = s_.jumps, settings, hit] {
        if (weak.expired()) {
            return;
        }
        JumpProbe::Outcome outcome = JumpDispatch::perform(hit.entry->code, *settings, jumps);
        main.async([weak, outcome = std::move(outcome), hit] {
            if (auto self = weak.lock()) {
                self->finishDirectJump(outcome, hit);
            }
        });
    });
}

void JumpFlow::finishDirectJump(const JumpProbe::Outcome& outcome, const StockHit& hit) {
    if (outcome.success) {
        handleJumpSucceeded(hit, outcome.target, outcome);
        return;
    }
    // Nothing was done here: the jump belongs to the paired computer.
    if (outcome.targetID == JumpDispatch::peerTargetID) {
        hooks_.sendToPeer(hit);
        return;
    }
    logJumpOutcome(hit.entry->name, hit.entry->code, outcome.target, outcome);
    record(hit, outcome.target, false);
    showJumpFailure(outcome, hit.entry->name, hit.entry->code);
}

void JumpFlow::record(const StockHit& hit, const std::string& target, bool succeeded) {
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    s_.state.history = s_.historyStore.record(*hit.entry, target, settings->jumpPreference,
                                              succeeded, settings->effectiveHistoryLimit());
}

void JumpFlow::handleJumpSucceeded(const StockHit& hit, const std::string& target,
                                   const JumpProbe::Outcome& outcome) {
    logJumpOutcome(hit.entry->name, hit.entry->code, target, outcome);
    s_.usage.recordJump();
    s_.state.lastJumpSummary = summaryLine(hit.entry->name, hit.entry->code, target);
    record(hit, target, true);
    refreshPanels();
    if (s_.settings.snapshot()->notifyOnJump) {
        postJumpNotification(hit, target);
    }
}

void JumpFlow::handleCardJumpFailed(const StockHit& hit, const std::string& target,
                                    const JumpProbe::Outcome& outcome) {
    logJumpOutcome(hit.entry->name, hit.entry->code, target, outcome);
    s_.usage.recordFailure();
    record(hit, target, false);
    refreshPanels();
}

void JumpFlow::logJumpOutcome(const std::string& name, const std::string& code,
                              const std::string& target, const JumpProbe::Outcome& outcome) {
    const std::string lastStep = outcome.steps.empty() ? std::string() : outcome.steps.back();
    std::string detail;
    if (outcome.success) {
        detail = lastStep.empty() ? "已发送" : lastStep;
    } else {
        detail = outcome.problem ? *outcome.problem : lastStep.empty() ? "未知原因" : lastStep;
    }
    NerevoLog::event(LogLevel::info, outcome.success ? "nv.jump.ok" : "nv.jump.fail",
                     {{"target", target},
                      {"stock", code},
                      {"code", outcome.success ? "jump_ok" : "jump_failed"}},
                     name + " " + detail, s_.log);
    JumpProbe::logOutcome(
        outcome, name, [&log = s_.log](const LogRecord& record) { NerevoLog::write(record, log); });
}

void JumpFlow::showJumpFailure(const JumpProbe::Outcome& outcome, const std::string& name,
                               const std::string& code) {
    s_.usage.recordFailure();
    refreshPanels();
    std::string message;
    if (outcome.problem) {
        message = *outcome.problem;
    } else {
        for (const std::string& step : outcome.steps) {
            message += (message.empty() ? "" : "\n") + step;
        }
    }
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    std::optional<JumpProbe::Target> alternative;
    if (s_.jumps.status) {
        alternative = JumpDispatch::fallbackTarget(*settings, outcome.targetID, s_.jumps.status);
    }
    if (!s_.card) {
        return;
    }
    std::weak_ptr<JumpFlow> weak = weak_from_this();
    CardNotice notice;
    notice.title = "没能跳到 " + name;
    notice.message = message;
    notice.buttonTitle = "改用浏览器";
    notice.isError = true;
    notice.action = [weak, name, code] {
        if (auto self = weak.lock()) {
            self->retryInBrowser(name, code);
        }
    };
    if (alternative) {
        notice.secondButtonTitle = "换一家";
        notice.secondAction = [weak, name, code, target = *alternative] {
            if (auto self = weak.lock()) {
                self->retryWithTarget(name, code, target);
            }
        };
    }
    s_.card->showNotice(notice);
}

void JumpFlow::retryInBrowser(const std::string& name, const std::string& code) {
    if (!s_.jumps.openInBrowser) {
        return;
    }
    const JumpProbe::Outcome outcome =
        s_.jumps.openInBrowser(code, s_.settings.snapshot()->quoteSite(), s_.jumps.browser);
    if (!outcome.success) {
        return;
    }
    logJumpOutcome(name, code, outcome.target, outcome);
    s_.state.lastJumpSummary = summaryLine(name, code, outcome.target);
    refreshPanels();
}

void JumpFlow::retryWithTarget(const std::string& name, const std::string& code,
                               const JumpProbe::Target& target) {
    s_.workers.async(
        [weak = weak_from_this(), &main = s_.main, &jumps = s_.jumps, name, code, target] {
            if (weak.expired() || !jumps.runJump) {
                return;
            }
            JumpProbe::Outcome outcome =
                jumps.runJump(code, target, jumps.launch, JumpProbe::defaultJumpTimeout);
            main.async([weak, outcome = std::move(outcome), name, code] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                if (!outcome.success) {
                    self->showJumpFailure(outcome, name, code);
                    return;
                }
                self->logJumpOutcome(name, code, outcome.target, outcome);
                self->s_.state.lastJumpSummary = summaryLine(name, code, outcome.target);
                self->refreshPanels();
            });
        });
}

void JumpFlow::postJumpNotification(const StockHit& hit, const std::string& target) {
    if (!s_.notifications) {
        return;
    }
    s_.notifications->post({.identifier = RemoteCrypto::randomUUID().value_or(""),
                            .title = "已跳转",
                            .body = summaryLine(hit.entry->name, hit.entry->code, target),
                            .userInfo = {}});
}

void JumpFlow::handleNotThis(const StockHit& hit) {
    hooks_.applySettings([hit](AppSettings& record) {
        record.falsePositiveMarks = FalsePositiveBlocklist::addMark(record.falsePositiveMarks, hit);
    });
}

void JumpFlow::rejump(const JumpHistoryEntry& entry) {
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    const JumpPreference preference =
        jumpPreferenceFromRaw(entry.preference).value_or(JumpPreference::auto_);
    rememberOrigin(preference);
    s_.workers.async(
        [weak = weak_from_this(), &main = s_.main, &jumps = s_.jumps, settings, preference, entry] {
            if (weak.expired()) {
                return;
            }
            JumpProbe::Outcome outcome = JumpDispatch::performWithPreference(
                entry.code, preference, settings->quoteSite(), settings->customTargets(),
                settings->chosenCustomApp(), jumps);
            main.async([weak, outcome = std::move(outcome), entry] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                ShellState& state = self->s_.state;
                self->logJumpOutcome(entry.name, entry.code, outcome.target, outcome);
                if (outcome.success) {
                    state.lastJumpSummary = summaryLine(entry.name, entry.code, outcome.target);
                    std::erase_if(state.history,
                                  [&entry](const JumpHistoryEntry& e) { return e.id == entry.id; });
                    state.history.insert(state.history.begin(), entry);
                    self->s_.historyStore.save(state.history);
                    self->refreshPanels();
                    return;
                }
                state.history = self->s_.historyStore.recordRetryFailure(
                    entry, self->s_.settings.snapshot()->effectiveHistoryLimit());
                self->showJumpFailure(outcome, entry.name, entry.code);
            });
        });
}

} // namespace nerevo
