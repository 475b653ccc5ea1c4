#pragma once

// Doubles of the screen capture and the text recogniser, scripted by the test and safe to
// call from a worker thread.

#include "platform/ScreenCapture.h"
#include "platform/TextRecognizer.h"

#include <functional>
#include <mutex>
#include <optional>

namespace nerevo::platform::fake {

class FakeTextRecognizer final : public TextRecognizer {
public:
    std::optional<std::vector<TextObservation>>
    perform(const Image& image, const TextRecognitionRequest& request) override;
    std::optional<std::vector<TextObservation>>
    performOnEncoded(std::string_view encoded, const TextRecognitionRequest& request) override;

    // What every run returns (none: the run fails); no lines until set.
    void setResult(std::optional<std::vector<TextObservation>> result);
    // Runs inside each run before it answers, as if the recogniser were busy then.
    void setWhileRunning(std::function<void(const TextRecognitionRequest&)> hook);

    struct Run {
        std::vector<std::string> languages;
        int width = 0; // of the image; 0 for encoded input
        int height = 0;
        std::size_t encodedBytes = 0;
    };
    std::vector<Run> runs() const;

private:
    std::optional<std::vector<TextObservation>> run(Run record,
                                                    const TextRecognitionRequest& request);

    mutable std::mutex mutex_;
    std::optional<std::vector<TextObservation>> result_ = std::vector<TextObservation>{};
    std::function<void(const TextRecognitionRequest&)> whileRunning_;
    std::vector<Run> runs_;
};

// One 1440 × 900 display with the id 1 until told otherwise; captures are images of the asked
// size filled with one grey.
class FakeScreenCapture final : public ScreenCapture {
public:
    bool preflightAccess() override;
    void requestAccess() override;
    bool composited() override;
    CaptureDisplaysResult shareableDisplays() override;
    CaptureImageResult captureImage(const CaptureDisplay& display, const Rect& source, int width,
                                    int height) override;

    void setPreflight(bool granted);
    void setComposited(bool composited);
    void setDisplays(CaptureDisplaysResult displays);
    // Every capture fails with this error; none: captures work again.
    void setCaptureError(std::optional<ScreenCaptureError> error);

    struct Capture {
        std::uint32_t displayId;
        Rect source;
        int width;
        int height;
        bool operator==(const Capture&) const = default;
    };
    std::vector<Capture> captures() const;
    int accessRequests() const;
    int displayQueries() const;

private:
    mutable std::mutex mutex_;
    bool preflight_ = true;
    bool composited_ = true;
    CaptureDisplaysResult displays_ = std::vector<CaptureDisplay>{{1, {0, 0, 1440, 900}, 1440}};
    std::optional<ScreenCaptureError> captureError_;
    std::vector<Capture> captures_;
    int accessRequests_ = 0;
    int displayQueries_ = 0;
};

} // namespace nerevo::platform::fake
