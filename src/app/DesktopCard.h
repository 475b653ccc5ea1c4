#pragma once

// The floating result card of the program: the card's controller behind the shell's card, with
// the monitors and the key forwarder it needs of the desktop, the journal of the keys the
// program posts (which its cards let pass untouched) and the compositing manager's comings and
// goings (which its panels follow).

#include "app/shell/ShellCard.h"
#include "card/ResultCardController.h"
#include "jump/JumpDispatch.h"
#include "platform/Compositing.h"
#include "platform/KeyForwarder.h"
#include "platform/KeyInput.h"
#include "platform/PointerMonitor.h"

#include <memory>

namespace nerevo {

class DesktopCard final : public ShellCard {
public:
    struct Desktop {
        platform::MainQueue& main;
        platform::Workspace& workspace;
        const platform::Screens& screens;
        platform::TaskQueue& jumpQueue;
        const JumpDispatch::Dependencies& jumps;
        // The panels follow it; it outlives the card.
        platform::CompositingState& compositing;
    };
    explicit DesktopCard(Desktop desktop);
    ~DesktopCard() override;

    void applySettings(const AppSettings& settings) override;
    void show(const std::vector<StockHit>& hits, const std::optional<platform::Rect>& selection,
              bool allowsKeyboard, platform::Point pointer) override;
    void dismiss() override;
    void dismissAfterUse() override;
    void showNotice(const CardNotice& notice) override;
    std::vector<PinnedCardSummary> pinnedCardSummaries(platform::Size thumbnail) const override;
    void closeAllPinnedCards() override;
    void bringPinnedCardToFront(const std::string& id) override;
    void closePinnedCard(const std::string& id) override;
    void togglePinPinnedCard(const std::string& id) override;
    void setRemoteActionsAvailable(bool available) override;
    std::optional<Generation> shownGeneration() const override;
    void setStatus(const std::string& text, bool isError, Generation generation) override;
    void showSendingStatus(RemoteAction action, Generation generation) override;
    void showActionChoices(const std::string& leftTitle, std::function<void()> leftAction,
                           const std::string& rightTitle, std::function<void()> rightAction,
                           Generation generation) override;
    void openLocally(const StockHit& hit) override;
    void askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                 std::function<void()> send, std::function<void()> stay,
                 std::function<void()> timeout) override;
    void showAskTimeoutStatus() override;
    bool hasPinnedCard(const std::string& id) const override;
    void setPinnedStatus(const std::string& id, const std::string& text, bool isError) override;
    void showPinnedActionChoices(const std::string& id, const std::string& leftTitle,
                                 std::function<void()> leftAction, const std::string& rightTitle,
                                 std::function<void()> rightAction) override;
    void openFromPinnedCard(const StockHit& hit, const std::string& id) override;
    void askPeerOnPinned(const std::string& id, PeerAskKind kind,
                         const std::optional<std::string>& peerName, std::function<void()> send,
                         std::function<void()> stay, std::function<void()> timeout) override;

    ResultCardController& controller() { return *controller_; }

private:
    PinnedResultCardWindowController* pinnedCard(const std::string& id) const;

    std::unique_ptr<platform::PointerMonitor> clicks_;
    std::unique_ptr<platform::KeyMonitor> keys_;
    std::unique_ptr<platform::KeyForwarder> forwarder_;
    std::unique_ptr<ResultCardController> controller_;
    platform::CompositingState& compositing_;
    platform::CompositingState::ObserverId compositingObserver_ = 0;
};

} // namespace nerevo
