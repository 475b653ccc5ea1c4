#include "app/shell/CaptureFlow.h"

#include "capture/ClipboardImageReader.h"
#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "jump/JumpDispatch.h"
#include "recognition/FalsePositiveBlocklist.h"
#include "recognition/StockRecognizer.h"
#include "recognition/Utf16.h"

namespace nerevo {

namespace {

std::size_t characterCount(const std::string& text) {
    return utf16::graphemeCount(utf16::fromUtf8(text));
}

std::string cut(std::string_view text, std::size_t limit) {
    return Utf8Text::prefixCharacters(Utf8Text::trimWhiteSpace(text), limit);
}

} // namespace

std::shared_ptr<CaptureFlow> CaptureFlow::create(Services services, Hooks hooks) {
    return std::shared_ptr<CaptureFlow>(new CaptureFlow(services, std::move(hooks)));
}

CaptureFlow::CaptureFlow(Services services, Hooks hooks)
    : s_(services)
    , hooks_(std::move(hooks)) {}

CaptureFlow::~CaptureFlow() {
    cancelClipboardOCR();
}

void CaptureFlow::log(std::string_view event, const LogFields& fields, std::string_view message) {
    NerevoLog::event(LogLevel::info, event, fields, message, s_.log);
}

std::optional<platform::Point> CaptureFlow::pointer() const {
    return s_.screens.pointerLocation();
}

bool CaptureFlow::isExcluded(const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) {
        return false;
    }
    for (const ExcludedApp& app : s_.settings.snapshot()->excludedApps) {
        if (app.bundleID == *bundleIdentifier) {
            return true;
        }
    }
    return false;
}

bool CaptureFlow::isOwn(const std::optional<std::string>& bundleIdentifier) const {
    const std::string own = s_.workspace.currentApplication().appId;
    return bundleIdentifier.value_or("") == own;
}

void CaptureFlow::handleSelectionEvent(const SelectionObserver::Event& event) {
    if (s_.state.isPaused) {
        return;
    }
    const std::string own = s_.workspace.currentApplication().appId;
    if (!own.empty() && event.bundleIdentifier == own) {
        return;
    }
    if (!s_.accessibility.isTrusted()) {
        s_.state.lastSelectionSummary = "辅助功能未开启，暂不取词";
        log("nv.cap.skip", {{"code", "cap_no_accessibility"}});
        hooks_.refreshStatusItem();
        return;
    }
    if (isExcluded(event.bundleIdentifier)) {
        log("nv.cap.skip", {{"code", "cap_excluded_app"}});
        return;
    }
    const std::string text = cut(event.text, kSelectionLimit);
    if (text.empty()) {
        return;
    }
    handleCapturedText(text, event.appName, event.source, pointer(), event.selectionRect, false,
                       !event.isEditableField);
}

void CaptureFlow::handleRegionText(const std::string& raw,
                                   const std::optional<platform::Rect>& region) {
    if (s_.state.isPaused) {
        if (s_.card) {
            CardNotice notice;
            notice.title = "取词已暂停";
            notice.message = "先把控制台的「接着盯」打开，再框选。";
            notice.buttonTitle = "知道了";
            s_.card->showNotice(notice);
        }
        return;
    }
    const std::string text = cut(raw, kRecognisedTextLimit);
    if (text.empty()) {
        return;
    }
    ++ocrSerial_;
    cancelClipboardOCR();
    log("nv.ocr.ok", {{"chars", std::to_string(characterCount(text))}}, "内容不记入日志");
    handleCapturedText(text, std::string(kRegionApp), std::string(kRegionSource), pointer(), region,
                       false, true);
}

void CaptureFlow::handleRegionNotice(const std::string& title, const std::string& message,
                                     bool offersSettings) {
    if (!s_.card) {
        return;
    }
    CardNotice notice;
    notice.title = title;
    notice.message = message;
    notice.buttonTitle = "好";
    if (offersSettings) {
        notice.buttonTitle = "打开系统设置";
        notice.action = [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->hooks_.openScreenRecordingPane();
            }
        };
    }
    s_.card->showNotice(notice);
}

