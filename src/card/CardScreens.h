#pragma once

// The desktop's screens as the card's placement rules see them: Qt's screens (their geometry,
// the available geometry the desktop's work area leaves, the primary first) in device pixels,
// turned into global points (y up) by platform::ScreenLayout, the one conversion. Frames go
// back to Qt's window coordinates the same way.

#include "platform/Screens.h"

#include <QPoint>
#include <QRect>

namespace nerevo::CardScreens {

// One scale for every screen: the primary's device pixel ratio.
platform::ScreenLayout layout();

// A frame in global points as a Qt window geometry (logical pixels, y down), edges rounded.
QRect toQt(const platform::Rect& global, const platform::ScreenLayout& screens);
platform::Rect fromQt(const QRect& geometry, const platform::ScreenLayout& screens);
platform::Point fromQt(QPointF position, const platform::ScreenLayout& screens);

} // namespace nerevo::CardScreens
