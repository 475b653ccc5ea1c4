#include "capture/MouseUpFallback.h"

#include "capture/SelectionReader.h"
#include "core/NerevoLog.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nerevo {

using platform::Duration;
using Result = std::optional<ClipboardFallback::Result>;

namespace {

using namespace std::chrono_literals;

std::string trimmed(const Result& result) {
    return result ? Utf8Text::trimWhiteSpace(result->text) : std::string();
}

} // namespace

bool MouseUpCapture::isKnownBlind(std::string_view bundleId) {
    return bundleId == "com.tencent.xinWeChat";
}

void MouseUpCapture::run(const Request& request, BlindApps& apps, Desk& desk, Recorder& recorder) {
    const std::string& id = request.bundleId;
    const bool known = isKnownBlind(id);
    // Tried with the clipboard once per run, unless it proved blind.
    if (!known && !apps.learned.contains(id) && apps.tried.contains(id)) {
        return;
    }
    // The observer reads it.
    if (desk.hasReadableSelection(request.processId)) {
        return;
    }
    if (!request.copyEnabled && !known) {
        return;
    }
    if (const std::string text = Utf8Text::trimWhiteSpace(desk.textAtPointer().value_or(""));
        !text.empty()) {
        recorder.succeeded();
        recorder.found(text, kMethodPointer, kSourcePointer);
        return;
    }
    if (request.silenced) {
        return;
    }

    // The clipboard's text, from a selection tool's own copy or a synthetic one.
    const bool tool = desk.isSelectionToolRunning();
    if (!known) {
        apps.tried.insert(id);
    }
    Result result;
    if (tool) {
        if (!known) {
            result = desk.waitForCopy(request.changeCount, 300ms);
        }
        if (!result) {
            result = desk.copySelection(true);
        }
        if (!result) {
            return; // a selection tool's paths stop quietly
        }
    } else {
        result = desk.waitForCopy(request.changeCount, 100ms);
        if (!result) {
            result = desk.copySelection(false);
        }
        if (!result) {
            recorder.failed();
            return;
        }
    }

    const auto conclude = [&](const std::string& text, bool fromOtherProgram) {
        if (text.empty()) {
            recorder.failed();
            return;
        }
        // A selection equal to what the clipboard held cannot be told from a copy that failed.
        if (text == request.clipboardText) {
            recorder.skipped(kStaleContent);
            return;
        }
        recorder.succeeded();
        if (!known && apps.learned.insert(id).second) {
            recorder.learned(apps.learned);
        }
        recorder.found(text, fromOtherProgram ? kMethodToolCopy : kMethodFallbackCopy,
                       kSourceClipboard);
    };
    const auto fresh = [&](const Result& r) { return r && trimmed(r) != request.clipboardText; };

    if (!result->didAutoCopy) {
        conclude(trimmed(result), false);
        return;
    }
    const std::string text = trimmed(result);
    if (text.empty() || text != request.clipboardText) {
        conclude(text, !text.empty());
        return;
    }
    // The clipboard still holds what it held at the press: wait for a newer copy, then copy.
    recorder.skipped(kStaleClipboard);
    if (const Result again = desk.waitForCopy(desk.changeCount(), tool ? 250ms : 1000ms);
        fresh(again)) {
        conclude(trimmed(again), again->didAutoCopy);
        return;
    }
    if (tool) {
        if (const Result copied = desk.copySelection(true); fresh(copied)) {
            conclude(trimmed(copied), false);
        }
        return;
    }
    const Result copied = desk.copySelection(false);
    if (!copied) {
        recorder.failed();
        return;
    }
    if (fresh(copied)) {
        conclude(trimmed(copied), false);
        return;
    }
    if (const Result last = desk.waitForCopy(desk.changeCount(), 600ms); fresh(last)) {
        conclude(trimmed(last), last->didAutoCopy);
        return;
    }
    recorder.failed();
}

// The capture queue's side: the desk the captures ask and the sets they change. Tasks hold it
// weakly, so none outlives the watcher's services.
struct MouseUpFallback::Capturer final : MouseUpCapture::Desk {
    platform::Accessibility& accessibility;
    SelectionReader reader;
    SelectionToolDetector detector;
    ClipboardFallback& fallback;
    platform::Pasteboard& pasteboard;
    platform::Preferences& defaults;
    const platform::Clock& clock;
    LogFile& log;
    MouseUpCapture::BlindApps apps;
    std::string downClipboardText; // the last press's

