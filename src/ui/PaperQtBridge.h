#pragma once

// Where Qt meets the kit's vocabulary: Qt keys to the virtual key codes the controls' logic
// speaks, focus reasons to focus causes, the pixel grid a painter draws on, and the kit's
// fractional frames to widget geometry. Every control translates through here, nowhere else.

#include "ui/ControlInteraction.h"
#include "ui/UIGeometry.h"

#include <QRect>
#include <QtGlobal>
#include <cstdint>
#include <optional>

class QFontMetricsF;
class QKeyEvent;
class QPainter;

namespace nerevo {

// The virtual key code of the keys the controls handle; none for any other key.
std::optional<std::uint32_t> virtualKeyCode(const QKeyEvent& event);
// Tab, Backtab and shortcuts are the keyboard; a click the pointer; window activation, popups and
// menus come and go without touching the ring; everything else is the program.
FocusCause focusCause(Qt::FocusReason reason);
// Device pixels per point of what the painter draws on (2 when it draws on nothing).
double backingScale(const QPainter& painter);
// A frame in points on whole points: each edge rounded on its own, so that neighbours that touch
// keep touching.
QRect toWidgetRect(const UIRect& rect);
// The height of a line of text in the font, unrounded: ascent, descent and a positive leading.
double textLineHeight(const QFontMetricsF& metrics);

} // namespace nerevo
