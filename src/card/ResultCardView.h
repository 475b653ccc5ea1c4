#pragma once

// The content of the floating result card and of every pinned card: the recognised securities
// as clickable rows under a header line and above a footer line, in pages of at most ten rows
// with page buttons or in a scrolling list of at most ten visible rows; below the footer the
// row of two choice buttons the owner asks for, and the row that hands a jump to the paired
// computer. The view decides nothing about jumps: what the user does is reported through its
// callbacks, and its owner (the card controller, or a pinned card's window) writes the footer,
// the ask state, the actions, the hits, the page and the selection directly. Lengths are points
// times the card's scale s. Main thread only.

#include "appsettings/AppSettings.h"
#include "card/CardHeaderControls.h"
#include "card/base/ResultCardLayout.h"
#include "jump/JumpTargetLabels.h"
#include "platform/Queues.h"
#include "recognition/StockModel.h"
#include "ui/PaperPanelWindow.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace nerevo {

class CardLineRow;
class LogFile;
class NotThisBubbleView;
class NotThisBubbleWindow;
class PaperSurfaceView;
class PaperWrappingLabel;
class ResultRowView;

// The scrolling list's document: rows are placed from its top.
class FlippedDocumentView final : public QWidget {
    Q_OBJECT

public:
    explicit FlippedDocumentView(QWidget* parent = nullptr);
};

class ResultCardView final : public QWidget {
    Q_OBJECT

public:
    // The arguments after the hits and the target. The floating card passes pinned false,
    // showsPin true and the height cap of its screen; a pinned card passes pinned true.
    struct Options {
        bool showNotThis = false;
        bool keyboardNav = false;
        ResultCardOverflowMode overflowMode = ResultCardOverflowMode::pages;
        double width = ResultCardLayout::cardWidth;
        double scale = 1;
        bool pinned = false;
        bool showsPin = true;
        // None: 560 × s.
        std::optional<double> heightCap{};
        // Where "nv.card.scroll.ok" goes; none: the shared log.
        LogFile* log = nullptr;
    };

    ResultCardView(std::vector<StockHit> hits, QString target, const Options& options,
                   QWidget* parent = nullptr);
    ~ResultCardView() override;

    // Written by the owner; a rebuild reads them.
    std::vector<StockHit> hits;
    int pageIndex = 0;
    // An index into hits: the highlighted row, from the keyboard or the pointer.
    std::optional<int> selectedGlobal;
    // The jump target the footer hint names.
    QString target;
    // While set the card asks whether to hand a jump to the paired computer; it and its
    // prompt, which the footer shows, survive rebuilds.
    std::optional<PeerAskKind> askKind;
    QString askPrompt;
    // Which ask button looks focused: stay (true) or send (false).
    bool askFocusOnStay = true;
    std::function<void()> askSendAction;
    std::function<void()> askStayAction;
    // The two buttons of the jump action row; a rebuild drops both.
    std::function<void()> leftAction;
    std::function<void()> rightAction;
    std::function<void()> remoteSendAction;
    std::function<void()> remoteHintAction;

    std::function<void(const StockHit&)> onPick;
    std::function<void(const StockHit&)> onNotThis;
    // The pointer entered (true) or left (false) the card.
    std::function<void(bool)> onHoverChanged;
    std::function<void()> onPin;
    std::function<void()> onClose;
    // After every relayout: the card's width and its measured content height.
    std::function<void(double width, double height)> onContentSizeChanged;
    // The width the owner wants for the hits of a page (floating card, on a page turn).
    std::function<double(std::span<const StockHit>)> preferredPageWidth;
    std::function<void()> onRebuilt;
    // Restarts the owner's auto-dismiss countdown (after paging and scrolling).
    std::function<void()> dismissTimerReset;

    // Throws the content away and builds it anew from the fields.
    void rebuild();
    // rebuild(), then lays out, updates the range line, reports the size and hover.
    void relayout();

    // An underlined text button in the secondary ink, 10 × s, running the action.
    PaperTextControl* makeTextButton(const QString& title, void (ResultCardView::*action)());
    // Shows the jump action row with two text buttons that run leftAction and rightAction,
    // which the owner sets; the next rebuild hides the row again.
    void showJumpActions(const QString& leftTitle, const QString& rightTitle);
    // The jump action row with the send and stay buttons of the ask.
    void showAskActions(PeerAskKind kind);
    // The accent ink for the focused ask button, the secondary ink otherwise, underlined.
    static void styleAskButton(PaperTextControl* button, bool focused);

