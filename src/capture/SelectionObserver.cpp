#include "capture/SelectionObserver.h"

#include "core/Utf8Text.h"

#include <algorithm>

namespace nerevo {

using platform::AXElement;
using platform::AXError;
using platform::RunningApplication;
namespace ax = platform::ax;

namespace {

using namespace std::chrono_literals;

constexpr auto kApplicationTimeout = 1000ms;

} // namespace

// What the read queue works with; its tasks hold it weakly, so that none outlives the
// observer's services.
struct SelectionObserver::Reads {
    platform::Accessibility& accessibility;
    SelectionReader reader;
    const platform::Clock& clock;
};

std::shared_ptr<SelectionObserver> SelectionObserver::create(Services services) {
    return std::shared_ptr<SelectionObserver>(new SelectionObserver(services));
}

SelectionObserver::SelectionObserver(Services services)
    : workspace_(services.workspace)
    , accessibility_(services.accessibility)
    , main_(services.main)
    , clock_(services.clock)
    , input_(services.input)
    , ownQueue_(services.axQueue ? nullptr
                                 : platform::SerialQueue::create(std::string(axQueueName)))
    , axQueue_(services.axQueue ? *services.axQueue : *ownQueue_)
    , reads_(std::make_shared<Reads>(
          Reads{services.accessibility, SelectionReader(services.accessibility, services.screens),
                services.clock})) {}

SelectionObserver::~SelectionObserver() {
    stop();
    // Reads still queued find nothing; a running one ends before the queue of its own is gone.
    reads_.reset();
    ownQueue_.reset();
}

// Runs work on the read queue and hands its result to done on the main thread, while the
// observer is still there.
template <typename Work, typename Done>
void SelectionObserver::read(Work work, Done done) {
    axQueue_.async([reads = std::weak_ptr(reads_), self = weak_from_this(), &main = main_,
                    work = std::move(work), done = std::move(done)] {
        const auto r = reads.lock();
        if (!r) {
            return;
        }
        main.async([self, done, result = work(*r)] {
            if (const auto observer = self.lock()) {
                done(*observer, result);
            }
        });
    });
}

void SelectionObserver::start() {
    if (running_) {
        return;
    }
    running_ = true;
    ++run_;
    pollInFlight_ = false;
    gate_ = SelectionEventGate();
    activationToken_ =
        workspace_.observeActivation([self = weak_from_this()](const RunningApplication&) {
            if (const auto observer = self.lock(); observer && observer->running_) {
                observer->attachToFrontmost();
            }
        });
    attachToFrontmost();
    notePollActivity();
}

void SelectionObserver::notePollActivity() {
    pollActiveUntil_ = std::max(pollActiveUntil_, now() + pollActivity);
    if (pollTimer_.isEmpty()) {
        pollTimer_ = main_.every(pollInterval, [self = weak_from_this()] {
            if (const auto observer = self.lock()) {
                observer->poll();
            }
        });
    }
}

bool SelectionObserver::pollMayRest() {
    if (!input_) {
        return false;
    }
    // Asked again at a poll rather than at once: a typing user wakes the program at most once
    // a poll.
    if (!waitingForInput_) {
        waitingForInput_ = input_->notifyOnNextInput([self = weak_from_this()] {
            if (const auto observer = self.lock(); observer && observer->running_) {
                observer->waitingForInput_ = false;
                observer->notePollActivity();
            }
        });
    }
    return waitingForInput_ && now() >= pollActiveUntil_;
}

void SelectionObserver::stop() {
    running_ = false;
    ++run_;
    cancelPendingEmit();
    pollTimer_.cancel();
    pollTimer_ = {};
    pollActiveUntil_ = SelectionEventGate::distantPast();
    if (input_) {
        input_->cancel();
    }
    waitingForInput_ = false;
    activationToken_.cancel();
    activationToken_ = {};
    detach();
}

void SelectionObserver::reattach() {
    detach();
    gate_ = SelectionEventGate();
    cancelPendingEmit();
    if (running_) {
        attachToFrontmost();
    }
}

void SelectionObserver::detach() {
    observer_.reset();
    observedPID_ = 0;
    needsFocusedAttach_ = false;
    attachInFlight_ = false;
    selectionReadInFlight_ = false;
    focusedElement_.reset();
    ++attachment_;
}

void SelectionObserver::cancelPendingEmit() {
    pendingEmit_.cancel();
    pendingEmit_ = {};
    ++emit_;
}

void SelectionObserver::clearAttachment(std::string error) {
    detach();
    gate_ = SelectionEventGate();
    cancelPendingEmit();
    lastError_ = std::move(error);
}

std::string SelectionObserver::nameOf(const RunningApplication& app) const {
    return app.localizedName.empty() ? "?" : app.localizedName;
}

bool SelectionObserver::isOwn(const RunningApplication& app) const {
    return app.processId == workspace_.currentApplication().processId;
}

bool SelectionObserver::excluded(const RunningApplication& app) const {
    return isExcluded && isExcluded(app.appId.empty() ? std::nullopt : std::optional(app.appId));
}

bool SelectionObserver::frontmostIs(int processId) const {
    const auto front = workspace_.frontmostApplication();
    return front && front->processId == processId;
}

void SelectionObserver::noteFailedRead(AXError code) {
    lastAXError_ = code;
    ++axFailureStreak_;
}

void SelectionObserver::noteGoodRead() {
    lastAXError_ = AXError::success;
    axFailureStreak_ = 0;
}

void SelectionObserver::attachToFrontmost() {
    attach(workspace_.frontmostApplication());
}

void SelectionObserver::attach(const std::optional<RunningApplication>& app) {
    if (!app) {
        return;
    }
    if (isOwn(*app)) {
        clearAttachment(std::string(kOwnApplication));
        return;
    }
    if (excluded(*app)) {
        clearAttachment(nameOf(*app) + " 已在例外列表");
        return;
    }
    if (app->processId == observedPID_) {
        return;
    }
    detach();
    observedPID_ = app->processId;
    cancelPendingEmit();
    if (running_) {
        notePollActivity();
    }
    const int pid = app->processId;
    const std::uint64_t attachment = attachment_;
    auto created = accessibility_.createObserver(
        pid,
        [self = weak_from_this(), attachment](const std::string& name, const AXElement& element) {
            if (const auto observer = self.lock()) {
                observer->onNotification(name, element, attachment);
            }
        });
    if (created.code != AXError::success || !created.observer) {
        lastError_ = "AXObserverCreate 失败：" + nameOf(*app);
        return;
    }
    observer_ = std::move(created.observer);

    AXElement application = AXElement::application(pid);
    application.setMessagingTimeout(kApplicationTimeout);
    // Applications that cannot tell of selection changes are read by the poll; that is no fault.
    const AXError selection = observer_->addNotification(application, ax::selectedTextChanged);
    if (selection != AXError::success && selection != AXError::notImplemented &&
        selection != AXError::notificationUnsupported) {
        lastError_ =
            "挂选区通知到 " + nameOf(*app) + " 失败：" + SelectionReader::errorText(selection);
    }
    const AXError focus = observer_->addNotification(application, ax::focusedUIElementChanged);
    if (focus != AXError::success) {
        lastError_ = "挂焦点通知到 " + nameOf(*app) + " 失败：" + SelectionReader::errorText(focus);
    }
    attachToFocusedElement(*app);

    // What is selected when the user arrives is the baseline, and a quiet period begins.
    read(
        [pid](const Reads& r) {
            std::optional<std::string> text;
            if (const auto focused = r.reader.focusedElementOnly(pid)) {
                text = r.reader.readSelectedText(*focused).text;
            }
            return text;
        },
        [attachment](SelectionObserver& o, const std::optional<std::string>& text) {
            if (o.isAttached(attachment)) {
                o.gate_.beginQuietPeriod(text, o.now());
            }
        });
}

void SelectionObserver::attachToFocusedElement(const RunningApplication& app) {
    if (!observer_ || attachInFlight_) {
        return;
    }
    attachInFlight_ = true;
    struct Result {
        SelectionReader::FocusedElement focused;
        AXError added = AXError::failure;
    };
    read(
        [pid = app.processId, observer = std::weak_ptr(observer_)](const Reads& r) {
            Result result;
            result.focused = r.reader.focusedElement(pid);
            if (result.focused.element) {
                if (const auto o = observer.lock()) {
                    result.added =
                        o->addNotification(*result.focused.element, ax::selectedTextChanged);
                }
            }
            return result;
        },
        [attachment = attachment_, name = nameOf(app)](SelectionObserver& o, const Result& result) {
            if (attachment != o.attachment_) {
                return; // the detach cleared the flag
            }
            o.attachInFlight_ = false;
            if (!o.isAttached(attachment)) {
                return;
            }
            if (!result.focused.element) {
                o.needsFocusedAttach_ = true;
                o.focusedElement_.reset();
                o.lastAXError_ = result.focused.code;
                o.lastError_ = name + " 取不到 AXFocusedUIElement：" +
                               SelectionReader::errorText(result.focused.code);
            } else if (result.added != AXError::success) {
                o.needsFocusedAttach_ = true;
                o.focusedElement_.reset();
                o.lastError_ =
                    "挂选区通知到焦点控件失败：" + SelectionReader::errorText(result.added);
            } else {
                o.needsFocusedAttach_ = false;
                o.focusedElement_ = result.focused.element;
                o.lastError_.clear();
            }
        });
}

void SelectionObserver::onNotification(const std::string& name, const AXElement& element,
                                       std::uint64_t attachment) {
    if (!isAttached(attachment)) {
        return;
    }
    if (name == ax::focusedUIElementChanged) {
        struct Result {
            std::optional<AXError> added; // none without an observer
            bool read = false;
            std::optional<std::string> text;
        };
        const bool same = focusedElement_ && *focusedElement_ == element;
        read(
            [element, same, observer = std::weak_ptr(observer_)](const Reads& r) {
                Result result;
                if (const auto o = observer.lock()) {
                    result.added = o->addNotification(element, ax::selectedTextChanged);
                }
                if (!same) {
                    result.read = true;
                    result.text = r.reader.readSelectedText(element).text;
                }
                return result;
            },
            [attachment, element](SelectionObserver& o, const Result& result) {
                if (!o.isAttached(attachment)) {
                    return;
                }
                if (result.added && *result.added != AXError::success) {
                    o.needsFocusedAttach_ = true;
                    o.lastError_ =
                        "焦点控件补挂选区通知失败：" + SelectionReader::errorText(*result.added);
                } else if (result.added) {
                    o.needsFocusedAttach_ = false;
                    o.focusedElement_ = element;
                }
                if (result.read) {
                    o.gate_.setBaseline(result.text);
                }
            });
        return;
    }

    if (selectionReadInFlight_) {
        return;
    }
    selectionReadInFlight_ = true;
    struct Result {
        SelectionReader::PlainText plain;
        std::optional<std::string> composition;
    };
    read(
        [element](const Reads& r) {
            Result result{r.reader.plainSelectedText(element), std::nullopt};
            if (result.plain.text && !result.plain.text->empty()) {
                result.composition = r.reader.compositionReason(*result.plain.text, element);
            }
            return result;
        },
        [attachment, element, start = now()](SelectionObserver& o, const Result& result) {
            if (attachment != o.attachment_) {
                return;
            }
            o.selectionReadInFlight_ = false;
            if (!o.isAttached(attachment)) {
                return;
            }
            if (!result.plain.text || result.plain.text->empty()) {
                o.noteFailedRead(result.plain.code);
                return;
            }
            o.noteGoodRead();
            if (!result.composition &&
                o.gate_.evaluate(*result.plain.text, std::string(kSourceNotification), true,
                                 o.now()) == SelectionEventGate::Decision::emit) {
                ++o.notificationCount_;
                o.scheduleEmit(element, std::string(kSourceNotification), start, result.plain.text);
            }
        });
}

void SelectionObserver::poll() {
    if (pollMayRest()) {
        pollTimer_.cancel();
        pollTimer_ = {};
        return;
    }
    if (pollInFlight_) {
        return;
    }
    const auto app = workspace_.frontmostApplication();
    if (!app || isOwn(*app) || excluded(*app)) {
        return;
    }
    if (needsFocusedAttach_ && app->processId == observedPID_) {
        attachToFocusedElement(*app);
    }
    pollInFlight_ = true;
    struct Result {
        SelectionReader::FocusedElement focused;
        std::optional<std::string> text;
        AXError code = AXError::failure;
        std::chrono::steady_clock::time_point start;
    };
    const int pid = app->processId;
    read(
        [pid](const Reads& r) {
            Result result;
            result.focused = r.reader.focusedElement(pid);
            result.code = result.focused.code;
            if (result.focused.element) {
                result.text = r.reader.readSelectedText(*result.focused.element).text;
                if (!result.text || result.text->empty()) {
                    result.code = r.reader.plainSelectedText(*result.focused.element).code;
                }
            }
            result.start = r.clock.monotonicNow();
            return result;
        },
        [run = run_, pid](SelectionObserver& o, const Result& result) {
            if (run != o.run_) {
                return; // stop cleared the flag
            }
            o.pollInFlight_ = false;
            if (!o.running_ || !o.frontmostIs(pid)) {
                return;
            }
            const std::string source(kSourcePoll);
            if (!result.focused.element || result.focused.code != AXError::success) {
                o.gate_.evaluate({}, source, false, o.now());
                o.noteFailedRead(result.focused.code);
                return;
            }
            if (!result.text || result.text->empty()) {
                o.gate_.evaluate({}, source, false, o.now());
                if (result.code != AXError::success) {
                    o.noteFailedRead(result.code);
                } else {
                    o.noteGoodRead();
                }
                return;
            }
            o.noteGoodRead();
            if (o.gate_.evaluate(*result.text, source, false, o.now()) ==
                SelectionEventGate::Decision::emit) {
                ++o.pollCount_;
                o.scheduleEmit(*result.focused.element, source, result.start, result.text);
            }
        });
}

void SelectionObserver::scheduleEmit(const AXElement& element, std::string source,
                                     std::chrono::steady_clock::time_point start,
                                     std::optional<std::string> justRead) {
    cancelPendingEmit();
    const std::uint64_t emit = emit_;
    struct Result {
        std::optional<std::string> text;
        std::string method;
        std::optional<platform::Rect> bounds;
        bool isTextInput = false;
    };
    // Without a delay the moment the user stopped is the moment of the read just made: its
    // text is taken as it is, unless a text input's guards have to judge it again.
    if (debounceInterval > platform::Duration::zero()) {
        justRead.reset();
    }
    auto emitNow = [self = weak_from_this(), element, source = std::move(source), start, emit,
                    justRead = std::move(justRead)] {
        const auto observer = self.lock();
        if (!observer || emit != observer->emit_) {
            return;
        }
        observer->read(
            [element, justRead](const Reads& r) {
                Result result;
                result.isTextInput = r.reader.isTextInput(element);
                if (justRead && !result.isTextInput) {
                    result.text = justRead;
                    result.method = SelectionReader::methodLabel(
                        {justRead, std::string(SelectionReader::kSuccess)});
                } else {
                    // Read again: the event carries the selection of the moment the user
                    // stopped.
                    const auto outcome = r.reader.readSelectedText(element);
                    if (outcome.text && !outcome.text->empty()) {
                        result.text = outcome.text;
                        result.method = SelectionReader::methodLabel(outcome);
                    }
                }
                if (result.text) {
                    result.bounds = r.reader.selectionBounds(element);
                }
                return result;
            },
            [source, start, emit](SelectionObserver& o, const Result& result) {
                if (emit != o.emit_ || !o.running_ || !result.text) {
                    return;
                }
                Event event = o.eventFor(*result.text, result.method, source, start);
                event.selectionRect = result.bounds;
                event.isEditableField = result.isTextInput;
                o.deliver(std::move(event));
            });
    };
    if (debounceInterval <= platform::Duration::zero()) {
        emitNow();
        return;
    }
    pendingEmit_ = main_.after(debounceInterval, std::move(emitNow));
}

void SelectionObserver::readFrontmostSelection(const std::string& source,
                                               const std::optional<std::string>& copiedText) {
    const auto app = workspace_.frontmostApplication();
    if (!app || isOwn(*app) || excluded(*app)) {
        return;
    }
    struct Result {
        std::optional<std::string> text; // trimmed and cut
        std::string method;
        std::optional<platform::Rect> bounds;
        bool isTextInput = false;
    };
    const int pid = app->processId;
    read(
        [pid, copiedText, hook = copyFallback](const Reads& r) {
            Result result;
            const auto element = r.reader.focusedElementOnly(pid);
            std::optional<std::string> found;
            if (element) {
                const auto outcome = r.reader.readSelectedText(*element);
                if (outcome.text && !outcome.text->empty()) {
                    found = outcome.text;
                    result.method = SelectionReader::methodLabel(outcome);
                }
            }
            if (!found && copiedText && !copiedText->empty()) {
                found = copiedText;
                result.method = kMethodCopiedText;
            }
            // A synthetic copy would copy what a password field holds.
            if (!found && hook && !r.accessibility.isSecureInputEnabled(secureInputTimeout)) {
                if (const auto copied = hook()) {
                    found = copied->text;
                    result.method =
                        copied->didAutoCopy ? kMethodOtherProgramsCopy : kMethodSyntheticCopy;
                }
            }
            if (!found) {
                return result;
            }
            std::string text =
                Utf8Text::prefixCharacters(Utf8Text::trimWhiteSpace(*found), copyTextLimit);
            if (text.empty()) {
                return result;
            }
            result.text = std::move(text);
            if (element) {
                result.bounds = r.reader.selectionBounds(*element);
                result.isTextInput = r.reader.isTextInput(*element);
            }
            return result;
        },
        [run = run_, pid, source, start = now()](SelectionObserver& o, const Result& result) {
            if (run != o.run_ || !o.running_ || !result.text || !o.frontmostIs(pid)) {
                return;
            }
            o.cancelPendingEmit();
            o.pendingEmit_ = o.main_.after(o.debounceInterval, [self = o.weak_from_this(), result,
                                                                source, start, emit = o.emit_] {
                const auto observer = self.lock();
                if (!observer || emit != observer->emit_) {
                    return;
                }
                // The gate only learns of this emit; a copy is always passed on.
                observer->gate_.evaluate(*result.text, source, true, observer->now());
                Event event = observer->eventFor(*result.text, result.method, source, start);
                event.selectionRect = result.bounds;
                event.isEditableField = result.isTextInput;
                observer->deliver(std::move(event));
            });
        });
}

SelectionObserver::Event
SelectionObserver::eventFor(std::string text, std::string method, std::string source,
                            std::chrono::steady_clock::time_point start) const {
    const auto front = workspace_.frontmostApplication();
    Event event;
    event.appName =
        front && !front->localizedName.empty() ? front->localizedName : std::string(kUnknown);
    event.bundleIdentifier = front && !front->appId.empty() ? front->appId : std::string(kUnknown);
    event.text = std::move(text);
    event.method = std::move(method);
    event.source = std::move(source);
    event.elapsedMilliseconds = std::chrono::duration<double, std::milli>(now() - start).count();
    return event;
}

void SelectionObserver::deliver(Event event) {
    if (onEvent) {
        onEvent(event);
    }
}

std::optional<std::string> SelectionObserver::staleAuthorizationHint() const {
    if (!accessibility_.isTrusted() || axFailureStreak_ <= 4) {
        return std::nullopt;
    }
    return "辅助功能显示已授权，但连续 " + std::to_string(axFailureStreak_) + " 次读不到选区（" +
           SelectionReader::errorText(lastAXError_) + "）。" +
           "可能是授权条目失效：在系统设置里先删掉列表中的旧「禾鸢」，" +
           "再添加并勾选当前的 app（路径见诊断包），然后重新打开禾鸢。";
}

} // namespace nerevo
