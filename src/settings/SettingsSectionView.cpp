#include "settings/SettingsSectionView.h"

#include "settings/SettingsHairline.h"
#include "ui/PaperCaretView.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/SettingsTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace Section = SettingsLayoutMetrics::Section;

namespace {

QSizeF natural(const QWidget* widget) {
    return QSizeF(widget->sizeHint().expandedTo(QSize(0, 0)));
}

// The font's line, rounded up to a whole point.
double wholeLine(const QFont& font) {
    return std::ceil(textLineHeight(QFontMetricsF(font)));
}

} // namespace

SectionHeaderView::SectionHeaderView(int index, const QString& title, const QString& detail,
                                     QWidget* parent)
    : QWidget(parent)
    , scale_(T::uiScale())
    , minimumHeight_(T::sectionHeaderHeight())
    , hoverFill_(new PaperSurfaceView(this))
    , index_(new PaperLabel(QString::asprintf("§%02d", index),
                            T::digitFont(T::monoSize, T::regularWeight), T::textFaint(), this))
    , title_(
          new PaperLabel(title, T::serifFont(T::titleSize, QFont::DemiBold), T::textStrong(), this))
    , detail_(new PaperWrappingLabel(detail, T::font(T::smallSize, T::regularWeight),
                                     T::textSecondary(), 2, this))
    , summary_(new PaperLabel(QString(), T::font(T::smallSize, T::regularWeight),
                              T::textSecondary(), this))
    , caret_(new PaperCaretView(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    for (QWidget* part :
         std::initializer_list<QWidget*>{index_, title_, detail_, summary_, caret_}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

Section::DetailSize SectionHeaderView::detailSizeFor(double width) const {
    const double room = Section::detailRoom(width, natural(summary_).width(), scale_);
    const double line = wholeLine(detail_->font());
    const double text = room > 0 ? detail_->textHeight(room) : line;
    return Section::nextDetailSize(detailSize_, room, line, text);
}

double SectionHeaderView::heightFor(const Section::DetailSize& detail) const {
    return Section::headerHeight(minimumHeight_, natural(title_).height(), detail.height, scale_);
}

int SectionHeaderView::heightForWidth(int width) const {
    return int(std::ceil(heightFor(detailSizeFor(width))));
}

QSize SectionHeaderView::sizeHint() const {
    const int width = int(std::ceil(44 * scale_ + natural(title_).width() + 10 * scale_ +
                                    natural(summary_).width() + 26 * scale_));
    return {width, heightForWidth(width)};
}

bool SectionHeaderView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        layoutParts();
        updateGeometry();
        break;
    case QEvent::WindowActivate:   // what the window tells its views when it gains or loses the
    case QEvent::WindowDeactivate: // keyboard
        refreshHighlight();
        break;
    default:
        break;
    }
    return handled;
}

void SectionHeaderView::resizeEvent(QResizeEvent* event) {
    layoutParts();
    QWidget::resizeEvent(event);
}

void SectionHeaderView::layoutParts() {
    const double w = width();
    const double h = height();
    const double s = scale_;
    const Section::DetailSize before = detailSize_;
    detailSize_ = detailSizeFor(w);

    hoverFill_->setGeometry(rect());
    const QSizeF indexSize = natural(index_);
    index_->setGeometry(
        toWidgetRect({0, (h - indexSize.height()) / 2, 44 * s, indexSize.height()}));

    const double caretSide = 16 * s;
    const double caretLeft = w - 6 * s - caretSide;
    caret_->setGeometry(toWidgetRect({caretLeft, (h - caretSide) / 2, caretSide, caretSide}));
    const QSizeF summarySize = natural(summary_);
    const double summaryLeft = caretLeft - 4 * s - summarySize.width();
    summary_->setGeometry(toWidgetRect(
        {summaryLeft, (h - summarySize.height()) / 2, summarySize.width(), summarySize.height()}));

    // The title and the explanation give way to the summary.
    const double room = std::max(summaryLeft - 10 * s - 44 * s, 0.0);
    const double titleLine = natural(title_).height();
    const double stack = titleLine + 4 * s + detailSize_.height;
    const double top = std::max((h - stack) / 2, 6 * s);
    title_->setGeometry(
        toWidgetRect({44 * s, top, std::min(natural(title_).width(), room), titleLine}));
    detail_->setGeometry(toWidgetRect(
        {44 * s, top + titleLine + 4 * s, std::min(detailSize_.width, room), detailSize_.height}));
    if (!(before == detailSize_)) {
        updateGeometry(); // the header may need another height
    }
}

void SectionHeaderView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted && T::sectionHoverEnabled();
    hoverFill_->setFill(highlighted_ ? T::hoverFill() : PaperSurfaceView::clear());
}

