#pragma once

// The small views of a result card's header: its text, which lets every click through to what
// lies below, the icon buttons at its trailing end (pin; on a pinned card also close), and the
// row that holds them and moves a pinned card's panel when pressed.

#include "ui/PaperPanelWindow.h"
#include "ui/PaperRowView.h"
#include "ui/UIIconStroke.h"

#include <QAbstractButton>

namespace nerevo {

// The header text; clicks pass through to the view underneath.
class PassthroughLabel final : public PaperLabel {
    Q_OBJECT

public:
    PassthroughLabel(const QString& text, const QFont& font, const DynamicColor& color,
                     QWidget* parent = nullptr);
};

// A square borderless button showing a stroke icon: filled with the soft accent while hovered,
// or always while on (then tinted with the primary colour instead of the secondary ink).
class CardIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    // side: the button's side in points; the icon is drawn at 16 × scale in it.
    CardIconButton(const UIIcons::Icon& icon, double side, double scale, const QString& tooltip,
                   QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool on);
    bool isHovering() const { return hovering_; }
    // The fill and tint for the on and hover states, in the appearance in effect.
    const DynamicColor& fillColor() const;
    const DynamicColor& tintColor() const;
    // Fills and tints are resolved at paint time, so this only repaints.
    void refreshColors() { update(); }
    const UIIconStroke::TemplateImage& image() const { return image_; }
    void setTooltipText(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    UIIconStroke::TemplateImage image_;
    double side_;
    double corner_;
    bool hovering_ = false;
    bool isOn_ = false;
};

// The header row. While draggable (a pinned card's), a press on it moves the card's panel;
// otherwise the press goes on to the card.
class CardHeaderRow final : public QWidget {
    Q_OBJECT

public:
    explicit CardHeaderRow(QWidget* parent = nullptr);

    bool isDraggable = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PaperWindowDrag drag_;
};

// The drag a pinned card's views share: on a left press the view's window becomes the key
// window and starts moving; true when the press was taken.
bool beginWindowDrag(QWidget* view, QMouseEvent* press, PaperWindowDrag& drag);

} // namespace nerevo
