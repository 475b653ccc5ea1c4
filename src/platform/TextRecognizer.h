#pragma once

// On-device text recognition: the lines of text in an image, each with where it is and how
// sure the recogniser is.

#include "platform/Geometry.h"
#include "platform/Image.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

// What to recognise and how. The owner may cancel it from another thread while it runs; a
// cancelled request performs nothing. One request runs at most once at a time.
class TextRecognitionRequest {
public:
    enum class Level { fast, accurate };

    explicit TextRecognitionRequest(std::vector<std::string> languages)
        : recognitionLanguages(std::move(languages)) {}

    Level recognitionLevel = Level::accurate;
    // Language codes such as "zh-Hans" or "en-US", most wanted first.
    std::vector<std::string> recognitionLanguages;
    // Lets the recogniser's dictionaries correct what it read.
    bool usesLanguageCorrection = true;
    bool automaticallyDetectsLanguage = false;

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

struct TextCandidate {
    std::string text;      // UTF-8
    double confidence = 0; // 0 to 1
    bool operator==(const TextCandidate&) const = default;
};

// One line the recogniser found.
struct TextObservation {
    // In normalised image coordinates: 0 to 1, origin at the lower left, y up.
    Rect boundingBox;
    // The best reading of the line; none when the recogniser has no reading for it.
    std::optional<TextCandidate> topCandidate;
    bool operator==(const TextObservation&) const = default;
};

// Blocks for as long as recognition takes (hundreds of milliseconds for a screen), so it is
// called off the main thread. Safe to call from several threads at once.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The lines of the image in the recogniser's order; none when the request could not be
    // performed or was cancelled.
    virtual std::optional<std::vector<TextObservation>>
    perform(const Image& image, const TextRecognitionRequest& request) = 0;
    // The same for the first image of an encoded image file (PNG, JPEG, TIFF …) at full size;
    // none as well when it cannot be decoded.
    virtual std::optional<std::vector<TextObservation>>
    performOnEncoded(std::string_view encoded, const TextRecognitionRequest& request) = 0;
};

} // namespace nerevo::platform
