#pragma once

// Decoding image data (PNG, JPEG, TIFF, WebP, GIF, BMP …) from memory, bounded before anything
// is decoded.

#include "platform/Image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nerevo::platform {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Safe on any thread.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // The size of the first image as its header gives it; none when the data is not an image
    // of a format this decoder reads.
    virtual std::optional<PixelSize> pixelSize(std::string_view data) const = 0;
    // The first image, turned upright as its orientation says and scaled down (never up) so
    // that its longest side is at most maxLongestSide. None when it cannot be read, or when its
    // header gives more than maxPixels pixels: then nothing is decoded.
    virtual std::optional<Image> decode(std::string_view data, int maxLongestSide,
                                        std::uint64_t maxPixels) const = 0;
};

} // namespace nerevo::platform
