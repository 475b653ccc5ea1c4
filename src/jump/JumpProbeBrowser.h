#pragma once

// A security's quote page opened in the default browser, reported like a jump; and any
// outcome written to the log, one event per step and a summary.

#include "jump/JumpProbe.h"
#include "recognition/StockModel.h"

#include <string_view>

namespace nerevo::JumpProbe {

Outcome openInBrowser(std::string_view code, QuoteSite site,
                      const BrowserDependencies& dependencies,
                      const platform::Clock& clock = platform::systemClock());

void logOutcome(const Outcome& outcome, std::string_view name = {},
                const LogFunction& log = sharedLog());

} // namespace nerevo::JumpProbe
