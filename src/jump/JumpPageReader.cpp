/*
 * Gets lines of text from the screen pixels inside a window's frame, and tests such a line for a
 * security. read() hands a job to a serial queue and waits for its future in short slices, while
 * the job captures, recognises and splits the text. Caller and job share the request and the
 * promise, so a caller that gives up at its deadline can return while the job is still queued or
 * running. lineShowsSecurity works on text alone and needs no reader.
 */
#include "jump/JumpPageReader.h"

#include "capture/TextOCR.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>

namespace nerevo::JumpProbe {

namespace {

using namespace std::chrono_literals;
using Lines = std::optional<std::vector<std::string>>;

// How long one wait lasts before the deadline is compared again: the clock may be one that
// does not follow the steady clock.
constexpr auto kWaitSlice = 10ms;
// A name of one Latin letter matches too much.
constexpr std::size_t kShortestName = 2;

// The screen inside the frame: the part on the display it overlaps most, at the display's
// pixels.
std::optional<platform::Image> captureFrame(platform::ScreenCapture& capture,
                                            const platform::Rect& frame) {
    const platform::CaptureDisplaysResult displays = capture.shareableDisplays();
    const auto* list = std::get_if<std::vector<platform::CaptureDisplay>>(&displays);
    if (!list) {
        return std::nullopt;
    }
    const platform::CaptureDisplay* best = nullptr;
    platform::Rect part;
    for (const platform::CaptureDisplay& display : *list) {
        const platform::Rect overlap = platform::intersection(display.bounds, frame);
        // The comparison is strict: of two displays with equal overlaps the first one listed is
        // kept.
        if (overlap.width * overlap.height > part.width * part.height) {
            best = &display;
            part = overlap;
        }
    }
    // The width is the divisor of the scale below.
    if (!best || best->bounds.width <= 0) {
        return std::nullopt;
    }
    // Pixels per unit of the display's coordinates: 2880 pixels over a width of 1440 give 2, and a
    // part of 800 by 600 is captured at 1600 by 1200.
    const double scale = best->width / best->bounds.width;
    // Counted from the display's own corner: x 1500 on a display that begins at 1440 becomes 60.
    const platform::Rect source{part.x - best->bounds.x, part.y - best->bounds.y, part.width,
                                part.height};
    // At least one pixel, since a thin sliver could round to 0.
    const int width = std::max(1, int(std::lround(part.width * scale)));
    const int height = std::max(1, int(std::lround(part.height * scale)));
    platform::CaptureImageResult image = capture.captureImage(*best, source, width, height);
    if (auto* taken = std::get_if<platform::Image>(&image)) {
        return std::move(*taken);
    }
    return std::nullopt;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further line feed, find gives npos and min turns it into the end of the text,
        // so the last line needs no terminator. Empty lines are dropped: "a\n\nb" gives "a" and
        // "b".
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// Without white space, Latin letters lowered.
std::string comparable(std::string_view text) {
    // The lambda takes unsigned char because tolower does not accept the negative values that
    // bytes of Chinese characters can have as char.
    std::string out = Utf8Text::withoutWhiteSpace(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

PageReader::~PageReader() {
    std::unique_ptr<platform::SerialQueue> worker;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock but destroyed after it, so the mutex is not held while the
        // queue ends. Jobs use this reader's members, so the queue goes before them.
        worker = std::move(worker_);
    }
    worker.reset(); // what is left on it was cancelled and ends at once
}

const std::vector<std::string>& PageReader::languages() {
    static const std::vector<std::string> languages{"zh-Hans", "en-US"};
    return languages;
}

platform::SerialQueue& PageReader::worker() {
    std::lock_guard lock(mutex_);
    if (!worker_) {
        worker_ = platform::SerialQueue::create("dev.nerevo.jump.ocr");
    }
    return *worker_;
}

std::optional<std::vector<std::string>>
PageReader::read(const platform::Rect& frame, std::chrono::steady_clock::time_point deadline,
                 const platform::Clock& clock) {
    if (clock.monotonicNow() >= deadline) {
        return std::nullopt;
    }
    const auto request = TextOCR::makeRequest(languages());
    auto answer = std::make_shared<std::promise<Lines>>();
    std::future<Lines> lines = answer->get_future();
    // The frame is copied and the request and promise are shared because the caller may have
    // returned before the job starts. The reader itself is held by plain pointer and must still
    // exist then.
    worker().async([this, frame, request, answer] {
        Lines result;
        // A read that waited behind a slow one until its deadline costs no capture.
        if (!request->isCancelled()) {
            if (const auto image = captureFrame(capture_, frame);
                image && !request->isCancelled()) {
                if (auto observations = recognizer_.perform(*image, *request)) {
                    const auto output = TextOCR::outputOf(std::move(observations));
                    // Recognition that finds no text gives an empty list, which is different from
                    // none, the answer of a failed read.
                    result = output ? linesOf(output->text) : std::vector<std::string>{};
                }
            }
        }
        answer->set_value(std::move(result));
    });
    while (true) {
        const auto now = clock.monotonicNow();
        if (now >= deadline) {
            // The caller returns at once and does not wait for the job to notice.
            request->cancel();
            return std::nullopt;
        }
        // With 4 ms left the wait is 4 ms, with 500 ms left it is one slice.
        const auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, kWaitSlice);
        if (lines.wait_for(wait) == std::future_status::ready) {
            return lines.get();
        }
    }
}

// For code "600519" and name "贵州茅台", the line "贵州茅台 600519" passes, while "600519" alone does not.
bool lineShowsSecurity(std::string_view line, std::string_view code,
                       const std::vector<std::string>& names) {
    const std::string text = comparable(line);
    const std::string wanted = comparable(code);
    if (wanted.empty() || text.find(wanted) == std::string::npos) {
        return false;
    }
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        // A name that is the code, or part of it, would be found in the typed code itself.
        const std::string shown = comparable(name);
        // The size is in UTF-8 bytes: a name of one Chinese character has three and passes, one
        // Latin letter does not.
        return shown.size() >= kShortestName && wanted.find(shown) == std::string::npos &&
               shown.find(wanted) == std::string::npos && text.find(shown) != std::string::npos;
    });
}

} // namespace nerevo::JumpProbe
