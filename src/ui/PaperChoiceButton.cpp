#include "ui/PaperChoiceButton.h"

#include "ui/PaperQtBridge.h"
#include "ui/base/PaperLayouts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

PaperChoiceButton::PaperChoiceButton(const QString& text, double size, QWidget* parent)
    : PaperTextControl(parent) {
    setFont(T::font(size));
    setText(text);
    setUnderlined(false);
    setTextColor(T::textMuted());
    refreshAccessibility();
}

void PaperChoiceButton::setIsSelected(bool selected) {
    isSelected_ = selected;
    setTextColor(selected ? T::paperAccent() : T::textMuted());
    refreshAccessibility();
}

const DynamicColor* PaperChoiceButton::underlineColor() const {
    return isSelected_ ? &T::paperAccent() : &T::textMuted();
}

QSize PaperChoiceButton::sizeHint() const {
    return {int(std::ceil(measuredText().width() + 2 * kFocusGap)), int(std::ceil(hitHeight()))};
}

void PaperChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF text = measuredText();
    const double top = (height() - text.height()) * 0.5;
    // One device pixel just under the text's line, whatever `underlined` says.
    const double s = backingScale(painter);
    const double textBottom = height() - top - text.height(); // from the bottom edge
    const double lineFromBottom = std::floor((textBottom - 0.5) * s) / s;
    const QRectF hairline(kFocusGap, height() - lineFromBottom - 1 / s, text.width(), 1 / s);
    painter.fillRect(hairline, lineColor().resolved());
    drawText(painter, QPointF(kFocusGap, top));
    if (showsKeyboardFocus()) {
        T::drawFocusRing(painter, QRectF(rect()), 4);
    }
}

PaperOptionButton::PaperOptionButton(const QString& text, double size, QWidget* parent)
    : PaperChoiceButton(text, size, parent) {}

void PaperOptionButton::performAction() {
    if (!isEnabled()) {
        return;
    }
    setIsSelected(!isSelected());
    if (isEnabled()) {
        notifyTap();
    }
}

PaperChoiceFlowView::PaperChoiceFlowView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::vector<PaperChoiceButton*> PaperChoiceFlowView::buttons() const {
    return liveWidgets(buttons_);
}

void PaperChoiceFlowView::setButtons(std::vector<PaperChoiceButton*> buttons) {
    // Taken out first: letting a button go tells event() while this loop runs.
    const std::vector<PaperChoiceButton*> old = this->buttons();
    buttons_.clear();
    for (PaperChoiceButton* button : old) {
        if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) {
            // Later: the old button may be the one whose click is being handled.
            button->hide();
            button->setParent(nullptr);
            button->deleteLater();
        }
    }
    for (PaperChoiceButton* button : buttons) {
        button->setParent(this);
        button->show();
        buttons_.emplace_back(button);
    }
    updateGeometry();
    layoutButtons();
}

void PaperChoiceFlowView::setMaxWidth(double width) {
    maxWidth_ = width;
    updateGeometry();
    layoutButtons();
}

void PaperChoiceFlowView::setMaxRows(std::size_t rows) {
    maxRows_ = std::max<std::size_t>(rows, 1);
    updateGeometry();
    layoutButtons();
}

std::vector<double> PaperChoiceFlowView::buttonWidths() const {
    std::vector<double> widths;
    widths.reserve(buttons_.size());
    for (const PaperChoiceButton* button : buttons()) {
        widths.push_back(std::ceil(double(button->sizeHint().width())));
    }
    return widths;
}

SettingsLayoutMetrics::ChoiceFlow
PaperChoiceFlowView::wrap(const std::vector<double>& widths) const {
    return SettingsLayoutMetrics::ChoiceFlow(widths, maxRows_,
                                             PaperLayouts::choiceGap(T::uiScale()), maxWidth_);
}

void PaperChoiceFlowView::remember(const SettingsLayoutMetrics::ChoiceFlow& flow) const {
    rowCount_ = std::max(int(flow.rowStarts.size()), 1);
    overflow_ = flow.overflow;
}

int PaperChoiceFlowView::fittingRowCount() const {
    return std::max(int(wrap(buttonWidths()).rowStarts.size()), 1);
}

double PaperChoiceFlowView::rowHeight() const {
    const std::vector<PaperChoiceButton*> all = buttons();
    double tallest = 0;
    for (const PaperChoiceButton* button : all) {
        tallest = std::max(tallest, double(button->sizeHint().height()));
    }
    if (all.empty()) {
        tallest = SettingsLayoutMetrics::rowHeight(T::lineHeight(T::font(T::scaled(T::bodySize))),
                                                   T::uiScale());
    }
    return std::max(tallest, 1.0);
}

