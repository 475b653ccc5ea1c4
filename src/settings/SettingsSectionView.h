#pragma once

// One collapsible, numbered block of the settings window: a header row (the number "§01", the
// serif title with a two-line explanation under it, a one-line summary at the right and a
// chevron), the body the owner gives it, present only while expanded, and a hairline under it.
// The section only reports clicks on its header; its owner decides what they do.

#include "ui/base/SettingsLayoutMetrics.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace nerevo {

class PaperCaretView;
class PaperLabel;
class PaperSurfaceView;
class PaperWrappingLabel;
class SettingsHairline;

// The clickable header row. It lights up under the pointer while its window is active, and goes
// dark when the window is deactivated even though the pointer has not moved. It acts on the
// press, not on the release.
class SectionHeaderView final : public QWidget {
    Q_OBJECT

public:
    SectionHeaderView(int index, const QString& title, const QString& detail,
                      QWidget* parent = nullptr);

    std::function<void()> onClick;

    PaperLabel* indexLabel() const { return index_; }
    PaperLabel* titleLabel() const { return title_; }
    PaperWrappingLabel* detailLabel() const { return detail_; }
    PaperLabel* summaryLabel() const { return summary_; }
    PaperCaretView* caret() const { return caret_; }
    PaperSurfaceView* hoverFill() const { return hoverFill_; }
    bool isHighlighted() const { return highlighted_; }
    // The width and height the explanation was last given.
    SettingsLayoutMetrics::Section::DetailSize detailSize() const { return detailSize_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The explanation's size after a layout pass at the width.
    SettingsLayoutMetrics::Section::DetailSize detailSizeFor(double width) const;
    double heightFor(const SettingsLayoutMetrics::Section::DetailSize& detail) const;
    void layoutParts();
    void setHighlighted(bool highlighted);
    // Lit exactly when the pointer is over it in the active window.
    void refreshHighlight();

    const double scale_;
    const double minimumHeight_;
    PaperSurfaceView* hoverFill_;
    PaperLabel* index_;
    PaperLabel* title_;
    PaperWrappingLabel* detail_;
    PaperLabel* summary_;
    PaperCaretView* caret_;
    SettingsLayoutMetrics::Section::DetailSize detailSize_;
    bool highlighted_ = false;
};

class SettingsSectionView final : public QWidget {
    Q_OBJECT

public:
    // index is shown as "§%02d"; starts collapsed, with no summary and no body.
    SettingsSectionView(int index, const QString& title, const QString& detail,
                        QWidget* parent = nullptr);
    // The body goes with the section, also while it is out of the view tree.
    ~SettingsSectionView() override;

    // Called on every press on the header.
    std::function<void()> onToggle;

    bool isExpanded() const { return isExpanded_; }
    // Shown at once when the section is expanded, else at the next expansion. The section owns
    // it from now on; a body given before is deleted.
    void setBody(QWidget* body);
    // Idempotent. Collapsing takes the body out of the view tree, so that it gets no events and
    // no focus and a walk over the section's subviews does not reach it, but keeps it whole.
    void setExpanded(bool expanded);
    void setSummary(const QString& summary);

    QWidget* body() const { return bodyContent_; }
    SectionHeaderView* headerView() const { return header_; }
    QWidget* bodyStack() const { return bodyStack_; }
    SettingsHairline* divider() const { return divider_; }

private:
    const double scale_;
    bool isExpanded_ = false;
    SectionHeaderView* header_;
    QWidget* bodyStack_;
    QVBoxLayout* bodyLayout_;
    SettingsHairline* divider_;
    QPointer<QWidget> bodyContent_;
};

} // namespace nerevo
