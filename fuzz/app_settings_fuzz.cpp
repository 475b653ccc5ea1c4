// The stored settings record: decoding (with its migrations), and what the derived values make
// of it. A record that was read and written once reads back as itself, so that no load and
// save cycle changes the user's settings.

#include "FuzzCheck.h"
#include "appsettings/AppSettings.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = decodeAppSettings(fuzz::textOf(data, size));
    const auto* settings = std::get_if<AppSettings>(&decoded);
    if (settings == nullptr) {
        return 0;
    }
    (void)settings->recognizerOptions();
    (void)settings->uiScaleFactor();
    (void)settings->resolvedKindPriority();
    (void)settings->effectiveHistoryLimit();
    (void)settings->effectiveAutoDismissSeconds();
    (void)settings->effectiveSelectionDelay();
    (void)settings->autoUpdateLastCheckTime();
    (void)settings->quoteSite();

    // Texts decoded from JSON are UTF-8, so the record can always be written.
    const auto written = encodeAppSettings(*settings);
    fuzz::check(written.has_value(), "a decoded record can be written");
    const auto reread = decodeAppSettings(*written);
    const auto* again = std::get_if<AppSettings>(&reread);
    fuzz::check(again != nullptr, "a written record reads");
    fuzz::check(encodeAppSettings(*again) == written, "a written record reads back as itself");
    return 0;
}
