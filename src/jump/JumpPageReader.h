#pragma once

// Reading what a window shows from the screen, for a program whose page Accessibility cannot
// read: the screen's pixels inside the window, recognised by the text recogniser, line by line.
// Reads run one after another on a thread of their own, where the recogniser's engine stays
// loaded between jumps; a caller waits for its read no longer than its deadline, after which
// the read is cancelled and gives nothing.

#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "platform/Queues.h"
#include "platform/ScreenCapture.h"
#include "platform/TextRecognizer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::JumpProbe {

class PageReader {
public:
    PageReader(platform::ScreenCapture& capture, platform::TextRecognizer& recognizer)
        : capture_(capture)
        , recognizer_(recognizer) {}
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Simplified Chinese and English: the names and codes of a quote page.
    static const std::vector<std::string>& languages();

    // The lines the screen shows inside the frame (display coordinates), in reading order;
    // none when it cannot be captured or recognised, or when the read has not finished when the
    // clock reaches the deadline. Blocks until then: call it off the main thread.
    std::optional<std::vector<std::string>> read(const platform::Rect& frame,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 const platform::Clock& clock);

private:
    platform::SerialQueue& worker();

    platform::ScreenCapture& capture_;
    platform::TextRecognizer& recognizer_;
    std::mutex mutex_;
    std::unique_ptr<platform::SerialQueue> worker_; // made on the first read
};

// Whether one line of a page read from the screen shows the security: its code and one of its
// names, white space and the case of Latin letters aside. The code alone proves nothing: it
// may be the very text just typed into a search field.
bool lineShowsSecurity(std::string_view line, std::string_view code,
                       const std::vector<std::string>& names);

} // namespace nerevo::JumpProbe
