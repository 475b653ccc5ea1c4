/*
 * Draws the console's small controls and works out the sizes they ask for. Free functions turn
 * state flags into pointers to colour tokens; the chips and the foot button call them through
 * look() while painting and resolve the tokens there, so a change of state needs just a repaint.
 * Font sizes and paddings are multiplied by the scale given at construction. The two chips ask
 * PaperTextControl about hover, press and keyboard focus, while the foot button keeps its own
 * hover and focus flags.
 */
#include "windows/ConsoleViews.h"

#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/UIIconStroke.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

void paintRounded(QPainter& painter, const QRectF& rect, double corner, const DynamicColor& fill,
                  const DynamicColor& border) {
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-wide pen is centred on its path, so the path moves in by half a unit to keep the whole
    // stroke inside the widget. On a 100 wide rect the path runs from 0.5 to 99.5 and the stroke
    // covers 0 to 1 and 99 to 100.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border.resolved(), 1));
    painter.setBrush(fill.resolved());
    painter.drawRoundedRect(inner, corner, corner);
}

// Device pixels per logical pixel of the primary screen, or 2 when there is no screen to ask.
double backingScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2;
}

} // namespace

// The three colours rank the states differently. A press beats hover in the fill but never touches
// the border, and it beats "on" in the ink. An off chip that is hovered and pressed gets the
// primarySoft fill, the paperLine border and the primaryPressed ink.
ConsoleChipLook consoleChipLook(bool on, bool hovered, bool pressed) {
    return {pressed || on ? &T::primarySoft()
            : hovered     ? &T::hoverFill()
                          : &PaperSurfaceView::clear(),
            on        ? &T::primary()
            : hovered ? &T::paperLine()
                      : &T::paperLineSoft(),
            pressed ? &T::primaryPressed()
            : on    ? &T::primary()
                    : &T::textMuted()};
}

// Being chosen wins the fill even during a press; a press shows in the name's ink instead. The
// marker follows the choice alone, so hovering or pressing an unchosen chip never draws the bar.
ConsoleTargetChipLook consoleTargetChipLook(bool chosen, bool hovered, bool pressed) {
    return {chosen               ? &T::softFill()
            : hovered || pressed ? &T::hoverFill()
                                 : &PaperSurfaceView::clear(),
            chosen || hovered || pressed ? &T::paperLine() : &T::paperLineSoft(),
            pressed  ? &T::primaryPressed()
            : chosen ? &T::primary()
                     : &T::textBody(),
            chosen};
}

// Hover changes just the fill. A press changes all three colours and takes precedence over hover.
ConsoleFootButtonLook consoleFootButtonLook(bool hovered, bool pressed) {
    return {pressed   ? &T::primarySoft()
            : hovered ? &T::hoverFill()
                      : &PaperSurfaceView::clear(),
            pressed ? &T::primaryPressed() : &T::textBody(),
            pressed ? &T::primaryPressed() : &T::textMuted()};
}

ConsoleAccentLine::ConsoleAccentLine(QWidget* parent)
    : QWidget(parent) {}

void ConsoleAccentLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), T::primary().resolved());
}

ConsoleDotView::ConsoleDotView(QWidget* parent)
    : QWidget(parent)
    , color_(T::paperAccent()) {}

// Keeps its own copy of the token and asks for a repaint, where the colour is resolved.
void ConsoleDotView::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

void ConsoleDotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.resolved());
    // A circle at any size: the radius follows the height.
    const double side = std::min(width(), height());
    // The circle is centred along the longer side: in a 10 by 6 widget the side is 6, so it starts
    // at x = 2, y = 0.
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

