#include "capture/ClipboardCopyMonitor.h"

#include "capture/ClipboardContentPolicy.h"
#include "core/NerevoLog.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <utility>

namespace nerevo {

using platform::Pasteboard;

// The scan queue's state; touched only there.
struct ClipboardCopyMonitor::Scanner {
    Pasteboard& pasteboard;
    const platform::ImageDecoder& decoder;
    const ClipboardFallback& fallback;
    ClipboardFallback::Sleep sleep;
    LogFile& log;
    std::int64_t lastChangeCount = 0;
    std::string lastUnhandledTypes;

    std::optional<CopiedContent> scan(bool textWanted, bool imagesWanted);
    bool isMarkedSecret();
    // Reads the image into the content; false when none could be read.
    bool attachImage(CopiedContent& content);
    void logUnhandledTypes();
};

std::shared_ptr<ClipboardCopyMonitor> ClipboardCopyMonitor::create(Services services) {
    return std::shared_ptr<ClipboardCopyMonitor>(new ClipboardCopyMonitor(std::move(services)));
}

ClipboardCopyMonitor::ClipboardCopyMonitor(Services services)
    : pasteboard_(services.pasteboard)
    , main_(services.main)
    , ownQueue_(services.scanQueue ? nullptr
                                   : platform::SerialQueue::create(std::string(scanQueueName)))
    , scanQueue_(services.scanQueue ? *services.scanQueue : *ownQueue_)
    , scanner_(std::make_shared<Scanner>(
          Scanner{services.pasteboard,
                  services.decoder,
                  services.fallback,
                  services.sleep ? std::move(services.sleep)
                                 : ClipboardFallback::Sleep(ClipboardFallback::sleepFor),
                  services.log ? *services.log : NerevoLog::sharedFile(),
                  0,
                  {}})) {}

ClipboardCopyMonitor::~ClipboardCopyMonitor() {
    stop();
    // Scans still queued find no scanner and do nothing; a running one keeps it to its end,
    // which the queue of its own waits for.
    scanner_.reset();
    ownQueue_.reset();
}

void ClipboardCopyMonitor::applySettings(const AppSettings& settings) {
    const bool changed = settings.enableCommandCTrigger != settings_.enableCommandCTrigger ||
                         settings.ocrClipboardImageEnabled != settings_.ocrClipboardImageEnabled;
    settings_ = settings;
    if (!changed) {
        return;
    }
    if (settings_.enableCommandCTrigger || settings_.ocrClipboardImageEnabled) {
        start();
    } else {
        stop();
    }
}

void ClipboardCopyMonitor::start() {
    stop();
    if (!settings_.enableCommandCTrigger && !settings_.ocrClipboardImageEnabled) {
        return;
    }
    ++generation_;
    scanQueue_.async([scanner = std::weak_ptr(scanner_)] {
        if (const auto s = scanner.lock()) {
            s->lastChangeCount = s->pasteboard.changeCount();
        }
    });
    const auto tickOnMain = [self = weak_from_this()] {
        if (const auto monitor = self.lock()) {
            monitor->tick();
        }
    };
    changes_ = pasteboard_.observeChanges([tickOnMain, &main = main_] { main.async(tickOnMain); });
    if (changes_.isEmpty()) {
        timer_ = main_.every(pollInterval, tickOnMain);
    }
}

void ClipboardCopyMonitor::stop() {
    timer_.cancel();
    timer_ = {};
    changes_.cancel();
    changes_ = {};
    rescan_ = false;
    ++generation_;
}

void ClipboardCopyMonitor::tick() {
    if (scanInFlight_) {
        // One scan at a time; polled ticks are not queued, a told change is scanned after.
        rescan_ = isListening();
        return;
    }
    scanInFlight_ = true;
    scanQueue_.async([scanner = std::weak_ptr(scanner_), self = weak_from_this(), &main = main_,
                      textWanted = settings_.enableCommandCTrigger,
                      imagesWanted = settings_.ocrClipboardImageEnabled, generation = generation_] {
        const auto s = scanner.lock();
        if (!s) {
            return;
        }
        auto content = s->scan(textWanted, imagesWanted);
        main.async([self, content = std::move(content), generation]() mutable {
            if (const auto monitor = self.lock()) {
                monitor->finish(std::move(content), generation);
            }
        });
    });
}

void ClipboardCopyMonitor::finish(std::optional<CopiedContent> content, int generation) {
    scanInFlight_ = false;
    if (generation != generation_) {
        return;
    }
    if (std::exchange(rescan_, false)) {
        tick();
    }
    if (content && onCopy_) {
        onCopy_(*content);
    }
}

std::optional<ClipboardCopyMonitor::CopiedContent>
ClipboardCopyMonitor::Scanner::scan(bool textWanted, bool imagesWanted) {
    const std::int64_t count = pasteboard.changeCount();
    if (count == lastChangeCount) {
        return std::nullopt;
    }
    lastChangeCount = count; // consumed, whatever follows
    if (fallback.isOwnCopyInFlight() || fallback.ownCopyEnded(ClipboardFallback::ownCopyGrace)) {
        return std::nullopt;
    }
    if (isMarkedSecret()) {
        return std::nullopt;
    }
    const auto text = ClipboardImageReader::readText(pasteboard);
    const bool hasImage = ClipboardImageReader::hasImageType(pasteboard);
    const auto decision = ClipboardContentPolicy::decide(text, hasImage, imagesWanted);
    switch (decision.kind) {
    case ClipboardContentPolicy::Decision::Kind::text: {
        CopiedContent content{decision.text, nullptr, std::nullopt};
        if (textWanted && imagesWanted && hasImage) {
            attachImage(content);
        }
        return content;
    }
    case ClipboardContentPolicy::Decision::Kind::ignore:
        logUnhandledTypes();
        return std::nullopt;
    case ClipboardContentPolicy::Decision::Kind::image:
        break;
    }
    sleep(lateTextWait);
    if (const auto late = ClipboardImageReader::readText(pasteboard)) {
        CopiedContent content{Utf8Text::trimWhiteSpace(*late), nullptr, std::nullopt};
        if (textWanted) {
            attachImage(content);
        }
        return content;
    }
    if (ClipboardImageReader::hasTextType(pasteboard)) {
        return std::nullopt; // a blank text copy
    }
    CopiedContent content;
    if (!attachImage(content)) {
        logUnhandledTypes();
        return std::nullopt;
    }
    return content;
}

bool ClipboardCopyMonitor::Scanner::isMarkedSecret() {
    const auto hint = pasteboard.data(secretHintType, 64);
    return hint.ok() && hint.bytes == "secret";
}

bool ClipboardCopyMonitor::Scanner::attachImage(CopiedContent& content) {
    auto image = ClipboardImageReader::readImage(pasteboard, decoder);
    if (!image) {
        return false;
    }
    // An image from a file has no image data to fingerprint: its pixels are.
    content.imageHash = ClipboardImageReader::pasteboardImageHash(pasteboard);
    if (!content.imageHash) {
        content.imageHash = ClipboardImageReader::imageHash(*image);
    }
    content.image = std::move(image);
    return true;
}

void ClipboardCopyMonitor::Scanner::logUnhandledTypes() {
    std::vector<std::string> types = pasteboard.types().value_or(std::vector<std::string>{});
    std::sort(types.begin(), types.end());
    std::string joined;
    for (const std::string& type : types) {
        joined += (joined.empty() ? "" : ", ") + type;
    }
    if (joined == lastUnhandledTypes) {
        return;
    }
    lastUnhandledTypes = joined;
    NerevoLog::event(LogLevel::info, "nv.cap.clipboard.miss",
                     {{"code", "cap_clipboard_unrecognized"}, {"types", joined}}, {}, log);
}

} // namespace nerevo
