#include "platform/linux/x11/X11Capture.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Monitors.h"
#include "platform/linux/x11/X11Windows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

namespace nerevo::platform::x11 {

namespace {

constexpr const char* kDomain = "X11";

ScreenCaptureError noDisplay() {
    return {kDomain, -1, "无法连接到 X 显示服务器"};
}

std::string errorName(int code) {
    switch (code) {
    case XCB_VALUE:
        return "BadValue";
    case XCB_MATCH:
        return "BadMatch";
    case XCB_DRAWABLE:
        return "BadDrawable";
    case XCB_ALLOC:
        return "BadAlloc";
    default:
        return "错误 " + std::to_string(code);
    }
}

// One colour channel of a visual: where it sits in a pixel value and how many bits it has.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(std::uint32_t mask = 0)
        : shift(mask ? std::countr_zero(mask) : 0)
        , bits(std::popcount(mask)) {}
    std::uint8_t of(std::uint32_t value) const {
        if (bits == 0) {
            return 0;
        }
        const std::uint32_t v = (value >> shift) & ((1u << bits) - 1);
        return bits >= 8 ? std::uint8_t(v >> (bits - 8))
                         : std::uint8_t(v * 255 / ((1u << bits) - 1));
    }
};

class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture()
        : connection_(X11Connection::open()) {
        if (!connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        randrMonitors_ = hasRandrMonitors(c);
        const xcb_setup_t* setup = xcb_get_setup(c);
        lsbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        int screenNumber = 0;
        for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0;
             xcb_screen_next(&it), ++screenNumber) {
            if (it.data->root == connection_->root()) {
                depth_ = it.data->root_depth;
                findVisual(it.data);
                // The compositing manager of screen n owns this selection.
                compositorSelection_ = internAtom(c, "_NET_WM_CM_S" + std::to_string(screenNumber));
            }
        }
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
            if (it.data->depth == depth_) {
                bitsPerPixel_ = it.data->bits_per_pixel;
                scanlinePad_ = it.data->scanline_pad;
            }
        }
    }

    bool preflightAccess() override { return true; }
    void requestAccess() override {}

    bool composited() override {
        if (!connection_ || connection_->failed() || compositorSelection_ == XCB_ATOM_NONE) {
            return false;
        }
        xcb_connection_t* c = connection_->get();
        auto* owner = xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, compositorSelection_), nullptr);
        const bool running = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return running;
    }

    CaptureDisplaysResult shareableDisplays() override {
        if (!connection_ || connection_->failed()) {
            return noDisplay();
        }
        std::vector<DisplayMonitor> monitors =
            readMonitors(connection_->get(), connection_->root(), randrMonitors_);
        std::stable_partition(monitors.begin(), monitors.end(),
                              [](const DisplayMonitor& m) { return m.primary; });
        std::vector<CaptureDisplay> displays;
        std::uint32_t id = 0;
        for (const DisplayMonitor& m : monitors) {
            displays.push_back({++id, m.bounds, m.bounds.width});
        }
        return displays;
    }

    CaptureImageResult captureImage(const CaptureDisplay& display, const Rect& source, int width,
                                    int height) override {
        if (!connection_ || connection_->failed()) {
            return noDisplay();
        }
        if (width < 1 || height < 1 || source.width < 1 || source.height < 1) {
            return ScreenCaptureError{kDomain, XCB_VALUE, "截图尺寸无效"};
        }
        if (bitsPerPixel_ != 16 && bitsPerPixel_ != 24 && bitsPerPixel_ != 32) {
            return ScreenCaptureError{kDomain, 0, "不支持这种屏幕像素格式"};
        }
        const int x = int(std::lround(display.bounds.x + source.x));
        const int y = int(std::lround(display.bounds.y + source.y));
        const int w = int(std::lround(source.width));
        const int h = int(std::lround(source.height));
        xcb_connection_t* c = connection_->get();
        xcb_generic_error_t* error = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), std::int16_t(x),
                          std::int16_t(y), std::uint16_t(w), std::uint16_t(h), ~0u),
            &error);
        if (!reply) {
            const int code = error ? error->error_code : -1;
            std::free(error);
            if (connection_->failed()) {
                return noDisplay();
            }
            return ScreenCaptureError{kDomain, code,
                                      "X 服务器拒绝了截图（" + errorName(code) + "）"};
        }
        Image captured = decode(reply, w, h);
        std::free(reply);
        if (captured.empty()) {
            return ScreenCaptureError{kDomain, 0, "X 服务器返回的图像不完整"};
        }
        return width == w && height == h ? captured : resized(captured, width, height);
    }

private:
    void findVisual(const xcb_screen_t* screen) {
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen->root_visual) {
                    red_ = Channel(v.data->red_mask);
                    green_ = Channel(v.data->green_mask);
                    blue_ = Channel(v.data->blue_mask);
                }
            }
        }
    }

    Image decode(xcb_get_image_reply_t* reply, int w, int h) const {
        const std::uint8_t* data = xcb_get_image_data(reply);
        const std::size_t length = std::size_t(xcb_get_image_data_length(reply));
        const int bytesPerPixel = bitsPerPixel_ / 8;
        const int pad = scanlinePad_ > 0 ? scanlinePad_ : 32;
        const std::size_t stride =
            (std::size_t(w) * bitsPerPixel_ + pad - 1) / std::size_t(pad) * std::size_t(pad) / 8;
        if (length < stride * std::size_t(h)) {
            return {};
        }
        Image image(w, h);
        for (int row = 0; row < h; ++row) {
            const std::uint8_t* line = data + stride * std::size_t(row);
            for (int col = 0; col < w; ++col) {
                const std::uint8_t* p = line + std::size_t(col) * bytesPerPixel;
                std::uint32_t value = 0;
                for (int b = 0; b < bytesPerPixel; ++b) {
                    const int at = lsbFirst_ ? b : bytesPerPixel - 1 - b;
                    value |= std::uint32_t(p[at]) << (8 * b);
                }
                std::uint8_t* out = image.pixel(col, row);
                out[0] = red_.of(value);
                out[1] = green_.of(value);
                out[2] = blue_.of(value);
                out[3] = 0xFF;
            }
        }
        return image;
    }

    // Nearest pixel; only when asked for another size than the rectangle's.
    static Image resized(const Image& from, int width, int height) {
        Image to(width, height);
        for (int y = 0; y < height; ++y) {
            const int sy = std::min(from.height - 1, int(std::int64_t(y) * from.height / height));
            for (int x = 0; x < width; ++x) {
                const int sx = std::min(from.width - 1, int(std::int64_t(x) * from.width / width));
                std::copy_n(from.pixel(sx, sy), 4, to.pixel(x, y));
            }
        }
        return to;
    }

    std::unique_ptr<X11Connection> connection_;
    xcb_atom_t compositorSelection_ = XCB_ATOM_NONE;
    bool randrMonitors_ = false;
    bool lsbFirst_ = true;
    std::uint8_t depth_ = 0;
    int bitsPerPixel_ = 0;
    int scanlinePad_ = 32;
    Channel red_;
    Channel green_;
    Channel blue_;
};

} // namespace

std::unique_ptr<ScreenCapture> createScreenCapture() {
    return std::make_unique<X11ScreenCapture>();
}

} // namespace nerevo::platform::x11