    Capturer(const Services& s)
        : accessibility(s.accessibility)
        , reader(s.accessibility, s.screens)
        , detector(s.workspace)
        , fallback(s.fallback)
        , pasteboard(s.pasteboard)
        , defaults(s.defaults)
        , clock(s.clock)
        , log(s.log ? *s.log : NerevoLog::sharedFile()) {
        for (std::string& id :
             s.defaults.stringList(blindAppsKey).value_or(std::vector<std::string>{})) {
            apps.learned.insert(std::move(id));
        }
    }

    bool hasReadableSelection(int processId) override {
        const auto focused = reader.focusedElementOnly(processId);
        if (!focused) {
            return false;
        }
        const auto text = reader.readSelectedText(*focused).text;
        return text && !text->empty();
    }
    std::optional<std::string> textAtPointer() override { return reader.textAtPointer(); }
    bool isSelectionToolRunning() override { return detector.isSelectionToolRunning(); }
    Result waitForCopy(std::int64_t changeCount, Duration timeout) override {
        return fallback.waitForCopy(changeCount, timeout);
    }
    Result copySelection(bool keepPasteboard) override {
        return fallback.copySelection(keepPasteboard, ClipboardFallback::defaultCopyTimeout);
    }
    std::int64_t changeCount() override { return pasteboard.changeCount(); }
};

// What one capture reports. Outcomes go to the main thread, where they count while the run
// they came from lasts; the log and the preferences are written here.
struct MouseUpFallback::Reports final : MouseUpCapture::Recorder {
    Reports(Capturer& capturer, std::weak_ptr<MouseUpFallback> watcher, platform::MainQueue& main,
            const MouseUpCapture::Request& request, bool canRecordFailure,
            std::chrono::steady_clock::time_point began, std::uint64_t run)
        : c(capturer)
        , watcher(std::move(watcher))
        , main(main)
        , request(request)
        , canRecordFailure(canRecordFailure)
        , began(began)
        , run(run) {}

    template <typename Then>
    void onMain(Then then) {
        main.async([watcher = watcher, run = run, then = std::move(then)] {
            if (const auto w = watcher.lock(); w && w->run_ == run) {
                then(*w);
            }
        });
    }
    void skipped(std::string_view code) override {
        NerevoLog::event(LogLevel::info, "nv.cap.skip",
                         {{"code", std::string(code)},
                          {"app", request.appName.empty() ? std::string("?") : request.appName}},
                         {}, c.log);
    }
    void succeeded() override {
        if (request.silenceEnabled) {
            onMain([id = request.bundleId](MouseUpFallback& w) {
                if (w.autoSilence) {
                    w.autoSilence->recordSuccess(id);
                }
            });
        }
    }
    void failed() override {
        if (canRecordFailure) {
            onMain([id = request.bundleId, name = request.appName](MouseUpFallback& w) {
                if (w.autoSilence && w.autoSilence->recordFailure(id) && w.onAutoSilenced) {
                    w.onAutoSilenced(name.empty() ? id : name);
                }
            });
        }
    }
    void learned(const std::set<std::string, std::less<>>& learned) override {
        c.defaults.setStringList(blindAppsKey,
                                 std::vector<std::string>(learned.begin(), learned.end()));
    }
    void found(const std::string& text, std::string_view method, std::string_view source) override {
        Event event;
        event.appName =
            request.appName.empty() ? std::string(SelectionObserver::kUnknown) : request.appName;
        event.bundleIdentifier = request.bundleId;
        event.text = text;
        event.method = method;
        event.source = source;
        event.elapsedMilliseconds =
            std::chrono::duration<double, std::milli>(c.clock.monotonicNow() - began).count();
        onMain([event = std::move(event)](MouseUpFallback& w) {
            if (w.onEvent) {
                w.onEvent(event);
            }
        });
    }

    Capturer& c;
    std::weak_ptr<MouseUpFallback> watcher;
    platform::MainQueue& main;
    const MouseUpCapture::Request& request;
    bool canRecordFailure;
    std::chrono::steady_clock::time_point began;
    std::uint64_t run;
};

