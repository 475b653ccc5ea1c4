#pragma once

// Every text a window puts before the user: the titles, labels, buttons, tips, help texts and
// the names read to assistive technology of the widget and all it holds.

#include "ui/PaperHelpButton.h"
#include "ui/PaperTextControl.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace nerevo::test {

inline QStringList shownTexts(const QWidget& root) {
    QStringList texts;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        texts << widget->windowTitle() << widget->toolTip() << widget->accessibleName()
              << widget->accessibleDescription();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (const auto* control = qobject_cast<const PaperTextControl*>(widget)) {
            texts << control->text();
        } else if (const auto* help = qobject_cast<const PaperHelpButton*>(widget)) {
            texts << help->tipText();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The texts that name a key with one of the macOS marks (⌘ ⌥ ⌃ ⇧, and ↩ ⌫ ⌦ for Enter, Backspace
// and Delete), which this desktop's keys do not bear.
inline QStringList textsWithKeyMarks(const QStringList& texts) {
    QStringList marked;
    for (const QString& text : texts) {
        for (const QChar mark : {QChar(0x2318), QChar(0x2325), QChar(0x2303), QChar(0x21E7),
                                 QChar(0x21A9), QChar(0x232B), QChar(0x2326)}) {
            if (text.contains(mark)) {
                marked << text;
                break;
            }
        }
    }
    return marked;
}

} // namespace nerevo::test
