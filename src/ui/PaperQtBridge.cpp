/*
 * Translates Qt's keys, modifiers, mouse buttons, focus reasons, scales and rectangles into the
 * values the controls work with, mostly through free functions that keep no state. Key translation
 * rests on one table: virtualKeyCode looks a Qt key up in it, and unmodifiedCharacters goes
 * through the code and back to find the digit or letter on the same key. The layout helper at the
 * end is the exception, since it changes the widgets it is given.
 */
#include "ui/PaperQtBridge.h"

#include "platform/HotkeyModifier.h"
#include "ui/base/PaperKeys.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace {

// One row of the table. Several Qt keys may share a code, but a Qt key should appear once, because
// the lookup stops at its first row.
struct KeyCode {
    int key;
    std::uint32_t code;
};

// Qt's keys and the virtual key codes of the same keys. Qt names the character a key types, so
// the characters Shift gives the digits and punctuation of a US keyboard stand for their keys.
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_A, 0},
    {Qt::Key_B, 11},
    {Qt::Key_C, 8},
    {Qt::Key_D, 2},
    {Qt::Key_E, 14},
    {Qt::Key_F, 3},
    {Qt::Key_G, 5},
    {Qt::Key_H, 4},
    {Qt::Key_I, 34},
    {Qt::Key_J, 38},
    {Qt::Key_K, 40},
    {Qt::Key_L, 37},
    {Qt::Key_M, 46},
    {Qt::Key_N, 45},
    {Qt::Key_O, 31},
    {Qt::Key_P, 35},
    {Qt::Key_Q, 12},
    {Qt::Key_R, 15},
    {Qt::Key_S, 1},
    {Qt::Key_T, 17},
    {Qt::Key_U, 32},
    {Qt::Key_V, 9},
    {Qt::Key_W, 13},
    {Qt::Key_X, 7},
    {Qt::Key_Y, 16},
    {Qt::Key_Z, 6},
    {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29},
    {Qt::Key_1, 18},
    {Qt::Key_Exclam, 18},
    {Qt::Key_2, 19},
    {Qt::Key_At, 19},
    {Qt::Key_3, 20},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_4, 21},
    {Qt::Key_Dollar, 21},
    {Qt::Key_5, 23},
    {Qt::Key_Percent, 23},
    {Qt::Key_6, 22},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_7, 26},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_8, 28},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_9, 25},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_F1, 122},
    {Qt::Key_F2, 120},
    {Qt::Key_F3, 99},
    {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},
    {Qt::Key_F7, 98},
    {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},
    {Qt::Key_F10, 109},
    {Qt::Key_F11, 103},
    {Qt::Key_F12, 111},
    {Qt::Key_Return, PaperKey::returnKey},
    {Qt::Key_Enter, PaperKey::keypadEnter},
    {Qt::Key_Space, PaperKey::space},
    {Qt::Key_Escape, PaperKey::escape},
    {Qt::Key_Tab, PaperKey::tab},
    {Qt::Key_Backtab, PaperKey::tab},
    {Qt::Key_Backspace, 51},
    {Qt::Key_Delete, 117},
    {Qt::Key_Home, PaperKey::home},
    {Qt::Key_End, PaperKey::end},
    {Qt::Key_PageUp, PaperKey::pageUp},
    {Qt::Key_PageDown, PaperKey::pageDown},
    {Qt::Key_Left, PaperKey::leftArrow},
    {Qt::Key_Right, PaperKey::rightArrow},
    {Qt::Key_Down, PaperKey::downArrow},
    {Qt::Key_Up, PaperKey::upArrow},
    {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27},
    {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_BraceLeft, 33},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_BraceRight, 30},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_QuoteDbl, 39},
    {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43},
    {Qt::Key_Period, 47},
    {Qt::Key_Greater, 47},
    {Qt::Key_Slash, 44},
    {Qt::Key_Question, 44},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Bar, 42},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_AsciiTilde, 50},
};

} // namespace

std::optional<std::uint32_t> virtualKeyCode(const QKeyEvent& event) {
    for (const KeyCode& entry : kKeyCodes) {
        if (entry.key == event.key()) {
            return entry.code;
        }
    }
    return std::nullopt;
}

