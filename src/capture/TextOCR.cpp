#include "capture/TextOCR.h"

#include "core/Utf8Text.h"
#include "platform/Files.h"

#include <cmath>

namespace nerevo {

namespace {

// Encoded image files larger than this are not read.
constexpr std::size_t kMaxImageFileBytes = 64 * 1024 * 1024;
constexpr double kRowTolerance = 0.015;
constexpr std::size_t kInsertionSortLimit = 20;

using platform::TextObservation;
using Observations = std::vector<TextObservation>;

void insertionSort(Observations& items, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin + 1; i < end; ++i) {
        TextObservation item = std::move(items[i]);
        std::size_t j = i;
        // Moves past earlier items only while the item truly comes before them: stable.
        while (j > begin && TextOCR::comesBefore(item, items[j - 1])) {
            items[j] = std::move(items[j - 1]);
            --j;
        }
        items[j] = std::move(item);
    }
}

void mergeSort(Observations& items, Observations& scratch, std::size_t begin, std::size_t end) {
    if (end - begin <= kInsertionSortLimit) {
        insertionSort(items, begin, end);
        return;
    }
    const std::size_t middle = begin + (end - begin) / 2;
    mergeSort(items, scratch, begin, middle);
    mergeSort(items, scratch, middle, end);
    std::size_t left = begin, right = middle, out = begin;
    while (left < middle && right < end) {
        // The right item goes first only when it comes before the left one: stable.
        if (TextOCR::comesBefore(items[right], items[left])) {
            scratch[out++] = std::move(items[right++]);
        } else {
            scratch[out++] = std::move(items[left++]);
        }
    }
    while (left < middle) {
        scratch[out++] = std::move(items[left++]);
    }
    while (right < end) {
        scratch[out++] = std::move(items[right++]);
    }
    for (std::size_t i = begin; i < end; ++i) {
        items[i] = std::move(scratch[i]);
    }
}

} // namespace

const std::vector<std::string>& TextOCR::defaultLanguages() {
    static const std::vector<std::string> languages{"zh-Hans", "zh-Hant", "en-US"};
    return languages;
}

std::shared_ptr<platform::TextRecognitionRequest>
TextOCR::makeRequest(const std::vector<std::string>& languages) {
    auto request = std::make_shared<platform::TextRecognitionRequest>(languages);
    request->recognitionLevel = platform::TextRecognitionRequest::Level::accurate;
    request->usesLanguageCorrection = true;
    request->automaticallyDetectsLanguage = false;
    return request;
}

std::optional<TextOCR::Output> TextOCR::recognize(platform::TextRecognizer& recognizer,
                                                  const platform::Image& image,
                                                  const platform::TextRecognitionRequest& request) {
    return outputOf(recognizer.perform(image, request));
}

std::optional<TextOCR::Output> TextOCR::recognizeImage(platform::TextRecognizer& recognizer,
                                                       const platform::Image& image,
                                                       const std::vector<std::string>& languages) {
    return recognize(recognizer, image, *makeRequest(languages));
}

std::optional<TextOCR::Output> TextOCR::recognizeFile(platform::TextRecognizer& recognizer,
                                                      const std::filesystem::path& file,
                                                      const std::vector<std::string>& languages) {
    std::error_code ec;
    const auto bytes = platform::readFileLimited(file, kMaxImageFileBytes, ec);
    if (!bytes) {
        return std::nullopt;
    }
    return outputOf(recognizer.performOnEncoded(*bytes, *makeRequest(languages)));
}

bool TextOCR::comesBefore(const TextObservation& a, const TextObservation& b) {
    const double difference = a.boundingBox.midY() - b.boundingBox.midY();
    if (std::abs(difference) > kRowTolerance) {
        return difference > 0;
    }
    return a.boundingBox.minX() < b.boundingBox.minX();
}

void TextOCR::sortIntoReadingOrder(Observations& observations) {
    if (observations.size() <= kInsertionSortLimit) {
        insertionSort(observations, 0, observations.size());
        return;
    }
    Observations scratch(observations.size());
    mergeSort(observations, scratch, 0, observations.size());
}

std::optional<TextOCR::Output> TextOCR::outputOf(std::optional<Observations> observations) {
    if (!observations || observations->empty()) {
        return std::nullopt;
    }
    sortIntoReadingOrder(*observations);
    std::vector<std::string> lines;
    double sum = 0;
    for (const TextObservation& observation : *observations) {
        if (!observation.topCandidate) {
            continue;
        }
        std::string line = Utf8Text::trimWhiteSpace(observation.topCandidate->text);
        if (line.empty()) {
            continue;
        }
        lines.push_back(std::move(line));
        sum += observation.topCandidate->confidence;
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    Output output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        output.text += (i ? "\n" : "") + lines[i];
    }
    output.lineCount = int(lines.size());
    output.confidence = sum / double(lines.size());
    return output;
}

} // namespace nerevo
