#pragma once

// Doubles of the clipboard and the image decoder. The pasteboard's content changes as other
// programs would change it, at once or at a time of the manual clock.

#include "platform/ImageDecoder.h"
#include "platform/Pasteboard.h"
#include "platform/fake/FakePlatform.h"

#include <atomic>
#include <mutex>

namespace nerevo::platform::fake {

class FakePasteboard final : public Pasteboard {
public:
    // Timed changes need the clock; silent reads move it on by their timeout.
    explicit FakePasteboard(ManualClock* clock = nullptr)
        : clock_(clock) {}

    std::int64_t changeCount() override;
    // Changes due by the clock count too: the fake has no display to lag behind.
    std::int64_t changeCountSoFar() override { return changeCount(); }
    // Only once told to tell changes (a display without change notices otherwise).
    CancelToken observeChanges(Task onChange) override;
    std::optional<std::vector<std::string>> types(Duration timeout) override;
    PasteboardData data(std::string_view type, std::size_t maxBytes, Duration timeout) override;
    std::optional<std::string> string(std::string_view type, std::size_t maxBytes,
                                      Duration timeout) override;
    bool clear() override;
    bool write(const std::vector<PasteboardItem>& items) override;

    static PasteboardItem item(std::vector<std::pair<std::string, std::string>> data) {
        return PasteboardItem{std::move(data)};
    }
    static PasteboardItem textItem(std::string text) {
        return item({{std::string(pasteboard_type::utf8PlainText), std::move(text)}});
    }

    // Another program copies: the items replace the content and the count moves on.
    void copy(std::vector<PasteboardItem> items);
    // The same once the clock reaches the time. With movesCount false the types are added to
    // the first item instead, as a program does that fills in its copy after announcing it.
    void copyAt(std::chrono::steady_clock::time_point at, std::vector<PasteboardItem> items,
                bool movesCount = true);
    // Another program copies right after the next read of this type has been answered.
    void copyAfterNextRead(std::string type, std::vector<PasteboardItem> items);
    // The owner stops answering: every read takes its whole timeout and fails.
    void setSilent(bool silent);
    // From now on copy, write, clear and the copy after a read tell the observers at once, as
    // the display tells of a new owner; timed changes are never told.
    void setTellsChanges(bool tells);

    std::vector<PasteboardItem> items() const;
    // Writes and clears this program made.
    int writes() const;
    int clears() const;
    // Reads of data and text, by type, in order.
    std::vector<std::string> reads() const;

private:
    struct Change {
        std::chrono::steady_clock::time_point at;
        std::vector<PasteboardItem> items;
        bool movesCount;
    };
    void applyDueLocked();
    void tellChanged();
    PasteboardData find(std::string_view type, std::size_t maxBytes) const;
    bool waitSilently(Duration timeout);

    ManualClock* clock_;
    mutable std::mutex mutex_;
    std::vector<PasteboardItem> items_;
    std::vector<Change> pending_;
    std::optional<std::pair<std::string, std::vector<PasteboardItem>>> afterRead_;
    std::int64_t count_ = 0;
    bool silent_ = false;
    bool tellsChanges_ = false;
    std::vector<std::pair<CancelToken, Task>> observers_;
    int writes_ = 0;
    int clears_ = 0;
    std::vector<std::string> reads_;
};

// Reads its own small format: "NVIMG <width>x<height>;" and filler. The decoded pixels are
// all the filler's first byte, so images made with different fillers differ.
class FakeImageDecoder final : public ImageDecoder {
public:
    // Data of the image, padded with the filler to totalBytes when that is longer.
    static std::string image(std::int64_t width, std::int64_t height, std::size_t totalBytes = 0,
                             char filler = 'x');

    std::optional<PixelSize> pixelSize(std::string_view data) const override;
    std::optional<Image> decode(std::string_view data, int maxLongestSide,
                                std::uint64_t maxPixels) const override;

    // decode calls that got past the header.
    int decodes() const { return decodes_.load(); }

private:
    mutable std::atomic<int> decodes_{0};
};

} // namespace nerevo::platform::fake
