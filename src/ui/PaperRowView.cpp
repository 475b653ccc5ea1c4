/*
 * Builds the rows of a settings page and the text labels in them, with geometry computed by hand
 * instead of by Qt layouts. A row gathers the natural sizes of its parts, has PaperLayouts compute
 * frames in points, and applies them through toWidgetRect. Rows lay out again on resize, on show
 * and when a child posts a layout request; those holding a caller's widgets also react when one is
 * removed. The labels measure and paint their text themselves, so their size hints and paint code
 * must use the same metrics.
 */
#include "ui/PaperRowView.h"

#include "ui/PaperHelpButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperTextControl.h"
#include "ui/base/PaperLayouts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

// Qt reports -1 by -1 for a widget that has no hint; that is raised to 0 so it cannot shrink the
// sums built from it.
UISize naturalSize(const QWidget* widget) {
    const QSize hint = widget->sizeHint().expandedTo(QSize(0, 0));
    return {double(hint.width()), double(hint.height())};
}

} // namespace

PaperLabel::PaperLabel(const QString& text, const QFont& font, const DynamicColor& color,
                       QWidget* parent)
    : QLabel(text, parent)
    , color_(color) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PaperLabel::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

// One line of text, rounded up so that the label at its hinted size does not elide, and not below
// an explicitly set minimum.
QSize PaperLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))),
                 int(std::ceil(textLineHeight(metrics))))
        .expandedTo(minimumSize());
}

// A width of 0 lets a layout squeeze the label; paintEvent then elides the text.
QSize PaperLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

// Replaces QLabel's painting altogether, so the colour comes from color_ at each paint and the
// text is drawn as plain characters.
void PaperLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(font());
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, width());
    const double top = (height() - textLineHeight(metrics)) / 2;
    // Measured on the elided text, so alignment refers to what is really drawn.
    const double room = width() - metrics.horizontalAdvance(shown);
    const double left = alignment() & Qt::AlignRight     ? room
                        : alignment() & Qt::AlignHCenter ? room / 2
                                                         : 0;
    painter.setFont(font());
    painter.setPen(color_.resolved());
    // drawText takes the baseline, hence the ascent. In a label narrower than the ellipsis the
    // room is negative, and the text then starts at the left edge.
    painter.drawText(QPointF(std::max(left, 0.0), top + metrics.ascent()), shown);
}

namespace {

// Lays the text out in lines of the width, at most maxLines of them (0: no limit). The lines'
// heights include the font's leading.
void layOutLines(QTextLayout& layout, double width, int maxLines) {
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        // A label not yet given a size has width 0; one unit keeps the line breaking meaningful.
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Text after the last permitted line gets no line at all, so the height and the painting
        // both end there.
        if (maxLines > 0 && layout.lineCount() >= maxLines) {
            break;
        }
    }
    layout.endLayout();
}

// The bottom of the last line is the height of the whole text, as the lines are stacked from 0.
// Rounded up to whole points.
double laidOutHeight(const QTextLayout& layout) {
    if (layout.lineCount() == 0) {
        return 0;
    }
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return std::ceil(last.y() + last.height());
}

} // namespace

