#include "remote/ui/PairingWindowControls.h"

#include "ui/AppAppearance.h"
#include "ui/IconStroker.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/base/UIIcons.h"

#include <QCollator>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <memory>

namespace nerevo {

namespace T = SettingsTheme;
using PairingWindowModel::Ink;

const DynamicColor& inkColor(Ink ink) {
    switch (ink) {
    case Ink::textStrong:
        return T::textStrong();
    case Ink::textBody:
        return T::textBody();
    case Ink::textSecondary:
        return T::textSecondary();
    case Ink::textFaint:
        return T::textFaint();
    case Ink::paperAccent:
        return T::paperAccent();
    case Ink::primaryHover:
        return T::primaryHover();
    case Ink::success:
        return T::success();
    case Ink::danger:
        return T::danger();
    case Ink::clear:
        break;
    }
    return PaperSurfaceView::clear();
}

PairingWindowModel::NameLess localizedNameOrder() {
    // The C locale's collation compares code points and knows no numbers: the root order of
    // the Unicode tables stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English);
    }
    auto collator = std::make_shared<QCollator>(locale);
    collator->setNumericMode(true);
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    return [collator](const std::string& a, const std::string& b) {
        return collator->compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    };
}

namespace {

// One line of text whose underline, when it has one, is drawn in a colour of its own.
void drawUnderlinedText(QPainter& painter, const QString& text, const QFont& font, QPointF at,
                        const QColor& ink, std::optional<QColor> underline) {
    QTextLayout layout(text, font);
    QTextCharFormat format;
    format.setForeground(ink);
    if (underline) {
        format.setFontUnderline(true);
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(*underline);
    }
    layout.setFormats({{0, int(text.size()), format}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    painter.setPen(ink);
    layout.draw(&painter, at);
}

} // namespace

// UnderlineTextField

UnderlineTextField::UnderlineTextField(QWidget* parent)
    : QWidget(parent)
    , field_(new FocusReportingTextField(this)) {
    field_->setFrame(false);
    field_->setFont(T::digitFont(T::bodySize));
    field_->onFocusChange = [this](bool focused) { editingChanged(focused); };
    setFixedHeight(22);
    setCursor(Qt::IBeamCursor);
    connect(&AppAppearance::shared(), &AppAppearance::changed, this,
            &UnderlineTextField::applyColors);
    applyColors();
}

void UnderlineTextField::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    applyPlaceholder();
}

void UnderlineTextField::applyPlaceholder() {
    field_->setPlaceholderText(placeholder_);
}

const DynamicColor& UnderlineTextField::lineColor() const {
    return isFocused_ ? T::paperAccent() : T::fieldBorder();
}

void UnderlineTextField::applyColors() {
    QPalette palette = field_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, T::textBody().resolved());
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::PlaceholderText, T::textFaint().resolved());
        palette.setColor(group, QPalette::Highlight, T::primarySoft().resolved());
        palette.setColor(group, QPalette::HighlightedText, T::textStrong().resolved());
    }
    field_->setPalette(palette);
    update();
}

void UnderlineTextField::editingChanged(bool editing) {
    isFocused_ = editing;
    if (editing) {
        field_->setPlaceholderText({});
    } else if (field_->text().isEmpty()) {
        applyPlaceholder();
    }
    update();
}

void UnderlineTextField::setScale(double scale) {
    const QFont font = T::digitFont(T::bodySize * scale);
    field_->setFont(font);
    // The line of text, 1 pt above the underline and 2 pt of room over it.
    height_ = std::max(22 * scale, std::ceil(T::lineHeight(font)) + 3);
    setFixedHeight(int(std::ceil(height_)));
    updateGeometry();
}

QSize UnderlineTextField::sizeHint() const {
    return {minimumWidth() > 0 ? minimumWidth() : 120, int(std::ceil(height_))};
}

void UnderlineTextField::resizeEvent(QResizeEvent* event) {
    // The field sits 2 pt inside the sides and 1 pt above the line.
    field_->setGeometry(2, 1, std::max(0, width() - 4), std::max(0, height() - 3));
    QWidget::resizeEvent(event);
}

void UnderlineTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), lineColor().resolved());
}

void UnderlineTextField::mousePressEvent(QMouseEvent* event) {
    field_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

// PeerRowButton

namespace {
constexpr double rowIconSide = 14;
constexpr double rowIconGap = 6;
constexpr double rowFontSize = 12;

const UIIcons::Icon& iconFor(PairingWindowModel::PeerIcon icon) {
    return icon == PairingWindowModel::PeerIcon::windowPanes ? UIIcons::windowPanes
                                                             : UIIcons::laptop;
}
} // namespace

PeerRowButton::PeerRowButton(const QString& peerName, QWidget* parent)
    : QAbstractButton(parent)
    , peerName_(peerName) {
    setFont(T::font(rowFontSize));
    setFocusPolicy(Qt::NoFocus);
    applyStyle();
}

void PeerRowButton::setIcon(PairingWindowModel::PeerIcon icon) {
    icon_ = icon;
    update();
}

void PeerRowButton::applyStyle() {
    style_ = PairingWindowModel::peerRowStyle(peerName_.toStdString(), isAvailable_, hovering_,
                                              isChosen_);
    setText(QString::fromStdString(style_.title));
    setCursor(isAvailable_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

QSize PeerRowButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(rowIconSide + rowIconGap + metrics.horizontalAdvance(text()) + 2)),
            int(std::ceil(std::max(rowIconSide, T::lineHeight(font())) + 6))};
}

void PeerRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = inkColor(style_.ink).resolved();
    const double line = T::lineHeight(font());
    const QRectF iconRect(0, (height() - rowIconSide) / 2, rowIconSide, rowIconSide);
    UIIcons::strokeIcon(iconFor(icon_), &painter, ink, Qt::RoundCap, 24, iconRect, 1.5,
                        Qt::RoundJoin);
    const double x = rowIconSide + rowIconGap;
    const QString shown =
        QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, std::max(0.0, width() - x));
    drawUnderlinedText(painter, shown, font(), {x, (height() - line) / 2}, ink,
                       style_.underline
                           ? std::optional<QColor>(inkColor(style_.underlineInk).resolved())
                           : std::nullopt);
}

void PeerRowButton::enterEvent(QEnterEvent* event) {
    // Hover only in the active window, and never on a row that cannot be picked.
    if (isAvailable_ && window()->isActiveWindow()) {
        hovering_ = true;
        applyStyle();
    }
    QAbstractButton::enterEvent(event);
}

void PeerRowButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    applyStyle();
    QAbstractButton::leaveEvent(event);
}

void PeerRowButton::mousePressEvent(QMouseEvent* event) {
    if (!isAvailable_) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

// ThemedAddressField

ThemedAddressField::ThemedAddressField(QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(8, 0, 8, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    auto applyColors = [this] {
        QPalette p = palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(g, QPalette::Base, Qt::transparent);
            p.setColor(g, QPalette::Text, T::textBody().resolved());
            p.setColor(g, QPalette::PlaceholderText, T::textFaint().resolved());
            p.setColor(g, QPalette::Highlight, T::primarySoft().resolved());
            p.setColor(g, QPalette::HighlightedText, T::textStrong().resolved());
        }
        setPalette(p);
    };
    connect(&AppAppearance::shared(), &AppAppearance::changed, this, applyColors);
    applyColors();
}

QSize ThemedAddressField::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    if (minimumWidth() == maximumWidth()) {
        hint.setWidth(minimumWidth());
    }
    if (minimumHeight() == maximumHeight()) {
        hint.setHeight(minimumHeight());
    }
    return hint;
}

void ThemedAddressField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(T::fieldFill().resolved());
        painter.setPen(QPen(T::fieldBorder().resolved(), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), T::cornerRadiusLarge,
                                T::cornerRadiusLarge);
    }
    QLineEdit::paintEvent(event);
}

// PairingCodeLabel

namespace {
constexpr double codeGap = 4;

QTextLayout* layoutCode(QTextLayout& layout, const QString& text, const QFont& font, bool grouped,
                        const QColor& ink) {
    layout.setText(text);
    layout.setFont(font);
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat plain;
    plain.setForeground(ink);
    formats.push_back({0, int(text.size()), plain});
    if (grouped) {
        QTextCharFormat third = plain;
        third.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        third.setFontLetterSpacing(codeGap);
        formats.push_back({2, 1, third});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return &layout;
}
} // namespace

PairingCodeLabel::PairingCodeLabel(const QFont& font, const DynamicColor& color, QWidget* parent)
    : QWidget(parent)
    , font_(font)
    , color_(color) {}

void PairingCodeLabel::showCode(const QString& text) {
    const auto grouped = PairingWindowModel::groupedCode(text.toStdString());
    grouped_ = grouped.has_value();
    text_ = grouped ? QString::fromStdString(*grouped) : text;
    updateGeometry();
    update();
}

void PairingCodeLabel::setCentred(bool centred) {
    centred_ = centred;
    update();
}

QSize PairingCodeLabel::sizeHint() const {
    QTextLayout layout;
    layoutCode(layout, text_, font_, grouped_, Qt::black);
    const QRectF bounds = layout.boundingRect();
    return {int(std::ceil(layout.lineAt(0).naturalTextWidth())) + 1,
            int(std::ceil(std::max(bounds.height(), T::lineHeight(font_))))};
}

void PairingCodeLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout layout;
    layoutCode(layout, text_, font_, grouped_, color_.resolved());
    const double width = layout.lineAt(0).naturalTextWidth();
    const double x = centred_ ? std::max(0.0, (this->width() - width) / 2) : 0;
    layout.draw(&painter, {x, (height() - layout.boundingRect().height()) / 2});
}

void PairingCodeLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT clicked();
}

} // namespace nerevo
