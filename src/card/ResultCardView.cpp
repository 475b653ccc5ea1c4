/*
 * Builds the result card's content as one vertical stack and measures it. A rebuild throws the old
 * rows away and goes through header, rows, footer, range or page line and the two action rows in
 * that order, reading the public fields as they stand. relayout() adds layout, the size report and
 * a hover update to that. The height is summed from the layout's items at the width kept in
 * width_, not read from the view's current geometry.
 */
#include "card/ResultCardView.h"

#include "card/NotThisBubble.h"
#include "card/NoticeCardView.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "card/base/ResultCardLabels.h"
#include "card/base/ResultCardNavigation.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperRowView.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace Labels = ResultCardLabels;
namespace Navigation = ResultCardNavigation;

using namespace card_view;

// Qt's y axis already runs downwards, so placing rows from the top needs no code here.
FlippedDocumentView::FlippedDocumentView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// Members are initialised in the order the class declares them, so paper_ exists before the layout
// and the label that take it. actionRow() fills the layout pointer it is given, and that pointer
// is declared after its row: a default initialiser on jumpActionLayout_ or remoteActionLayout_
// would overwrite the value.
ResultCardView::ResultCardView(std::vector<StockHit> hits_, QString target_, const Options& options,
                               QWidget* parent)
    : QWidget(parent)
    , hits(std::move(hits_))
    , target(std::move(target_))
    , overflowMode_(options.overflowMode)
    , showNotThis_(options.showNotThis)
    , keyboardNav_(options.keyboardNav)
    , width_(options.width)
    , scale_(options.scale)
    , heightCap_(options.heightCap.value_or(ResultCardLayout::maxCardHeight * options.scale))
    , pinned_(options.pinned)
    , showsPin_(options.showsPin)
    , rowHeight_(ResultCardFonts::rowHeight(options.pinned, options.scale))
    , log_(options.log)
    , paper_(new PaperSurfaceView(this))
    , stackLayout_(new QVBoxLayout(paper_))
    , footerLabel_(new PaperWrappingLabel(QString(), ResultCardFonts::footer(options.scale),
                                          T::textSecondary(), 1, paper_))
    , jumpActionRow_(actionRow(jumpActionLayout_))
    , remoteActionRow_(actionRow(remoteActionLayout_)) {
    setAttribute(Qt::WA_TranslucentBackground);
    footerLabel_->setTruncatesTail(true);
    // 100 is only a starting height; measuredContentHeight() does not read it.
    resize(px(width_), 100);
    applyCardPaperStyle(paper_);
    const int inset = px(16 * scale_);
    stackLayout_->setContentsMargins(inset, inset, inset, inset);
    stackLayout_->setSpacing(px(2 * scale_));
    jumpActionRow_->setParent(paper_);
    remoteActionRow_->setParent(paper_);
    rebuild();
}

ResultCardView::~ResultCardView() {
    // Delayed work and the scroll connection are ended first, while the members they could reach
    // still exist.
    disconnect(scrollBoundsObserver_);
    rowSnapWork_.cancel();
    notThisBubbleWork_.cancel();
    setPointerWatch(false);
}

// --- Building ---------------------------------------------------------------------------------

void ResultCardView::addToStack(QWidget* view, Qt::Alignment alignment) {
    stackLayout_->addWidget(view, 0, alignment);
    // Shown now rather than on the layout's next turn of the event loop, so that the new
    // content is in the window as soon as the rebuild returns.
    view->show();
}

void ResultCardView::discardContent() {
    // These three widgets are made once in the constructor and put back by each rebuild, so they
    // must stay on this list.
    discardItems(stackLayout_, {footerLabel_, jumpActionRow_, remoteActionRow_});
    rows_.clear();
    // Qt accepts an empty connection here, as on the first rebuild.
    disconnect(scrollBoundsObserver_);
    scrollBoundsObserver_ = {};
    // Cleared by hand, because a QPointer turns null by itself only once its widget is really
    // destroyed.
    listScrollView_ = nullptr;
    rangeRow_ = nullptr;
    pageRow_ = nullptr;
    jumpActionRow_->hide();
    leftAction = {};
    rightAction = {};
    actionLeftButton_ = nullptr;
    actionRightButton_ = nullptr;
}

