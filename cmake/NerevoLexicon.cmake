# The bundled stock lexicon: the security lists it is built from (the repository's own in
# data/lexicon unless NEREVO_LEXICON_DATA names others), the key that verifies lexicon
# files, and where the build writes the lexicon and its signature. The lexicon itself is made by
# tools/lexicon; the key and the path reach the code through a generated header.

set(NEREVO_LEXICON_DATA "" CACHE PATH
  "Folder with securities.tsv (and nicknames.tsv) for the bundled lexicon; default: the repository's lists in data/lexicon")
set(NEREVO_LEXICON_PUBLIC_KEY "" CACHE STRING
  "Base64 DER SubjectPublicKeyInfo of the P-256 key that verifies lexicon files; default: a throw-away key made in the build folder, which also signs the bundled lexicon")

if(NEREVO_LEXICON_DATA)
  get_filename_component(NEREVO_LEXICON_DATA_DIR "${NEREVO_LEXICON_DATA}" ABSOLUTE
    BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${NEREVO_LEXICON_DATA_DIR}/securities.tsv")
    message(FATAL_ERROR "NEREVO_LEXICON_DATA: no securities.tsv in ${NEREVO_LEXICON_DATA_DIR}")
  endif()
else()
  set(NEREVO_LEXICON_DATA_DIR "${PROJECT_SOURCE_DIR}/data/lexicon")
endif()
message(STATUS "Bundled lexicon from ${NEREVO_LEXICON_DATA_DIR}")

# Keep this path the one place that says where the bundled lexicon lives.
set(NEREVO_BUNDLED_LEXICON "${PROJECT_BINARY_DIR}/resources/lexicon.json")

if(NEREVO_LEXICON_PUBLIC_KEY)
  # The matching private key stays with whoever publishes lexicon files; the build cannot sign.
  set(NEREVO_LEXICON_SIGNING_KEY "")
  set(NEREVO_LEXICON_PUBLIC_KEY_VALUE "${NEREVO_LEXICON_PUBLIC_KEY}")
else()
  find_program(NEREVO_OPENSSL_PROGRAM openssl REQUIRED)
  set(key_dir "${PROJECT_BINARY_DIR}/lexicon-key")
  set(NEREVO_LEXICON_SIGNING_KEY "${key_dir}/throwaway-signing-key.pem")
  if(NOT EXISTS "${NEREVO_LEXICON_SIGNING_KEY}")
    file(MAKE_DIRECTORY "${key_dir}")
    file(CHMOD "${key_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(
      COMMAND "${NEREVO_OPENSSL_PROGRAM}" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256
              -out "${NEREVO_LEXICON_SIGNING_KEY}"
      RESULT_VARIABLE status ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Cannot make the throw-away lexicon key: ${output}")
    endif()
    file(CHMOD "${NEREVO_LEXICON_SIGNING_KEY}" PERMISSIONS OWNER_READ OWNER_WRITE)
    message(STATUS "Made a throw-away lexicon signing key in ${key_dir}")
  endif()
  execute_process(
    COMMAND "${NEREVO_OPENSSL_PROGRAM}" pkey -in "${NEREVO_LEXICON_SIGNING_KEY}" -pubout -outform DER
    COMMAND "${NEREVO_OPENSSL_PROGRAM}" base64 -A
    RESULTS_VARIABLE statuses OUTPUT_VARIABLE NEREVO_LEXICON_PUBLIC_KEY_VALUE
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE output)
  if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "Cannot read the throw-away lexicon key: ${output}")
  endif()
endif()

# A P-256 SubjectPublicKeyInfo is 91 bytes, 124 characters of base64. The value goes into a C++
# string literal, so nothing else may pass.
if(NOT NEREVO_LEXICON_PUBLIC_KEY_VALUE MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "NEREVO_LEXICON_PUBLIC_KEY is not base64: ${NEREVO_LEXICON_PUBLIC_KEY_VALUE}")
endif()

# The lexicon download server: a host name or IPv4 address, optionally with ":port", reached
# over HTTPS at /update/lexicon.json and /update/lexicon.json.sig. Empty: no download source.
set(NEREVO_LEXICON_HOST "" CACHE STRING
  "Host (or host:port) of the lexicon download server; empty: this build downloads no lexicon")
if(NEREVO_LEXICON_HOST)
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  string(LENGTH "${NEREVO_LEXICON_HOST}" host_length)
  if(NOT NEREVO_LEXICON_HOST MATCHES "^${label}(\\.${label})*(:[0-9]+)?$" OR host_length GREATER 259)
    message(FATAL_ERROR "NEREVO_LEXICON_HOST is not a host or host:port: ${NEREVO_LEXICON_HOST}")
  endif()
  if(NEREVO_LEXICON_HOST MATCHES ":0*([0-9]+)$")
    string(LENGTH "${CMAKE_MATCH_1}" port_digits)
    if(port_digits GREATER 5 OR CMAKE_MATCH_1 LESS 1 OR CMAKE_MATCH_1 GREATER 65535)
      message(FATAL_ERROR "NEREVO_LEXICON_HOST has no valid port: ${NEREVO_LEXICON_HOST}")
    endif()
  endif()
  message(STATUS "Lexicon downloads from https://${NEREVO_LEXICON_HOST}/update/")
else()
  message(STATUS "No lexicon download source (NEREVO_LEXICON_HOST is empty)")
endif()

set(NEREVO_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/LexiconBuildSettings.h.in"
  "${NEREVO_GENERATED_DIR}/recognition/LexiconBuildSettings.h" @ONLY)
