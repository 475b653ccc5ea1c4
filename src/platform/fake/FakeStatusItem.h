#pragma once

#include "platform/StatusItem.h"

#include <functional>
#include <string>
#include <string_view>

namespace nerevo::platform::fake {

// A tray icon in memory: keeps what it was given and clicks as the test says. An optional hook
// hears of each call by name ("image", "dimmed", "tooltip", "onClick", "show").
class FakeStatusItem final : public StatusItem {
public:
    explicit FakeStatusItem(std::function<void(std::string_view)> onCall = {})
        : onCall_(std::move(onCall)) {}

    void setImage(const StatusItemImage& image) override {
        image_ = image;
        note("image");
    }
    void setAppearsDisabled(bool dimmed) override {
        dimmed_ = dimmed;
        note("dimmed");
    }
    void setToolTip(const std::string& text) override {
        toolTip_ = text;
        note("tooltip");
    }
    void setOnClick(std::function<void(const StatusItemClick&)> onClick) override {
        onClick_ = std::move(onClick);
        note("onClick");
    }
    void show() override {
        shown_ = true;
        note("show");
    }
    bool isTrayAvailable() const override { return trayAvailable_; }
    std::optional<Rect> anchor() const override { return anchor_; }

    void setTrayAvailable(bool available) { trayAvailable_ = available; }
    void setAnchor(std::optional<Rect> anchor) { anchor_ = anchor; }
    // The user clicks the icon; false when no one listens.
    bool click(StatusItemClick click) {
        if (!onClick_) {
            return false;
        }
        onClick_(click);
        return true;
    }

    const StatusItemImage& image() const { return image_; }
    bool dimmed() const { return dimmed_; }
    const std::string& toolTip() const { return toolTip_; }
    bool shown() const { return shown_; }

private:
    void note(std::string_view call) {
        if (onCall_) {
            onCall_(call);
        }
    }

    std::function<void(std::string_view)> onCall_;
    StatusItemImage image_;
    bool dimmed_ = false;
    std::string toolTip_;
    std::function<void(const StatusItemClick&)> onClick_;
    bool shown_ = false;
    bool trayAvailable_ = true;
    std::optional<Rect> anchor_;
};

} // namespace nerevo::platform::fake
