#include "platform/fake/FakeCapture.h"

namespace nerevo::platform::fake {

std::optional<std::vector<TextObservation>>
FakeTextRecognizer::perform(const Image& image, const TextRecognitionRequest& request) {
    return run({request.recognitionLanguages, image.width, image.height, 0}, request);
}

std::optional<std::vector<TextObservation>>
FakeTextRecognizer::performOnEncoded(std::string_view encoded,
                                     const TextRecognitionRequest& request) {
    return run({request.recognitionLanguages, 0, 0, encoded.size()}, request);
}

std::optional<std::vector<TextObservation>>
FakeTextRecognizer::run(Run record, const TextRecognitionRequest& request) {
    std::function<void(const TextRecognitionRequest&)> hook;
    {
        std::lock_guard lock(mutex_);
        runs_.push_back(std::move(record));
        hook = whileRunning_;
    }
    if (request.isCancelled()) {
        return std::nullopt;
    }
    if (hook) {
        hook(request);
    }
    if (request.isCancelled()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    return result_;
}

void FakeTextRecognizer::setResult(std::optional<std::vector<TextObservation>> result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
}

void FakeTextRecognizer::setWhileRunning(std::function<void(const TextRecognitionRequest&)> hook) {
    std::lock_guard lock(mutex_);
    whileRunning_ = std::move(hook);
}

std::vector<FakeTextRecognizer::Run> FakeTextRecognizer::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

bool FakeScreenCapture::preflightAccess() {
    std::lock_guard lock(mutex_);
    return preflight_;
}

void FakeScreenCapture::requestAccess() {
    std::lock_guard lock(mutex_);
    ++accessRequests_;
}

bool FakeScreenCapture::composited() {
    std::lock_guard lock(mutex_);
    return composited_;
}

void FakeScreenCapture::setComposited(bool composited) {
    std::lock_guard lock(mutex_);
    composited_ = composited;
}

CaptureDisplaysResult FakeScreenCapture::shareableDisplays() {
    std::lock_guard lock(mutex_);
    ++displayQueries_;
    return displays_;
}

CaptureImageResult FakeScreenCapture::captureImage(const CaptureDisplay& display,
                                                   const Rect& source, int width, int height) {
    std::lock_guard lock(mutex_);
    captures_.push_back({display.displayId, source, width, height});
    if (captureError_) {
        return *captureError_;
    }
    Image image(width, height);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 0x80;
        image.rgba[i + 3] = 0xFF;
    }
    return image;
}

void FakeScreenCapture::setPreflight(bool granted) {
    std::lock_guard lock(mutex_);
    preflight_ = granted;
}

void FakeScreenCapture::setDisplays(CaptureDisplaysResult displays) {
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
}

void FakeScreenCapture::setCaptureError(std::optional<ScreenCaptureError> error) {
    std::lock_guard lock(mutex_);
    captureError_ = std::move(error);
}

std::vector<FakeScreenCapture::Capture> FakeScreenCapture::captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
}

int FakeScreenCapture::accessRequests() const {
    std::lock_guard lock(mutex_);
    return accessRequests_;
}

int FakeScreenCapture::displayQueries() const {
    std::lock_guard lock(mutex_);
    return displayQueries_;
}

} // namespace nerevo::platform::fake
