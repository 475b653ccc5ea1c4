#pragma once

// The result card as the shell drives it: the record it follows, showing hits, closing it, its
// notice panel, and the outcomes of the jumps it runs itself. The card's controller is
// connected behind it.

#include "appsettings/AppSettings.h"
#include "card/PinnedCardSummary.h"
#include "jump/JumpProbe.h"
#include "platform/Geometry.h"
#include "recognition/StockModel.h"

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

    // The pinned cards, newest first, with thumbnails of that size in points.
    virtual std::vector<PinnedCardSummary> pinnedCardSummaries(platform::Size thumbnail) const = 0;
    virtual void closeAllPinnedCards() = 0;
    virtual void bringPinnedCardToFront(const std::string& id) = 0;
    virtual void closePinnedCard(const std::string& id) = 0;
    // Whether it floats above other windows.
    virtual void togglePinPinnedCard(const std::string& id) = 0;

    // Set by the shell; called on the main thread.
    std::function<void()> onWillJump;
    JumpOutcomeHandler onJumped;
    JumpOutcomeHandler onJumpFailed;
    std::function<void(const StockHit&)> onNotThis;
    std::function<void()> onPinnedCardsChanged;
};

} // namespace nerevo
