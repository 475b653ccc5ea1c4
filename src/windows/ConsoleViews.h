#pragma once

// The console's small views: the accent line, the status dot, the trigger chips, the target
// chips and the foot buttons. The chips act on mouse-down and on Return, Space and keypad Enter;
// the foot buttons on a release inside. Colours are tokens resolved at every paint, so a change
// of appearance recolours them without a rebuild.

#include "ui/PaperTextControl.h"
#include "ui/SettingsTheme.h"
#include "ui/base/UIIcons.h"
#include "windows/TrayPanel.h"

#include <QWidget>
#include <array>

namespace nerevo {

// What each state of a view is drawn in.
struct ConsoleChipLook {
    const DynamicColor* fill;
    const DynamicColor* border;
    const DynamicColor* ink;
};
ConsoleChipLook consoleChipLook(bool on, bool hovered, bool pressed);

struct ConsoleTargetChipLook {
    const DynamicColor* fill;
    const DynamicColor* border;
    const DynamicColor* nameInk;
    bool showsMarker;
};
ConsoleTargetChipLook consoleTargetChipLook(bool chosen, bool hovered, bool pressed);

struct ConsoleFootButtonLook {
    const DynamicColor* fill;
    const DynamicColor* captionInk;
    const DynamicColor* iconTint;
};
ConsoleFootButtonLook consoleFootButtonLook(bool hovered, bool pressed);

// The thin bar in the primary colour along the top of the console.
class ConsoleAccentLine final : public QWidget {
    Q_OBJECT

public:
    explicit ConsoleAccentLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A filled circle, whatever size its owner gives it.
class ConsoleDotView final : public QWidget {
    Q_OBJECT

public:
    explicit ConsoleDotView(QWidget* parent = nullptr);

    const DynamicColor& color() const { return color_; }
    void setColor(const DynamicColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor color_;
};

// An on/off chip of a capture trigger: a check box to accessibility.
class ConsoleChip final : public PaperTextControl {
    Q_OBJECT

public:
    ConsoleChip(const QString& title, double scale, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    ConsoleChipLook look() const;

    QAccessible::Role controlAccessibilityRole() const override { return QAccessible::CheckBox; }
    std::optional<int> controlAccessibilityValue() const override { return isOn_ ? 1 : 0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    double scale_;
    bool isOn_ = false;
};

// One choice of the jump target: its title over its hint, with a bar at the leading edge while
// chosen; a radio button to accessibility.
class ConsoleTargetChip final : public PaperTextControl {
    Q_OBJECT

public:
    ConsoleTargetChip(const QString& title, const QString& hint, double scale,
                      QWidget* parent = nullptr);

    // The same as onTap.
    std::function<void()>& onPick() { return onTap; }
    bool isChosen() const { return isChosen_; }
    void setChosen(bool chosen);
    const QString& hint() const { return hint_; }
    ConsoleTargetChipLook look() const;

    QAccessible::Role controlAccessibilityRole() const override { return QAccessible::RadioButton; }
    std::optional<int> controlAccessibilityValue() const override { return isChosen_ ? 1 : 0; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The room kept around the two lines, times the scale: 7 before them, at least 5 after
    // them, 5 above and below.
    static constexpr double kLeadingInset = 7;
    static constexpr double kTrailingInset = 5;
    static constexpr double kVerticalInset = 5;
    // The boxes of the name's line and the hint's line, from the fonts' own ascent, descent and
    // leading: centred together in the chip, the chip as tall as they need with the insets.
    std::array<QRectF, 2> lineBoxes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fittedHeight() const;

    double scale_;
    QString hint_;
    bool isChosen_ = false;
};

// An icon over a caption of at most two lines; the caption and icon can be changed later.
class ConsoleFootButton final : public TrayFirstMouseButton {
    Q_OBJECT

public:
    ConsoleFootButton(const QString& title, const UIIcons::Icon& icon, double scale,
                      QWidget* parent = nullptr);

    using QWidget::update;
    void update(const QString& title, const UIIcons::Icon& icon);
    const UIIcons::Icon& icon() const { return *icon_; }
    QString caption() const { return text(); }
    bool isHovering() const { return hovering_; }
    ConsoleFootButtonLook look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double scale_;
    const UIIcons::Icon* icon_;
    bool hovering_ = false;
    bool showsFocus_ = false;
};

} // namespace nerevo
