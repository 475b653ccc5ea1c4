#include "settings/SettingsDetailSheet.h"

#include "settings/SettingsHairline.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsTheme.h"
#include "ui/base/PaperKeys.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace M = SettingsLayoutMetrics;

namespace {

QSizeF natural(const QWidget* widget) {
    return QSizeF(widget->sizeHint().expandedTo(QSize(0, 0)));
}

// The dimmed window under the card: black at 0.44 in either appearance.
class SheetBackdrop final : public QWidget {
public:
    explicit SheetBackdrop(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.44f));
    }
};

} // namespace

double SettingsDetailSheet::sheetWidth() {
    return M::detailSheetWidth(T::settingsWindowContentSize().width, T::uiScale());
}

double SettingsDetailSheet::heightLimit() {
    return M::detailSheetHeight(T::settingsWindowContentSize().height, T::uiScale()).value;
}

SettingsDetailSheet::SettingsDetailSheet(const QString& title, const QString& subtitle,
                                         std::vector<QWidget*> rows, std::function<void()> onClose,
                                         QWidget* parent)
    : QWidget(parent)
    , onClose(std::move(onClose))
    , scale_(T::uiScale())
    , cardWidth_(sheetWidth())
    , backdrop_(new SheetBackdrop(this))
    , card_(new PaperSurfaceView(this))
    , titleLabel_(new PaperLabel(title, T::serifFont(T::detailTitleSize, QFont::Bold),
                                 T::textStrong(), card_))
    , subtitleLabel_(
          new PaperWrappingLabel(subtitle, T::font(T::detailSubtitleSize), T::textBody(), 0, card_))
    , headerLine_(new SettingsHairline(T::paperLine(), card_))
    , scroll_(new PaperScrollView(card_))
    , document_(new QWidget())
    , contentStack_(new QWidget(document_))
    , contentLayout_(new QVBoxLayout(contentStack_))
    , footerLine_(new SettingsHairline(T::paperLine(), card_))
    , footerClose_(new PaperLinkButton(QStringLiteral("关闭"), T::detailValueSize, card_)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    card_->setFill(T::paperRaised());
    card_->setStroke(T::paperLineStrong());
    card_->setBorderWidth(1);
    card_->setCorner(T::cornerRadiusSheet);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* documentLayout = new QVBoxLayout(document_);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    documentLayout->addWidget(contentStack_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    scroll_->setWidget(document_);
    document_->setAutoFillBackground(false); // the scroll area turns it on; the card shows

    footerClose_->onTap = [self = QPointer<SettingsDetailSheet>(this)] {
        if (self) {
            self->closeSheet();
        }
    };

    // Font changes inside the card and the rows come back here as layout requests.
    card_->installEventFilter(this);
    contentStack_->installEventFilter(this);
    setRows(std::move(rows));
}

std::vector<QWidget*> SettingsDetailSheet::rows() const {
    std::vector<QWidget*> rows;
    for (int i = 0; i < contentLayout_->count(); ++i) {
        if (QWidget* row = contentLayout_->itemAt(i)->widget()) {
            rows.push_back(row);
        }
    }
    return rows;
}

void SettingsDetailSheet::present(QWidget* host) {
    if (!host) {
        return;
    }
    if (host_) {
        host_->removeEventFilter(this);
    }
    host_ = host;
    setParent(host);
    setGeometry(host->rect());
    host->installEventFilter(this);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void SettingsDetailSheet::setRows(std::vector<QWidget*> rows) {
    for (QWidget* old : this->rows()) {
        contentLayout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    for (QWidget* row : rows) {
        contentLayout_->addWidget(row);
        if (contentStack_->isVisible()) {
            row->show();
        }
    }
    if (contentScaleApplier) {
        const auto apply = contentScaleApplier;
        apply(contentStack_);
    }
    layoutSheet();
}

void SettingsDetailSheet::closeSheet() {
    if (closed_) {
        return;
    }
    closed_ = true;
    QPointer<SettingsDetailSheet> self(this);
    if (onClose) {
        const auto close = onClose;
        close();
    }
    if (!self) {
        return;
    }
    if (host_) {
        host_->removeEventFilter(this);
    }
    hide();
    deleteLater();
}

double SettingsDetailSheet::scrollWidth() const {
    return cardWidth_ - 48 * scale_ - 24 * scale_;
}

double SettingsDetailSheet::naturalContentHeight() const {
    const int width = int(std::round(scrollWidth()));
    double total = 0;
    for (const QWidget* row : rows()) {
        total += row->hasHeightForWidth() ? row->heightForWidth(width) : natural(row).height();
    }
    return total + contentLayout_->spacing() * std::max(int(this->rows().size()) - 1, 0);
}

void SettingsDetailSheet::fitScrollHeight() {
    const double s = T::uiScale();
    const double inset = 24 * s;
    const double titleLine = T::lineHeight(titleLabel_->font());
    const double subtitle = subtitleLabel_->textHeight(std::max(cardWidth_ - 2 * inset, 1.0));
    const double header = M::detailSheetHeader(titleLine, subtitle, s);
    lastContentCap_ = M::detailSheetScrollCap(heightLimit(), header, T::detailBarHeight(), s);
    const double target = std::min(lastContentCap_, contentNaturalHeight_);
    if (std::abs(scrollHeight_ - target) > 0.5) {
        scrollHeight_ = target;
    }
}

void SettingsDetailSheet::layoutSheet() {
    if (laying_) {
        return;
    }
    laying_ = true;
    // One measurement is enough: every row gives its height for the column's width, which the
    // card's fixed width decides, so a note that wraps further is counted in this same pass.
    contentNaturalHeight_ = naturalContentHeight();
    fitScrollHeight();

    const double s = scale_;
    const double width = cardWidth_;
    const double inset = 24 * s;
    backdrop_->setGeometry(rect());

    const QSizeF titleSize = natural(titleLabel_);
    const UIRect title{inset, inset, std::min(titleSize.width(), width - 2 * inset),
                       titleSize.height()};
    const double subtitleHeight = subtitleLabel_->heightForWidth(int(width - 2 * inset));
    const UIRect subtitle{inset, title.maxY() + 4 * s, width - 2 * inset, subtitleHeight};
    const UIRect headerLine{
        0, M::detailSheetHeader(T::lineHeight(titleLabel_->font()), subtitleHeight, s), width, 1};
    const UIRect scroll{48 * s, headerLine.maxY() + 16 * s, scrollWidth(), scrollHeight_};
    const UIRect footerLine{0, scroll.maxY() + 16 * s, width, 1};
    const double bar = T::detailBarHeight();
    const QSizeF closeSize = natural(footerClose_);
    const UIRect close{width - inset - closeSize.width(),
                       footerLine.maxY() + bar / 2 - closeSize.height() / 2, closeSize.width(),
                       closeSize.height()};
    const double cardHeight = footerLine.maxY() + bar;

    card_->setGeometry(toWidgetRect(
        {(this->width() - width) / 2, (height() - cardHeight) / 2, width, cardHeight}));
    titleLabel_->setGeometry(toWidgetRect(title));
    subtitleLabel_->setGeometry(toWidgetRect(subtitle));
    headerLine_->setGeometry(toWidgetRect(headerLine));
    scroll_->setGeometry(toWidgetRect(scroll));
    document_->resize(int(std::round(scroll.width)), int(std::ceil(contentNaturalHeight_)));
    footerLine_->setGeometry(toWidgetRect(footerLine));
    footerClose_->setGeometry(toWidgetRect(close));
    laying_ = false;
}

bool SettingsDetailSheet::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        layoutSheet();
    }
    return handled;
}

bool SettingsDetailSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
    } else if ((watched == card_ || watched == contentStack_) &&
               event->type() == QEvent::LayoutRequest) {
        layoutSheet();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsDetailSheet::keyPressEvent(QKeyEvent* event) {
    if (virtualKeyCode(*event) == PaperKey::escape) {
        event->accept();
        closeSheet();
        return;
    }
    QWidget::keyPressEvent(event); // up the chain, to the window
}

// The backdrop takes every click and the wheel: nothing beneath is reached.
void SettingsDetailSheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void SettingsDetailSheet::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void SettingsDetailSheet::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void SettingsDetailSheet::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void SettingsDetailSheet::resizeEvent(QResizeEvent* event) {
    layoutSheet();
    QWidget::resizeEvent(event);
}

} // namespace nerevo
