#pragma once

#include <QWidget>

namespace nerevo {

// The small chevron of a collapsible section header: down while collapsed, up while expanded.
class PaperCaretView final : public QWidget {
    Q_OBJECT

public:
    explicit PaperCaretView(QWidget* parent = nullptr);

    bool pointsUp() const { return pointsUp_; }
    void setPointsUp(bool pointsUp);

    // A square of 16 x uiScale.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool pointsUp_ = false;
};

} // namespace nerevo
