#pragma once

#include "platform/DnsServiceDiscovery.h"

#include <memory>

namespace nerevo::platform {

// DNS-SD through the avahi-daemon on the system bus. Each browse and each advertisement has its
// own client and event thread; a daemon that is not running (or stops) is reported as a browse
// failure or an advertisement failure.
std::unique_ptr<DnsServiceDiscovery> makeAvahiServiceDiscovery();

} // namespace nerevo::platform
