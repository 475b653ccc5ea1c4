#include "ui/PaperWindow.h"

#include "ui/PaperQtBridge.h"
#include "ui/base/PaperKeys.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QScrollBar>

namespace nerevo {

namespace {

// Scroll bars that float over the viewport instead of taking room beside it.
class OverlayScrollerStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ScrollBar_Transient) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void useOverlayScrollers(QAbstractScrollArea* area) {
    auto* style = new OverlayScrollerStyle();
    style->setParent(area);
    area->setStyle(style);
    area->verticalScrollBar()->setStyle(style);
    area->horizontalScrollBar()->setStyle(style);
}

} // namespace

PaperWindow::PaperWindow(const QRect& contentRect, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::Window) {
    // It becomes the active window whatever the flags say, a frameless one too.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    setGeometry(contentRect);
}

namespace {

// The last of the showing escapable views in drawing order: children are drawn after their
// parent, and later siblings over earlier ones.
PaperEscapable* topmostEscapable(QWidget& parent) {
    PaperEscapable* top = nullptr;
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisible()) {
            continue;
        }
        if (auto* escapable = dynamic_cast<PaperEscapable*>(child)) {
            top = escapable;
        }
        if (PaperEscapable* inner = topmostEscapable(*child)) {
            top = inner;
        }
    }
    return top;
}

} // namespace

bool PaperWindow::dismissInnermost() {
    PaperEscapable* top = topmostEscapable(*this);
    return top && top->dismissForEscape();
}

void PaperWindow::keyPressEvent(QKeyEvent* event) {
    const std::optional<std::uint32_t> key = virtualKeyCode(*event);
    if (key == PaperKey::escape) {
        if (!dismissInnermost()) {
            close();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaperWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        emit willClose();
    }
}

PaperScrollView::PaperScrollView(QWidget* parent)
    : QScrollArea(parent) {
    useOverlayScrollers(this);
}

FlippedDialogStackView::FlippedDialogStackView(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

PaperDialogScrollView::PaperDialogScrollView(double topInset, double bottomInset, QWidget* parent)
    : QScrollArea(parent)
    , document_(new FlippedDialogStackView())
    , contentView_(new QWidget())
    , contentStack_(new QVBoxLayout(contentView_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useOverlayScrollers(this);
    // The surrounding layout may stretch or squeeze it vertically.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    document_->setAutoFillBackground(false);
    contentView_->setAutoFillBackground(false);

    contentStack_->setContentsMargins(0, 0, 0, 0);
    contentStack_->setSpacing(0);

    QVBoxLayout* stack = document_->stackLayout();
    stack->addSpacing(int(roundHalfAway(topInset)));
    stack->addWidget(contentView_);
    stack->addSpacing(int(roundHalfAway(bottomInset)));
    stack->addStretch(1);
    // The document is as wide as the visible area; its height follows its rows.
    setWidgetResizable(true);
    setWidget(document_);
}

} // namespace nerevo