    void pinTapped();
    void closeTapped();
    void leftActionTapped();
    void rightActionTapped();
    void remoteSendTapped();
    void remoteHintTapped();
    void nextPageTapped();
    void previousPageTapped();

    // Paging and scrolling.
    void goToPage(int page);
    // direction +1 down, -1 up; scroll mode only.
    void scrollByPage(int direction);
    // Shows selectedGlobal as the keyboard selection: the pointer is ignored until it moves.
    void showKeyboardSelection();
    // Highlights the row under the point (window coordinates) and selects it.
    void updateHover(QPointF windowPoint);
    void updateVisibleKeyNumbers();
    void updateScrollRangeLabel();
    void scheduleRowSnap();
    void snapListToRow();
    // Switches a floating card between pages and scroll, keeping the selected row in view.
    void setOverflowMode(ResultCardOverflowMode mode);
    // The pointer entered (true) or left the row's not-this button: the bubble shows 0.3 s later
    // or goes.
    void setNotThisBubble(ResultRowView* row, bool visible);
    void hideNotThisBubble();
    void showNotThisBubble(ResultRowView* row);
    // The pointer left the card.
    void handleMouseExit();

    // --- The footer (open card and pinned cards) ---
    void setFooter(const QString& text, const DynamicColor& color);
    // The hint for the shown rows; the ask's prompt while it asks.
    void showFooterHint();
    // "新股未上市" in the header and the hit's prelisting text in the footer.
    void showPrelisting(const StockHit& hit);
    // The jump action row with two choices running the given actions.
    void showActionChoices(const QString& leftTitle, std::function<void()> left,
                           const QString& rightTitle, std::function<void()> right);
    // "换一家" and "改用浏览器".
    void showFallbackChoices(std::function<void()> otherApp, std::function<void()> browser);
    // Hides the jump action row and drops its actions.
    void clearActionChoices();

    // --- The ask ---
    void showAsk(PeerAskKind kind, const QString& prompt, std::function<void()> send,
                 std::function<void()> stay);
    // Back to the hint and the remote row; nothing when no ask is shown.
    void clearAsk();
    bool isAsking() const { return askKind.has_value(); }
    void toggleAskFocus();
    // Whether it was asking.
    bool performAskSend();
    bool performAskFocused();

    // --- Keyboard operations ---
    int firstVisibleIndex() const;
    std::optional<StockHit> selectedHit() const;
    std::optional<StockHit> firstShownHit() const;
    void selectFirst();
    // Row n (from 0) of the rows in view; the hit it selected.
    std::optional<StockHit> selectRow(int onPageIndex);
    void moveSelection(int delta);
    void pageBy(int pages);
    void pageStep(bool backward);
    void selectEdge(bool first);
    // Removes every row of the hit's listing; the number of hits left.
    int removeHit(const StockHit& hit);

    bool remoteActionsAvailable() const { return remoteActionsAvailable_; }
    // Shows or hides the row that hands a jump to the paired computer.
    void setRemoteActionsAvailable(bool available);

    bool isScrollMode() const;
    double rowHeight() const;
    int rowsPerPage() const;
    int firstVisibleRow() const;
    // The sum of the visible parts of the content with their spacing and the insets; 60
    // without any.
    double measuredContentHeight() const;
    // The width the rows and the footer are laid out at.
    int stackWidth() const;
    // (width, the content's height + 32 × s).
    QSize fittingSize() const;
    QSize sizeHint() const override;

    // --- A pinned card in its panel (nothing on a floating card, but fittingHeight) ---
    void setTopmost(bool topmost);
    // An inactive card dims its number badges and drops its highlights.
    void setActiveCard(bool active);
    // The scrolling list's height; at least one row.
    void setPinnedViewportHeight(double height);
    // The height of everything but the list; none on a floating card.
    std::optional<double> chromeHeight() const;
    // The height the card wants: up to ten rows of a pinned list and the chrome, else the
    // measured content.
    double fittingHeight() const;
    // Brings the row (an index into hits) into view.
    void scrollToRow(int row);
    // The panel's new content size.
    void applySize(double width, double height);
    // Lays the content out at the view's size now, also while it is hidden.
    void layoutNow();

