#pragma once

// Still images of the screen: the displays that can be captured, a rectangle of one of them,
// and the permission to do so.

#include "platform/Geometry.h"
#include "platform/Image.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace nerevo::platform {

// A display that can be captured. Bounds are in display coordinates (on X11 the root window's
// pixels: origin at its top left, y down); the main display comes first.
struct CaptureDisplay {
    std::uint32_t displayId = 0;
    Rect bounds;
    // How many pixels wide a full capture of it is.
    double width = 0;
    bool operator==(const CaptureDisplay&) const = default;
};

struct ScreenCaptureError {
    std::string domain;
    int code = 0;
    // Short and in the user's language.
    std::string description;
    bool operator==(const ScreenCaptureError&) const = default;
};

// The code of an error that says the user declined the capture permission.
inline constexpr int kScreenCaptureUserDeclined = -3801;

using CaptureDisplaysResult = std::variant<std::vector<CaptureDisplay>, ScreenCaptureError>;
using CaptureImageResult = std::variant<Image, ScreenCaptureError>;

// The displays and captures are round trips to the display, so they are called off the main
// thread; every call is safe from any thread.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // The quick test of the permission; shows nothing.
    virtual bool preflightAccess() = 0;
    // Asks the system for the permission; the system may show its own prompt.
    virtual void requestAccess() = 0;
    // Whether a compositing manager draws translucent windows over what lies under them;
    // without one a translucent window shows black where it is not opaque.
    virtual bool composited() = 0;
    virtual CaptureDisplaysResult shareableDisplays() = 0;
    // The source rectangle of the display (coordinates from the display's own top left) as an
    // image of width × height pixels, without the pointer.
    virtual CaptureImageResult captureImage(const CaptureDisplay& display, const Rect& source,
                                            int width, int height) = 0;
};

} // namespace nerevo::platform
