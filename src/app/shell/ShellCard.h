#pragma once

// The result card as the shell drives it: the record it follows, showing hits, closing it, its
// notice panel, and the outcomes of the jumps it runs itself. The card's controller is
// connected behind it.

#include "appsettings/AppSettings.h"
#include "card/PinnedCardSummary.h"
#include "jump/JumpProbe.h"
#include "jump/JumpTargetModel.h"
#include "platform/Geometry.h"
#include "recognition/StockModel.h"
#include "remote/RemoteProtocol.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nerevo {

// A notice in the card panel near the pointer. A button runs its action and closes the notice.
struct CardNotice {
    std::string title;
    std::string message;
    std::string buttonTitle;
    std::optional<std::string> secondButtonTitle;
    std::function<void()> secondAction;
    bool acceptsKeys = false;
    // The title is drawn in the danger colour.
    bool isError = false;
    std::function<void()> action;
};

class ShellCard {
public:
    using JumpOutcomeHandler = std::function<void(const StockHit& hit, const std::string& target,
                                                  const JumpProbe::Outcome& outcome)>;

    virtual ~ShellCard() = default;
    virtual void applySettings(const AppSettings& settings) = 0;
    // The hits in their order, next to the selection (global points) or else at the pointer;
    // keys move through them only when allowed here and by the settings.
    virtual void show(const std::vector<StockHit>& hits,
                      const std::optional<platform::Rect>& selection, bool allowsKeyboard,
                      platform::Point pointer) = 0;
    // Closes the open card with its timers and monitors.
    virtual void dismiss() = 0;
    // Closes the open card unless the pointer rests on it.
    virtual void dismissAfterUse() = 0;
    virtual void showNotice(const CardNotice& notice) = 0;
    // The send-to-the-paired-computer actions: shown only while available.
    virtual void setRemoteActionsAvailable(bool available) = 0;

    // Each showing of hits is a generation; the footer calls below name the one they are for.
    using Generation = std::uint64_t;
    // What the card shows now; none while it is closed.
    virtual std::optional<Generation> shownGeneration() const = 0;
    // The footer's line; an error stops the dismiss timer, anything else restarts it.
    virtual void setStatus(const std::string& text, bool isError, Generation generation) = 0;
    // "正在发到另一台…" or "正在让对方提示…"; the dismiss timer stops.
    virtual void showSendingStatus(RemoteAction action, Generation generation) = 0;
    // Two buttons in place of the jump row.
    virtual void showActionChoices(const std::string& leftTitle, std::function<void()> leftAction,
                                   const std::string& rightTitle, std::function<void()> rightAction,
                                   Generation generation) = 0;
    // The local jump the card would run for a picked row.
    virtual void openLocally(const StockHit& hit) = 0;
    // Asks whether the paired computer, which could only prompt, should: send, stay here, or
    // the countdown ran out.
    virtual void askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                         std::function<void()> send, std::function<void()> stay,
                         std::function<void()> timeout) = 0;
    // "没等到选择，已在本机打开".
    virtual void showAskTimeoutStatus() = 0;

    // Pinned cards as the source of a send, named by their ids: a card closed meanwhile is
    // never written to.
    virtual bool hasPinnedCard(const std::string& id) const = 0;
    // The pinned card's footer: an error in the danger colour, else in the secondary one.
    virtual void setPinnedStatus(const std::string& id, const std::string& text, bool isError) = 0;
    virtual void showPinnedActionChoices(const std::string& id, const std::string& leftTitle,
                                         std::function<void()> leftAction,
                                         const std::string& rightTitle,
                                         std::function<void()> rightAction) = 0;
    // The local jump of the hit, its outcome on that pinned card.
    virtual void openFromPinnedCard(const StockHit& hit, const std::string& id) = 0;
    // The ask on that pinned card, with its own countdown.
    virtual void askPeerOnPinned(const std::string& id, PeerAskKind kind,
                                 const std::optional<std::string>& peerName,
                                 std::function<void()> send, std::function<void()> stay,
                                 std::function<void()> timeout) = 0;

    // The pinned cards, newest first, with thumbnails of that size in points.
    virtual std::vector<PinnedCardSummary> pinnedCardSummaries(platform::Size thumbnail) const = 0;
    virtual void closeAllPinnedCards() = 0;
    virtual void bringPinnedCardToFront(const std::string& id) = 0;
    virtual void closePinnedCard(const std::string& id) = 0;
    // Whether it floats above other windows.
    virtual void togglePinPinnedCard(const std::string& id) = 0;

    // Set by the flows that answer them when start-up connects the card; called on the main
    // thread. The paired computer's four stay unset without a cross-device engine, which
    // offers no sends.
    std::function<void()> onWillJump;
    JumpOutcomeHandler onJumped;
    JumpOutcomeHandler onJumpFailed;
    std::function<void(const StockHit&)> onNotThis;
    std::function<void()> onPinnedCardsChanged;
    // Sending to the paired computer, and a picked row while the choice is "auto".
    std::function<void(const StockHit&, RemoteAction)> onRemoteOpen;
    std::function<void(const StockHit&)> onAutoJump;
    // The same from a pinned card, named by its id.
    std::function<void(const StockHit&, RemoteAction, const std::string& pinnedCard)>
        onRemoteOpenFromPinned;
    std::function<void(const StockHit&, const std::string& pinnedCard)> onAutoJumpFromPinned;
};

} // namespace nerevo
