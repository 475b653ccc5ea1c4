#pragma once

#include "platform/Image.h"
#include "platform/Queues.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo {

// Why a region could not be captured. It carries no user-facing text of its own beyond the
// reason of `failed`.
struct ScreenCaptureFailure {
    enum class Kind { failed, permissionDenied, noDisplay };
    Kind kind = Kind::failed;
    std::string reason; // only for failed

    static ScreenCaptureFailure failed(std::string reason) {
        return {Kind::failed, std::move(reason)};
    }
    static ScreenCaptureFailure permissionDenied() { return {Kind::permissionDenied, {}}; }
    static ScreenCaptureFailure noDisplay() { return {Kind::noDisplay, {}}; }
    bool operator==(const ScreenCaptureFailure&) const = default;
};

using ScreenCaptureResult = std::variant<platform::Image, ScreenCaptureFailure>;

// Still images of screen rectangles, and what is known of the permission to take them: the
// quick test, and whether a probe or capture has worked in this run. One per process, owned by
// the app shell; the settings window and the diagnostics read the same one. The platform work
// runs on the given work queue and every completion on the main queue; the capture, the screens
// and both queues outlive what this object started.
class ScreenRegionCapture {
public:
    static constexpr std::string_view kRegionTooSmall = "选中的区域太小了";

    using Completion = std::function<void(ScreenCaptureResult)>;

    ScreenRegionCapture(platform::ScreenCapture& capture, const platform::Screens& screens,
                        platform::TaskQueue& work, platform::MainQueue& main);

    bool preflightAccess() const { return capture_.preflightAccess(); }
    void requestAccess() const { capture_.requestAccess(); }
    bool probeSucceeded() const;
    std::string lastProbeError() const;
    // The quick test, else whether a probe or capture worked earlier in this run.
    bool hasCaptureAccess() const;

    // Asks for the displays and takes one pixel of the first; true when both worked.
    void probeAccess(std::function<void(bool)> completion);
    // A rectangle in global points (y up from the primary's lower left).
    void capture(const platform::Rect& global, Completion completion);
    // A rectangle in display coordinates (y down from the main display's top left).
    void captureDisplayRect(const platform::Rect& display, Completion completion);
    // What an overlay over the frame (global points) shows under its dimming on a desktop that
    // does not composite translucent windows: the screen as it is now. None where translucency
    // works, or when the capture fails.
    void captureBackdrop(const platform::Rect& global,
                         std::function<void(std::optional<platform::Image>)> completion);

    // What one capture takes from which display, and at what size.
    struct Plan {
        platform::CaptureDisplay display;
        platform::Rect source; // in the display's own coordinates
        int width = 0;
        int height = 0;
        bool operator==(const Plan&) const = default;
    };
    // The rectangle widened to whole points: origin down, far edges up. A side that is not
    // positive stays empty.
    static platform::Rect integral(const platform::Rect& rect);
    // The display under the centre of the widened rectangle and the part of it on that display.
    static std::variant<Plan, ScreenCaptureFailure>
    plan(const platform::Rect& display, const std::vector<platform::CaptureDisplay>& displays);
    static ScreenCaptureFailure failure(const platform::ScreenCaptureError& error);
    // Domain, space, code, "：", description.
    static std::string probeErrorText(const platform::ScreenCaptureError& error);

private:
    struct State {
        std::mutex mutex;
        bool probeSucceeded = false;
        std::string lastProbeError;
        void recordSuccess();
    };

    static ScreenCaptureResult captureNow(platform::ScreenCapture& capture, State& state,
                                          const platform::Rect& display);

    platform::ScreenCapture& capture_;
    const platform::Screens& screens_;
    platform::TaskQueue& work_;
    platform::MainQueue& main_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace nerevo
