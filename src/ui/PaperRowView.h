#pragma once

// The row structure of the settings and pairing windows: the standard labelled row (title,
// optional help button, dashed leader, controls, toggles in a column of fixed width at the
// trailing edge), a note line under a row, and a row that centres one content view.

#include "ui/SettingsTheme.h"

#include <QLabel>
#include <QPointer>
#include <optional>
#include <vector>

namespace nerevo {

class PaperDashedLeader;
class PaperHelpButton;

// One line of text in a token colour that ends with "…" when it is cut, at the leading edge
// unless its alignment says right or centre. Its natural width is at least its minimum width.
class PaperLabel : public QLabel {
    Q_OBJECT

public:
    PaperLabel(const QString& text, const QFont& font, const DynamicColor& color,
               QWidget* parent = nullptr);

    const DynamicColor& color() const { return color_; }
    void setColor(const DynamicColor& color);

    // The whole text; it may be squeezed to nothing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor color_;
};

// Text over as many lines as its width needs, or at most maxLines (0: no limit), in a token
// colour; a line that does not fit whole into the label's height is left out. Its height for a
// width is that of its laid-out lines, leading included, rounded up to a whole point.
class PaperWrappingLabel : public QLabel {
    Q_OBJECT

public:
    PaperWrappingLabel(const QString& text, const QFont& font, const DynamicColor& color,
                       int maxLines = 0, QWidget* parent = nullptr);

    const DynamicColor& color() const { return color_; }
    void setColor(const DynamicColor& color);
    int maxLines() const { return maxLines_; }
    void setMaxLines(int maxLines);
    // Centres each line instead of starting it at the leading edge.
    void setCentred(bool centred);
    // Text cut by maxLines ends in "…" on the last line shown.
    bool truncatesTail() const { return truncatesTail_; }
    void setTruncatesTail(bool truncates);
    // Whether the text takes more than maxLines lines at the width.
    bool isTruncated(double width) const;

    // The height of the whole text laid out at the width, however many lines it takes.
    double textHeight(double width) const;
    // The lines the text takes at the width.
    int lineCount(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The text on one line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor color_;
    int maxLines_;
    bool centred_ = false;
    bool truncatesTail_ = false;
};

class PaperRowView final : public QWidget {
    Q_OBJECT

public:
    // The row's height is one settings row of the 13 pt interface font when usesDefaultHeight,
    // else the given height. Toggles among the controls go last, in their column.
    PaperRowView(const QString& title, const std::optional<QString>& help,
                 std::vector<QWidget*> controls, double height = 0, bool usesDefaultHeight = true,
                 QWidget* parent = nullptr);

    PaperLabel* titleLabel() const { return title_; }
    PaperHelpButton* helpButton() const { return help_; }
    PaperDashedLeader* leader() const { return leader_; }
    // The controls it lays out; one that is deleted or moved to another parent drops out.
    std::vector<QWidget*> otherControls() const;
    std::vector<QWidget*> toggles() const;
    // The title, then "，" and the help text when there is one.
    const QString& spokenName() const { return spokenName_; }
    double rowHeight() const { return height_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    PaperLabel* title_;
    PaperHelpButton* help_ = nullptr;
    PaperDashedLeader* leader_;
    std::vector<QPointer<QWidget>> others_;
    std::vector<QPointer<QWidget>> toggles_;
    QString spokenName_;
    double scale_;
    double height_;
};

// A line of secondary text under a row, for a status or an explanation that changes.
class PaperNoteRow final : public QWidget {
    Q_OBJECT

public:
    explicit PaperNoteRow(const QString& text, QWidget* parent = nullptr);

    PaperLabel* label() const { return label_; }
    QString text() const;
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLabel();

    PaperLabel* label_;
    double height_;
};

// Holds one content view (as a rule a row of buttons) centred at its fitting size. It has no
// width of its own.
class CenteredActionRow final : public QWidget {
    Q_OBJECT

public:
    explicit CenteredActionRow(QWidget* content, QWidget* parent = nullptr);

    // None once the content was deleted or moved to another parent.
    QWidget* content() const { return content_; }
    // The content's natural size, never below its minimum.
    QSize fittingSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    QPointer<QWidget> content_;
};

} // namespace nerevo
