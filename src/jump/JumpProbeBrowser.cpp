#include "jump/JumpProbeBrowser.h"

#include "recognition/StockCodeRules.h"

namespace nerevo::JumpProbe {

Outcome openInBrowser(std::string_view code, QuoteSite site, const BrowserDependencies& deps,
                      const platform::Clock& clock) {
    Outcome outcome;
    outcome.target = "浏览器 · " + std::string(displayName(site));
    outcome.code = StockCodeRules::normalize(code);
    const auto start = clock.monotonicNow();
    auto record = [&](std::string detail, bool ok) {
        outcome.recordStep(std::move(detail), ok, elapsedMilliseconds(start, clock.monotonicNow()));
    };
    const QuoteURLResult address = StockCodeRules::quoteURL(code, site);
    if (const auto* error = std::get_if<QuoteError>(&address)) {
        outcome.problem = error->message;
        record("地址生成失败：" + error->message, false);
        return outcome;
    }
    const std::string& url = std::get<std::string>(address);
    record("地址：" + url, true);
    if (deps.open(url)) {
        record("已交给系统默认浏览器", true);
        deps.log({LogLevel::info, "nv.jump.browser.ok", {{"url", url}}, std::nullopt});
        outcome.success = true;
    } else {
        outcome.problem = "系统没有接受这个地址。";
        record("系统没有接受这个地址", false);
    }
    return outcome;
}

void logOutcome(const Outcome& outcome, std::string_view name, const LogFunction& log) {
    const std::size_t unrecorded = outcome.steps.size() > outcome.stepRecords.size()
                                       ? outcome.steps.size() - outcome.stepRecords.size()
                                       : 0;
    for (std::size_t i = 0; i < unrecorded; ++i) {
        log({LogLevel::info,
             "nv.jump.step",
             {{"idx", std::to_string(i + 1)}, {"ok", "1"}, {"elapsed_ms", "0"}},
             outcome.steps[i]});
    }
    for (const Outcome::StepRecord& step : outcome.stepRecords) {
        log({step.ok ? LogLevel::info : LogLevel::warn,
             "nv.jump.step",
             {{"idx", std::to_string(step.index)},
              {"ok", step.ok ? "1" : "0"},
              {"elapsed_ms", std::to_string(step.elapsedMS)}},
             step.detail});
    }
    LogFields fields;
    if (outcome.failure) {
        fields.emplace_back("code", logCode(*outcome.failure));
    } else if (outcome.success) {
        fields.emplace_back("code", "jump_ok");
    }
    fields.emplace_back("target", outcome.target);
    fields.emplace_back("market_code", outcome.code);
    fields.emplace_back("steps", std::to_string(outcome.steps.size()));
    fields.emplace_back(
        "elapsed_ms",
        std::to_string(outcome.stepRecords.empty() ? 0 : outcome.stepRecords.back().elapsedMS));
    if (!name.empty()) {
        fields.emplace_back("name", name);
    }
    if (!outcome.road.empty()) {
        fields.emplace_back("road", outcome.road);
    }
    if (outcome.success) {
        log({LogLevel::info, "nv.jump.ok", std::move(fields),
             outcome.steps.empty() ? std::string("已发送") : outcome.steps.back()});
        return;
    }
    const std::string message = outcome.problem          ? *outcome.problem
                                : !outcome.steps.empty() ? outcome.steps.back()
                                                         : std::string("未知原因");
    log({LogLevel::error, "nv.jump.fail", std::move(fields), message});
}

} // namespace nerevo::JumpProbe
