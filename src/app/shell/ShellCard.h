#pragma once

// The result card as the shell drives it: the record it follows, closing it, and its notice
// panel. The card's controller is connected behind it; the flows add what else they need.

#include "appsettings/AppSettings.h"

#include <functional>
#include <optional>
#include <string>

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
    virtual ~ShellCard() = default;
    virtual void applySettings(const AppSettings& settings) = 0;
    // Closes the open card with its timers and monitors.
    virtual void dismiss() = 0;
    virtual void showNotice(const CardNotice& notice) = 0;
};

} // namespace nerevo
