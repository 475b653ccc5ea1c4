#pragma once

// What the result card view's files (ResultCardView*.cpp) share: its delays and insets, the
// small helpers that build and discard its parts, and the line of the page and range rows.

#include "card/ResultCardView.h"
#include "card/ResultRowView.h"

#include <QHBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace nerevo::card_view {

constexpr auto kBubbleDelay = std::chrono::milliseconds(300);
constexpr auto kSnapDelay = std::chrono::milliseconds(160);
// Rows of the scrolling list in view at most.
constexpr int kListRows = 10;
// The trailing room of a row: the scrolling list's overlay scroller, or a page's edge.
constexpr double kScrollTrailingInset = 18;
constexpr double kPageTrailingInset = 6;

inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

inline int px(double length) {
    return int(std::round(length));
}

// The height an item of the card's stack takes at the stack's width: a wrapping text's lines,
// else its hint, which keeps to the view's fixed and least heights.
inline double stackItemHeight(QLayoutItem& item, int width) {
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

// Takes a view out of the card at once and deletes it once the current event is over: the
// view may be the one whose press asked for the rebuild.
inline void discard(QWidget* view) {
    if (view) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

inline void discardItems(QLayout* layout, const std::initializer_list<const QWidget*>& keep) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget && std::find(keep.begin(), keep.end(), widget) == keep.end()) {
            discard(widget);
        }
        delete item;
    }
}

inline QWidget* actionRow(QHBoxLayout*& layout) {
    auto* row = new QWidget();
    row->setAttribute(Qt::WA_TranslucentBackground);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Not scaled.
    layout->setSpacing(14);
    return row;
}

inline void run(const std::function<void()>& callback) {
    if (callback) {
        const auto copy = callback;
        copy();
    }
}

} // namespace nerevo::card_view

namespace nerevo {

// A line of a fixed height with a label in its middle, and optionally a view at its leading and
// one at its trailing edge, both centred vertically: the page row and the range row.
class CardLineRow final : public QWidget {
public:
    CardLineRow(double height, PaperLabel* label)
        : label_(label) {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(card_view::px(height));
        label_->setParent(this);
    }

    PaperLabel* label() const { return label_; }
    void setEnds(QWidget* leading, QWidget* trailing) {
        leading_ = leading;
        trailing_ = trailing;
        for (QWidget* end : {leading, trailing}) {
            end->setParent(this);
        }
        layoutParts();
    }
    void layoutParts() {
        const QSize text = label_->sizeHint();
        label_->setGeometry((width() - text.width()) / 2, (height() - text.height()) / 2,
                            text.width(), text.height());
        if (leading_) {
            const QSize size = leading_->sizeHint();
            leading_->setGeometry(0, (height() - size.height()) / 2, size.width(), size.height());
        }
        if (trailing_) {
            const QSize size = trailing_->sizeHint();
            trailing_->setGeometry(width() - size.width(), (height() - size.height()) / 2,
                                   size.width(), size.height());
        }
    }
    QSize sizeHint() const override { return {0, height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        layoutParts();
    }

private:
    PaperLabel* label_;
    QPointer<QWidget> leading_;
    QPointer<QWidget> trailing_;
};

} // namespace nerevo