// Goes from key to code and back to the row that names a digit or letter. Shift+3 arrives as
// Key_NumberSign, whose code 20 also belongs to Key_3, so the result is "3".
std::optional<std::string> unmodifiedCharacters(const QKeyEvent& event) {
    // Tests whether a code exists, not its value: A has code 0, which is valid.
    if (const auto code = virtualKeyCode(event)) {
        for (const KeyCode& entry : kKeyCodes) {
            if (entry.code != *code) {
                continue;
            }
            if (entry.key >= Qt::Key_0 && entry.key <= Qt::Key_9) {
                return std::string(1, char('0' + (entry.key - Qt::Key_0)));
            }
            if (entry.key >= Qt::Key_A && entry.key <= Qt::Key_Z) {
                return std::string(1, char('a' + (entry.key - Qt::Key_A)));
            }
        }
    }
    // Reached by keys without a digit or letter row. The event's own text is used, so Shift still
    // shows: Shift+minus gives "_". Control characters such as the one Return produces are not
    // printable and yield none.
    if (const QString text = event.text(); !text.isEmpty() && text.at(0).isPrint()) {
        return text.toStdString();
    }
    return std::nullopt;
}

// Each flag sets its own bit, so combinations add up. The pairs have to match modifierOfKey, which
// maps the modifier keys themselves to the same bits.
std::uint32_t hotkeyModifiers(Qt::KeyboardModifiers modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & Qt::ControlModifier) {
        mask |= platform::HotkeyModifier::control;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= platform::HotkeyModifier::option;
    }
    if (modifiers & Qt::ShiftModifier) {
        mask |= platform::HotkeyModifier::shift;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= platform::HotkeyModifier::command;
    }
    return mask;
}

std::uint32_t modifierOfKey(int key) {
    switch (key) {
    case Qt::Key_Control:
        return platform::HotkeyModifier::control;
    case Qt::Key_Alt:
        return platform::HotkeyModifier::option;
    case Qt::Key_Shift:
        return platform::HotkeyModifier::shift;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return platform::HotkeyModifier::command;
    default:
        return 0;
    }
}

std::optional<int> extraMouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::MiddleButton:
        return 2;
    case Qt::BackButton:
        return 3;
    case Qt::ForwardButton:
        return 4;
    default:
        break;
    }
    // Qt::ExtraButton3 and the buttons after it, one bit each.
    for (int n = 3; n <= 24; ++n) {
        // Numbering runs on from the forward button's 4: ExtraButton3 gives 5, and ExtraButton5,
        // two bits further up, gives 7. The loop ends at ExtraButton24, the last one Qt defines.
        if (button == Qt::MouseButton(Qt::ExtraButton3 << (n - 3))) {
            return n + 2;
        }
    }
    return std::nullopt;
}

FocusCause focusCause(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return FocusCause::keyboard;
    case Qt::MouseFocusReason:
        return FocusCause::pointer;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return FocusCause::windowActivation;
    default:
        // Includes Qt::OtherFocusReason, which a plain setFocus() call passes.
        return FocusCause::program;
    }
}

double backingScale(const QPainter& painter) {
    // The device transform holds the pixel ratio of the real target, also when a widget is
    // rendered into an image of another ratio.
    const double scale = std::abs(painter.deviceTransform().m22());
    return scale > 0 ? scale : 2;
}

double mainScreenBackingScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2;
}

// Width and height come from the rounded edges, not from rounding the size. A frame from 10.4 to
// 30.6 becomes 10 to 31, 21 wide, and a neighbour starting at 30.6 also starts at 31; rounding its
// width of 20.2 to 20 would leave a gap.
QRect toWidgetRect(const UIRect& rect) {
    const int left = int(roundHalfAway(rect.minX()));
    const int top = int(roundHalfAway(rect.minY()));
    return {left, top, int(roundHalfAway(rect.maxX())) - left,
            int(roundHalfAway(rect.maxY())) - top};
}

void relayoutNow(QWidget& root) {
    // findChildren searches all levels but leaves out the root itself, which is handled below.
    // Cached sizes must be dropped in the nested layouts first, or activating the root would reuse
    // them.
    for (QWidget* container : root.findChildren<QWidget*>()) {
        if (container->layout()) {
            container->updateGeometry();
            container->layout()->invalidate();
        }
    }
    // Without a layout on the root, the nested ones are only marked stale and nothing is laid out
    // here.
    if (QLayout* layout = root.layout()) {
        layout->invalidate();
        layout->activate();
    }
}

double textLineHeight(const QFontMetricsF& metrics) {
    // A negative leading would make the line shorter than its glyphs, so it counts as 0: ascent
    // 12, descent 4 and leading -1 give 16.
    return metrics.ascent() + metrics.descent() + std::max(metrics.leading(), 0.0);
}

} // namespace nerevo