ConsoleChip::ConsoleChip(const QString& title, double scale, QWidget* parent)
    : PaperTextControl(parent)
    , scale_(scale) {
    setText(title);
    setFont(T::font(T::monoSize * scale, QFont::Medium));
    // The hit height and the widget height both come from 32 times the scale, so the two must be
    // changed together. At scale 1.25 both are 40.
    setHitHeight(32 * scale);
    setFixedHeight(int(std::round(32 * scale)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshAccessibility();
}

void ConsoleChip::setIsOn(bool on) {
    // An unchanged value costs neither a repaint nor an accessibility refresh, which matters
    // because the console sets this on each model update.
    if (on == isOn_) {
        return;
    }
    isOn_ = on;
    update();
    refreshAccessibility();
}

ConsoleChipLook ConsoleChip::look() const {
    return consoleChipLook(isOn_, isHovering(), isPressed());
}

QSize ConsoleChip::sizeHint() const {
    // Room for the text plus 8 on either side, times the scale. The width is rounded up so that a
    // fraction never cuts the text: 50.2 at scale 1 gives 67.
    return {int(std::ceil(measuredText().width() + 16 * scale_)), int(std::round(32 * scale_))};
}

void ConsoleChip::enterEvent(QEnterEvent* event) {
    // The pointing hand only over a chip that does something.
    setCursor(isEnabled() && onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    PaperTextControl::enterEvent(event);
}

void ConsoleChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ConsoleChipLook colours = look();
    const double corner = T::cornerRadiusLarge * scale_;
    paintRounded(painter, QRectF(rect()), corner, *colours.fill, *colours.border);
    painter.setFont(textFont());
    painter.setPen(colours.ink->resolved());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // Drawn last, so that the ring lies over the fill, border and text.
    if (showsKeyboardFocus()) {
        T::drawFocusRing(painter, QRectF(rect()), corner);
    }
}

ConsoleTargetChip::ConsoleTargetChip(const QString& title, const QString& hint, double scale,
                                     QWidget* parent)
    : PaperTextControl(parent)
    , scale_(scale)
    , hint_(hint) {
    setText(title);
    setFont(T::font(12 * scale, QFont::Medium));
    // fittedHeight() measures the control's font, so the font has to be set before this. The
    // height is fixed here once and is not computed again if the font changes later.
    setHitHeight(fittedHeight());
    setFixedHeight(fittedHeight());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    refreshAccessibility();
}

void ConsoleTargetChip::setChosen(bool chosen) {
    if (chosen == isChosen_) {
        return;
    }
    // The flag is stored before the refresh, because the accessibility value is read from it.
    isChosen_ = chosen;
    update();
    refreshAccessibility();
}

ConsoleTargetChipLook ConsoleTargetChip::look() const {
    return consoleTargetChipLook(isChosen_, isHovering(), isPressed());
}

QSize ConsoleTargetChip::sizeHint() const {
    return {int(std::ceil(measuredText().width() + (kLeadingInset + kTrailingInset) * scale_)),
            fittedHeight()};
}

QSize ConsoleTargetChip::minimumSizeHint() const {
    // Narrower than the text needs on purpose: two chips can share a row of the console, and
    // paintEvent() shortens what doesn't fit.
    return {int(std::round(32 * scale_)), fittedHeight()};
}

namespace {

// The hint's font; the name's is the control's own.
QFont targetHintFont(double scale) {
    return T::font(10 * scale);
}

} // namespace

int ConsoleTargetChip::fittedHeight() const {
    // Both lines, a gap of 1 between them and the vertical insets, but at least 32 times the
    // scale. With line heights of 15 and 13 at scale 1 this is 15 + 1 + 13 + 10 = 39.
    const double lines = textLineHeight(QFontMetricsF(textFont())) + 1 * scale_ +
                         textLineHeight(QFontMetricsF(targetHintFont(scale_)));
    return int(std::ceil(std::max(32 * scale_, lines + 2 * kVerticalInset * scale_)));
}

// At scale 1, a chip of 100 by 39 with line heights 15 and 13 has 88 of room from x = 7. The pair
// is 29 high, so the name starts at 5 and the hint at 5 + 15 + 1 = 21. The room stops at 0 in a
// chip narrower than its insets.
std::array<QRectF, 2> ConsoleTargetChip::lineBoxes() const {
    const double name = textLineHeight(QFontMetricsF(textFont()));
    const double hint = textLineHeight(QFontMetricsF(targetHintFont(scale_)));
    const double x = kLeadingInset * scale_;
    const double room = std::max(0.0, width() - x - kTrailingInset * scale_);
    const double top = (height() - (name + 1 * scale_ + hint)) / 2;
    return {QRectF(x, top, room, name), QRectF(x, top + name + 1 * scale_, room, hint)};
}

void ConsoleTargetChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ConsoleTargetChipLook colours = look();
    const double corner = T::cornerRadiusLarge * scale_;
    const QRectF bounds(rect());
    paintRounded(painter, bounds, corner, *colours.fill, *colours.border);
    if (colours.showsMarker) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, corner, corner);
        // The clip rounds the bar's corners to match the chip. Without the restore it would also
        // cut the text and the focus ring drawn below.
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRectF(0, 0, 2 * scale_, bounds.height()), T::primary().resolved());
        painter.restore();
    }
    const QFont nameFont = textFont();
    const QFont hintFont = targetHintFont(scale_);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF hintMetrics(hintFont);
    const auto [nameBox, hintBox] = lineBoxes();
    painter.setFont(nameFont);
    painter.setPen(colours.nameInk->resolved());
    // Drawing at a point places the baseline there, not the top of the text, so the ascent is
    // added to the top of the box.
    painter.drawText(QPointF(nameBox.x(), nameBox.y() + nameMetrics.ascent()),
                     nameMetrics.elidedText(text(), Qt::ElideRight, nameBox.width()));
    painter.setFont(hintFont);
    painter.setPen(T::textMuted().resolved());
    painter.drawText(QPointF(hintBox.x(), hintBox.y() + hintMetrics.ascent()),
                     hintMetrics.elidedText(hint_, Qt::ElideRight, hintBox.width()));
    if (showsKeyboardFocus()) {
        T::drawFocusRing(painter, bounds, corner);
    }
}

