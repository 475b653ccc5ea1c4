#include "capture/ClipboardImageDeduplicator.h"

namespace nerevo {

ClipboardImageDeduplicator::ClipboardImageDeduplicator(int limit)
    : limit_(limit < 1 ? 1 : std::size_t(limit)) {}

ClipboardImageDeduplicator& ClipboardImageDeduplicator::shared() {
    static ClipboardImageDeduplicator instance(8);
    return instance;
}

bool ClipboardImageDeduplicator::contains(std::string_view fingerprint) const {
    if (fingerprint.empty()) {
        return false;
    }
    std::lock_guard lock(lock_);
    return seen_.contains(fingerprint);
}

void ClipboardImageDeduplicator::remember(std::string_view fingerprint) {
    if (fingerprint.empty()) {
        return;
    }
    std::lock_guard lock(lock_);
    if (!seen_.emplace(fingerprint).second) {
        return;
    }
    order_.emplace_back(fingerprint);
    if (order_.size() > limit_) {
        seen_.erase(order_.front());
        order_.pop_front();
    }
}

} // namespace nerevo
