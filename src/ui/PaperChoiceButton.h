#pragma once

// Short text options: a choice button marks its selection by colour and a hairline under its
// text (its owner selects it); an option button flips its own selection on a click; a flow view
// lays buttons out in wrapping rows, two at most unless told, and shows "…" for those that do
// not fit; a choice group keeps exactly one of its buttons selected.

#include "ui/PaperTextControl.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QPointer>
#include <QStringList>
#include <limits>
#include <vector>

namespace nerevo {

class PaperChoiceButton : public PaperTextControl {
    Q_OBJECT

public:
    explicit PaperChoiceButton(const QString& text, double size = defaultSize,
                               QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    // The selected ink is paperAccent, the other textMuted; calls neither onTap nor the action.
    void setIsSelected(bool selected);

    double horizontalTextInset() const override { return 0; }
    const DynamicColor* underlineColor() const override;
    QAccessible::Role controlAccessibilityRole() const override { return QAccessible::RadioButton; }
    std::optional<int> controlAccessibilityValue() const override { return isSelected_ ? 1 : 0; }

    // The text's width, the hit height.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isSelected_ = false;
};

// An independent on/off option, presented as a check box.
class PaperOptionButton : public PaperChoiceButton {
    Q_OBJECT

public:
    explicit PaperOptionButton(const QString& text, double size = defaultSize,
                               QWidget* parent = nullptr);

    QAccessible::Role controlAccessibilityRole() const override { return QAccessible::CheckBox; }
    // Flips the selection, then onTap and the action.
    void performAction() override;
};

class PaperChoiceFlowView : public QWidget {
    Q_OBJECT

public:
    explicit PaperChoiceFlowView(QWidget* parent = nullptr);

    // The buttons it lays out; one that is deleted or moved to another parent drops out.
    std::vector<PaperChoiceButton*> buttons() const;
    // Replaces the buttons (the old ones are deleted) and lays the new ones out in order.
    void setButtons(std::vector<PaperChoiceButton*> buttons);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width);
    // How many rows the buttons may take before the rest give way to "…" (2 at first).
    std::size_t maxRows() const { return maxRows_; }
    void setMaxRows(std::size_t rows);
    // What the last layout or size computation found.
    int rowCount() const { return rowCount_; }
    bool overflow() const { return overflow_; }

    // The natural width of each button, rounded up to a whole point.
    std::vector<double> buttonWidths() const;
    // The rows the buttons need at maxWidth, at least 1; stores nothing.
    int fittingRowCount() const;
    // The tallest button, else one settings row; at least 1.
    double rowHeight() const;
    double contentWidth(const SettingsLayoutMetrics::ChoiceFlow& flow,
                        const std::vector<double>& widths) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLayoutMetrics::ChoiceFlow wrap(const std::vector<double>& widths) const;
    void remember(const SettingsLayoutMetrics::ChoiceFlow& flow) const;
    void layoutButtons();

    std::vector<QPointer<PaperChoiceButton>> buttons_;
    double maxWidth_ = std::numeric_limits<double>::max();
    std::size_t maxRows_ = 2;
    mutable int rowCount_ = 1;
    mutable bool overflow_ = false;
};

// A segmented single choice: one choice button per title, exactly one selected.
class PaperChoiceGroup : public PaperChoiceFlowView {
    Q_OBJECT

public:
    explicit PaperChoiceGroup(const QStringList& titles,
                              double size = PaperTextControl::defaultSize,
                              QWidget* parent = nullptr);

    // Called when the user picks another option.
    std::function<void(int)> onSelect;

    const QStringList& titles() const { return titles_; }
    // The same titles again keep everything (enabled states, tips); others rebuild the buttons
    // and keep the selection where it is still in range. onSelect is not called.
    void setTitles(const QStringList& titles);
    double itemSize() const { return itemSize_; }
    int selectedIndex() const { return selectedIndex_; }
    // Stores the index unchecked and marks the buttons; no callback.
    void setSelectedIndex(int index);
    // Clamps the index to the options (0 without any), then as setSelectedIndex.
    void select(int index);
    // Ignored for an index out of range; a tip given becomes the option's tool tip.
    void setItemEnabled(bool enabled, int index, std::optional<QString> toolTip = std::nullopt);

private:
    void buildButtons();
    void handleTap(int index);

    QStringList titles_;
    double itemSize_;
    int selectedIndex_ = 0;
};

} // namespace nerevo
