#pragma once

// The program's icon in the desktop's tray: a picture, a dimmed look, a tooltip, its clicks and
// where it sits. The program has no menu there; what a click does is the caller's.

#include "platform/Geometry.h"
#include "platform/Image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform {

struct StatusItemClick {
    // trigger: the primary button (a double click too); context: the secondary button.
    enum class Kind { trigger, context, middle };
    Kind kind = Kind::trigger;
    // Control was held, as far as the tray reports modifiers.
    bool control = false;

    bool operator==(const StatusItemClick&) const = default;
};

// One drawing in the sizes of 1x, 2x and 3x screens (18 x 18 pt each).
struct StatusItemImage {
    std::vector<Image> renditions;
    // A mask that the tray fills with its own ink, not a picture in colour.
    bool isTemplate = false;

    bool operator==(const StatusItemImage&) const = default;
};

// Main thread only.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual void setImage(const StatusItemImage& image) = 0;
    // The subdued look of an icon whose program is switched off.
    virtual void setAppearsDisabled(bool dimmed) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    // Each click, on the main thread.
    virtual void setOnClick(std::function<void(const StatusItemClick&)> onClick) = 0;
    // Puts the icon into the tray; without a tray it appears once one starts.
    virtual void show() = 0;
    // A tray is there to hold the icon.
    virtual bool isTrayAvailable() const = 0;
    // The icon's place on the screen in global points; none while the tray does not say.
    virtual std::optional<Rect> anchor() const = 0;
};

} // namespace nerevo::platform
