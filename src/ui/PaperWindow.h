#pragma once

// The containers of the application's own windows: the window class that closes on Escape, a
// scroll view whose scroll bars always float over the content, and a ready-made scrolling column
// for dialog content with fixed room above and below it.

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace nerevo {

// A view that Escape closes before the window it lies in: a help tip, a sheet. It says whether
// it went.
class PaperEscapable {
public:
    virtual bool dismissForEscape() = 0;

protected:
    ~PaperEscapable() = default;
};

// The window of the settings, pairing and first-run windows. It takes the keyboard whatever its
// flags (a frameless one too); a key that no view of the window handled closes it when it is
// Escape, unless a view of it that Escape closes first is showing: the innermost of them, the
// one drawn over the others, goes instead.
class PaperWindow final : public QWidget {
    Q_OBJECT

public:
    explicit PaperWindow(const QRect& contentRect, Qt::WindowFlags flags = Qt::Window,
                         QWidget* parent = nullptr);

    // Closes the innermost view that Escape closes first; false when none is showing.
    bool dismissInnermost();

signals:
    // The window is closing (Escape, the close button or close()).
    void willClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// A scroll view whose scroll bars always float over its content: neither its owner nor the
// desktop's preference can switch it to scroll bars that take room.
class PaperScrollView final : public QScrollArea {
    Q_OBJECT

public:
    enum class ScrollerStyle { legacy, overlay };

    explicit PaperScrollView(QWidget* parent = nullptr);

    ScrollerStyle scrollerStyle() const { return ScrollerStyle::overlay; }
    // Ignored.
    void setScrollerStyle(ScrollerStyle) {}
};

// The document of a dialog's scrolling column: its content stays at the top when it is shorter
// than the visible area.
class FlippedDialogStackView final : public QWidget {
    Q_OBJECT

public:
    explicit FlippedDialogStackView(QWidget* parent = nullptr);

    QVBoxLayout* stackLayout() const { return layout_; }

private:
    QVBoxLayout* layout_;
};

// A vertical scrolling column for dialog content: topInset of room, the rows of contentStack,
// bottomInset of room at the end of the scrolling range.
class PaperDialogScrollView final : public QScrollArea {
    Q_OBJECT

public:
    PaperDialogScrollView(double topInset, double bottomInset, QWidget* parent = nullptr);

    // Callers add their rows here, and may set its spacing. It spans the full width; a row
    // added with Qt::AlignLeft keeps its natural width at the leading edge.
    QVBoxLayout* contentStack() const { return contentStack_; }
    QWidget* contentView() const { return contentView_; }
    FlippedDialogStackView* documentStack() const { return document_; }

private:
    FlippedDialogStackView* document_;
    QWidget* contentView_;
    QVBoxLayout* contentStack_;
};

} // namespace nerevo