PaperWrappingLabel::PaperWrappingLabel(const QString& text, const QFont& font,
                                       const DynamicColor& color, int maxLines, QWidget* parent)
    : QLabel(text, parent)
    , color_(color)
    , maxLines_(std::max(maxLines, 0)) {
    setFont(font);
    setWordWrap(true);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, since the height depends on where the lines break.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaperWrappingLabel::setColor(const DynamicColor& color) {
    color_ = color;
    update();
}

// The limit changes the height, so layouts are told. Negative values become 0, which means no
// limit.
void PaperWrappingLabel::setMaxLines(int maxLines) {
    maxLines_ = std::max(maxLines, 0);
    updateGeometry();
    update();
}

void PaperWrappingLabel::setCentred(bool centred) {
    centred_ = centred;
    update();
}

// Affects only how the last permitted line is drawn; the height stays the same, so a repaint is
// enough.
void PaperWrappingLabel::setTruncatesTail(bool truncates) {
    truncatesTail_ = truncates;
    update();
}

// Lays the text out without a limit and compares: five lines against a limit of three is
// truncated. With no limit it is never truncated.
bool PaperWrappingLabel::isTruncated(double width) const {
    return maxLines_ > 0 && lineCount(width) > maxLines_;
}

// The height of the full text, ignoring the line limit; heightForWidth is the one that applies it.
double PaperWrappingLabel::textHeight(double width) const {
    QTextLayout layout(text(), font());
    layOutLines(layout, width, 0);
    return laidOutHeight(layout);
}

int PaperWrappingLabel::lineCount(double width) const {
    QTextLayout layout(text(), font());
    layOutLines(layout, width, 0);
    return layout.lineCount();
}

// With five lines of 16 and a limit of three this gives 48.
int PaperWrappingLabel::heightForWidth(int width) const {
    QTextLayout layout(text(), font());
    layOutLines(layout, width, maxLines_);
    return int(laidOutHeight(layout));
}

// Prefers the width of the unwrapped text; a narrower label gets its height from heightForWidth.
QSize PaperWrappingLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int width = int(std::ceil(metrics.horizontalAdvance(text())));
    return {width, heightForWidth(std::max(width, 1))};
}

// Lets a layout shrink the label freely; paintEvent leaves out lines that no longer fit.
QSize PaperWrappingLabel::minimumSizeHint() const {
    return {0, 0};
}

void PaperWrappingLabel::paintEvent(QPaintEvent*) {
    QTextLayout layout(text(), font());
    layOutLines(layout, width(), maxLines_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_.resolved());
    // isTruncated lays the text out a second time, so it is asked only when truncation is switched
    // on.
    const bool cut = truncatesTail_ && isTruncated(width());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Heights are fractional while the widget's is whole, so half a point is forgiven: in a
        // height of 32 a line ending at 32.4 is drawn, one ending at 32.6 is not.
        if (line.y() + line.height() > height() + 0.5) {
            break; // a line cut in half is not shown at all
        }
        if (cut && i == layout.lineCount() - 1) {
            // The rest of the text from this line on, cut to the line with "…".
            const QFontMetricsF metrics(font());
            // The laid-out line ends at its break and would show no ellipsis, so the text is taken
            // from its start to the very end. Line breaks become spaces because elided text is a
            // single line.
            const QString rest = text().mid(line.textStart()).replace(QLatin1Char('\n'), ' ');
            const QString shown =
                metrics.elidedText(rest, Qt::ElideRight, std::max(double(width()), 1.0));
            const double x = centred_ ? (width() - metrics.horizontalAdvance(shown)) / 2 : 0;
            painter.setFont(font());
            painter.drawText(QPointF(x, line.y() + line.ascent()), shown);
            break;
        }
        const double x = centred_ ? (width() - line.naturalTextWidth()) / 2 : 0;
        // The line adds its own y from the layout, so only the horizontal shift is passed.
        line.draw(&painter, QPointF(x, 0));
    }
}

// Takes the given controls as children and sorts them into toggles, which stand in columns of
// fixed width, and others, which keep their natural width. The list must not contain null. The
// passed height counts only when usesDefaultHeight is false; otherwise it follows from the scaled
// title font.
PaperRowView::PaperRowView(const QString& title, const std::optional<QString>& help,
                           std::vector<QWidget*> controls, double height, bool usesDefaultHeight,
                           QWidget* parent)
    : QWidget(parent)
    , title_(new PaperLabel(title, T::font(T::settingsRowTitleSize), T::textBody(), this))
    , leader_(new PaperDashedLeader(this))
    , scale_(T::uiScale())
    , height_(usesDefaultHeight
                  ? SettingsLayoutMetrics::rowHeight(
                        T::lineHeight(T::font(T::scaled(T::settingsRowTitleSize))), scale_)
                  : height) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (help) {
        help_ = new PaperHelpButton(*help, this);
    }
    for (QWidget* control : controls) {
        if (auto* toggle = qobject_cast<PaperToggleButton*>(control)) {
            toggles_.push_back(toggle);
            toggle->setAlignsTextToTrailing(true);
        } else {
            others_.push_back(control);
        }
    }
    for (QWidget* control : otherControls()) {
        control->setParent(this);
    }
    for (QWidget* toggle : toggles()) {
        toggle->setParent(this);
    }

    // Title and help are joined into one spoken name. Text controls and sliders get it too, so
    // that a focused control is announced with the row it belongs to.
    spokenName_ = help ? title + QStringLiteral("，") + *help : title;
    setAccessibleName(spokenName_);
    for (QWidget* control : controls) {
        if (auto* text = qobject_cast<PaperTextControl*>(control)) {
            text->setAccessibilityNameOverride(spokenName_);
        } else if (auto* slider = qobject_cast<PaperNumberSlider*>(control)) {
            slider->setAccessibleName(spokenName_);
        }
    }
    // Comes last, because it reads the help button and both control lists.
    layoutParts();
}

