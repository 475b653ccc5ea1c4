// The card's header and footer: the header with its pin and close buttons, the text buttons and
// action rows below the rows, the footer's hints and statuses, the choices and the ask.

#include "card/CardHeaderControls.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "card/base/ResultCardLabels.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"

#include <QHBoxLayout>

namespace nerevo {

namespace T = SettingsTheme;
namespace Labels = ResultCardLabels;

using namespace card_view;

// Builds the card's header and the text buttons and footer around its rows, and runs the ask, a
// question with two answers. Buttons call a card method, which runs a stored callback such as
// leftAction, so a callback can be replaced without remaking its button. askKind is the shared
// switch: while it holds a value, the footer keeps to the prompt and the remote row stays hidden.
// Showing or clearing choices or an ask ends in reportContentSize(), since the card's height
// changes with them.
void ResultCardView::buildHeader(const QString& text) {
    auto* label = new PassthroughLabel(text, ResultCardFonts::header(scale_), T::textSecondary());
    headerLabel_ = label;
    pinButton_ = nullptr;
    closeButton_ = nullptr;
    if (showsPin_) {
        // An unpinned card's button pins it; a pinned card's button switches topmost, so the
        // tooltip names the opposite of the present state. setTopmost() keeps the text in step
        // later.
        const QString tooltip = !pinned_     ? QStringLiteral("钉住")
                                : isTopmost_ ? QStringLiteral("取消置顶")
                                             : QStringLiteral("置顶");
        pinButton_ =
            new CardIconButton(UIIcons::pin, (pinned_ ? 24 : 22) * scale_, scale_, tooltip);
        pinButton_->setOn(isTopmost_);
        connect(pinButton_, &QAbstractButton::clicked, this, &ResultCardView::pinTapped);
    }
    if (pinned_) {
        closeButton_ = new CardIconButton(UIIcons::x, 28 * scale_, scale_, QStringLiteral("关闭"));
        connect(closeButton_, &QAbstractButton::clicked, this, &ResultCardView::closeTapped);
    }
    // A card that is not pinned and shows no pin needs no row: the bare label goes into the stack.
    if (!pinButton_ && !closeButton_) {
        addToStack(label);
        return;
    }
    auto* row = new CardHeaderRow();
    row->isDraggable = pinned_;
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // As high as the close button when pinned, as the pin button when not. At a scale of 1.25 that
    // is 35 when pinned, and 27.5 rounded to 28 when not.
    row->setFixedHeight(px((pinned_ ? 28 : 22) * scale_));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The stretch gives the label all spare width, which pushes the buttons to the trailing edge.
    line->addWidget(label, 1, Qt::AlignVCenter);
    line->addSpacing(px(8 * scale_));
    auto* controls = new QHBoxLayout();
    controls->setSpacing(px((pinned_ ? 8 : 4) * scale_));
    for (CardIconButton* button : {pinButton_.data(), closeButton_.data()}) {
        if (button) {
            controls->addWidget(button, 0, Qt::AlignVCenter);
        }
    }
    line->addLayout(controls);
    addToStack(row);
}

// --- Text buttons and action rows ---------------------------------------------------------

PaperTextControl* ResultCardView::makeTextButton(const QString& title,
                                                 void (ResultCardView::*action)()) {
    auto* button = new PaperTextControl();
    // A click must not move the keyboard focus away from where the card's keys are handled.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(ResultCardFonts::textButton(scale_));
    button->setText(title);
    button->setTextColor(T::textSecondary());
    button->setUnderlined(true);
    // The button calls back through a guarded pointer, so a tap that comes after the card is gone
    // does nothing.
    QPointer<ResultCardView> self(this);
    button->onTap = [self, action] {
        if (self) {
            (self.data()->*action)();
        }
    };
    return button;
}

void ResultCardView::showJumpActions(const QString& leftTitle, const QString& rightTitle) {
    // The old buttons are hidden now and deleted later, since one of them may be the button whose
    // tap led here. The callbacks are left as they were: callers set leftAction and rightAction
    // afterwards.
    discardItems(jumpActionLayout_, {});
    actionLeftButton_ = makeTextButton(leftTitle, &ResultCardView::leftActionTapped);
    actionRightButton_ = makeTextButton(rightTitle, &ResultCardView::rightActionTapped);
    jumpActionLayout_->addWidget(actionLeftButton_);
    jumpActionLayout_->addWidget(actionRightButton_);
    jumpActionRow_->show();
}

void ResultCardView::showAskActions(PeerAskKind kind) {
    showJumpActions(qt(std::string(JumpTargetLabels::askSendTitle(kind))),
                    qt(std::string(JumpTargetLabels::stayLocalTitle)));
    QPointer<ResultCardView> self(this);
    // The ask's callback is looked up at the tap, not when the button is made. It runs from a copy
    // because it may call clearAsk(), which empties askSendAction while the call is still under
    // way.
    leftAction = [self] {
        if (self && self->askSendAction) {
            const auto action = self->askSendAction;
            action();
        }
    };
    rightAction = [self] {
        if (self && self->askStayAction) {
            const auto action = self->askStayAction;
            action();
        }
    };
    styleAskButton(actionLeftButton_, !askFocusOnStay);
    styleAskButton(actionRightButton_, askFocusOnStay);
}

void ResultCardView::styleAskButton(PaperTextControl* button, bool focused) {
    if (!button) {
        return;
    }
    button->setTextColor(focused ? T::paperAccent() : T::textSecondary());
    button->setUnderlined(true);
}

void ResultCardView::setRemoteActionsAvailable(bool available) {
    // Kept even while an ask hides the row, so that clearAsk() can bring the row back with the
    // latest value.
    remoteActionsAvailable_ = available;
    // Never beside an ask, which offers the hand-over itself.
    remoteActionRow_->setVisible(available && !askKind);
}

void ResultCardView::pinTapped() {
    // run() calls a copy, so the callback may replace or clear the stored one while it runs. An
    // empty callback is skipped.
    run(onPin);
}
void ResultCardView::closeTapped() {
    run(onClose);
}
void ResultCardView::leftActionTapped() {
    run(leftAction);
}
void ResultCardView::rightActionTapped() {
    run(rightAction);
}
void ResultCardView::remoteSendTapped() {
    run(remoteSendAction);
}
void ResultCardView::remoteHintTapped() {
    run(remoteHintAction);
}
void ResultCardView::nextPageTapped() {
    // No bounds check is needed: goToPage() clamps the page and does nothing when it stays the
    // same.
    goToPage(pageIndex + 1);
}
void ResultCardView::previousPageTapped() {
    goToPage(pageIndex - 1);
}

// --- Footer, choices and the ask -----------------------------------------------------------

void ResultCardView::reportContentSize() {
    // Qt would apply pending layout changes only on a later event; the height measured below has
    // to include them now.
    stackLayout_->activate();
    if (onContentSizeChanged) {
        const auto report = onContentSizeChanged;
        report(width_, measuredContentHeight());
    }
}

void ResultCardView::setFooter(const QString& text, const DynamicColor& color) {
    footerLabel_->setColor(color);
    footerLabel_->setText(text);
}

void ResultCardView::showFooterHint() {
    // An open ask keeps its prompt, so callers may ask for the hint at any time without checking
    // askKind first.
    if (askKind) {
        setFooter(askPrompt, T::textSecondary());
        return;
    }
    setFooter(
        qt(Labels::footerHint(shownHits_, int(hits.size()), keyboardNav_, target.toStdString())),
        T::textSecondary());
}

void ResultCardView::showPrelisting(const StockHit& hit) {
    if (headerLabel_) {
        headerLabel_->setText(QStringLiteral("新股未上市"));
    }
    setFooter(qt(Labels::prelistingStatus(hit.entry->applyCode)), T::textSecondary());
}

void ResultCardView::showActionChoices(const QString& leftTitle, std::function<void()> left,
                                       const QString& rightTitle, std::function<void()> right) {
    showJumpActions(leftTitle, rightTitle);
    leftAction = std::move(left);
    rightAction = std::move(right);
    // The choices may stand beside the remote row, but an ask may not.
    remoteActionRow_->setVisible(remoteActionsAvailable_ && !askKind);
    reportContentSize();
}

void ResultCardView::showFallbackChoices(std::function<void()> otherApp,
                                         std::function<void()> browser) {
    showActionChoices(QStringLiteral("换一家"), std::move(otherApp), QStringLiteral("改用浏览器"),
                      std::move(browser));
}

void ResultCardView::clearActionChoices() {
    leftAction = {};
    rightAction = {};
    discardItems(jumpActionLayout_, {});
    // The widgets are already on their way to deletion. Dropping the pointers lets
    // styleAskButton() skip them.
    actionLeftButton_ = nullptr;
    actionRightButton_ = nullptr;
    jumpActionRow_->hide();
    reportContentSize();
}

void ResultCardView::showAsk(PeerAskKind kind, const QString& prompt, std::function<void()> send,
                             std::function<void()> stay) {
    askKind = kind;
    askPrompt = prompt;
    askSendAction = std::move(send);
    askStayAction = std::move(stay);
    // Must be set before showAskActions(), which colours the buttons by it. Staying is the
    // preselected answer, so performAskFocused() sends only after a toggle.
    askFocusOnStay = true;
    // The prompt gets its own line limit; clearAsk() puts it back to 1.
    footerLabel_->setMaxLines(0);
    setFooter(prompt, T::textSecondary());
    showAskActions(kind);
    remoteActionRow_->hide();
    reportContentSize();
}

void ResultCardView::clearAsk() {
    if (!askKind) {
        return;
    }
    // Reset before the footer is refreshed below, or showFooterHint() would put the prompt back.
    askKind.reset();
    askPrompt.clear();
    askSendAction = {};
    askStayAction = {};
    footerLabel_->setMaxLines(1);
    clearActionChoices();
    remoteActionRow_->setVisible(remoteActionsAvailable_);
    showFooterHint();
    // clearActionChoices() has already reported once, but the remote row and the footer's text
    // have changed since.
    reportContentSize();
}

void ResultCardView::toggleAskFocus() {
    if (!askKind) {
        return;
    }
    askFocusOnStay = !askFocusOnStay;
    styleAskButton(actionLeftButton_, !askFocusOnStay);
    styleAskButton(actionRightButton_, askFocusOnStay);
}

// Returns whether an ask was open, not whether a callback ran: true means the ask took the
// request, even with an empty askSendAction.
bool ResultCardView::performAskSend() {
    if (!askKind) {
        return false;
    }
    run(askSendAction);
    return true;
}

bool ResultCardView::performAskFocused() {
    if (!askKind) {
        return false;
    }
    // Right after showAsk() this runs askStayAction; after one toggleAskFocus() it runs
    // askSendAction.
    run(askFocusOnStay ? askStayAction : askSendAction);
    return true;
}

} // namespace nerevo
