#include "settings/DetailRows.h"

#include "ui/PaperHelpButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/SettingsTheme.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

QSizeF natural(const QWidget* widget) {
    return QSizeF(widget->sizeHint().expandedTo(QSize(0, 0)));
}

// The widget at its natural size (no wider than the room), its leading edge at x, centred
// vertically in a row of the height.
void placeCentred(QWidget* widget, double x, double room, double rowHeight) {
    const QSizeF size = natural(widget);
    const double width = std::clamp(size.width(), 0.0, std::max(room, 0.0));
    widget->setGeometry(toWidgetRect({x, (rowHeight - size.height()) / 2, width, size.height()}));
}

} // namespace

DetailRow::DetailRow(double height, QWidget* parent)
    : QWidget(parent)
    , scale_(T::uiScale())
    , height_(height) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DetailRow::sizeHint() const {
    return {int(std::ceil(naturalWidth())), int(std::ceil(height_))};
}

QSize DetailRow::minimumSizeHint() const {
    return {0, int(std::ceil(height_))};
}

bool DetailRow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        layoutParts();
        updateGeometry();
    }
    return handled;
}

void DetailRow::resizeEvent(QResizeEvent* event) {
    layoutParts();
    QWidget::resizeEvent(event);
}

DetailValueRow::DetailValueRow(const QString& title, QWidget* value, bool leader, QWidget* parent)
    : DetailRow(T::bodyLineRowHeight(), parent)
    , title_(new PaperLabel(title, T::font(T::detailValueSize), T::textBody(), this))
    , value_(value) {
    value_->setParent(this);
    if (leader) {
        leader_ = new PaperDashedLeader(this);
    }
    layoutParts();
}

double DetailValueRow::naturalWidth() const {
    const double gaps = leader_ ? 2 * 12 * scale_ : 12 * scale_;
    return natural(title_).width() + gaps + natural(value_).width();
}

void DetailValueRow::layoutParts() {
    const QSizeF valueSize = natural(value_);
    const double valueLeft = std::max(width() - valueSize.width(), 0.0);
    placeCentred(value_, valueLeft, width(), height_);
    const double gap = 12 * scale_;
    placeCentred(title_, 0, valueLeft - (leader_ ? 2 * gap : gap), height_);
    if (leader_) {
        const double left = title_->geometry().right() + 1 + gap;
        const double right = valueLeft - gap;
        const double rule = SettingsLayoutMetrics::detailRuleHeight;
        leader_->setGeometry(
            toWidgetRect({left, (height_ - rule) / 2, std::max(right - left, 0.0), rule}));
    }
}

DetailListRow::DetailListRow(const QString& title, const std::optional<QString>& detail,
                             std::vector<QWidget*> actions, bool muted, QWidget* parent)
    : DetailRow(detail ? T::detailListTwoLineRowHeight() : T::detailListRowHeight(), parent)
    , title_(new PaperLabel(title, T::font(T::detailListSize),
                            muted ? T::textMuted() : T::textBody(), this))
    , actions_(std::move(actions)) {
    if (detail) {
        detail_ =
            new PaperLabel(*detail, T::digitFont(T::detailListDigitSize), T::textSecondary(), this);
    }
    for (QWidget* action : actions_) {
        action->setParent(this);
    }
    layoutParts();
}

double DetailListRow::actionsWidth() const {
    double total = 0;
    for (const QWidget* action : actions_) {
        total += natural(action).width();
    }
    if (actions_.size() > 1) {
        total += actionSpacing * double(actions_.size() - 1);
    }
    return total;
}

double DetailListRow::naturalWidth() const {
    double text = natural(title_).width();
    if (detail_) {
        text = std::max(text, natural(detail_).width());
    }
    return text + 12 * scale_ + actionsWidth();
}

void DetailListRow::layoutParts() {
    double x = width();
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
        const double actionWidth = natural(*it).width();
        x -= actionWidth;
        placeCentred(*it, x, actionWidth, height_);
        x -= actionSpacing;
    }
    const double actionsLeft = width() - actionsWidth();
    const double room = std::max(actionsLeft - 12 * scale_, 0.0);
    if (!detail_) {
        placeCentred(title_, 0, room, height_);
        return;
    }
    const QSizeF titleSize = natural(title_);
    const double titleTop = 4 * scale_;
    title_->setGeometry(
        toWidgetRect({0, titleTop, std::min(titleSize.width(), room), titleSize.height()}));
    const QSizeF detailSize = natural(detail_);
    detail_->setGeometry(toWidgetRect({0, titleTop + titleSize.height() + 4 * scale_,
                                       std::min(detailSize.width(), room), detailSize.height()}));
}

DetailActionRow::DetailActionRow(QWidget* control, QWidget* parent)
    : DetailRow(T::bodyLineRowHeight(), parent)
    , control_(control) {
    control_->setParent(this);
    layoutParts();
}

double DetailActionRow::naturalWidth() const {
    return natural(control_).width();
}

void DetailActionRow::layoutParts() {
    placeCentred(control_, 0, width(), height_);
}

DetailNoteRow::DetailNoteRow(const QString& text, QWidget* parent)
    : DetailRow(T::bodyLineRowHeight(), parent)
    , label_(
          new PaperWrappingLabel(text, T::font(T::detailNoteSize), T::textSecondary(), 0, this)) {
    // Not a fixed height: a box layout would hold it to its one-line height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    layoutParts();
}

int DetailNoteRow::heightForWidth(int width) const {
    return int(std::ceil(std::max(height_, label_->textHeight(width))));
}

double DetailNoteRow::naturalWidth() const {
    return natural(label_).width();
}

void DetailNoteRow::layoutParts() {
    label_->setGeometry(rect());
}

} // namespace nerevo
