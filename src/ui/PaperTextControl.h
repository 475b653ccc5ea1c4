#pragma once

// The clickable text of the control library: one line of text in an ink that follows the
// control's state, optionally underlined, with the kit's keyboard focus ring. It acts on
// mouse-down and on Return, Space and keypad Enter, and is a button to accessibility (a check box
// or radio button in subclasses). The on/off toggle and the link are its two small subclasses.

#include "ui/SettingsTheme.h"
#include "ui/base/ControlInteraction.h"

#include <QAccessible>
#include <QWidget>
#include <functional>
#include <optional>

namespace nerevo {

class PaperTextControl : public QWidget {
    Q_OBJECT

public:
    // The design size of the controls' text, in points.
    static constexpr double defaultSize = SettingsTheme::linkSize;

    explicit PaperTextControl(QWidget* parent = nullptr);

    // Called first when the control performs its action; triggered() follows.
    std::function<void()> onTap;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The resting ink (paperAccent at first).
    const DynamicColor& textColor() const { return textColor_; }
    void setTextColor(const DynamicColor& color);
    bool underlined() const { return underlined_; }
    void setUnderlined(bool underlined);
    // The height of the clickable band and of the natural size; follows every font set.
    double hitHeight() const { return hitHeight_; }
    void setHitHeight(double height) { hitHeight_ = height; }
    bool alignsTextToTrailing() const { return alignsTextToTrailing_; }
    void setAlignsTextToTrailing(bool trailing);
    // The size of the first font ever set: the design size the font scaler starts from.
    std::optional<double> baseFontPointSize() const { return baseFontPointSize_; }
    void setBaseFontPointSize(std::optional<double> size) { baseFontPointSize_ = size; }

    bool isHovering() const { return interaction_.isHovering(); }
    void setHovering(bool hovering);
    bool isPressed() const { return interaction_.isPressed(); }
    void setPressed(bool pressed);
    bool showsKeyboardFocus() const { return interaction_.showsKeyboardFocus(); }
    void setShowsKeyboardFocus(bool shows);

    const std::optional<QString>& accessibilityNameOverride() const { return nameOverride_; }
    void setAccessibilityNameOverride(std::optional<QString> name);

    // The width the natural size adds after the text; settings rows let a control's text end at
    // the row's edge with it (and with the focus gap).
    virtual double horizontalTextInset() const { return 2; }
    // The room on either side of the text, so that the keyboard focus ring, drawn inside the
    // bounds, goes around the text and not over its first and last glyphs.
    static constexpr double kFocusGap = 4;
    virtual const DynamicColor& hoverColor() const;
    virtual const DynamicColor& pressedColor() const;
    // None: the underline takes the ink.
    virtual const DynamicColor* underlineColor() const { return nullptr; }
    virtual QAccessible::Role controlAccessibilityRole() const { return QAccessible::Button; }
    virtual std::optional<int> controlAccessibilityValue() const { return std::nullopt; }
    // textMuted while disabled, else the pressed, hover or resting ink.
    const DynamicColor& inkColor() const;
    // What the line under the text is drawn in: underlineColor while enabled, else the ink.
    const DynamicColor& lineColor() const;
    // The override when set, else the text.
    QString accessibilityName() const;
    void refreshAccessibility();
    bool showsPointingHandCursor() const { return isEnabled(); }
    // onTap, then triggered(); nothing while disabled.
    virtual void performAction();
    // Acts and reports true while enabled; refuses while disabled.
    bool accessibilityPerformPress();

    // The control's own font, else the regular interface font at 11.5 pt.
    QFont textFont() const;
    bool hasOwnFont() const;

    QSize sizeHint() const override;

signals:
    // The control's action.
    void triggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The text's advance width and line height in textFont().
    QSizeF measuredText() const;
    // The text at (x, top of its line) in the ink.
    void drawText(QPainter& painter, QPointF topLeft) const;
    // Runs onTap, then sends the action unless the control went away meanwhile.
    void notifyTap();

private:
    // Brings the flags and the cursor in line with the widget's enabled state.
    void applyEnabledState();

    QString text_;
    DynamicColor textColor_;
    bool underlined_ = true;
    double hitHeight_ = 24;
    bool alignsTextToTrailing_ = false;
    std::optional<double> baseFontPointSize_;
    ControlInteraction interaction_;
    bool focusingByMouse_ = false;
    std::optional<QString> nameOverride_;
};

// An on/off switch drawn as "开" or "关"; a click flips it before its handlers run.
class PaperToggleButton : public PaperTextControl {
    Q_OBJECT

public:
    explicit PaperToggleButton(double fontSize = defaultSize, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    // Shows the state; calls neither onTap nor the action.
    void setIsOn(bool on);
    void refreshAppearance();

    const DynamicColor* underlineColor() const override;
    QAccessible::Role controlAccessibilityRole() const override { return QAccessible::CheckBox; }
    std::optional<int> controlAccessibilityValue() const override { return isOn_ ? 1 : 0; }
    void performAction() override;

private:
    bool isOn_ = false;
};

// An underlined action text in the accent ink.
class PaperLinkButton : public PaperTextControl {
    Q_OBJECT

public:
    explicit PaperLinkButton(const QString& text, double size = defaultSize,
                             QWidget* parent = nullptr);
};

} // namespace nerevo