void CaptureFlow::handleAutoSilenced(const std::string& appName) {
    log("nv.cap.silence.ok", {{"code", "cap_auto_silenced"}},
        "有程序连续取词失败，已自动静音 7 天；可在设置里解除。");
    hooks_.setStatusToolTip(appName + " 连续取词失败，已自动静音 7 天；可在设置里解除");
    hooks_.refreshSilencedApps();
}

void CaptureFlow::handleCopiedContent(const ClipboardCopyMonitor::CopiedContent& content) {
    if (s_.state.isPaused || !s_.accessibility.isTrusted()) {
        return;
    }
    const auto front = s_.workspace.frontmostApplication();
    if (!front || front->processId == s_.workspace.currentApplication().processId ||
        isOwn(front->appId)) {
        return;
    }
    if (isExcluded(front->appId.empty() ? std::nullopt : std::optional(front->appId))) {
        return;
    }
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    if (content.text) {
        if (settings->enableCommandCTrigger) {
            pendingImage_ = content.image;
            pendingHash_ = content.imageHash;
            hooks_.readFrontmostSelection(std::string(kCopySource), content.text);
        }
        return;
    }
    if (!content.image) {
        return;
    }
    pendingImage_.reset();
    pendingHash_.reset();
    if (!settings->ocrClipboardImageEnabled) {
        return;
    }
    const std::string appName = front->localizedName.empty() ? "未知" : front->localizedName;
    std::optional<std::string> hash =
        content.imageHash ? content.imageHash : ClipboardImageReader::imageHash(*content.image);
    if (hash && s_.seenImages.contains(*hash)) {
        log("nv.cap.skip", {{"code", "cap_image_seen"}});
        return;
    }
    startClipboardOCR(content.image, hash, appName, std::string(kClipboardImageSource),
                      std::nullopt);
}

void CaptureFlow::handleCapturedText(const std::string& text, const std::string& appName,
                                     const std::string& source,
                                     const std::optional<platform::Point>& pointer,
                                     const std::optional<platform::Rect>& selection, bool fromImage,
                                     bool allowsKeyboard) {
    const auto now = s_.clock.monotonicNow();
    if (lastHandledAt_ && text == lastHandledText_ && source == lastHandledSource_ &&
        now - *lastHandledAt_ < kRepeatWindow) {
        return;
    }
    lastHandledText_ = text;
    lastHandledSource_ = source;
    lastHandledAt_ = now;

    ClipboardImage fallbackImage;
    if (source == kCopySource) {
        fallbackImage = pendingImage_;
    } else {
        pendingImage_.reset();
    }

    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    const std::vector<StockHit> hits =
        s_.recognition.recognize(text, settings->recognizerOptions());
    const auto parts = FalsePositiveBlocklist::partition(
        hits,
        FalsePositiveBlocklist::activeMarks(settings->falsePositiveMarks, settings->showNotThis));
    const std::size_t n = hits.size();
    const std::size_t m = parts.suppressed.size();
    const std::string chars = std::to_string(characterCount(text));
    const std::string quoted = "上次选区：" + Utf8Text::prefixCharacters(text, kSummaryPrefix);
    if (n > 0) {
        s_.state.lastSelectionSummary =
            quoted + "…（" + std::to_string(n) + " 条命中，" + std::to_string(m) + " 条被跳过）";
        std::string names;
        for (const StockHit& hit : hits) {
            names += (names.empty() ? "" : "、") + hit.entry->name;
        }
        log("nv.recog.hit",
            {{"hits", std::to_string(n)},
             {"names", names},
             {"chars", chars},
             {"app", appName},
             {"source", source}},
            "blocked=" + (m > 0 ? "，" + std::to_string(m) + " 只被跳过" : std::string()));
    } else if (!fromImage) {
        s_.state.lastSelectionSummary = quoted + "…（没认出股票）";
        log("nv.recog.miss", {{"chars", chars}, {"app", appName}, {"source", source}},
            "内容不记入日志");
    }

    if (!parts.kept.empty()) {
        pendingImage_.reset();
        const auto direct = HitPresentation::directJumpHit(parts.kept, settings->hitAction);
        if (!direct) {
            if (s_.card) {
                s_.card->show(parts.kept, selection, allowsKeyboard,
                              pointer.value_or(platform::Point{}));
            }
        } else {
            log("nv.recog.hit",
                {{"hits", std::to_string(parts.kept.size())},
                 {"stock", direct->entry->code},
                 {"target", direct->entry->name}},
                "直接跳转，触发文本内容不记入日志");
            hooks_.jumpDirectly(*direct);
        }
        // Counted once the card is up (or the jump under way): the count's save is the usage
        // writer's, off this road.
        s_.usage.recordDetection();
        hooks_.refreshPanels(false);
        return;
    }

    if (s_.card) {
        s_.card->dismissAfterUse();
    }
    if (n == 0 && fromImage) {
        return;
    }
    if (fallbackImage && settings->ocrClipboardImageEnabled) {
        pendingImage_.reset();
        log("nv.cap.fallback.ok", {{"code", "cap_fallback_image"}, {"app", appName}});
        std::optional<std::string> hash =
            pendingHash_ ? pendingHash_ : ClipboardImageReader::imageHash(*fallbackImage);
        if (hash && s_.seenImages.contains(*hash)) {
            log("nv.cap.skip", {{"code", "cap_image_seen"}});
        } else {
            startClipboardOCR(fallbackImage, hash, appName, std::string(kFallbackImageSource),
                              selection);
        }
        pendingHash_.reset();
        return;
    }
    pendingImage_.reset();
    if (n > 0) {
        // Every hit was one the user had marked: neither a miss nor a failure.
        return;
    }
    if (StockRecognizer::looksLikeStockQuery(text)) {
        s_.usage.recordMiss();
        hooks_.refreshPanels(false);
    }
}

