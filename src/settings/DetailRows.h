#pragma once

// The rows of a detail sheet's column: a title with its value, an entry of a list with its
// actions, one control on its own, and a wrapping note. Their lengths are fixed at the interface
// scale in effect when they are made; their fonts start at the design sizes and the settings
// window's font scaler enlarges them. Only the note changes height, with the lines its text takes.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace nerevo {

class PaperDashedLeader;
class PaperLabel;
class PaperWrappingLabel;

// A row whose children are placed by hand; it places them again whenever one of them asks for
// another size (a font change) and when it is resized.
class DetailRow : public QWidget {
    Q_OBJECT

public:
    // The fixed height; the note row's least height.
    double rowHeight() const { return height_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    DetailRow(double height, QWidget* parent);
    virtual void layoutParts() = 0;
    virtual double naturalWidth() const = 0;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    const double scale_;
    const double height_;
};

// A title at the leading edge and the caller's value view at the trailing edge, joined by a
// dotted leader when asked for. The value keeps its natural width; the title gives way.
class DetailValueRow final : public DetailRow {
    Q_OBJECT

public:
    DetailValueRow(const QString& title, QWidget* value, bool leader, QWidget* parent = nullptr);

    PaperLabel* titleLabel() const { return title_; }
    QWidget* valueView() const { return value_; }
    PaperDashedLeader* leader() const { return leader_; }

protected:
    void layoutParts() override;
    double naturalWidth() const override;

private:
    PaperLabel* title_;
    QWidget* value_;
    PaperDashedLeader* leader_ = nullptr;
};

// One entry of a list: its title, a smaller second line when a detail is given (even an empty
// one), and action views at the trailing edge, 14 pt apart at every scale. A muted entry shows
// its title in the muted ink. The actions keep their natural widths; the title is cut first.
class DetailListRow final : public DetailRow {
    Q_OBJECT

public:
    DetailListRow(const QString& title, const std::optional<QString>& detail,
                  std::vector<QWidget*> actions, bool muted, QWidget* parent = nullptr);

    // Between two actions, in points, not scaled.
    static constexpr double actionSpacing = 14;

    PaperLabel* titleLabel() const { return title_; }
    PaperLabel* detailLabel() const { return detail_; }
    const std::vector<QWidget*>& actions() const { return actions_; }

protected:
    void layoutParts() override;
    double naturalWidth() const override;

private:
    double actionsWidth() const;

    PaperLabel* title_;
    PaperLabel* detail_ = nullptr;
    std::vector<QWidget*> actions_;
};

// One control at the leading edge, as a rule a link that acts on the whole sheet.
class DetailActionRow final : public DetailRow {
    Q_OBJECT

public:
    explicit DetailActionRow(QWidget* control, QWidget* parent = nullptr);

    QWidget* control() const { return control_; }

protected:
    void layoutParts() override;
    double naturalWidth() const override;

private:
    QWidget* control_;
};

// An explanation or an empty-state text over as many lines as the row's width needs; never lower
// than a one-line row.
class DetailNoteRow final : public DetailRow {
    Q_OBJECT

public:
    explicit DetailNoteRow(const QString& text, QWidget* parent = nullptr);

    PaperWrappingLabel* label() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void layoutParts() override;
    double naturalWidth() const override;

private:
    PaperWrappingLabel* label_;
};

} // namespace nerevo