void SectionHeaderView::refreshHighlight() {
    setHighlighted(isActiveWindow() && underMouse());
}

void SectionHeaderView::enterEvent(QEnterEvent* event) {
    setHighlighted(isActiveWindow());
    QWidget::enterEvent(event);
}

void SectionHeaderView::leaveEvent(QEvent* event) {
    setHighlighted(false);
    QWidget::leaveEvent(event);
}

void SectionHeaderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (onClick) {
        const auto click = onClick; // the owner may rebuild the header from inside it
        click();
    }
}

void SectionHeaderView::showEvent(QShowEvent* event) {
    layoutParts();
    refreshHighlight();
    QWidget::showEvent(event);
}

SettingsSectionView::SettingsSectionView(int index, const QString& title, const QString& detail,
                                         QWidget* parent)
    : QWidget(parent)
    , scale_(T::uiScale())
    , header_(new SectionHeaderView(index, title, detail, this))
    , bodyStack_(new QWidget(this))
    , bodyLayout_(new QVBoxLayout(bodyStack_))
    , divider_(new SettingsHairline(T::paperLineSoft(), this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(bodyStack_);
    column->addWidget(divider_);

    bodyStack_->setAttribute(Qt::WA_TranslucentBackground);
    bodyLayout_->setSpacing(0);
    bodyLayout_->setContentsMargins(int(std::round(44 * scale_)), 0, 0, 0);
    bodyStack_->hide();

    header_->onClick = [self = QPointer<SettingsSectionView>(this)] {
        if (self && self->onToggle) {
            const auto toggle = self->onToggle;
            toggle();
        }
    };
}

SettingsSectionView::~SettingsSectionView() {
    // A body in the stack goes with it; one parked outside the tree is ours to delete.
    if (bodyContent_ && !bodyContent_->parent()) {
        delete bodyContent_.data();
    }
}

void SettingsSectionView::setBody(QWidget* body) {
    if (bodyContent_ == body) {
        return;
    }
    if (bodyContent_) {
        bodyLayout_->removeWidget(bodyContent_);
        bodyContent_->deleteLater();
    }
    bodyContent_ = body;
    if (isExpanded_ && body) {
        bodyLayout_->addWidget(body);
        body->show();
    }
}

void SettingsSectionView::setExpanded(bool expanded) {
    isExpanded_ = expanded;
    const int left = int(std::round(44 * scale_));
    if (expanded) {
        if (bodyContent_ && bodyContent_->parentWidget() != bodyStack_) {
            bodyLayout_->addWidget(bodyContent_);
            bodyContent_->show();
        }
        bodyLayout_->setContentsMargins(left, int(std::round(4 * scale_)), 0,
                                        int(std::round(16 * scale_)));
        bodyStack_->show();
    } else {
        if (bodyContent_ && bodyContent_->parentWidget() == bodyStack_) {
            bodyLayout_->removeWidget(bodyContent_);
            bodyContent_->setParent(nullptr);
        }
        bodyLayout_->setContentsMargins(left, 0, 0, 0);
        bodyStack_->hide();
    }
    header_->caret()->setPointsUp(expanded);
    updateGeometry();
}

void SettingsSectionView::setSummary(const QString& summary) {
    header_->summaryLabel()->setText(summary);
    header_->updateGeometry();
}

} // namespace nerevo
