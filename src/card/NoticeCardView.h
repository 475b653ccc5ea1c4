#pragma once

// A notice in the card's panel: a titled message of at most four lines with one action button
// and an optional second one, for start-up, permission and capture problems and for a failed
// jump with its fallback. The controller makes it, wires the buttons and places it; the view
// lays out, styles and forwards the presses. Also the card surface both content views share.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace nerevo {

class PaperLabel;
class PaperSurfaceView;
class PaperWrappingLabel;

// The rounded card surface: paper, a 1-point hairline, corner radius 16 (not scaled).
void applyCardPaperStyle(PaperSurfaceView* paper);
inline constexpr double cardCornerRadius = 16;

// A push button of the notice, drawn in the kit's tokens. The first click on a panel that is not
// active presses it, as any click does here.
class FirstMouseButton final : public QPushButton {
    Q_OBJECT

public:
    FirstMouseButton(const QString& title, double scale, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double scale_;
    bool hovering_ = false;
};

class NoticeCardView final : public QWidget {
    Q_OBJECT

public:
    // width: the initial width (the controller passes rounded(302 × s)). isError draws title
    // and message in the danger colour.
    NoticeCardView(const QString& title, const QString& message, const QString& actionTitle,
                   double width, double scale, const std::optional<QString>& altTitle, bool isError,
                   QWidget* parent = nullptr);

    std::function<void()> onAction;
    std::function<void()> onAltAction;

    void fire();
    void fireAlt();

    double scale() const { return scale_; }
    PaperSurfaceView* paper() const { return paper_; }
    PaperLabel* titleLabel() const { return title_; }
    PaperWrappingLabel* messageLabel() const { return message_; }
    FirstMouseButton* actionButton() const { return actionButton_; }
    // None without a second title.
    FirstMouseButton* altButton() const { return altButton_; }
    // The height the content needs at the view's width.
    double fittingHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double scale_;
    PaperSurfaceView* paper_;
    PaperLabel* title_;
    PaperWrappingLabel* message_;
    FirstMouseButton* actionButton_;
    FirstMouseButton* altButton_ = nullptr;
};

} // namespace nerevo
