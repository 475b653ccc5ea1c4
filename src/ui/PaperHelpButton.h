#pragma once

// The small question mark after a settings-row title. Resting the pointer on it for 0.35 s shows
// its help text in a tip near it; the tip goes when the pointer leaves, after 8 s, or when the
// button leaves its window. The two delays run on a main queue that can be replaced, so tests
// step them on a manual one.

#include "platform/Queues.h"
#include "ui/LayerShadow.h"
#include "ui/PaperWindow.h"

#include <QFont>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace nerevo {

// The bubble with the help text: raised, rounded and shadowed, sized to its wrapped text, and
// transparent to the pointer, so clicks and hover reach what lies below.
class PaperTooltipView final : public QWidget, public PaperEscapable {
    Q_OBJECT

public:
    explicit PaperTooltipView(const QString& text, QWidget* parent = nullptr);

    // What Escape does with the tip: its button takes it away.
    std::function<void()> onEscape;
    bool dismissForEscape() override;

    const QString& text() const { return text_; }
    const QFont& textFont() const { return textFont_; }
    const QMarginsF& textInset() const { return textInset_; }
    // The bubble's size; the widget is larger by the room its shadow needs.
    QSizeF bubbleSize() const { return bubble_; }
    QMargins shadowMargins() const;
    // Places the bubble's top left corner at the point of the parent.
    void moveBubbleTo(QPointF topLeft);
    QRect bubbleGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont textFont_;
    QMarginsF textInset_;
    QSizeF bubble_;
    LayerShadow shadow_;
};

class PaperHelpButton final : public QWidget {
    Q_OBJECT

public:
    explicit PaperHelpButton(const QString& tipText, QWidget* parent = nullptr);
    ~PaperHelpButton() override;

    const QString& tipText() const { return tipText_; }
    // The queue the hover and auto-hide delays are armed on: the kit's main queue unless
    // replaced.
    void setTimerScheduler(std::shared_ptr<platform::MainQueue> scheduler);
    PaperTooltipView* tooltipView() const { return tooltipView_; }

    // Arms the hover delay (cancelling one already armed).
    void scheduleTooltip();
    // Cancels the hover delay and hides the tip.
    void cancelTooltip();
    // Shows the tip in the window's content, replacing one already shown, and arms its 8 s.
    void showTooltip();
    // Removes the tip and cancels its auto-hide; the hover delay is left alone.
    void hideTooltip();

    // A square of ceil(16 x uiScale).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString tipText_;
    std::shared_ptr<platform::MainQueue> timerScheduler_;
    platform::CancelToken hoverTimer_;
    platform::CancelToken autoHideTimer_;
    QPointer<PaperTooltipView> tooltipView_;
};

// The dotted line from a settings-row title to the row's controls: 1 pt dashes with 1 pt gaps,
// one device pixel thick, on the pixel row through its vertical middle.
class PaperDashedLeader final : public QWidget {
    Q_OBJECT

public:
    explicit PaperDashedLeader(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace nerevo
