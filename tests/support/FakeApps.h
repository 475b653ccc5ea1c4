#pragma once

// Where the fake market application and the fake browser were built; empty where they were
// not (no Qt) or where a test target does not use them.

namespace nerevo::test {

#ifdef NEREVO_FAKE_MARKET
inline constexpr const char* kMarket = NEREVO_FAKE_MARKET;
#else
inline constexpr const char* kMarket = "";
#endif
#ifdef NEREVO_FAKE_BROWSER
inline constexpr const char* kBrowser = NEREVO_FAKE_BROWSER;
#else
inline constexpr const char* kBrowser = "";
#endif

} // namespace nerevo::test