double PaperChoiceFlowView::contentWidth(const SettingsLayoutMetrics::ChoiceFlow& flow,
                                         const std::vector<double>& widths) const {
    const double ellipsis = std::ceil(
        QFontMetricsF(T::font(T::scaled(T::linkSize))).horizontalAdvance(QStringLiteral("…")));
    return PaperLayouts::choiceContentWidth(flow, widths, PaperLayouts::choiceGap(T::uiScale()),
                                            ellipsis, maxWidth_);
}

QSize PaperChoiceFlowView::sizeHint() const {
    const std::vector<double> widths = buttonWidths();
    const SettingsLayoutMetrics::ChoiceFlow flow = wrap(widths);
    remember(flow);
    return {int(std::ceil(contentWidth(flow, widths))), int(std::ceil(rowCount_ * rowHeight()))};
}

QSize PaperChoiceFlowView::minimumSizeHint() const {
    return sizeHint();
}

void PaperChoiceFlowView::layoutButtons() {
    const std::vector<double> widths = buttonWidths();
    const SettingsLayoutMetrics::ChoiceFlow flow = wrap(widths);
    remember(flow);
    const std::vector<UIRect> frames = PaperLayouts::choiceButtonFrames(
        flow, widths, PaperLayouts::choiceGap(T::uiScale()), rowHeight(), width());
    const std::vector<PaperChoiceButton*> all = buttons();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i < frames.size()) {
            all[i]->setGeometry(toWidgetRect(frames[i]));
        }
        all[i]->setHidden(i >= frames.size());
    }
    update();
}

bool PaperChoiceFlowView::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved) {
        if (forgetRemovedChild(buttons_, static_cast<QChildEvent*>(event)->child())) {
            updateGeometry();
            layoutButtons();
        }
    } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        // A button's natural size changed (a new font, a new text), perhaps while hidden.
        updateGeometry();
        layoutButtons();
    }
    return QWidget::event(event);
}

void PaperChoiceFlowView::resizeEvent(QResizeEvent* event) {
    layoutButtons();
    QWidget::resizeEvent(event);
}

void PaperChoiceFlowView::paintEvent(QPaintEvent*) {
    if (!overflow_) {
        return;
    }
    const std::vector<PaperChoiceButton*> all = buttons();
    const auto last = std::find_if(all.rbegin(), all.rend(),
                                   [](const PaperChoiceButton* b) { return !b->isHidden(); });
    if (last == all.rend()) {
        return;
    }
    const QRect frame = (*last)->geometry();
    const QFont font = T::font(T::scaled(T::linkSize));
    const QFontMetricsF metrics(font);
    const double h = textLineHeight(metrics);
    const double x = frame.x() + frame.width() + PaperLayouts::choiceGap(T::uiScale());
    const double top = frame.y() + frame.height() / 2.0 - h / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(T::textMuted().resolved());
    painter.drawText(QPointF(x, top + metrics.ascent()), QStringLiteral("…"));
}

PaperChoiceGroup::PaperChoiceGroup(const QStringList& titles, double size, QWidget* parent)
    : PaperChoiceFlowView(parent)
    , titles_(titles)
    , itemSize_(size) {
    buildButtons();
    setSelectedIndex(0);
}

void PaperChoiceGroup::buildButtons() {
    std::vector<PaperChoiceButton*> buttons;
    for (int i = 0; i < titles_.size(); ++i) {
        auto* button = new PaperChoiceButton(titles_[i], itemSize_, this);
        button->onTap = [group = QPointer<PaperChoiceGroup>(this), i] {
            if (group) {
                group->handleTap(i);
            }
        };
        buttons.push_back(button);
    }
    setButtons(std::move(buttons));
}

void PaperChoiceGroup::setTitles(const QStringList& titles) {
    if (titles == titles_) {
        return;
    }
    const int kept = std::min(selectedIndex_, std::max(int(titles.size()) - 1, 0));
    titles_ = titles;
    buildButtons();
    setSelectedIndex(kept);
}

void PaperChoiceGroup::setSelectedIndex(int index) {
    selectedIndex_ = index;
    const std::vector<PaperChoiceButton*> all = buttons();
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i]->setIsSelected(int(i) == index);
    }
}

void PaperChoiceGroup::select(int index) {
    setSelectedIndex(std::clamp(index, 0, std::max(int(titles_.size()) - 1, 0)));
}

void PaperChoiceGroup::setItemEnabled(bool enabled, int index, std::optional<QString> toolTip) {
    const std::vector<PaperChoiceButton*> all = buttons();
    if (index < 0 || std::size_t(index) >= all.size()) {
        return;
    }
    PaperChoiceButton* button = all[std::size_t(index)];
    button->setEnabled(enabled);
    if (toolTip) {
        button->setToolTip(*toolTip);
    }
}

void PaperChoiceGroup::handleTap(int index) {
    if (index == selectedIndex_) {
        return;
    }
    setSelectedIndex(index);
    if (onSelect) {
        const std::function<void(int)> select = onSelect;
        select(index);
    }
}

} // namespace nerevo
