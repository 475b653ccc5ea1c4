#include "platform/qt/QtImageDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace nerevo::platform::qt {

namespace {

bool isReadableFormat(const QByteArray& format) {
    static const QByteArray formats[] = {"png", "jpeg", "jpg", "gif", "bmp", "tif", "tiff", "webp",
                                         "ico", "cur",  "pbm", "pgm", "ppm", "xbm", "xpm"};
    return std::find(std::begin(formats), std::end(formats), format.toLower()) != std::end(formats);
}

// A reader over the bytes, without copying them; none when the format is not one of ours.
struct Source {
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;

    explicit Source(std::string_view data)
        : bytes(QByteArray::fromRawData(data.data(), qsizetype(data.size()))) {
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
    }
    std::optional<QSize> size() {
        if (!isReadableFormat(reader.format())) {
            return std::nullopt;
        }
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty()) {
            return std::nullopt;
        }
        return size;
    }
};

class QtImageDecoder final : public ImageDecoder {
public:
    std::optional<PixelSize> pixelSize(std::string_view data) const override {
        Source source(data);
        const auto size = source.size();
        if (!size) {
            return std::nullopt;
        }
        return PixelSize{size->width(), size->height()};
    }

    std::optional<Image> decode(std::string_view data, int maxLongestSide,
                                std::uint64_t maxPixels) const override {
        Source source(data);
        const auto size = source.size();
        if (!size || maxLongestSide < 1 ||
            std::uint64_t(size->width()) > maxPixels / std::uint64_t(size->height())) {
            return std::nullopt;
        }
        // The reader's own guard on the full-size image, in MiB of 32-bit pixels.
        const std::uint64_t mebibytes = maxPixels * 4 / (1024 * 1024) + 1;
        source.reader.setAllocationLimit(int(std::min<std::uint64_t>(mebibytes, INT_MAX)));
        source.reader.setAutoTransform(true);
        const int longest = std::max(size->width(), size->height());
        if (longest > maxLongestSide) {
            const double scale = double(maxLongestSide) / double(longest);
            source.reader.setScaledSize(
                QSize(std::max(1, int(std::lround(size->width() * scale))),
                      std::max(1, int(std::lround(size->height() * scale)))));
        }
        QImage image = source.reader.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        image.convertTo(QImage::Format_RGBA8888);
        Image out(image.width(), image.height());
        for (int y = 0; y < out.height; ++y) {
            std::memcpy(out.pixel(0, y), image.constScanLine(y), out.bytesPerRow());
        }
        return out;
    }
};

} // namespace

std::unique_ptr<ImageDecoder> createImageDecoder() {
    return std::make_unique<QtImageDecoder>();
}

} // namespace nerevo::platform::qt