ConsoleFootButton::ConsoleFootButton(const QString& title, const UIIcons::Icon& icon, double scale,
                                     QWidget* parent)
    : TrayFirstMouseButton(parent)
    , scale_(scale)
    , icon_(&icon) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(int(std::ceil(T::consoleMinRowHeight * scale)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(T::font(10 * scale));
    update(title, icon);
    // look() reads isDown(), so the button repaints when a press starts and ends. The base's
    // update() is named in full to set it apart from the overload taking a title and icon.
    connect(this, &QAbstractButton::pressed, this, [this] { QWidget::update(); });
    connect(this, &QAbstractButton::released, this, [this] { QWidget::update(); });
}

void ConsoleFootButton::update(const QString& title, const UIIcons::Icon& icon) {
    setText(title);
    icon_ = &icon;
    setAccessibleName(title);
    QWidget::update();
}

ConsoleFootButtonLook ConsoleFootButton::look() const {
    return consoleFootButtonLook(hovering_, isDown());
}

// Asks for the whole caption on one line, with 3 on either side, and for the icon, the gap and one
// line of text with 2 above and below, all times the scale except the font's own measures. The
// height never falls under the console's minimum row height.
QSize ConsoleFootButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double height = 2 * scale_ + T::consoleIconSize * scale_ +
                          T::consoleTightSpacing * scale_ + metrics.height() + 2 * scale_;
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 6 * scale_)),
            int(std::ceil(std::max(height, T::consoleMinRowHeight * scale_)))};
}

QSize ConsoleFootButton::minimumSizeHint() const {
    return {int(std::ceil(T::consoleMinRowHeight * scale_)),
            int(std::ceil(T::consoleMinRowHeight * scale_))};
}

void ConsoleFootButton::enterEvent(QEnterEvent* event) {
    // A disabled button takes no hover fill, while leaveEvent() clears the flag in either case, so
    // a button disabled under the pointer doesn't stay lit.
    if (isEnabled()) {
        hovering_ = true;
        QWidget::update();
    }
    TrayFirstMouseButton::enterEvent(event);
}

void ConsoleFootButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    QWidget::update();
    TrayFirstMouseButton::leaveEvent(event);
}

void ConsoleFootButton::focusInEvent(QFocusEvent* event) {
    // Set for focus of any origin, a mouse click included.
    showsFocus_ = true;
    QWidget::update();
    TrayFirstMouseButton::focusInEvent(event);
}

void ConsoleFootButton::focusOutEvent(QFocusEvent* event) {
    showsFocus_ = false;
    QWidget::update();
    TrayFirstMouseButton::focusOutEvent(event);
}

void ConsoleFootButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ConsoleFootButtonLook colours = look();
    const double corner = T::cornerRadiusMedium * scale_;
    const QRectF bounds(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.fill->resolved());
    painter.drawRoundedRect(bounds, corner, corner);

    // The caption over at most two lines, each no wider than the button less 3 pt.
    const double lineWidth = std::max(1.0, bounds.width() - 3 * scale_);
    const QFont captionFont = font();
    const QFontMetricsF metrics(captionFont);
    QTextLayout layout(text(), captionFont);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    // createLine() returns an invalid line once the text is used up, so a short caption gives one
    // line and an empty one may stop early. Text beyond the second line gets no line and is not
    // drawn.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        lines.push_back(line);
    }
    layout.endLayout();
    const double iconSide = T::consoleIconSize * scale_;
    const double captionHeight = double(lines.size()) * metrics.height();
    const double stack = iconSide + T::consoleTightSpacing * scale_ + captionHeight;
    // Centres icon, gap and caption as one block. When the block is too tall it starts 2 times the
    // scale from the top and runs over at the bottom instead.
    const double top = std::max(2 * scale_, (bounds.height() - stack) / 2);
    const UIIconStroke::TemplateImage image = UIIconStroke::iconTemplateImage(
        *icon_, iconSide, UIIconStroke::iconTemplateImageDefaultLineWidth, backingScale());
    image.draw(&painter, QRectF((bounds.width() - iconSide) / 2, top, iconSide, iconSide),
               colours.iconTint->resolved());
    painter.setPen(colours.captionInk->resolved());
    const double captionTop = top + iconSide + T::consoleTightSpacing * scale_;
    const double left = (bounds.width() - lineWidth) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The entries are handles into the layout, so moving them moves the lines that
        // layout.draw() paints. Left alone, both lines would sit at y = 0, one over the other.
        lines[i].setPosition(QPointF(0, double(i) * metrics.height()));
    }
    layout.draw(&painter, QPointF(left, captionTop));
    if (showsFocus_) {
        T::drawFocusRing(painter, bounds, corner);
    }
}

} // namespace nerevo
