#pragma once

// The kit's controls as assistive technology sees them (through Qt's accessibility, so AT-SPI
// too): text controls as buttons, check boxes or radio buttons with their names and values, the
// slider with its range and read-out, the scale dots as a group of radio buttons.

#include <QVariant>

class QObject;

namespace nerevo {

// Registers the kit's accessibility interfaces with Qt, once; every control calls it when made.
void installPaperAccessibility();
// Tells a listening assistive technology that the object's name and state changed, and its value
// when one is given.
void notifyAccessibilityChanged(QObject* object, const QVariant& value = {});

} // namespace nerevo
