#pragma once

// The numeric slider: a thin rounded track with a filled part and a round knob. It snaps its
// value to a step and a number of decimals, previews every change while the user drags and
// commits once when a change is final. Mouse, keyboard (arrows, Page Up and Down, Home, End) and
// accessibility move it; the owner shows the read-out beside it.

#include "ui/SettingsTheme.h"
#include "ui/base/ControlInteraction.h"
#include "ui/base/NumberSliderModel.h"

#include <QWidget>
#include <functional>
#include <span>

namespace nerevo {

class PaperNumberSlider final : public QWidget {
    Q_OBJECT

public:
    PaperNumberSlider(double minimum, double maximum, double step, int decimals, double value = 0,
                      double scale = SettingsTheme::uiScale(), QWidget* parent = nullptr);

    double minimum() const { return model_.minimum(); }
    double maximum() const { return model_.maximum(); }
    double step() const { return model_.step(); }
    int decimals() const { return model_.decimals(); }
    double value() const { return model_.value(); }
    double scale() const { return scale_; }

    // A custom read-out text.
    std::function<QString(double)> textForValue;
    // A change the user has finished.
    std::function<void(double)> onValueChanged;
    // Every change, each drag movement included; before onValueChanged.
    std::function<void(double)> onPreview;

    // Snaps the value; when it differs from the current one, stores it, previews it and, with
    // commit, commits it. The value already there calls nothing.
    void setValue(double value, bool commit);
    QString valueText() const;
    double valueTextWidth(double value, const QFont& font) const;
    // The widest read-out among value, minimum and maximum less the excluded values (the
    // midpoint when all three are excluded), so that a read-out label keeps a stable width.
    double maxValueTextWidth(const QFont& font, std::span<const double> excluding = {}) const;
    // At least 0.5.
    void setScale(double scale);
    void refreshAccessibility(bool notify);

    bool isHovering() const { return interaction_.isHovering(); }
    bool isPressed() const { return interaction_.isPressed(); }
    bool showsKeyboardFocus() const { return interaction_.showsKeyboardFocus(); }
    std::optional<double> gestureStartValue() const { return model_.gestureStartValue(); }

    // One step up or down, committed; false (nothing changed) while disabled.
    bool accessibilityPerformIncrement();
    bool accessibilityPerformDecrement();

    // 120 x 24 at the slider's scale.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateValue(double x);
    void endGesture();
    QString textFor(double value) const;

    NumberSliderModel model_;
    double scale_;
    ControlInteraction interaction_;
};

} // namespace nerevo
