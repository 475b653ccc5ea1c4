/*
 * Carries out the shell's commands on services it borrows by reference or pointer, and hands panel
 * refreshes and opening a security to its hooks. Clearing history changes both the store and the
 * shared shell state before the panels redraw. The export asks for a path first, then gathers the
 * environment, writes the package and reports the outcome in a modal alert. Notification clicks
 * are deferred through the main queue and dropped if this object has gone by then.
 */
#include "app/shell/ShellCommands.h"

#include "core/NerevoLog.h"
#include "maintenance/CalendarFields.h"
#include "maintenance/Diagnostics.h"

#include <cstdio>

namespace nerevo {

std::shared_ptr<ShellCommands> ShellCommands::create(Services services, Hooks hooks) {
    return std::shared_ptr<ShellCommands>(new ShellCommands(services, std::move(hooks)));
}

ShellCommands::ShellCommands(Services services, Hooks hooks)
    : s_(std::move(services))
    , hooks_(std::move(hooks)) {}

// Built by hand without the recognition service, so the card can be shown whatever the lexicon's
// state. Each matched text is copied from its entry's name, so the entry has to be set first.
std::vector<StockHit> ShellCommands::demoHits() {
    StockHit moutai;
    moutai.entry = StockEntry("600519", "贵州茅台", QuoteMarket::sh, SecurityKind::a, "GZMT");
    moutai.matchKind = MatchKind::name;
    moutai.matchedText = moutai.entry->name;
    moutai.confidence = 0.9;
    moutai.position = 0;
    StockHit citic;
    citic.entry = StockEntry("06030", "中信证券", QuoteMarket::hk, SecurityKind::hk);
    citic.matchKind = MatchKind::name;
    citic.matchedText = citic.entry->name;
    citic.confidence = 0.9;
    citic.position = 8;
    return {moutai, citic};
}

void ShellCommands::previewCard(platform::Point at) {
    if (s_.card) {
        // With no selection given, the card is placed at the point.
        s_.card->show(demoHits(), std::nullopt, true, at);
    }
}

void ShellCommands::clearHistory() {
    s_.historyStore.clear();
    s_.state.history.clear();
    // The same text ShellState starts with, so the summary reads as it does before any jump.
    s_.state.lastJumpSummary = "还没有跳转过";
    // Comes last, so panels that redraw from the shared state find it already emptied; true asks
    // for an unthrottled refresh.
    hooks_.refreshPanels(true);
}

std::string ShellCommands::exportFileName(std::chrono::system_clock::time_point moment,
                                          std::string_view timeZone) {
    // When the fields cannot be worked out, the defaults of CalendarFields go into the name
    // instead of the export failing.
    const CalendarFields at = calendarFields(moment, timeZone).value_or(CalendarFields{});
    char text[64];
    // Zero padding keeps the width fixed: 5 January 2027, 09:30 gives "20270105-0930". Seconds are
    // left out, so two exports within one minute propose the same name.
    std::snprintf(text, sizeof text, "nerevo-diagnostics-%04d%02d%02d-%02d%02d.zip", at.year,
                  at.month, at.day, at.hour, at.minute);
    return text;
}

void ShellCommands::exportDiagnostics() {
    if (!s_.chooseSaveFile) {
        return;
    }
    const auto destination = s_.chooseSaveFile("打包诊断", exportFileName(s_.clock.now()));
    // A cancelled dialog ends here, before anything is gathered or written and without an alert.
    if (!destination) {
        return;
    }
    DiagnosticEnvironment environment = Diagnostics::currentEnvironment(s_.usage);
    environment.permissions.accessibilityTrusted = s_.accessibility.isTrusted();
    environment.permissions.screenCapturePreflight = s_.regionCapture.preflightAccess();
    environment.permissions.screenCaptureProbeSucceeded = s_.regionCapture.probeSucceeded();
    const auto layout = s_.screens.layout();
    // Only the first screen's scale is reported; with no screens the environment keeps the value
    // it came with.
    if (!layout.screens().empty()) {
        environment.screenScale = layout.screens().front().scale;
    }
    // Precedes the lexicon reads below, so they describe the service after a load has been asked
    // for. A missing entry count is reported as 0.
    s_.recognition.ensureLoaded();
    environment.lexicon.version = s_.recognition.version();
    environment.lexicon.entryCount = std::int64_t(s_.recognition.lexiconEntryCount().value_or(0));
    environment.lexicon.loadProblem = s_.recognition.loadProblem();
    environment.lexicon.loadMilliseconds = s_.recognition.loadMilliseconds();
    environment.lexicon.lexiconPath = s_.recognition.lexiconPath();

    // The clock is read again here: the dialog may have stayed open a while, so this moment can be
    // later than the one in the proposed name.
    const auto error =
        Diagnostics::export_(*s_.settings.snapshot(), std::int64_t(s_.state.history.size()),
                             s_.observer.staleAuthorizationHint(), s_.autoSilence.silencedApps(),
                             environment, *destination, s_.clock.now());
    if (error) {
        // The alert says it in the user's words; the system's own go to the log.
        const auto* cause = std::get_if<std::error_code>(&error->cause);
        // The system's message is logged when the cause is an error code; any other cause logs the
        // same description the alert shows.
        NerevoLog::event(LogLevel::warn, "nv.diag.export.fail", {},
                         cause ? cause->message() : describe(*error), s_.log);
        s_.alerts.runModal({"导出失败", describe(*error), {"好"}});
    } else {
        s_.alerts.runModal({"诊断包已导出", destination->string(), {"好"}});
    }
}

void ShellCommands::handleNotificationClick(const platform::UserNotifications::UserInfo& userInfo) {
    if (!userInfo.contains("code")) {
        return;
    }
    // The user info is captured by value because the task runs after this call has returned.
    s_.main.async([weak = weak_from_this(), userInfo] {
        if (auto self = weak.lock()) {
            self->hooks_.openStock(userInfo);
        }
    });
}

} // namespace nerevo
