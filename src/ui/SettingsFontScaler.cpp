/*
 * Walks a widget tree and sets fonts from remembered base sizes, so a scale of 1.5 followed by 2
 * gives twice the base and not three times. apply() drops the entries of destroyed views before
 * visit() recurses; baseSizeOf() prefers a text control's own design size, then the recorded one,
 * and otherwise records the size the font has now.
 */
#include "ui/SettingsFontScaler.h"

#include "ui/PaperNumberSlider.h"
#include "ui/PaperTextControl.h"
#include "ui/SettingsTheme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace nerevo {

namespace {

// A widget shows a font of its own once one was set on it; the others follow their parent's.
bool hasOwnFont(const QWidget* view) {
    return view->testAttribute(Qt::WA_SetFont);
}

bool isTextField(const QWidget* view) {
    return qobject_cast<const QLabel*>(view) || qobject_cast<const QLineEdit*>(view);
}

bool isControl(const QWidget* view) {
    return qobject_cast<const PaperTextControl*>(view) ||
           qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QComboBox*>(view) ||
           qobject_cast<const QAbstractSpinBox*>(view);
}

} // namespace

void SettingsFontScaler::apply(QWidget* root, double scale) {
    for (auto it = baseFontSizes_.begin(); it != baseFontSizes_.end();) {
        it = it->view ? std::next(it) : baseFontSizes_.erase(it);
    }
    if (root) {
        visit(root, scale);
    }
}

std::optional<double> SettingsFontScaler::baseFontSize(const QWidget* view) const {
    const auto it = baseFontSizes_.constFind(view);
    // The pointer of a destroyed view is null and does not match, so a new view at a reused
    // address is measured afresh.
    if (it == baseFontSizes_.constEnd() || it->view != view) {
        return std::nullopt;
    }
    return it->size;
}

double SettingsFontScaler::baseSizeOf(QWidget* view) {
    if (const auto* control = qobject_cast<const PaperTextControl*>(view)) {
        if (const std::optional<double> base = control->baseFontPointSize()) {
            return *base;
        }
    }
    if (const std::optional<double> known = baseFontSize(view)) {
        return *known;
    }
    const double size = SettingsTheme::fontSize(view->font());
    baseFontSizes_.insert(view, Entry{view, size});
    return size;
}

void SettingsFontScaler::visit(QWidget* view, double scale) {
    if (auto* slider = qobject_cast<PaperNumberSlider*>(view)) {
        slider->setScale(scale);
    } else if ((isTextField(view) || isControl(view)) && hasOwnFont(view)) {
        // A base of 11.5 at a scale of 1.25 gives 14.375, which is set as 14.5.
        const double size = toHalfPoint(baseSizeOf(view) * scale);
        view->setFont(SettingsTheme::fontWithSize(view->font(), size));
    }
    for (QObject* child : view->children()) {
        // A dialog parented in this tree is a window of its own and keeps its fonts.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
            visit(widget, scale);
        }
    }
}

} // namespace nerevo