void CaptureFlow::startClipboardOCR(const ClipboardImage& image, std::optional<std::string> hash,
                                    const std::string& appName, const std::string& source,
                                    const std::optional<platform::Rect>& selection) {
    const std::uint64_t serial = std::uint64_t(++ocrSerial_);
    cancelClipboardOCR();
    auto request = TextOCR::makeRequest(TextOCR::defaultLanguages());
    activeRequest_ = request;
    platform::CancelToken token = platform::CancelToken::make();
    activeOperation_ = token;
    Recognition what{serial, hash.value_or(""), appName, source, selection};
    s_.ocrQueue.async([weak = weak_from_this(), &recognizer = s_.textRecognizer, &main = s_.main,
                       image, request, token, what = std::move(what)] {
        if (token.isCancelled() || weak.expired()) {
            return;
        }
        std::optional<TextOCR::Output> output = TextOCR::recognize(recognizer, *image, *request);
        if (token.isCancelled()) {
            return;
        }
        main.async([weak, what, output = std::move(output)] {
            if (auto self = weak.lock()) {
                self->finishClipboardOCR(what, output);
            }
        });
    });
}

void CaptureFlow::cancelClipboardOCR() {
    if (activeRequest_) {
        activeRequest_->cancel();
        activeRequest_.reset();
    }
    activeOperation_.cancel();
    activeOperation_ = {};
}

void CaptureFlow::finishClipboardOCR(const Recognition& what,
                                     const std::optional<TextOCR::Output>& output) {
    if (std::int64_t(what.serial) != ocrSerial_) {
        log("nv.ocr.result.stale", {{"code", "ocr_stale_result"}});
        return;
    }
    activeRequest_.reset();
    if (!output || output->text.empty()) {
        return;
    }
    if (!what.hash.empty()) {
        s_.seenImages.remember(what.hash);
    }
    handleCapturedText(Utf8Text::prefixCharacters(output->text, kRecognisedTextLimit), what.appName,
                       what.source, pointer(), what.selection, true, true);
}

} // namespace nerevo
