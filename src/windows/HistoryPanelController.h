#pragma once

// The recent jumps under the tray icon: the latest jumps, newest first, in one or two columns of
// at most ten rows. A click on a row closes the panel and jumps there again; the footer's link
// sends the newest entry to the paired computer. The panel closes itself after 20 s, on Esc and
// when it loses the focus.

#include "jump/JumpHistory.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "platform/Queues.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace nerevo {

class PaperLinkButton;
class PaperSurfaceView;
class TrayPopoverPanel;

// One row of the list: a soft fill under the pointer, the pointing hand, and a pick when a press
// in the row is released in it.
class HistoryRowView final : public QWidget {
    Q_OBJECT

public:
    explicit HistoryRowView(QWidget* parent = nullptr);

    std::function<void()> onPick;
    bool isHovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hovering_ = false;
    bool pressed_ = false;
};

class HistoryPanelController {
public:
    static constexpr const char* kTitle = "禾鸢 · 最近跳转";
    static constexpr std::chrono::seconds kAutoClose{20};
    static constexpr const char* kFailureNote = "　·　上次没跳过去";

    explicit HistoryPanelController(double scale,
                                    const platform::Clock& clock = platform::systemClock());
    // The auto-close runs on this queue (the kit's shared main queue when none is given).
    HistoryPanelController(double scale, platform::MainQueue& main,
                           const platform::Clock& clock = platform::systemClock());
    ~HistoryPanelController();
    HistoryPanelController(const HistoryPanelController&) = delete;
    HistoryPanelController& operator=(const HistoryPanelController&) = delete;

    std::function<void(const JumpHistoryEntry&)> onRejump;
    std::function<void(const JumpHistoryEntry&)> onSendLatest;
    // The send link's title; none: no link.
    std::optional<std::string> remoteSendTitle;

    // Rebuilds the content for the first max(limit, 1) entries, hangs the panel under the anchor
    // (global points), shows it with the keyboard and restarts the 20 s close.
    void show(const std::vector<JumpHistoryEntry>& entries, std::int64_t limit,
              const std::optional<platform::Rect>& anchor);
    // Hides a visible panel and stamps lastClosedAt; a hidden one is left as it is.
    void close();
    bool isVisible() const;
    // On the monotonic clock; none before the first close.
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const {
        return lastClosedAt_;
    }

    double scale() const { return scale_; }
    double width() const { return width_; }
    double columnWidth() const { return columnWidth_; }
    double headerHeight() const { return headerHeight_; }
    double rowHeight() const { return rowHeight_; }
    double footerHeight() const { return footerHeight_; }
    const SettingsLayoutMetrics::Tray::HistoryPanelLayout& layout() const { return layout_; }

    TrayPopoverPanel* panel() const { return panel_.get(); }
    QLabel* titleLabel() const { return title_; }
    QLabel* footerLabel() const { return footer_; }
    PaperLinkButton* sendLink() const { return sendLink_; }
    QScrollArea* scrollView() const { return scroll_; }
    // Newest first, as placed.
    const std::vector<HistoryRowView*>& rows() const { return rows_; }
    PaperSurfaceView* divider() const { return divider_; }

private:
    void build(const std::vector<JumpHistoryEntry>& shown, std::int64_t limit);
    HistoryRowView* makeRow(const JumpHistoryEntry& entry, double width);

    platform::MainQueue& main_;
    const platform::Clock& clock_;
    double scale_;
    double columnWidth_;
    double width_;
    double headerHeight_;
    double rowHeight_;
    double footerHeight_;
    std::unique_ptr<TrayPopoverPanel> panel_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* footer_ = nullptr;
    PaperLinkButton* sendLink_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PaperSurfaceView* divider_ = nullptr;
    std::vector<HistoryRowView*> rows_;
    SettingsLayoutMetrics::Tray::HistoryPanelLayout layout_;
    platform::CancelToken autoClose_;
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt_;
    // Lets callbacks that outlive a show find out whether the controller is still there.
    std::shared_ptr<HistoryPanelController*> self_;
};

} // namespace nerevo
