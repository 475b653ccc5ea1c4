#include "platform/fake/FakeClipboard.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nerevo::platform::fake {

std::int64_t FakePasteboard::changeCount() {
    std::lock_guard lock(mutex_);
    applyDueLocked();
    return count_;
}

CancelToken FakePasteboard::observeChanges(Task onChange) {
    std::lock_guard lock(mutex_);
    if (!tellsChanges_) {
        return {};
    }
    auto token = CancelToken::make();
    observers_.emplace_back(token, std::move(onChange));
    return token;
}

void FakePasteboard::setTellsChanges(bool tells) {
    std::lock_guard lock(mutex_);
    tellsChanges_ = tells;
}

void FakePasteboard::tellChanged() {
    std::vector<std::pair<CancelToken, Task>> observers;
    {
        std::lock_guard lock(mutex_);
        if (!tellsChanges_) {
            return;
        }
        observers = observers_;
    }
    for (const auto& [token, onChange] : observers) {
        if (!token.isCancelled()) {
            onChange();
        }
    }
}

bool FakePasteboard::waitSilently(Duration timeout) {
    if (!silent_) {
        return false;
    }
    if (clock_) {
        clock_->advance(timeout);
    }
    return true;
}

std::optional<std::vector<std::string>> FakePasteboard::types(Duration timeout) {
    std::lock_guard lock(mutex_);
    applyDueLocked();
    if (waitSilently(timeout)) {
        return std::nullopt;
    }
    std::vector<std::string> types;
    if (!items_.empty()) {
        for (const auto& [type, bytes] : items_.front().data) {
            types.push_back(type);
        }
    }
    return types;
}

PasteboardData FakePasteboard::data(std::string_view type, std::size_t maxBytes, Duration timeout) {
    PasteboardData answer;
    {
        std::lock_guard lock(mutex_);
        applyDueLocked();
        reads_.emplace_back(type);
        if (waitSilently(timeout)) {
            return {PasteboardStatus::timedOut, {}};
        }
        answer = find(type, maxBytes);
        if (!afterRead_ || afterRead_->first != type) {
            return answer;
        }
        items_ = std::move(afterRead_->second);
        afterRead_.reset();
        ++count_;
    }
    tellChanged();
    return answer;
}

PasteboardData FakePasteboard::find(std::string_view type, std::size_t maxBytes) const {
    if (items_.empty()) {
        return {PasteboardStatus::missing, {}};
    }
    for (const auto& [offered, bytes] : items_.front().data) {
        if (offered == type) {
            if (bytes.size() > maxBytes) {
                return {PasteboardStatus::tooLarge, {}};
            }
            return {PasteboardStatus::ok, bytes};
        }
    }
    return {PasteboardStatus::missing, {}};
}

std::optional<std::string> FakePasteboard::string(std::string_view type, std::size_t maxBytes,
                                                  Duration timeout) {
    PasteboardData read = data(type, SIZE_MAX, timeout);
    if (!read.ok()) {
        return std::nullopt;
    }
    read.bytes.resize(std::min(read.bytes.size(), maxBytes));
    return read.bytes;
}

bool FakePasteboard::clear() {
    {
        std::lock_guard lock(mutex_);
        applyDueLocked();
        items_.clear();
        ++count_;
        ++clears_;
    }
    tellChanged();
    return true;
}

bool FakePasteboard::write(const std::vector<PasteboardItem>& items) {
    {
        std::lock_guard lock(mutex_);
        applyDueLocked();
        items_ = items;
        ++count_;
        ++writes_;
    }
    tellChanged();
    return true;
}

void FakePasteboard::copy(std::vector<PasteboardItem> items) {
    {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
        ++count_;
    }
    tellChanged();
}

void FakePasteboard::copyAt(std::chrono::steady_clock::time_point at,
                            std::vector<PasteboardItem> items, bool movesCount) {
    std::lock_guard lock(mutex_);
    pending_.push_back({at, std::move(items), movesCount});
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Change& a, const Change& b) { return a.at < b.at; });
}

void FakePasteboard::applyDueLocked() {
    while (clock_ && !pending_.empty() && pending_.front().at <= clock_->monotonicNow()) {
        Change change = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (change.movesCount) {
            items_ = std::move(change.items);
            ++count_;
            continue;
        }
        if (items_.empty()) {
            items_.emplace_back();
        }
        for (auto& item : change.items) {
            for (auto& entry : item.data) {
                items_.front().data.push_back(std::move(entry));
            }
        }
    }
}

void FakePasteboard::copyAfterNextRead(std::string type, std::vector<PasteboardItem> items) {
    std::lock_guard lock(mutex_);
    afterRead_.emplace(std::move(type), std::move(items));
}

void FakePasteboard::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

std::vector<PasteboardItem> FakePasteboard::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

int FakePasteboard::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int FakePasteboard::clears() const {
    std::lock_guard lock(mutex_);
    return clears_;
}

std::vector<std::string> FakePasteboard::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

namespace {

constexpr std::string_view kMagic = "NVIMG ";

} // namespace

std::string FakeImageDecoder::image(std::int64_t width, std::int64_t height, std::size_t totalBytes,
                                    char filler) {
    std::string data =
        std::string(kMagic) + std::to_string(width) + "x" + std::to_string(height) + ";" + filler;
    if (data.size() < totalBytes) {
        data.resize(totalBytes, filler);
    }
    return data;
}

std::optional<PixelSize> FakeImageDecoder::pixelSize(std::string_view data) const {
    if (!data.starts_with(kMagic)) {
        return std::nullopt;
    }
    data.remove_prefix(kMagic.size());
    PixelSize size;
    const char* end = data.data() + std::min<std::size_t>(data.size(), 64);
    auto [afterWidth, widthError] = std::from_chars(data.data(), end, size.width);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') {
        return std::nullopt;
    }
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, size.height);
    if (heightError != std::errc() || afterHeight == end || *afterHeight != ';') {
        return std::nullopt;
    }
    return size;
}

std::optional<Image> FakeImageDecoder::decode(std::string_view data, int maxLongestSide,
                                              std::uint64_t maxPixels) const {
    const auto size = pixelSize(data);
    if (!size || size->width <= 0 || size->height <= 0 || maxLongestSide < 1 ||
        std::uint64_t(size->width) > maxPixels / std::uint64_t(size->height)) {
        return std::nullopt;
    }
    ++decodes_;
    const double scale =
        std::min(1.0, double(maxLongestSide) / double(std::max(size->width, size->height)));
    Image image;
    image.width = std::max(1, int(std::lround(double(size->width) * scale)));
    image.height = std::max(1, int(std::lround(double(size->height) * scale)));
    const std::size_t fillerAt = data.find(';') + 1;
    const auto filler = static_cast<std::uint8_t>(fillerAt < data.size() ? data[fillerAt] : 0);
    image.rgba.assign(image.bytesPerRow() * std::size_t(image.height), filler);
    return image;
}

} // namespace nerevo::platform::fake