    ResultCardOverflowMode overflowMode() const { return overflowMode_; }
    bool showNotThis() const { return showNotThis_; }
    bool keyboardNav() const { return keyboardNav_; }
    double cardWidth() const { return width_; }
    double scale() const { return scale_; }
    double heightCap() const { return heightCap_; }
    bool pinned() const { return pinned_; }
    bool showsPin() const { return showsPin_; }
    bool isActiveCard() const { return isActiveCard_; }
    bool isTopmost() const { return isTopmost_; }
    bool keyboardFocusActive() const { return keyboardFocusActive_; }
    const std::vector<ResultRowView*>& rows() const { return rows_; }
    const std::vector<StockHit>& shownHits() const { return shownHits_; }

    PassthroughLabel* headerLabel() const { return headerLabel_; }
    // One line cut with "…"; the ask's prompt takes the lines it needs.
    PaperWrappingLabel* footerLabel() const { return footerLabel_; }
    // The room above the footer line beyond the stack's spacing, times the scale.
    static constexpr double kFooterGap = 8;
    PaperLabel* scrollRangeLabel() const;
    CardIconButton* pinButton() const { return pinButton_; }
    CardIconButton* closeButton() const { return closeButton_; }
    PaperScrollView* listScrollView() const { return listScrollView_; }
    QWidget* jumpActionRow() const { return jumpActionRow_; }
    QWidget* remoteActionRow() const { return remoteActionRow_; }
    PaperTextControl* actionLeftButton() const { return actionLeftButton_; }
    PaperTextControl* actionRightButton() const { return actionRightButton_; }
    // The page row's parts while there is one.
    PaperLabel* pageLabel() const;
    PaperTextControl* nextPageButton() const { return nextPageButton_; }
    PaperTextControl* previousPageButton() const { return previousPageButton_; }
    // The bubble's window and its view once it was first shown.
    NotThisBubbleWindow* notThisTooltip() const;
    bool isNotThisBubbleShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ResultRowView* makeRow(const StockHit& hit, int totalCount, std::optional<int> keyNumber);
    void buildHeader(const QString& text);
    void buildScrollRows(int total);
    void buildPageRow(int pages);
    void addToStack(QWidget* view, Qt::Alignment alignment = {});
    void discardContent();
    void listDidScroll();
    double visibleListHeight() const;
    void pointerMoved(QPointF windowPoint);
    // Where the pointer is in the window, as the last pointer event inside the card told;
    // outside the window when it is not over the card.
    QPointF pointerInWindow() const;
    void clearKeyboardSelection();
    void setPointerWatch(bool on);
    // After a row was shown or hidden in place: the owner hears of the new height.
    void reportContentSize();

    ResultCardOverflowMode overflowMode_;
    bool showNotThis_;
    bool keyboardNav_;
    double width_;
    double scale_;
    double heightCap_;
    bool pinned_;
    bool showsPin_;
    double rowHeight_;
    // A pinned scrolling list's height, kept by rebuilds; none until its panel gives one.
    std::optional<double> pinnedViewport_;
    bool isActiveCard_ = true;
    bool isTopmost_ = false;
    bool remoteActionsAvailable_ = false;
    bool keyboardFocusActive_ = false;
    LogFile* log_;

    PaperSurfaceView* paper_;
    QVBoxLayout* stackLayout_;
    PaperWrappingLabel* footerLabel_;
    QWidget* jumpActionRow_;
    QHBoxLayout* jumpActionLayout_;
    QWidget* remoteActionRow_;
    QHBoxLayout* remoteActionLayout_;
    QPointer<PassthroughLabel> headerLabel_;
    QPointer<CardIconButton> pinButton_;
    QPointer<CardIconButton> closeButton_;
    QPointer<CardLineRow> rangeRow_;
    QPointer<CardLineRow> pageRow_;
    QPointer<PaperTextControl> nextPageButton_;
    QPointer<PaperTextControl> previousPageButton_;
    QPointer<PaperTextControl> actionLeftButton_;
    QPointer<PaperTextControl> actionRightButton_;
    QPointer<PaperScrollView> listScrollView_;
    QMetaObject::Connection scrollBoundsObserver_;
    std::vector<ResultRowView*> rows_;
    std::vector<StockHit> shownHits_;
    platform::CancelToken rowSnapWork_;
    platform::CancelToken notThisBubbleWork_;
    QPointer<NotThisBubbleWindow> notThisTooltip_;
    std::optional<QPoint> pointerGlobal_;
    bool watchingPointer_ = false;
    PaperWindowDrag drag_;
};

} // namespace nerevo