std::vector<QWidget*> PaperRowView::otherControls() const {
    return liveWidgets(others_);
}

std::vector<QWidget*> PaperRowView::toggles() const {
    return liveWidgets(toggles_);
}

// Adds up the parts and their gaps. At scale 1 a title of 80, help of 14 and one other control of
// 60 give 80 + 12 + 4 + 14 + 60 + 16 = 186. A toggle counts with its column width, not its own
// size.
QSize PaperRowView::sizeHint() const {
    const double s = scale_;
    double width = naturalSize(title_).width + 12 * s +
                   PaperLayouts::toggleColumnWidth * s * double(toggles_.size());
    if (help_) {
        width += 4 * s + naturalSize(help_).width;
    }
    for (const QWidget* control : otherControls()) {
        width += naturalSize(control).width + 16 * s;
    }
    return {int(std::ceil(width)), int(std::ceil(height_))};
}

// Only the title may give way, as it can elide: a hint of 186 with a title of 80 leaves 106.
QSize PaperRowView::minimumSizeHint() const {
    const double titleWidth = naturalSize(title_).width;
    return {std::max(sizeHint().width() - int(std::ceil(titleWidth)), 0), int(std::ceil(height_))};
}

void PaperRowView::layoutParts() {
    PaperLayouts::SettingsRowParts parts;
    parts.width = width();
    parts.height = height_;
    parts.scale = scale_;
    parts.title = naturalSize(title_);
    if (help_) {
        parts.help = naturalSize(help_);
    }
    // The frames come back by index, so the same two lists must serve for filling in the sizes and
    // for applying the results.
    const std::vector<QWidget*> others = otherControls();
    const std::vector<QWidget*> toggles = this->toggles();
    for (const QWidget* control : others) {
        parts.others.push_back(naturalSize(control));
    }
    if (!others.empty()) {
        // Only the last of the other controls matters here; if it is a text control, its inner
        // margin and focus gap are passed on to the frame computation.
        if (const auto* text = qobject_cast<const PaperTextControl*>(others.back())) {
            parts.lastOtherInset = text->horizontalTextInset() + PaperTextControl::kFocusGap;
        }
    }
    for (const QWidget* toggle : toggles) {
        parts.toggles.push_back(naturalSize(toggle));
    }
    const PaperLayouts::SettingsRowFrames frames = PaperLayouts::settingsRowFrames(parts);
    title_->setGeometry(toWidgetRect(frames.title));
    if (help_ && frames.help) {
        help_->setGeometry(toWidgetRect(*frames.help));
    }
    leader_->setGeometry(toWidgetRect(frames.leader));
    for (std::size_t i = 0; i < others.size(); ++i) {
        others[i]->setGeometry(toWidgetRect(frames.others[i]));
    }
    // A toggle's text ends at the row's edge; the room for its focus ring lies beyond it.
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        toggles[i]->setGeometry(
            toWidgetRect(frames.toggles[i]).translated(int(PaperTextControl::kFocusGap), 0));
    }
}

