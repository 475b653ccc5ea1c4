#include "capture/ClipboardFallback.h"

#include "core/KeyNames.h"
#include "core/SyntheticInput.h"
#include "platform/HotkeyModifier.h"

#include <algorithm>
#include <thread>

namespace nerevo {

namespace {

using namespace std::chrono_literals;
using platform::Duration;

constexpr Duration kPollStep = 20ms;
constexpr Duration kKeyGap = 15ms;
constexpr Duration kSettleLimit = 120ms;
constexpr Duration kSettleQuiet = 40ms;
constexpr Duration kCopyRetry = 150ms;
constexpr Duration kWaitFirstRead = 30ms;
constexpr Duration kWaitRetry = 120ms;

} // namespace

ClipboardFallback::ClipboardFallback(platform::Pasteboard& pasteboard, platform::KeyPoster& keys,
                                     const platform::Workspace& workspace,
                                     const platform::Clock& clock, Sleep sleep)
    : pasteboard_(pasteboard)
    , keys_(keys)
    , workspace_(workspace)
    , clock_(clock)
    , sleep_(sleep ? std::move(sleep) : Sleep(sleepFor)) {}

void ClipboardFallback::sleepFor(Duration duration) {
    std::this_thread::sleep_for(duration);
}

bool ClipboardFallback::isOwnCopyInFlight() const {
    std::lock_guard lock(ownCopyLock_);
    return ownCopiesInFlight_ > 0;
}

bool ClipboardFallback::ownCopyEnded(Duration within) const {
    std::lock_guard lock(ownCopyLock_);
    return lastOwnCopyEndedAt_ != std::chrono::steady_clock::time_point::min() &&
           clock_.monotonicNow() - lastOwnCopyEndedAt_ < within;
}

void ClipboardFallback::beginOwnCopy() {
    std::lock_guard lock(ownCopyLock_);
    ++ownCopiesInFlight_;
}

// The grace time starts when the last of overlapping copies ends.
void ClipboardFallback::endOwnCopy() {
    std::lock_guard lock(ownCopyLock_);
    if (ownCopiesInFlight_ >= 2) {
        --ownCopiesInFlight_;
    } else {
        ownCopiesInFlight_ = 0;
        lastOwnCopyEndedAt_ = clock_.monotonicNow();
    }
}

double ClipboardFallback::millisecondsSince(std::chrono::steady_clock::time_point start) const {
    return std::chrono::duration<double, std::milli>(clock_.monotonicNow() - start).count();
}

std::optional<ClipboardFallback::Result> ClipboardFallback::copySelection(bool keepPasteboard,
                                                                          Duration timeout) {
    if (const auto front = workspace_.frontmostApplication(); front && front->isTerminalEmulator) {
        return std::nullopt;
    }
    beginOwnCopy();
    struct End {
        ClipboardFallback& self;
        ~End() { self.endOwnCopy(); }
    } end{*this};

    platform::PasteboardSnapshot saved;
    if (!keepPasteboard) {
        saved = pasteboard_.snapshot(clock_);
        if (!saved.complete) {
            return std::nullopt; // what could not be saved could not be put back
        }
    }
    const std::int64_t before = pasteboard_.changeCount();
    const auto start = clock_.monotonicNow();
    postCopyKeys();
    if (waitForChange(before, timeout) == before) {
        return std::nullopt;
    }
    std::int64_t settled = settle();
    std::optional<std::string> text = readText();
    if (!text) {
        sleep_(kCopyRetry);
        settled = settle();
        text = readText();
    }
    if (!keepPasteboard) {
        restore(saved, settled);
    }
    if (!text) {
        return std::nullopt;
    }
    return Result{std::move(*text), millisecondsSince(start), false};
}

std::optional<ClipboardFallback::Result> ClipboardFallback::waitForCopy(std::int64_t changeCount,
                                                                        Duration timeout) {
    beginOwnCopy();
    struct End {
        ClipboardFallback& self;
        ~End() { self.endOwnCopy(); }
    } end{*this};

    const auto start = clock_.monotonicNow();
    if (waitForChange(changeCount, timeout) == changeCount) {
        return std::nullopt;
    }
    sleep_(kWaitFirstRead);
    settle();
    std::optional<std::string> text = readText();
    if (!text) {
        sleep_(kWaitRetry);
        settle();
        text = readText();
    }
    if (!text) {
        return std::nullopt;
    }
    return Result{std::move(*text), millisecondsSince(start), true};
}

void ClipboardFallback::postCopyKeys() {
    std::lock_guard lock(keysLock_);
    platform::KeyEvent down{KeyNames::copyKeyCode, true, KeyNames::copyModifiers, 0};
    platform::KeyEvent up{KeyNames::copyKeyCode, false, KeyNames::copyModifiers, 0};
    SyntheticInput::mark(&down);
    SyntheticInput::mark(&up);
    // A key that cannot be posted is skipped; the wait then runs out.
    keys_.post(down);
    sleep_(kKeyGap);
    keys_.post(up);
}

// The count once it differs from `from`, or `from` when the time ran out first.
std::int64_t ClipboardFallback::waitForChange(std::int64_t from, Duration timeout) {
    const auto deadline = clock_.monotonicNow() + timeout;
    for (;;) {
        const std::int64_t now = pasteboard_.changeCount();
        if (now != from || clock_.monotonicNow() >= deadline) {
            return now;
        }
        sleep_(kPollStep);
    }
}

// Waits until a burst of writes is over; the last count seen.
std::int64_t ClipboardFallback::settle() {
    std::int64_t count = pasteboard_.changeCount();
    const auto start = clock_.monotonicNow();
    auto lastChange = start;
    while (clock_.monotonicNow() - start < kSettleLimit) {
        sleep_(kPollStep);
        const std::int64_t now = pasteboard_.changeCount();
        if (now != count) {
            count = now;
            lastChange = clock_.monotonicNow();
        } else if (clock_.monotonicNow() - lastChange >= kSettleQuiet) {
            break;
        }
    }
    return count;
}

std::optional<std::string> ClipboardFallback::readText() {
    auto text = pasteboard_.string(platform::pasteboard_type::utf8PlainText, kTextLimit);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

bool ClipboardFallback::matchesSnapshot(const platform::PasteboardSnapshot& saved) {
    const platform::PasteboardSnapshot now = pasteboard_.snapshot(clock_);
    if (!now.complete || now.items.size() != saved.items.size()) {
        return false;
    }
    for (std::size_t i = 0; i < saved.items.size(); ++i) {
        if (now.items[i].data.size() != saved.items[i].data.size()) {
            return false;
        }
        for (const auto& entry : saved.items[i].data) {
            const auto& current = now.items[i].data;
            const auto found = std::find_if(current.begin(), current.end(), [&](const auto& other) {
                return other.first == entry.first;
            });
            if (found == current.end() || found->second != entry.second) {
                return false;
            }
        }
    }
    return true;
}

// Puts the saved clipboard back unless somebody wrote to it after the copy settled (a newer
// copy of the user is never overwritten) or it already holds the same.
bool ClipboardFallback::restore(const platform::PasteboardSnapshot& saved,
                                std::int64_t expectedCount) {
    if (pasteboard_.changeCount() != expectedCount || matchesSnapshot(saved)) {
        return false;
    }
    if (saved.items.empty()) {
        return pasteboard_.clear();
    }
    return pasteboard_.write(saved.items);
}

} // namespace nerevo
