#pragma once

// The pinned cards as a fanned deck of thumbnails, the newest on top at the right. Pointing at
// one lifts it and shows its close and pin buttons; a click anywhere else on it opens the card.

#include "card/PinnedCardSummary.h"
#include "ui/LayerShadow.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractAnimation;
class QToolButton;

namespace nerevo {

class ConsolePinnedThumbnail final : public QWidget {
    Q_OBJECT

public:
    ConsolePinnedThumbnail(const PinnedCardSummary& card, double scale, QWidget* parent = nullptr);

    std::function<void()> onOpen;
    std::function<void()> onClose;
    std::function<void()> onTogglePin;
    std::function<void(bool)> onHoverChanged;

    const std::string& cardID() const { return id_; }
    bool isHovered() const { return hovered_; }
    bool isTopmost() const { return topmost_; }
    void setTopmost(bool topmost);
    // Lifts or lowers it: the buttons show and take clicks only while lifted.
    void setHovered(bool hovered, bool notify);
    QToolButton* closeButton() const { return close_; }
    QToolButton* pinButton() const { return pin_; }
    // How far the buttons have faded in: 0 resting, 1 lifted.
    double buttonOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void styleButton(QToolButton* button);
    void refreshPinButton();
    // Both buttons to the opacity together, in the quick duration (at once under reduced
    // motion).
    void fadeButtons(double to);

    std::string id_;
    double scale_;
    bool topmost_;
    bool hovered_ = false;
    std::optional<QImage> image_;
    QToolButton* close_;
    QToolButton* pin_;
    QPointer<QAbstractAnimation> fade_;
};

class ConsolePinnedDeck final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMaxOffset = 40;
    static constexpr double kTopRoom = 6;
    static constexpr double kLift = 4;

    explicit ConsolePinnedDeck(QWidget* parent = nullptr);

    using CardAction = std::function<void(const std::string&)>;
    // The same ids in the same order at the same scale keep the thumbnails and update their pin
    // state only; anything else builds them anew.
    void update(const std::vector<PinnedCardSummary>& cards, double scale, CardAction onOpen,
                CardAction onClose, CardAction onTogglePin);
    // The next update builds every thumbnail anew.
    void clearSignature() { signature_.clear(); }
    const std::vector<std::string>& signature() const { return signature_; }
    // Newest first.
    const std::vector<ConsolePinnedThumbnail*>& thumbnails() const { return thumbs_; }
    double scale() const { return scale_; }

    // The frames (y down) of n thumbnails of the size in a deck of the size, newest first: a fan
    // centred in the deck whose step shrinks to fit, the lifted one 4 pt higher.
    static std::vector<QRectF> frames(QSizeF deck, QSizeF thumbnail, int count, double scale,
                                      std::optional<int> lifted);

    // Who is lifted when the pointer (deck coordinates) is there: the frontmost thumbnail
    // under it, else on entering the one that reported; nobody else stays lifted, and with
    // nobody the resting order comes back.
    void coordinateHover(ConsolePinnedThumbnail* reporter, bool entered, QPoint pointer);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutThumbnails();
    QSizeF thumbnailSize() const;

    double scale_ = 1;
    std::vector<std::string> signature_;
    std::vector<ConsolePinnedThumbnail*> thumbs_;
    LayerShadow resting_;
    LayerShadow lifted_;
};

} // namespace nerevo
