#pragma once

// The key log of the fake applications: one line per key press and release that reaches one of
// the application's windows ("press key=6 text=6 mods=none native=15"), one per mouse button
// pressed or released on them ("mouse press button=middle mods=ctrl"), and what else the
// application wants to note ("return text=600519"), appended to a file and flushed at once.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QObject>
#include <QStringList>

namespace nerevo::test {

class KeyLog : public QObject {
public:
    explicit KeyLog(const QString& path)
        : file_(path) {
        if (!path.isEmpty()) {
            file_.open(QIODevice::Append | QIODevice::Text);
        }
        QCoreApplication::instance()->installEventFilter(this);
    }

    void note(const QString& line) {
        if (file_.isOpen()) {
            file_.write((line + '\n').toUtf8());
            file_.flush();
        }
    }

    // Control characters of a typed text as \xNN, so that each event stays one line.
    static QString escaped(const QString& text) {
        QString out;
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == '\\') {
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
            } else {
                out += c;
            }
        }
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An input event reaches the window first, then its widgets: counted once, at the window.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        const bool mouse = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonRelease;
        if (key && watched->isWindowType()) {
            const auto* press = static_cast<QKeyEvent*>(event);
            note(QStringLiteral("%1 key=%2 text=%3 mods=%4 native=%5")
                     .arg(event->type() == QEvent::KeyPress ? "press" : "release")
                     .arg(QKeySequence(press->key()).toString())
                     .arg(escaped(press->text()))
                     .arg(modifiers(press->modifiers()))
                     .arg(press->nativeScanCode()));
        } else if (mouse && watched->isWindowType()) {
            const auto* click = static_cast<QMouseEvent*>(event);
            note(QStringLiteral("mouse %1 button=%2 mods=%3")
                     .arg(event->type() == QEvent::MouseButtonPress ? "press" : "release")
                     .arg(buttonName(click->button()))
                     .arg(modifiers(click->modifiers())));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString modifiers(Qt::KeyboardModifiers m) {
        QStringList mods;
        if (m & Qt::ShiftModifier) {
            mods << "shift";
        }
        if (m & Qt::ControlModifier) {
            mods << "ctrl";
        }
        if (m & Qt::AltModifier) {
            mods << "alt";
        }
        if (m & Qt::MetaModifier) {
            mods << "meta";
        }
        return mods.isEmpty() ? QStringLiteral("none") : mods.join(',');
    }
    static QString buttonName(Qt::MouseButton button) {
        switch (button) {
        case Qt::LeftButton:
            return "left";
        case Qt::RightButton:
            return "right";
        case Qt::MiddleButton:
            return "middle";
        case Qt::BackButton:
            return "back";
        case Qt::ForwardButton:
            return "forward";
        default:
            return QString::number(int(button), 16);
        }
    }

    QFile file_;
};

} // namespace nerevo::test