std::shared_ptr<MouseUpFallback> MouseUpFallback::create(Services services) {
    return std::shared_ptr<MouseUpFallback>(new MouseUpFallback(services));
}

MouseUpFallback::MouseUpFallback(Services services)
    : pointer_(services.pointer)
    , accessibility_(services.accessibility)
    , workspace_(services.workspace)
    , pasteboard_(services.pasteboard)
    , main_(services.main)
    , clock_(services.clock)
    , ownQueue_(services.captureQueue
                    ? nullptr
                    : platform::SerialQueue::create(std::string(captureQueueName)))
    , captureQueue_(services.captureQueue ? *services.captureQueue : *ownQueue_)
    , capturer_(std::make_shared<Capturer>(services)) {}

MouseUpFallback::~MouseUpFallback() {
    stop();
    // Captures still queued find nothing; a running one ends before the queue of its own is gone.
    capturer_.reset();
    ownQueue_.reset();
}

void MouseUpFallback::start() {
    if (running_) {
        return;
    }
    running_ = true;
    ++run_;
    pointer_.start([self = weak_from_this()](const platform::PointerButtonEvent& event) {
        if (const auto watcher = self.lock()) {
            watcher->onPointer(event);
        }
    });
}

void MouseUpFallback::stop() {
    running_ = false;
    ++run_;
    pending_.cancel();
    pending_ = {};
    pointer_.stop();
}

void MouseUpFallback::onPointer(const platform::PointerButtonEvent& event) {
    if (!running_) {
        return;
    }
    if (event.phase == platform::PointerButtonEvent::Phase::down) {
        downPoint_ = event.location;
        downClickCount_ = std::max(1, event.clickCount);
        downChangeCount_ = pasteboard_.changeCountSoFar();
        // Read where it may wait; the queue's order puts it before the capture it serves.
        captureQueue_.async([capturer = std::weak_ptr(capturer_)] {
            if (const auto c = capturer.lock()) {
                const auto text = c->pasteboard.string(platform::pasteboard_type::utf8PlainText,
                                                       ClipboardFallback::kTextLimit);
                c->downClipboardText = text ? Utf8Text::trimWhiteSpace(*text) : std::string();
            }
        });
        return;
    }
    const double distance =
        std::hypot(event.location.x - downPoint_.x, event.location.y - downPoint_.y);
    const int clicks = std::max(downClickCount_, event.clickCount);
    if (distance < minimumDragDistance && clicks <= 1) {
        return; // a plain click
    }
    pending_.cancel();
    pending_ = main_.after(settleDelay, [self = weak_from_this(), changeCount = downChangeCount_] {
        if (const auto watcher = self.lock()) {
            watcher->check(changeCount);
        }
    });
}

void MouseUpFallback::check(std::int64_t changeCount) {
    const auto now = clock_.monotonicNow();
    if (!running_ || !switchedOn(isAllowed) || !accessibility_.isTrusted()) {
        return;
    }
    const auto front = workspace_.frontmostApplication();
    const platform::RunningApplication own = workspace_.currentApplication();
    if (!front || front->processId == own.processId || front->appId == own.appId ||
        front->appId.empty() || (isExcluded && isExcluded(front->appId))) {
        return;
    }
    MouseUpCapture::Request request;
    request.bundleId = front->appId;
    request.appName = front->localizedName;
    request.processId = front->processId;
    request.changeCount = changeCount;
    request.copyEnabled = switchedOn(isCopyFallbackEnabled);
    request.silenceEnabled = switchedOn(isAutoSilenceEnabled);
    request.silenced =
        request.silenceEnabled && autoSilence && autoSilence->isSilenced(request.bundleId);
    const bool canRecordFailure = request.silenceEnabled && autoSilence;

    captureQueue_.async([capturer = std::weak_ptr(capturer_), self = weak_from_this(),
                         &main = main_, request, canRecordFailure, now, run = run_]() mutable {
        const auto c = capturer.lock();
        if (!c || c->accessibility.isSecureInputEnabled(secureInputTimeout)) {
            return;
        }
        request.clipboardText = c->downClipboardText;

        Reports reports(*c, std::move(self), main, request, canRecordFailure, now, run);
        MouseUpCapture::run(request, c->apps, *c, reports);
    });
}

} // namespace nerevo
