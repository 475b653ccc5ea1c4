#pragma once

// A detail laid over the whole content of the settings window: a dimmed backdrop that takes every
// click, and on it a centred card with a serif title, a wrapping subtitle, a scrolling column of
// rows and the close link "关闭". The card's size follows the settings window's computed content
// size, not the host's bounds; its scroll area is capped so that the card fits a window of that
// size. It closes on the link, on Escape, or when its owner removes it.

#include "ui/PaperWindow.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace nerevo {

class PaperLabel;
class PaperLinkButton;
class PaperScrollView;
class PaperSurfaceView;
class PaperWrappingLabel;
class SettingsHairline;

class SettingsDetailSheet final : public QWidget, public PaperEscapable {
    Q_OBJECT

public:
    // Escape closes the sheet as its link does.
    bool dismissForEscape() override {
        closeSheet();
        return true;
    }

    SettingsDetailSheet(const QString& title, const QString& subtitle, std::vector<QWidget*> rows,
                        std::function<void()> onClose = {}, QWidget* parent = nullptr);

    // Called once when the user closes the sheet (the link, Escape or closeSheet()); not when the
    // owner removes it in another way.
    std::function<void()> onClose;
    // Applied to the row column whenever rows are installed (the window's font scaler).
    std::function<void(QWidget*)> contentScaleApplier;

    // The card's width for the settings window's computed content width W:
    // min(max(W - 64 x s, 460 x s), 696 x s); and the most the card may be high, H - 48 x s.
    static double sheetWidth();
    static double heightLimit();

    // Covers the host, follows its size and takes the keyboard focus.
    void present(QWidget* host);
    // Replaces every row; the rows it had are deleted.
    void setRows(std::vector<QWidget*> rows);
    // The close link's action: onClose, then the sheet leaves its host and is deleted.
    void closeSheet();

    QWidget* backdrop() const { return backdrop_; }
    PaperSurfaceView* card() const { return card_; }
    PaperLabel* titleLabel() const { return titleLabel_; }
    PaperWrappingLabel* subtitleLabel() const { return subtitleLabel_; }
    PaperLinkButton* footerClose() const { return footerClose_; }
    PaperScrollView* scroll() const { return scroll_; }
    QWidget* contentStack() const { return contentStack_; }
    std::vector<QWidget*> rows() const;

    // The scroll area's height, the cap of the latest fitting step and the rows' natural height.
    double scrollHeight() const { return scrollHeight_; }
    double lastContentCap() const { return lastContentCap_; }
    double contentNaturalHeight() const { return contentNaturalHeight_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double scrollWidth() const;
    double naturalContentHeight() const;
    void fitScrollHeight();
    // Measures the rows once at the scroll area's width, fits the scroll area and places the card.
    void layoutSheet();

    const double scale_;
    const double cardWidth_;
    QWidget* backdrop_;
    PaperSurfaceView* card_;
    PaperLabel* titleLabel_;
    PaperWrappingLabel* subtitleLabel_;
    SettingsHairline* headerLine_;
    PaperScrollView* scroll_;
    QWidget* document_;
    QWidget* contentStack_;
    QVBoxLayout* contentLayout_;
    SettingsHairline* footerLine_;
    PaperLinkButton* footerClose_;
    QPointer<QWidget> host_;
    double scrollHeight_ = 0;
    double lastContentCap_ = 0;
    double contentNaturalHeight_ = 0;
    bool closed_ = false;
    bool laying_ = false;
};

} // namespace nerevo
