#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

enum class AppUpdateInstallPhase {
    idle,
    checking,
    found,
    downloading,
    readyToInstall,
    installing,
    installed,
    failed,
};

inline constexpr AppUpdateInstallPhase kAllAppUpdateInstallPhases[] = {
    AppUpdateInstallPhase::idle,           AppUpdateInstallPhase::checking,
    AppUpdateInstallPhase::found,          AppUpdateInstallPhase::downloading,
    AppUpdateInstallPhase::readyToInstall, AppUpdateInstallPhase::installing,
    AppUpdateInstallPhase::installed,      AppUpdateInstallPhase::failed};

// The raw value is the case name ("readyToInstall").
std::string_view toRaw(AppUpdateInstallPhase phase);
std::optional<AppUpdateInstallPhase> appUpdateInstallPhaseFromRaw(std::string_view raw);
// From downloading on, the settings page shows the phase in place of the last check.
bool showsProgress(AppUpdateInstallPhase phase);

// What the settings page shows of a found update. Every transition replaces the whole value.
struct AppUpdateInstallProgress {
    AppUpdateInstallPhase phase = AppUpdateInstallPhase::idle;
    std::string version; // display version
    std::string build;
    // Ready, but installed only when the program quits (automatic installation is off).
    bool installsOnQuit = false;

    static AppUpdateInstallProgress checking();
    static AppUpdateInstallProgress found(std::string version, std::string build);
    static AppUpdateInstallProgress downloading(std::string version, std::string build);
    static AppUpdateInstallProgress readyToInstall(std::string version, std::string build);
    static AppUpdateInstallProgress readyToInstallOnQuit(std::string version, std::string build);
    static AppUpdateInstallProgress installing(std::string version, std::string build);
    static AppUpdateInstallProgress installed(std::string version, std::string build);
    static AppUpdateInstallProgress failed();
    static AppUpdateInstallProgress reset();

    bool showsProgress() const { return nerevo::showsProgress(phase); }
    // The status line of the phase; none while idle.
    std::optional<std::string> text() const;

    bool operator==(const AppUpdateInstallProgress&) const = default;
};

} // namespace nerevo
