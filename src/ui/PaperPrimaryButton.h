#pragma once

// The filled accent button that carries a dialog's one main action, and the plain rounded
// surface panels and dialogs lay their content on. Both draw from the theme's tokens, so they
// follow the appearance.

#include "ui/SettingsTheme.h"
#include "ui/base/ControlInteraction.h"

#include <QMarginsF>
#include <QPointer>
#include <QPushButton>
#include <optional>

namespace nerevo {

// A title with its own font. The colour a caller gives is always replaced by the button's ink.
struct PaperAttributedTitle {
    QString text;
    QFont font;
    QColor color;
};

class PaperPrimaryButton final : public QPushButton {
    Q_OBJECT

public:
    explicit PaperPrimaryButton(QWidget* parent = nullptr);
    ~PaperPrimaryButton() override;

    // Room around the title: 7, 20, 7, 20.
    const QMarginsF& insets() const { return insets_; }
    void setInsets(const QMarginsF& insets) { insets_ = insets; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

    bool isHovering() const { return interaction_.isHovering(); }
    void setHovering(bool hovering);
    // A mouse press is in progress.
    bool isPressedState() const { return interaction_.isPressed(); }
    void setPressedState(bool pressed);
    bool showsKeyboardFocus() const { return interaction_.showsKeyboardFocus(); }
    void setShowsKeyboardFocus(bool shows);

    // The caller's title as last set; the inked copy, as drawn: onAccent while enabled, else
    // textMuted. None before a title was ever set.
    const std::optional<PaperAttributedTitle>& rawTitle() const { return rawTitle_; }
    std::optional<PaperAttributedTitle> attributedTitle() const;
    void setAttributedTitle(const PaperAttributedTitle& title);
    const DynamicColor& titleInk() const;
    // softFill while disabled, else the pressed, hover or resting primary.
    const DynamicColor& fillColor() const;

    // The title's size plus the insets.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Brings the flags and the cursor in line with the widget's enabled state.
    void applyEnabledState();
    void updateRing();

    QMarginsF insets_{20, 7, 20, 7};
    double cornerRadius_ = 9;
    ControlInteraction interaction_;
    std::optional<PaperAttributedTitle> rawTitle_;
    // The ring stands outside the button, so a sibling draws it.
    QPointer<QWidget> ring_;
};

// A rounded, filled and optionally bordered card; its content is clipped to its rounded shape
// (antialiased, so a child's fill at a corner follows the curve) and the border lies on top of
// the content, as a layer's border does.
class PaperSurfaceView final : public QWidget {
    Q_OBJECT

public:
    explicit PaperSurfaceView(QWidget* parent = nullptr);

    const DynamicColor& fill() const { return fill_; }
    void setFill(const DynamicColor& fill);
    const DynamicColor& stroke() const { return stroke_; }
    void setStroke(const DynamicColor& stroke);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double corner() const { return corner_; }
    void setCorner(double corner);

    // Fully transparent: what a surface shows before it is given a fill or a stroke.
    static const DynamicColor& clear();

    // The border alone, over whatever was painted; nothing without one.
    void paintBorder(QPainter& painter) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The clip and the border need the content drawn first: a graphics effect does both, but
    // only while a child reaches into a rounded corner or under the border; content kept
    // inside them (a card's rows inside its insets) is drawn as it is, at no cost.
    void updateEffect();
    bool contentReachesTheEdge() const;

    DynamicColor fill_;
    DynamicColor stroke_;
    double borderWidth_ = 0;
    double corner_ = 0;
};

} // namespace nerevo
