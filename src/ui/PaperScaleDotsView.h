#pragma once

// The interface-scale picker: six dots of growing size, one per scale step, the selected one
// filled. A click asks the owner to pick a step (onSelect); arrows, Home and End and
// accessibility pick one themselves; leaving the row with the keyboard focus reports that the
// user has finished (onCommit). The owner decides what to apply and sets selectedIndex.

#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>

namespace nerevo {

class PaperScaleDotsView final : public QWidget {
    Q_OBJECT

public:
    explicit PaperScaleDotsView(QWidget* parent = nullptr);

    // A step was picked.
    std::function<void(int)> onSelect;
    // The keyboard focus left the row and did not come back before the next main-queue turn.
    std::function<void()> onCommit;

    int selectedIndex() const { return selectedIndex_; }
    // Stored as given (out of range fills no dot); calls neither callback.
    void setSelectedIndex(int index);
    std::optional<std::size_t> hoveredIndex() const { return hoveredIndex_; }

    // Clamped to the steps; a new step is stored and reported through onSelect.
    void selectStep(int index);
    std::optional<std::size_t> dotIndex(QPointF point) const;

    static QString stepLabel(long index);
    static QString stepAccessibilityValue(long index);

    // 76 x 24 at scale 1.
    QSize preferredSize() const;
    QSize sizeHint() const override { return preferredSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool isWindowFocus() const;
    void setHoveredIndex(std::optional<std::size_t> index);

    int selectedIndex_ = 0;
    std::optional<std::size_t> hoveredIndex_;
};

} // namespace nerevo
