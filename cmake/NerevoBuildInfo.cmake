# The program's identity and its update source, fixed when the build is configured: the version
# (the project's), the build number, the update feed and the key that verifies it, and the
# product's web site. They reach the
# code through one generated header, core/BuildInfo.h. The feed and the key are compiled in and
# never read from a file the user can write; a build without a valid pair is a development build
# that does not update itself. Only a build configured with neither may be pointed at a test's
# feed through the environment (app/DesktopPlatform.cpp).

set(NEREVO_BUILD_NUMBER "0" CACHE STRING
  "Build number of this build, a decimal integer; updates offer only builds with a higher one")
set(NEREVO_UPDATE_FEED "" CACHE STRING
  "https address of the signed update feed; empty: a development build that does not update itself")
set(NEREVO_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Base64 of the 32-byte Ed25519 public key that verifies the update feed and its archives (nerevo-update keygen)")
set(NEREVO_WEBSITE "" CACHE STRING
  "http(s) address where a build without an update source sends the user for new versions; empty: no such link")

if(NOT NEREVO_BUILD_NUMBER MATCHES "^(0|[1-9][0-9]*)$")
  message(FATAL_ERROR "NEREVO_BUILD_NUMBER is not a decimal integer: ${NEREVO_BUILD_NUMBER}")
endif()
string(LENGTH "${NEREVO_BUILD_NUMBER}" build_digits)
if(build_digits GREATER 18)
  message(FATAL_ERROR "NEREVO_BUILD_NUMBER has more than 18 digits: ${NEREVO_BUILD_NUMBER}")
endif()

# Both values go into C++ string literals: only characters that may stand in an address or in
# base64 pass. Whether they form a usable pair is decided by the program (UpdateConfiguration).
if(NOT NEREVO_UPDATE_FEED MATCHES "^[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]*$")
  message(FATAL_ERROR "NEREVO_UPDATE_FEED holds characters an address cannot: ${NEREVO_UPDATE_FEED}")
endif()
if(NOT NEREVO_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/=_]*$")
  message(FATAL_ERROR "NEREVO_UPDATE_PUBLIC_KEY is not base64: ${NEREVO_UPDATE_PUBLIC_KEY}")
endif()
if(NEREVO_WEBSITE AND NOT NEREVO_WEBSITE MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]*$")
  message(FATAL_ERROR "NEREVO_WEBSITE is not an http(s) address: ${NEREVO_WEBSITE}")
endif()
if(NEREVO_UPDATE_FEED AND NEREVO_UPDATE_PUBLIC_KEY)
  message(STATUS "Updates from ${NEREVO_UPDATE_FEED} (build ${NEREVO_BUILD_NUMBER})")
else()
  message(STATUS "Development build ${NEREVO_BUILD_NUMBER}: no update feed or key")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h.in"
  "${NEREVO_GENERATED_DIR}/core/BuildInfo.h" @ONLY)
