#pragma once

// The bubble that names what a row's not-this button does and its key: "不是这只（Backspace）" in a
// small rounded box hanging below the button, in a window of its own above the card that never
// takes a click.

#include <QSizeF>
#include <QWidget>

namespace nerevo {

class NotThisBubbleView final : public QWidget {
    Q_OBJECT

public:
    explicit NotThisBubbleView(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    double scale() const { return scale_; }
    const QFont& font() const { return font_; }
    QSizeF textSize() const { return textSize_; }
    // Takes the card's scale and the font at it, and measures the text; returns the bubble's
    // size: the text rounded up, plus 14 × s and 7 × s.
    QSizeF prepare(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double scale_ = 1;
    QSizeF textSize_;
    QFont font_;
};

// The window that shows a bubble view: a tool tip of the card's own window, above every other
// window and transparent for the pointer. It is always made with an alpha channel: with a
// compositing manager its corners are see-through, without one it is shaped to the rounded box.
class NotThisBubbleWindow final : public QWidget {
    Q_OBJECT

public:
    // A window of the card view (it goes with the card), holding its bubble view; hidden until
    // it is placed.
    explicit NotThisBubbleWindow(QWidget* card);

    NotThisBubbleView* view() const { return view_; }
    bool isTranslucent() const { return translucent_; }
    // Shows it at the top-left point (global), sized to the view's box; translucent when the
    // desktop composites the card's window.
    void showAt(QPoint topLeft, QSize box, bool translucent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotThisBubbleView* view_;
    bool translucent_ = false;
};

// Where the bubble goes: 4 points left of the button's middle and 11 points below it, kept 4
// points inside the visible area (global, y down).
QPoint notThisBubbleOrigin(const QRect& buttonGlobal, QSize box, const QRect& visibleArea);

} // namespace nerevo
