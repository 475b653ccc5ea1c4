/*
 * Draws and lays out one row of the card, with its badges and its not-this button, and turns mouse
 * events into callbacks. Changes of state go through refreshAppearance(), which colours the child
 * widgets and schedules the repaint that draws the highlight. Geometry takes a separate path:
 * layoutParts() runs on a resize or a new key number and also records where the content ends,
 * which a later press uses to tell the blank area from the content. The row does not work out its
 * own hover; it asks through onHoverRefresh and is told through setHovering().
 */
#include "card/ResultRowView.h"

#include "card/CardHeaderControls.h"
#include "card/ResultCardFonts.h"
#include "card/base/ResultCardLabels.h"
#include "card/base/ResultCardNavigation.h"
#include "ui/AppAppearance.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperQtBridge.h"
#include "ui/base/SettingsLayoutMetrics.h"
#include "ui/base/UISpecTables.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <chrono>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace Spec = UISpec::ResultRow;

namespace {

// How long a pressed row stays dimmed before mousePressEvent() has the effect removed.
constexpr auto kPressRestore = std::chrono::milliseconds(80);

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

CardBadgeView::CardBadgeView(const QString& text, const QFont& font, double corner, double padding,
                             QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , font_(font)
    , corner_(corner)
    , padding_(padding)
    , fill_(T::primarySoft())
    , ink_(T::textSecondary()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Presses and movements pass through the badge to the row, which handles them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Repaints only. The badge keeps its size until the row lays its parts out again.
void CardBadgeView::setText(const QString& text) {
    text_ = text;
    update();
}

void CardBadgeView::setFill(const DynamicColor& fill) {
    fill_ = fill;
    update();
}

void CardBadgeView::setInk(const DynamicColor& ink) {
    ink_ = ink;
    update();
}

void CardBadgeView::setAlpha(double alpha) {
    if (alpha_ != alpha) {
        alpha_ = alpha;
        update();
    }
}

double CardBadgeView::naturalWidth() const {
    // The text width is rounded up so that a fraction of a pixel does not get the text elided:
    // 20.3 with padding 4 gives 21 + 8 = 29.
    return std::ceil(QFontMetricsF(font_).horizontalAdvance(text_)) + 2 * padding_;
}

void CardBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_.resolved());
    painter.drawRoundedRect(QRectF(rect()), corner_, corner_);
    painter.setFont(font_);
    painter.setPen(ink_.resolved());
    const QFontMetricsF metrics(font_);
    // Text too long for the space between the paddings ends in an ellipsis; the limit stays at 0
    // when the badge is narrower than its padding.
    const QString shown =
        metrics.elidedText(text_, Qt::ElideRight, std::max(width() - 2 * padding_, 0.0));
    // Padding 0 means centred: a text 7 wide in a badge 18 wide starts at 5.5.
    const double x = padding_ > 0 ? padding_ : (width() - metrics.horizontalAdvance(shown)) / 2;
    const double top = (height() - textLineHeight(metrics)) / 2;
    // drawText() takes the baseline, so the ascent is added to the top of the centred line.
    painter.drawText(QPointF(x, top + metrics.ascent()), shown);
}

NotThisButton::NotThisButton(double scale, QWidget* parent)
    : QAbstractButton(parent)
    , image_(UIIconStroke::iconTemplateImage(UIIcons::ban, 16 * scale,
                                             UIIconStroke::iconTemplateImageDefaultLineWidth,
                                             mainScreenBackingScale())) {
    // A click on the button must not take the keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("不是这只"));
}

void NotThisButton::setEmphasized(bool emphasized) {
    if (emphasized_ != emphasized) {
        emphasized_ = emphasized;
        update();
    }
}

double NotThisButton::alpha() const {
    if (emphasized_) {
        return 1;
    }
    // Read at each paint, so a change of appearance shows with the next repaint and needs no
    // stored value.
    return AppAppearance::shared().effective() == Appearance::dark ? Spec::notThisIdleAlphaDark
                                                                   : Spec::notThisIdleAlphaLight;
}

void NotThisButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha());
    // Scaled down proportionally when the button is smaller than the image.
    const double side = std::min({image_.side(), double(width()), double(height())});
    image_.draw(&painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                T::textSecondary().resolved());
}

void NotThisButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (onHover) {
        onHover(true);
    }
}

void NotThisButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (onHover) {
        onHover(false);
    }
}

ResultRowView::ResultRowView(const StockHit& hit, bool showsNotThis, std::optional<int> keyNumber,
                             bool reservesNumberColumn, std::optional<double> rowHeight,
                             double scale, double trailingInset, QWidget* parent)
    : QWidget(parent)
    , hit_(hit)
    , scale_(scale)
    , trailingInset_(trailingInset)
    , showsNotThis_(showsNotThis)
    , reservesNumberColumn_(reservesNumberColumn)
    , nameLabel_(
          new PaperLabel(qt(hit.entry->name), ResultCardFonts::name(scale), T::textStrong(), this))
    , detailLabel_(new PaperLabel(qt(ResultCardLabels::codeLine(hit)), ResultCardFonts::code(scale),
                                  T::textSecondary(), this))
    , badge_(new CardBadgeView(qt(ResultCardLabels::detail(hit)), ResultCardFonts::badge(scale),
                               T::cornerRadiusSmall * scale, 4 * scale, this))
    , numberBadge_(
          new CardBadgeView(QString(), ResultCardFonts::number(scale), 4 * scale, 0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The unrounded height is kept for layoutParts(), while the widget itself gets whole pixels.
    height_ = rowHeight ? *rowHeight : ResultCardFonts::rowHeight(false, scale);
    setFixedHeight(int(std::round(height_)));
    // The labels let the mouse through, so that a press on the text reaches the row's own
    // mousePressEvent().
    for (QWidget* part : std::initializer_list<QWidget*>{nameLabel_, detailLabel_}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Needed because setKeyNumber() returns early when the number is none, which is also the
    // initial value; the empty badge would otherwise appear with the row.
    numberBadge_->hide();
    setAccessibleName(nameLabel_->text() + QStringLiteral(" ") + detailLabel_->text());
    setCursor(Qt::PointingHandCursor);
    // Lays out the parts before the button exists, which is why layoutParts() checks
    // notThisButton_ for null.
    setKeyNumber(keyNumber);
    if (showsNotThis) {
        notThisButton_ = new NotThisButton(scale, this);
        notThisButton_->onHover = [this](bool hovered) { notThisHovered(hovered); };
        connect(notThisButton_, &QAbstractButton::clicked, this, [this] {
            if (isEnabled_ && onNotThis) {
                onNotThis();
            }
        });
    }
    refreshAppearance();
}

void ResultRowView::setHovering(bool hovering) {
    // The request is combined with the row's state before the comparison, so hovering a disabled
    // row changes nothing and causes no repaint.
    const bool value = hovering && isEnabled_ && isJumpable_;
    if (value != isHovering_) {
        isHovering_ = value;
        refreshAppearance();
    }
}

void ResultRowView::setKeyboardSelected(bool selected) {
    isKeyboardSelected_ = selected;
    refreshAppearance();
}

void ResultRowView::setRowEnabled(bool enabled) {
    if (enabled != isEnabled_) {
        isEnabled_ = enabled;
        if (!enabled) {
            // The hover is dropped for good and comes back only with the next setHovering(true).
            // The keyboard selection is kept and shows again once the row is enabled.
            isHovering_ = false;
        }
        refreshAppearance();
    }
}

void ResultRowView::setJumpable(bool jumpable) {
    if (jumpable != isJumpable_) {
        isJumpable_ = jumpable;
        if (!jumpable) {
            // Only the hover depends on this; a keyboard-selected row stays highlighted even when
            // it cannot be jumped to.
            isHovering_ = false;
        }
        setCursor(jumpable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        refreshAppearance();
    }
}

void ResultRowView::setKeyNumber(std::optional<int> number) {
    if (number == keyNumber_) {
        return;
    }
    keyNumber_ = number;
    // A number can be without a label; the badge is then hidden just as without a number.
    const std::optional<std::string> label =
        number ? ResultCardNavigation::keyLabel(*number) : std::nullopt;
    if (label) {
        numberBadge_->setText(QString::fromStdString(*label));
        numberBadge_->show();
    } else {
        numberBadge_->hide();
    }
    // The badge's visibility can move the name, see nameLeading(), so the parts are placed again.
    layoutParts();
}

void ResultRowView::setNumberBadgeActive(bool active) {
    numberBadge_->setAlpha(active ? 1 : Spec::badgeInactiveAlpha);
}

bool ResultRowView::isHighlighted() const {
    // The keyboard may highlight a row that is not jumpable, the pointer may not.
    return isEnabled_ && (isKeyboardSelected_ || (isJumpable_ && isHovering_));
}

bool ResultRowView::isActive() const {
    return isEnabled_ && isJumpable_;
}

double ResultRowView::alpha() const {
    // The only source of transparency is the effect set by a press; without one the row is opaque.
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1;
}

void ResultRowView::refreshAppearance() {
    const bool highlighted = isHighlighted();
    const bool active = isActive();
    if (notThisButton_) {
        notThisButton_->show();
        notThisButton_->setEnabled(isEnabled_);
        // The button is emphasized along with its row, and also while the pointer is on the button
        // itself, even if the row is not highlighted.
        notThisButton_->setEmphasized(highlighted || (isEnabled_ && isNotThisHovered_));
    }
    nameLabel_->setColor(active ? T::textStrong() : T::textMuted());
    badge_->setInk(active ? T::textSecondary() : T::textMuted());
    badge_->setFill(active ? T::primarySoft() : T::softFill());
    numberBadge_->setFill(T::primarySoft());
    update();
}

QRect ResultRowView::notThisButtonFrame(const QWidget* in) const {
    if (!notThisButton_ || notThisButton_->isHidden() || !in) {
        return {};
    }
    // The position goes through the window's coordinates, so the given widget need not be a parent
    // of the row, but it must belong to the same window.
    const QPoint origin = notThisButton_->mapTo(window(), QPoint(0, 0));
    const QPoint there = in == window() ? origin : in->mapFrom(window(), origin);
    return {there, notThisButton_->size()};
}

double ResultRowView::nameLeading() const {
    const double s = scale_;
    // isVisibleTo() asks whether the badge would show together with the row; isVisible() would be
    // false while the row is not on screen yet, and the name would be placed too far left.
    return reservesNumberColumn_ || numberBadge_->isVisibleTo(this) ? 30 * s : 8 * s;
}

void ResultRowView::layoutParts() {
    const double s = scale_;
    const double w = width();
    const double h = height_;
    const double nameLine = T::lineHeight(nameLabel_->font());
    const double codeLine = T::lineHeight(detailLabel_->font());
    // The two lines and the gap of s are centred as a block: height 40 with lines of 18 and 14 at
    // scale 1 leaves 3.5 above. A row too low for them starts at 0.
    const double top = std::max(0.0, (h - (nameLine + codeLine + s)) * 0.5);
    // The button's width is kept free on both lines, so text does not run under it.
    const double room = trailingInset_ + (showsNotThis_ ? 20 * s : 0);
    const double leading = nameLeading();

    numberBadge_->setGeometry(toWidgetRect({6 * s, 4 * s, 18 * s, 16 * s}));
    // The name gets its natural width up to the free room: width 200, room 30 and leading 30 allow
    // at most 140.
    const double nameWidth =
        std::clamp(double(nameLabel_->sizeHint().width()), 0.0, std::max(w - room - leading, 0.0));
    nameLabel_->setGeometry(toWidgetRect({leading, top, nameWidth, nameLine}));

    const double codeTop = top + nameLine + s;
    const double badgeWidth = badge_->naturalWidth();
    // The code line gives way before the badge, which keeps its full width. In the same row a
    // badge of 29 leaves 200 - 30 - 29 - 6 - 30 = 105 for the code.
    const double codeWidth = std::clamp(double(detailLabel_->sizeHint().width()), 0.0,
                                        std::max(w - room - badgeWidth - 6 * s - leading, 0.0));
    detailLabel_->setGeometry(toWidgetRect({leading, codeTop, codeWidth, codeLine}));
    const double badgeX = leading + codeWidth + 6 * s;
    const double badgeHeight = 14 * s;
    badge_->setGeometry(
        toWidgetRect({badgeX, codeTop + (codeLine - badgeHeight) / 2, badgeWidth, badgeHeight}));

    // mousePressEvent() treats everything to the right of this as blank area, so each visible part
    // has to be counted in.
    contentHitMaxX_ = std::max({leading + nameWidth, leading + codeWidth, badgeX + badgeWidth});
    if (numberBadge_->isVisibleTo(this)) {
        // The number badge ends at 6 + 18 = 24, times s.
        contentHitMaxX_ = std::max(contentHitMaxX_, 24 * s);
    }
    if (notThisButton_) {
        const double side = 20 * s;
        // The button follows the badge at a distance of 12 × s but stays inside the trailing
        // inset. At width 200, inset 10 and scale 1 its limit is 170: a badge ending at 140 puts
        // it at 152, one ending at 165 at 170.
        const double x = std::min(badgeX + badgeWidth + 12 * s, w - trailingInset_ - side);
        notThisButton_->setGeometry(toWidgetRect({x, codeTop + (codeLine - side) / 2, side, side}));
        if (notThisButton_->isVisibleTo(this)) {
            contentHitMaxX_ = std::max(contentHitMaxX_, x + side);
        }
    }
}

void ResultRowView::notThisHovered(bool hovered) {
    // The row's own look is updated first, then the card rechecks the hover, and last the handler
    // for the button is told.
    isNotThisHovered_ = hovered;
    refreshAppearance();
    if (onHoverRefresh) {
        onHoverRefresh();
    }
    if (onNotThisHover) {
        onNotThisHover(hovered);
    }
}

void ResultRowView::paintEvent(QPaintEvent*) {
    if (!isHighlighted()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double corner = 6 * scale_;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), corner, corner);
    painter.fillPath(shape, T::hoverFill().resolved());
    // The accent bar along the leading edge follows the row's rounded corners.
    QPainterPath bar;
    bar.addRect(QRectF(0, 0, 2 * scale_, height()));
    // The bar is cut out of the rounded shape, so it does not stick out at the corners.
    painter.fillPath(shape.intersected(bar), T::primary().resolved());
}

void ResultRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void ResultRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Tested before the enabled state, so the blank area of a disabled row drags the window too.
    // Such a press does not pick the row.
    if (blankAreaDragsWindow && event->position().x() > contentHitMaxX_) {
        beginWindowDrag(this, event, drag_);
        return;
    }
    if (isEnabled_ && isJumpable_) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(Spec::pressedAlpha);
        setGraphicsEffect(effect);
        // The row may be destroyed before the delay is over; the QPointer is null then and the
        // callback does nothing.
        PaperMainQueue::shared().after(kPressRestore, [row = QPointer<ResultRowView>(this)] {
            if (row) {
                row->setGraphicsEffect(nullptr);
            }
        });
    }
    // The pick is reported on the press, not on the release, and whatever the row's state is; only
    // the dimming above depends on that state.
    if (onPick) {
        onPick();
    }
}

void ResultRowView::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.move(event->globalPosition().toPoint())) {
        QWidget::mouseMoveEvent(event);
    }
}

void ResultRowView::mouseReleaseEvent(QMouseEvent* event) {
    drag_.end();
    QWidget::mouseReleaseEvent(event);
}

void ResultRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The row leaves isHovering_ alone here: the receiver knows all the rows and whether the
    // keyboard leads, and answers through setHovering().
    if (onHoverRefresh) {
        onHoverRefresh();
    }
}

void ResultRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onHoverRefresh) {
        onHoverRefresh();
    }
}

} // namespace nerevo
