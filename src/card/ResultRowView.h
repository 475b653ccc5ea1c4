#pragma once

// One recognised security as a row of the result card: its name; its code line with the kind
// badge and, when the not-this option is on, the not-this button; the number badge of the
// digit that picks it; the accent bar of the highlighted row. The card decides hover,
// selection, numbers and whether the row can be jumped to; the row draws them and reports its
// clicks. Lengths are points times the card's scale s.

#include "recognition/StockModel.h"
#include "ui/PaperPanelWindow.h"
#include "ui/PaperRowView.h"
#include "ui/UIIconStroke.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <optional>

namespace nerevo {

// A small rounded box with one line of text: the kind badge (text 4 × s inside its edges) and
// the number badge (text centred).
class CardBadgeView final : public QWidget {
    Q_OBJECT

public:
    CardBadgeView(const QString& text, const QFont& font, double corner, double padding,
                  QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setFill(const DynamicColor& fill);
    void setInk(const DynamicColor& ink);
    const DynamicColor& fill() const { return fill_; }
    const DynamicColor& ink() const { return ink_; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // The text's width and the padding on both sides.
    double naturalWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    double corner_;
    double padding_;
    DynamicColor fill_;
    DynamicColor ink_;
    double alpha_ = 1;
};

// The ban icon that marks a row's hit as not this one; it tells when the pointer enters and
// leaves it.
class NotThisButton final : public QAbstractButton {
    Q_OBJECT

public:
    NotThisButton(double scale, QWidget* parent = nullptr);

    std::function<void(bool)> onHover;

    // Fully opaque (highlighted or hovered row), else the resting alpha of the appearance.
    bool isEmphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized);
    // The alpha it is drawn with now.
    double alpha() const;
    const UIIconStroke::TemplateImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    UIIconStroke::TemplateImage image_;
    bool emphasized_ = false;
};

class ResultRowView final : public QWidget {
    Q_OBJECT

public:
    // rowHeight none: both lines and 4 × s on the grid. trailingInset: room kept free at the
    // trailing edge (not scaled). reservesNumberColumn: the name keeps the number column even
    // without a number, so that the names of all rows line up.
    ResultRowView(const StockHit& hit, bool showsNotThis, std::optional<int> keyNumber,
                  bool reservesNumberColumn, std::optional<double> rowHeight, double scale,
                  double trailingInset, QWidget* parent = nullptr);

    const StockHit& hit() const { return hit_; }
    double rowHeight() const { return height_; }
    double scale() const { return scale_; }

    bool isHovering() const { return isHovering_; }
    // Hovered only while enabled and jumpable.
    void setHovering(bool hovering);
    bool isKeyboardSelected() const { return isKeyboardSelected_; }
    void setKeyboardSelected(bool selected);
    // The row's own enabled state; a row that is not enabled is never highlighted.
    bool isRowEnabled() const { return isEnabled_; }
    void setRowEnabled(bool enabled);
    bool isJumpable() const { return isJumpable_; }
    void setJumpable(bool jumpable);
    bool isNotThisHovered() const { return isNotThisHovered_; }
    bool showsNotThis() const { return showsNotThis_; }
    bool reservesNumberColumn() const { return reservesNumberColumn_; }

    std::optional<int> keyNumber() const { return keyNumber_; }
    void setKeyNumber(std::optional<int> number);
    // Full badges on the active card, dimmed on a pinned card that is not key.
    void setNumberBadgeActive(bool active);

    // Enabled and (keyboard-selected, or jumpable and hovered).
    bool isHighlighted() const;
    // Enabled and jumpable.
    bool isActive() const;
    bool accentBarVisible() const { return isHighlighted(); }
    // The row's alpha: below 1 for a moment after a press.
    double alpha() const;
    void refreshAppearance();

    // The not-this button's bounds in the view's coordinates; empty without a visible button.
    QRect notThisButtonFrame(const QWidget* in) const;
    // The right edge of the visible content, as laid out.
    double contentHitMaxX() const { return contentHitMaxX_; }
    // The name's leading edge.
    double nameLeading() const;

    PaperLabel* nameLabel() const { return nameLabel_; }
    PaperLabel* detailLabel() const { return detailLabel_; }
    CardBadgeView* badge() const { return badge_; }
    CardBadgeView* numberBadge() const { return numberBadge_; }
    NotThisButton* notThisButton() const { return notThisButton_; }

    std::function<void()> onHoverRefresh;
    std::function<void(bool)> onNotThisHover;
    std::function<void()> onPick;
    std::function<void()> onNotThis;
    // A press right of the content drags the window (pinned cards).
    bool blankAreaDragsWindow = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutParts();
    void notThisHovered(bool hovered);

    StockHit hit_;
    double scale_;
    double trailingInset_;
    double height_;
    bool showsNotThis_;
    bool reservesNumberColumn_;
    std::optional<int> keyNumber_;
    bool isHovering_ = false;
    bool isKeyboardSelected_ = false;
    bool isEnabled_ = true;
    bool isJumpable_ = true;
    bool isNotThisHovered_ = false;
    double contentHitMaxX_ = 0;
    PaperLabel* nameLabel_;
    PaperLabel* detailLabel_;
    CardBadgeView* badge_;
    CardBadgeView* numberBadge_;
    NotThisButton* notThisButton_ = nullptr;
    PaperWindowDrag drag_;
};

} // namespace nerevo
