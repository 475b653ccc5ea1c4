/*
 * Wraps a borderless line edit in a painted frame whose border follows two flags, focus and error.
 * Focus events of the inner field arrive through its callback and user edits through textEdited;
 * both set a flag and ask for a repaint, and paintEvent reads the flags back. The inner field
 * holds plain copies of the theme's colours, filled in again when the appearance or the enabled
 * state changes, and is placed by hand whenever the frame is resized or the inner font changes.
 */
#include "ui/PaperTextField.h"

#include "ui/AppAppearance.h"
#include "ui/SettingsTheme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

FocusReportingTextField::FocusReportingTextField(QWidget* parent)
    : QLineEdit(parent) {}

void FocusReportingTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    report(true);
}

void FocusReportingTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    report(false);
}

void FocusReportingTextField::report(bool focused) {
    if (onFocusChange) {
        // Runs a copy, so a callback that replaces or clears onFocusChange does not destroy the
        // function object it is still running in.
        const std::function<void(bool)> callback = onFocusChange;
        callback(focused);
    }
}

PaperTextField::PaperTextField(double fontSize, double inset, QWidget* parent)
    : QWidget(parent)
    , field_(new FocusReportingTextField(this))
    , inset_(inset) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusProxy(field_);
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_TranslucentBackground);
    field_->setFont(T::digitFont(fontSize, T::regularWeight));
    field_->installEventFilter(this);
    field_->onFocusChange = [self = QPointer<PaperTextField>(this)](bool focused) {
        if (self) {
            self->isFocused_ = focused;
            self->update();
        }
    };
    connect(field_, &QLineEdit::textEdited, this, [this] {
        // The border leaves the danger colour at the first keystroke.
        setError(false);
        // The mark is cleared before the handler runs, so a handler that checks the new text can
        // set it again and have it stay.
        if (onTextChange) {
            const std::function<void()> changed = onTextChange;
            changed();
        }
    });
    // The inner field's palette holds resolved colours: resolve them again for a new
    // appearance.
    connect(&AppAppearance::shared(), &AppAppearance::changed, this, &PaperTextField::applyColors);
    applyColors();
    layoutField();
}

PaperTextField::~PaperTextField() {
    // The base class still moves a focus it holds away from the inner field, which would report
    // it to this object after its own members are gone (a guarded pointer clears only later).
    field_->onFocusChange = nullptr;
}

QString PaperTextField::text() const {
    return field_->text();
}

void PaperTextField::setText(const QString& text) {
    field_->setText(text);
}

void PaperTextField::setPlaceholder(const QString& placeholder) {
    field_->setPlaceholderText(placeholder);
}

void PaperTextField::focus() {
    field_->setFocus(Qt::OtherFocusReason);
}

// Only the flag changes: the inner field may keep the real focus, and its next focus event sets
// the flag again.
void PaperTextField::clearFocusState() {
    isFocused_ = false;
    update();
}

void PaperTextField::setError(bool error) {
    isError_ = error;
    update();
}

QSize PaperTextField::sizeHint() const {
    const double line = T::lineHeight(field_->font());
    return {int(std::ceil(field_->sizeHint().width() + 2 * inset_)),
            int(std::ceil(SettingsLayoutMetrics::controlHeight(line, T::uiScale())))};
}

void PaperTextField::applyColors() {
    QPalette palette = field_->palette();
    const QColor text = (isEnabled() ? T::textBody() : T::textMuted()).resolved();
    // The same colours go into all three groups, so the line edit looks alike in an active and an
    // inactive window and no disabled colour of the style shows through; the enabled state enters
    // through the text colour alone.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::PlaceholderText, T::textSecondary().resolved());
        palette.setColor(group, QPalette::Highlight, T::primarySoft().resolved());
        palette.setColor(group, QPalette::HighlightedText, T::textStrong().resolved());
    }
    field_->setPalette(palette);
}

void PaperTextField::layoutField() {
    const double line = T::lineHeight(field_->font());
    const int h = int(std::ceil(line));
    field_->setGeometry(int(roundHalfAway(inset_)), int(roundHalfAway((height() - h) / 2.0)),
                        std::max(int(roundHalfAway(width() - 2 * inset_)), 0), h);
}

void PaperTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DynamicColor& border = isError_     ? T::danger()
                                 : isFocused_ ? T::primary()
                                              : T::fieldBorder();
    painter.setBrush(T::fieldFill().resolved());
    painter.setPen(QPen(border.resolved(), 1));
    // The pen is 1 wide and centred on its path, so the path runs half a unit inside the edge and
    // the stroke is not cut off by the widget's bounds.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
}

void PaperTextField::mousePressEvent(QMouseEvent*) {
    // A click on the frame beside the text starts editing too.
    field_->setFocus(Qt::MouseFocusReason);
}

void PaperTextField::resizeEvent(QResizeEvent* event) {
    layoutField();
    QWidget::resizeEvent(event);
}

void PaperTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        applyColors();
        if (!isEnabled()) {
            isFocused_ = false;
            update();
        }
    }
    QWidget::changeEvent(event);
}

bool PaperTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FontChange) {
        // The font scaler gave the text another size: the field's line follows it.
        updateGeometry();
        // updateGeometry() only asks the parent layout to read sizeHint() again; if the frame
        // keeps its size no resize follows, so the field is placed here.
        layoutField();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nerevo