void ResultCardView::rebuild() {
    hideNotThisBubble();
    discardContent();

    const int total = int(hits.size());
    const int perPage = rowsPerPage();
    const int pages = Navigation::pageCount(total, perPage);
    if (selectedGlobal) {
        // The selection survives a rebuild but is pulled into range: index 7 with 5 hits left
        // becomes 4. With no hits it becomes 0, so a set selection does not prove that a row
        // exists.
        selectedGlobal = std::clamp(*selectedGlobal, 0, std::max(total - 1, 0));
    }

    std::vector<StockHit> shown;
    std::string header;
    if (isScrollMode()) {
        header = Labels::header(total);
        shown = hits;
    } else {
        // std::clamp needs pages to be at least 1. A page index past the end, say after hits were
        // removed, falls back to the last page.
        pageIndex = std::clamp(pageIndex, 0, pages - 1);
        const Navigation::Range range = Navigation::pageRange(pageIndex, total, perPage);
        // The end is exclusive: a range of 10 to 20 copies hits[10] to hits[19].
        shown.assign(hits.begin() + range.start, hits.begin() + range.end);
        header = pageIndex == 0 ? Labels::header(total)
                                : Labels::pageRangeHeader(range.start, range.end);
    }
    buildHeader(qt(header));
    shownHits_ = std::move(shown);

    if (isScrollMode()) {
        buildScrollRows(total);
    } else {
        for (std::size_t i = 0; i < shownHits_.size(); ++i) {
            // Numbers restart at 1 on each page, and the condition looks at all hits, so a last
            // page with a single row is still numbered.
            const std::optional<int> number =
                total > 1 && keyboardNav_ ? std::optional<int>(int(i) + 1) : std::nullopt;
            addToStack(makeRow(shownHits_[i], total, number));
        }
    }

    // The label outlives rebuilds, so a font or colour set on it earlier has to be reset.
    footerLabel_->setFont(ResultCardFonts::footer(scale_));
    footerLabel_->setColor(T::textSecondary());
    footerLabel_->setText(
        askKind ? askPrompt
                : qt(Labels::footerHint(shownHits_, total, keyboardNav_, target.toStdString())));
    // The footer line as far from the last row as from the card's edge below it: the stack's
    // spacing alone left it tight under the row with the whole inset below it.
    stackLayout_->addSpacing(px(kFooterGap * scale_));
    addToStack(footerLabel_);

    if (isScrollMode()) {
        auto* label = new PaperLabel(QString(), ResultCardFonts::pageLine(scale_), T::textFaint());
        rangeRow_ = new CardLineRow(20 * scale_, label);
        addToStack(rangeRow_);
        updateScrollRangeLabel();
    } else if (pages > 1) {
        buildPageRow(pages);
    }

    // Added without addToStack(), which would show it; the row stays hidden until actions are set.
    stackLayout_->addWidget(jumpActionRow_, 0, Qt::AlignLeft);
    discardItems(remoteActionLayout_, {});
    remoteActionLayout_->addWidget(makeTextButton(
        qt(std::string(JumpTargetLabels::sendToPeerTitle)), &ResultCardView::remoteSendTapped));
    remoteActionLayout_->addWidget(makeTextButton(qt(std::string(JumpTargetLabels::hintOnlyTitle)),
                                                  &ResultCardView::remoteHintTapped));
    remoteActionRow_->setVisible(remoteActionsAvailable_ && !askKind);
    stackLayout_->addWidget(remoteActionRow_, 0, Qt::AlignLeft);
    // discardContent() hid the action row and dropped its buttons, so a pending ask has to put
    // them back.
    if (askKind) {
        showAskActions(*askKind);
    }
    // Takes up surplus height, which keeps the content at the top when the card is taller than it
    // needs.
    stackLayout_->addStretch(1);
}

void ResultCardView::relayout() {
    rebuild();
    stackLayout_->activate();
    if (QWidget* owner = parentWidget(); owner && owner->layout()) {
        owner->layout()->activate();
    }
    // rebuild() already did this, but before the layouts were activated and the list had its
    // geometry.
    updateScrollRangeLabel();
    if (onContentSizeChanged) {
        // Called through a copy, so the owner may replace the callback while it runs. It must not
        // delete the view, whose members are used afterwards.
        const auto report = onContentSizeChanged;
        report(width_, measuredContentHeight());
    }
    if (!keyboardFocusActive_ && isVisible()) {
        updateHover(pointerInWindow());
    }
    if (onRebuilt) {
        const auto rebuilt = onRebuilt;
        rebuilt();
    }
}

double ResultCardView::measuredContentHeight() const {
    double sum = 0;
    int visible = 0;
    for (int i = 0; i < stackLayout_->count(); ++i) {
        QLayoutItem* item = stackLayout_->itemAt(i);
        const QWidget* widget = item->widget();
        // isHidden() tells whether the widget itself was hidden, so content counts even before the
        // card is on screen. This relies on the show() in addToStack().
        if (widget && !widget->isHidden()) {
            sum += stackItemHeight(*item, stackWidth());
            ++visible;
        } else if (item->spacerItem()) {
            sum += item->sizeHint().height(); // set room, with no spacing of its own
        }
    }
    if (visible == 0) {
        return ResultCardLayout::leastCardHeight;
    }
    const QMargins margins = stackLayout_->contentsMargins();
    // Spacing counts between visible widgets only. Heights 20, 44 and 14 with a spacer of 8,
    // spacing 2 and insets of 16 give 86 + 4 + 32 = 122.
    return sum + stackLayout_->spacing() * (visible - 1) + margins.top() + margins.bottom();
}

int ResultCardView::stackWidth() const {
    const QMargins margins = stackLayout_->contentsMargins();
    // At least 1, even when the insets use up the whole width.
    return std::max(px(width_) - margins.left() - margins.right(), 1);
}

QSize ResultCardView::fittingSize() const {
    // Rounded up so that a fraction of a point does not cut the last line.
    return {px(width_), int(std::ceil(measuredContentHeight()))};
}

QSize ResultCardView::sizeHint() const {
    return fittingSize();
}

void ResultCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages paper_ inside this view, so it has to follow the size by hand.
    paper_->setGeometry(rect());
}

} // namespace nerevo
