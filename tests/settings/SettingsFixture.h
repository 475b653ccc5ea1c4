#pragma once

// The settings window's parts on the offscreen platform: the kit's fixture (a manual main queue
// behind the controls, the appearance and the scale put back) plus the window's computed content
// size, which every case sets for itself.

#include "ui/SettingsTheme.h"
#include "ui_qt/ControlsFixture.h"

namespace nerevo::test {

class SettingsTest : public ControlsTest {
protected:
    void TearDown() override {
        SettingsTheme::setSettingsWindowContentSizeOverride(std::nullopt);
        ControlsTest::TearDown();
    }
    // The window's content size at the scale, as on a screen large enough for it.
    static void useContentSize(double width, double height) {
        SettingsTheme::setSettingsWindowContentSizeOverride(UISize{width, height});
    }
    static void setScale(double scale) {
        SettingsTheme::setUiScale(scale);
        useContentSize(760 * scale, 700 * scale);
    }
    // Sends the layout requests that are waiting, once: one layout pass of every widget.
    static void layoutPass() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }
};

} // namespace nerevo::test
