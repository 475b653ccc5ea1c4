#include "platform/linux/x11/PostedKeyJournal.h"

namespace nerevo::platform::x11 {

std::shared_ptr<PostedKeyJournal> PostedKeyJournal::shared() {
    static const auto journal = std::make_shared<PostedKeyJournal>();
    return journal;
}

void PostedKeyJournal::record(std::uint8_t keycode, bool keyDown, std::uint64_t sourceUserData) {
    std::lock_guard lock(mutex_);
    const auto now = clock_.monotonicNow();
    dropExpired(now);
    if (notes_.size() >= kCapacity) {
        notes_.pop_front();
    }
    notes_.push_back({keycode, keyDown, sourceUserData, now, false, false});
    ++recorded_;
}

std::size_t PostedKeyJournal::recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

std::optional<std::uint64_t> PostedKeyJournal::claim(std::uint8_t keycode, bool keyDown,
                                                     std::optional<bool> fromXTestDevice) {
    if (fromXTestDevice == false) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    dropExpired(clock_.monotonicNow());
    for (auto it = notes_.begin(); it != notes_.end(); ++it) {
        if (!it->claimed && it->keycode == keycode && it->keyDown == keyDown) {
            it->claimed = true;
            return it->sourceUserData;
        }
    }
    return std::nullopt;
}

bool PostedKeyJournal::wasPosted(std::uint8_t keycode, bool keyDown) {
    std::lock_guard lock(mutex_);
    dropExpired(clock_.monotonicNow());
    for (Note& note : notes_) {
        if (!note.reachedWindow && note.keycode == keycode && note.keyDown == keyDown) {
            note.reachedWindow = true;
            return true;
        }
    }
    return false;
}

void PostedKeyJournal::dropExpired(std::chrono::steady_clock::time_point now) {
    while (!notes_.empty() && now - notes_.front().at > kMatchWindow) {
        notes_.pop_front();
    }
}

} // namespace nerevo::platform::x11
