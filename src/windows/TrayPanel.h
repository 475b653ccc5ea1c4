#pragma once

// What the panels under the tray icon are built from: the panel window, its placement under the
// icon, its paper surface, the hairline between its blocks and the base of its foot buttons.

#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "platform/Screens.h"
#include "ui/SettingsTheme.h"

#include <QAbstractButton>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

namespace nerevo {

class PaperSurfaceView;

// A frameless floating window on every desktop that takes the keyboard when it is shown. Esc
// cancels it; losing the focus is reported only once the grace period after arming is over, so
// the click that opened it cannot close it again.
class TrayPopoverPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kGrace{250};

    explicit TrayPopoverPanel(QSize size, const platform::Clock& clock = platform::systemClock());

    // Esc or cancel().
    std::function<void()> onCancel;
    // The panel lost the focus more than the grace period after it was armed.
    std::function<void()> onResignKey;

    // The last arming; none before the first.
    std::optional<std::chrono::steady_clock::time_point> armedAt() const { return armedAt_; }
    void arm();
    void cancel();
    // What losing the focus does: reported only strictly after the grace period.
    void resignKey();
    // Shows the panel in front and gives it the keyboard.
    void showAsKey();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const platform::Clock& clock_;
    std::optional<std::chrono::steady_clock::time_point> armedAt_;
};

namespace TrayPopoverPlacement {

inline constexpr double kGap = 4;
inline constexpr double kMargin = 8;

// The panel's origin in global points (y up): its right edge under the anchor's, 4 pt below it,
// then pulled 8 pt inside the visible frame of the anchor's screen at the left, then at the
// right, then at the bottom (never at the top). Without an anchor it is centred on the primary
// screen; without screens the unclamped place (or the origin) is kept.
platform::Point origin(platform::Size panel, const std::optional<platform::Rect>& anchor,
                       const platform::ScreenLayout& screens);
// Moves the panel there on the desktop's screens; its size stays.
void position(QWidget& panel, const std::optional<platform::Rect>& anchor);

} // namespace TrayPopoverPlacement

// The panel's content: a rounded paper surface with a strong border filling the whole view.
class TrayPaperContentView final : public QWidget {
    Q_OBJECT

public:
    explicit TrayPaperContentView(const DynamicColor& fill = SettingsTheme::paper(),
                                  QWidget* parent = nullptr);

    PaperSurfaceView* surface() const { return surface_; }

private:
    PaperSurfaceView* surface_;
};

// A separator half a point high in the colour it was given, resolved for the appearance at
// every paint.
class TrayHairline final : public QWidget {
    Q_OBJECT

public:
    explicit TrayHairline(const DynamicColor& color = SettingsTheme::paperLineSoft(),
                          QWidget* parent = nullptr);

    const DynamicColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor color_;
};

// The base of buttons in a panel that may not have the focus yet. X11 delivers the first click
// to any window, so it needs nothing beyond a button; it takes no focus on a click.
class TrayFirstMouseButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TrayFirstMouseButton(QWidget* parent = nullptr);
};

} // namespace nerevo
