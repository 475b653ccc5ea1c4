#include "capture/ScreenRegionCapture.h"

#include <cmath>

namespace nerevo {

using platform::CaptureDisplay;
using platform::Rect;

namespace {

int outputLength(double points, double factor) {
    return std::max(1, int(std::round(points * factor)));
}

} // namespace

void ScreenRegionCapture::State::recordSuccess() {
    std::lock_guard lock(mutex);
    probeSucceeded = true;
    lastProbeError.clear();
}

ScreenRegionCapture::ScreenRegionCapture(platform::ScreenCapture& capture,
                                         const platform::Screens& screens,
                                         platform::TaskQueue& work, platform::MainQueue& main)
    : capture_(capture)
    , screens_(screens)
    , work_(work)
    , main_(main) {}

bool ScreenRegionCapture::probeSucceeded() const {
    std::lock_guard lock(state_->mutex);
    return state_->probeSucceeded;
}

std::string ScreenRegionCapture::lastProbeError() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastProbeError;
}

bool ScreenRegionCapture::hasCaptureAccess() const {
    return preflightAccess() || probeSucceeded();
}

void ScreenRegionCapture::probeAccess(std::function<void(bool)> completion) {
    work_.async(
        [&capture = capture_, &main = main_, state = state_, completion = std::move(completion)] {
            const platform::CaptureDisplaysResult displays = capture.shareableDisplays();
            const platform::ScreenCaptureError* error =
                std::get_if<platform::ScreenCaptureError>(&displays);
            platform::CaptureImageResult pixel;
            if (!error) {
                const auto& list = std::get<std::vector<CaptureDisplay>>(displays);
                if (!list.empty()) {
                    pixel = capture.captureImage(list.front(), {0, 0, 1, 1}, 1, 1);
                    error = std::get_if<platform::ScreenCaptureError>(&pixel);
                }
            }
            if (error) {
                std::lock_guard lock(state->mutex);
                state->lastProbeError = probeErrorText(*error);
            } else {
                state->recordSuccess();
            }
            main.async([completion, ok = error == nullptr] { completion(ok); });
        });
}

void ScreenRegionCapture::capture(const Rect& global, Completion completion) {
    captureDisplayRect(screens_.layout().toDisplay(global), std::move(completion));
}

void ScreenRegionCapture::captureDisplayRect(const Rect& display, Completion completion) {
    work_.async([&capture = capture_, &main = main_, state = state_, display,
                 completion = std::move(completion)]() mutable {
        ScreenCaptureResult result = captureNow(capture, *state, display);
        main.async([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

void ScreenRegionCapture::captureBackdrop(
    const Rect& global, std::function<void(std::optional<platform::Image>)> completion) {
    work_.async([&capture = capture_, &main = main_, state = state_,
                 display = screens_.layout().toDisplay(global),
                 completion = std::move(completion)]() mutable {
        std::optional<platform::Image> backdrop;
        if (!capture.composited()) {
            ScreenCaptureResult result = captureNow(capture, *state, display);
            if (auto* image = std::get_if<platform::Image>(&result)) {
                backdrop = std::move(*image);
            }
        }
        main.async([completion = std::move(completion), backdrop = std::move(backdrop)]() mutable {
            completion(std::move(backdrop));
        });
    });
}

ScreenCaptureResult ScreenRegionCapture::captureNow(platform::ScreenCapture& capture, State& state,
                                                    const Rect& display) {
    const Rect whole = integral(display);
    if (whole.width < 1 || whole.height < 1) {
        return ScreenCaptureFailure::failed(std::string(kRegionTooSmall));
    }
    const platform::CaptureDisplaysResult displays = capture.shareableDisplays();
    if (const auto* error = std::get_if<platform::ScreenCaptureError>(&displays)) {
        return failure(*error);
    }
    const auto planned = plan(whole, std::get<std::vector<CaptureDisplay>>(displays));
    if (const auto* noPlan = std::get_if<ScreenCaptureFailure>(&planned)) {
        return *noPlan;
    }
    const Plan& p = std::get<Plan>(planned);
    platform::CaptureImageResult image =
        capture.captureImage(p.display, p.source, p.width, p.height);
    if (const auto* error = std::get_if<platform::ScreenCaptureError>(&image)) {
        return failure(*error);
    }
    state.recordSuccess();
    return std::move(std::get<platform::Image>(image));
}

Rect ScreenRegionCapture::integral(const Rect& rect) {
    Rect r = rect;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    const double x0 = std::floor(r.x);
    const double y0 = std::floor(r.y);
    return {x0, y0, r.width > 0 ? std::ceil(r.maxX()) - x0 : 0,
            r.height > 0 ? std::ceil(r.maxY()) - y0 : 0};
}

std::variant<ScreenRegionCapture::Plan, ScreenCaptureFailure>
ScreenRegionCapture::plan(const Rect& r, const std::vector<CaptureDisplay>& displays) {
    const platform::Point centre{r.midX(), r.midY()};
    for (const CaptureDisplay& display : displays) {
        const Rect& bounds = display.bounds;
        if (!bounds.contains(centre)) {
            continue;
        }
        // Only the part on the chosen display; no other display is tried.
        const Rect local =
            platform::intersection({r.x - bounds.x, r.y - bounds.y, r.width, r.height},
                                   {0, 0, bounds.width, bounds.height});
        if (local.width < 1 || local.height < 1) {
            return ScreenCaptureFailure::noDisplay();
        }
        const double factor = display.width / std::max(1.0, bounds.width);
        return Plan{display, local, outputLength(local.width, factor),
                    outputLength(local.height, factor)};
    }
    return ScreenCaptureFailure::noDisplay();
}

ScreenCaptureFailure ScreenRegionCapture::failure(const platform::ScreenCaptureError& error) {
    if (error.code == platform::kScreenCaptureUserDeclined) {
        return ScreenCaptureFailure::permissionDenied();
    }
    return ScreenCaptureFailure::failed(error.description);
}

std::string ScreenRegionCapture::probeErrorText(const platform::ScreenCaptureError& error) {
    return error.domain + " " + std::to_string(error.code) + "：" + error.description;
}

} // namespace nerevo
