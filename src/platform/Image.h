#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nerevo::platform {

// A still image in memory: rows from the top, four bytes per pixel (red, green, blue, alpha;
// alpha not premultiplied), no padding between rows.
struct Image {
    static constexpr int bitsPerPixel = 32;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Image() = default;
    Image(int w, int h)
        : width(w)
        , height(h)
        , rgba(std::size_t(w > 0 ? w : 0) * std::size_t(h > 0 ? h : 0) * 4, 0) {}

    std::size_t bytesPerRow() const { return std::size_t(width > 0 ? width : 0) * 4; }
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) { return rgba.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() + (std::size_t(y) * width + x) * 4;
    }
    bool operator==(const Image&) const = default;
};

} // namespace nerevo::platform
