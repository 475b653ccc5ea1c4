#pragma once

#include "platform/HttpClient.h"

#include <filesystem>
#include <memory>

namespace nerevo::platform {

// HTTPS through libcurl, one request after another on a thread of the client's own. Servers are
// trusted through the system's certificate store; when a file of PEM certificates is given,
// through those alone (tests trust their own authority this way; the client itself reads no
// setting or environment variable that could add one).
std::unique_ptr<HttpClient> makeCurlHttpClient(MainQueue& main,
                                               std::filesystem::path trustedCertificates = {});

} // namespace nerevo::platform
