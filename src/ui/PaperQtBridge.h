#pragma once

// Where Qt meets the kit's vocabulary: Qt keys to the virtual key codes the controls' logic
// speaks, focus reasons to focus causes, the pixel grid a painter draws on, the kit's fractional
// frames to widget geometry, and the widgets a container lays out to the ones still there. Every
// control translates through here, nowhere else.

#include "ui/base/ControlInteraction.h"
#include "ui/base/UIGeometry.h"

#include <QPointer>
#include <QRect>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QFontMetricsF;
class QKeyEvent;
class QPainter;
class QWidget;

namespace nerevo {

// The virtual key code of the key; none for keys that have none (the modifier keys among them).
std::optional<std::uint32_t> virtualKeyCode(const QKeyEvent& event);
// What the key types without modifiers: a digit or letter key its own digit or lower-case
// letter, whatever Shift or the layout's shifted level makes of it ("3" for Shift+3, not "#");
// other keys the text they typed, when it is printable.
std::optional<std::string> unmodifiedCharacters(const QKeyEvent& event);
// Qt's modifier flags as a hot-key mask (Meta is the Super key, which stands for Command).
std::uint32_t hotkeyModifiers(Qt::KeyboardModifiers modifiers);
// The hot-key mask bit a modifier key stands for; 0 for every other key.
std::uint32_t modifierOfKey(int key);
// The number of a mouse button other than the left and the right one: 2 middle, 3 back, 4
// forward, 5 and up the buttons after them; none for the left and the right button.
std::optional<int> extraMouseButton(Qt::MouseButton button);
// Tab, Backtab and shortcuts are the keyboard; a click the pointer; window activation, popups and
// menus come and go without touching the ring; everything else is the program.
FocusCause focusCause(Qt::FocusReason reason);
// Device pixels per point of what the painter draws on (2 when it draws on nothing).
double backingScale(const QPainter& painter);
// Device pixels per point of the primary screen (2 without a screen): what icon images are made
// for before they are drawn anywhere.
double mainScreenBackingScale();
// A frame in points on whole points: each edge rounded on its own, so that neighbours that touch
// keep touching.
QRect toWidgetRect(const UIRect& rect);
// The height of a line of text in the font, unrounded: ascent, descent and a positive leading.
double textLineHeight(const QFontMetricsF& metrics);
// Lays out the widget's content now, from the sizes its rows have now: the layouts keep the
// sizes they were last told of, and rows shown, hidden or refilled tell them only on a later
// turn of the event loop (or, before the window is first shown, not at all).
void relayoutNow(QWidget& root);

// The widgets a container lays out but does not own alone: the caller may delete one or move it
// to another parent. These are the ones still there, in order.
template <typename Widget>
std::vector<Widget*> liveWidgets(const std::vector<QPointer<Widget>>& widgets) {
    std::vector<Widget*> alive;
    alive.reserve(widgets.size());
    for (Widget* widget : widgets) {
        if (widget) {
            alive.push_back(widget);
        }
    }
    return alive;
}
// For a child-removed event: drops the widgets that were deleted (their pointers are already
// cleared) or moved away; true when one went.
template <typename Widget>
bool forgetRemovedChild(std::vector<QPointer<Widget>>& widgets, const QObject* removed) {
    return std::erase_if(widgets, [removed](const QPointer<Widget>& widget) {
               return !widget || widget.data() == removed;
           }) > 0;
}

} // namespace nerevo