bool PaperRowView::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved) {
        const QObject* child = static_cast<QChildEvent*>(event)->child();
        // Both lists have to be searched. The result is stored first because || would skip the
        // second call after a hit.
        const bool other = forgetRemovedChild(others_, child);
        if (forgetRemovedChild(toggles_, child) || other) {
            // The departed control is out of the lists by now, so neither the new hint nor the
            // layout touches it.
            updateGeometry();
            layoutParts();
        }
    } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        // The row has no QLayout of its own, so it must pass a child's changed size on to its
        // parent and place the parts itself.
        updateGeometry();
        layoutParts();
    }
    return QWidget::event(event);
}

void PaperRowView::resizeEvent(QResizeEvent* event) {
    layoutParts();
    QWidget::resizeEvent(event);
}

// The height is fixed here from the scaled small font and does not change with the text.
PaperNoteRow::PaperNoteRow(const QString& text, QWidget* parent)
    : QWidget(parent)
    , label_(new PaperLabel(text, T::font(T::smallSize), T::textSecondary(), this))
    , height_(SettingsLayoutMetrics::noteRowHeight(T::lineHeight(T::font(T::scaled(T::smallSize))),
                                                   T::uiScale())) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString PaperNoteRow::text() const {
    return label_->text();
}

void PaperNoteRow::setText(const QString& text) {
    // The text goes in first, since the size hint and the label's placement are both measured from
    // it.
    label_->setText(text);
    updateGeometry();
    layoutLabel();
}

QSize PaperNoteRow::sizeHint() const {
    return {label_->sizeHint().width(), int(std::ceil(height_))};
}

QSize PaperNoteRow::minimumSizeHint() const {
    return {0, int(std::ceil(height_))};
}

bool PaperNoteRow::event(QEvent* event) {
    // The label asks for another size when its font is scaled after the row was made.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        layoutLabel();
    }
    return QWidget::event(event);
}

void PaperNoteRow::resizeEvent(QResizeEvent* event) {
    layoutLabel();
    QWidget::resizeEvent(event);
}

// Centres the label vertically at its natural height and caps its width at the row's, where longer
// text is elided. Dividing by 2.0 keeps a half point for the rounding to decide on.
void PaperNoteRow::layoutLabel() {
    const QSize natural = label_->sizeHint();
    label_->setGeometry(0, int(roundHalfAway((height() - natural.height()) / 2.0)),
                        std::min(natural.width(), width()), natural.height());
}

// Takes the content as its child, so the content must not be null here, though it may be deleted
// or moved away later.
CenteredActionRow::CenteredActionRow(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content_->setParent(this);
    layoutContent();
}

// The content's hint, raised to its minimum size and to at least 0 each way; an empty row reports
// 0 by 0.
QSize CenteredActionRow::fittingSize() const {
    if (!content_) {
        return {0, 0};
    }
    return content_->sizeHint().expandedTo(content_->minimumSize()).expandedTo(QSize(0, 0));
}

QSize CenteredActionRow::sizeHint() const {
    // A hint of 0 with the expanding policy makes the row take the width it is offered without
    // ever demanding the content's width.
    return {0, fittingSize().height()};
}

QSize CenteredActionRow::minimumSizeHint() const {
    return sizeHint();
}

void CenteredActionRow::layoutContent() {
    if (!content_) {
        return;
    }
    const QSize fitting = fittingSize();
    content_->setGeometry(toWidgetRect(PaperLayouts::centeredContentFrame(
        UISize{double(width()), double(height())},
        UISize{double(fitting.width()), double(fitting.height())})));
}

bool CenteredActionRow::event(QEvent* event) {
    if (event->type() == QEvent::ChildRemoved) {
        // Deleted (the pointer is already cleared) or moved to another parent.
        if (!content_ || content_.data() == static_cast<QChildEvent*>(event)->child()) {
            // A content that merely moved away is still alive, so the pointer must be cleared by
            // hand, or the row would go on placing a widget that belongs to another parent.
            content_ = nullptr;
            updateGeometry();
        }
    } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        updateGeometry();
        layoutContent();
    }
    return QWidget::event(event);
}

void CenteredActionRow::resizeEvent(QResizeEvent* event) {
    layoutContent();
    QWidget::resizeEvent(event);
}

} // namespace nerevo
