#pragma once

#include "platform/Image.h"
#include "platform/TextRecognizer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nerevo {

// Turns an image into its text in reading order: rows from the top, each row from the left;
// every recognised line stays a line of its own. Stateless and synchronous; callers run it off
// the main thread.
class TextOCR {
public:
    struct Output {
        std::string text;      // the lines joined by "\n"; never empty
        int lineCount = 0;     // at least 1
        double confidence = 0; // the mean of the lines' confidences
        bool operator==(const Output&) const = default;
    };

    // Simplified Chinese, Traditional Chinese, English.
    static const std::vector<std::string>& defaultLanguages();

    // Accurate, with language correction and the languages in their order; the caller may keep
    // it to cancel it from another thread.
    static std::shared_ptr<platform::TextRecognitionRequest>
    makeRequest(const std::vector<std::string>& languages);

    static std::optional<Output> recognize(platform::TextRecognizer& recognizer,
                                           const platform::Image& image,
                                           const platform::TextRecognitionRequest& request);
    static std::optional<Output> recognizeImage(platform::TextRecognizer& recognizer,
                                                const platform::Image& image,
                                                const std::vector<std::string>& languages);
    // The first image of the file at full size; none when it cannot be read or decoded.
    static std::optional<Output> recognizeFile(platform::TextRecognizer& recognizer,
                                               const std::filesystem::path& file,
                                               const std::vector<std::string>& languages);

    // Whether a comes before b: its centre more than 0.015 higher, or within 0.015 and its box
    // starting further left. Not transitive, so only the stable sort below may order with it.
    static bool comesBefore(const platform::TextObservation& a, const platform::TextObservation& b);
    // A stable sort by comesBefore: insertion sort for short lists, merge sort otherwise.
    static void sortIntoReadingOrder(std::vector<platform::TextObservation>& observations);
    // Steps 3 to 6 of a run: none for no observations or no line with text.
    static std::optional<Output>
    outputOf(std::optional<std::vector<platform::TextObservation>> observations);
};

} // namespace nerevo
