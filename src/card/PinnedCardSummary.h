#pragma once

// What the console shows of one pinned card.

#include <QImage>
#include <optional>
#include <string>

namespace nerevo {

struct PinnedCardSummary {
    // The card's identifier: a UUID in its lower-case text form.
    std::string id;
    std::string title;
    std::string detail;
    // The card stays above other windows.
    bool isTopmost = false;
    // A picture of the card at the size asked for; none when no size was asked for or drawing
    // failed.
    std::optional<QImage> thumbnail;
};

} // namespace nerevo
