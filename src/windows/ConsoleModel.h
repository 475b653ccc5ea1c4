#pragma once

// The console's snapshot of the program's state, and how the shell fills it. The console shows
// nothing but this record; it reads neither the settings, the counters nor the cards itself.

#include "appsettings/AppSettings.h"
#include "card/PinnedCardSummary.h"
#include "core/UsageStats.h"
#include "jump/JumpHistory.h"
#include "jump/JumpTargetModel.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nerevo {

struct ConsoleModel {
    // The status dot's colour; blocked also disables the main switch.
    enum class StatusKind { watching, paused, blocked };

    std::string statusLabel;
    std::string statusTitle;
    std::string statusDetail;
    StatusKind statusKind = StatusKind::watching;
    // The main switch: capture on.
    bool enabled = false;
    bool commandCEnabled = false;
    bool regionOCREnabled = false;
    bool clipboardImageEnabled = false;
    // In display order.
    std::vector<TrayTargetOption> targets;
    std::string selectedTargetID;
    UsageStats::WeekSummary week;
    // "歇一会" or "接着盯".
    std::string pauseLabel;
    // Newest first.
    std::vector<PinnedCardSummary> pinnedCards;

    static constexpr const char* kPauseLabel = "歇一会";
    static constexpr const char* kResumeLabel = "接着盯";
};

// Everything one console record is made of, as the shell holds it at the moment of asking.
struct ConsoleModelInputs {
    // The process holds the accessibility permission.
    bool trusted = false;
    bool paused = false;
    AppSettings settings;
    // Newest first.
    std::vector<JumpHistoryEntry> history;
    UsageStats::WeekSummary week;
    // Newest first, their thumbnails drawn at
    // SettingsLayoutMetrics::Tray::pinnedThumbnailSize of the settings' scale.
    std::vector<PinnedCardSummary> pinnedCards;
    // The shell's is-installed and is-running test of market applications.
    TargetStatus targetStatus;
    PeerTargetAvailability peerAvailability = PeerTargetAvailability::hidden();
    // The paired computer's name; none when it is not known.
    std::optional<std::string> peerName;
    PeerPresence peerPresence = PeerPresence::disconnected;
};

// The record for these inputs: the status block by the first rule that holds (no permission,
// paused, watching), the trigger chips, the target options (the paired computer's only while it
// is enabled), the selected id, the week, the pause caption and the pinned cards. Times of day
// are those of the local time zone.
ConsoleModel makeConsoleModel(const ConsoleModelInputs& inputs);

// The paired computer's row of the console, or none while that target is not enabled: its name
// (else the peer preference's title), and "当前跳转" as the hint while it is the preference,
// else its presence.
std::optional<TrayPeerOption> consolePeerOption(const ConsoleModelInputs& inputs);

// Refreshes caused by recognitions come at most once in this long; all others at once.
class ConsoleRefreshThrottle {
public:
    static constexpr std::chrono::milliseconds kInterval{500};

    // True when a refresh asked for now goes ahead; it then counts as the last one.
    bool admit(bool immediate, std::chrono::steady_clock::time_point now);

private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

} // namespace nerevo
