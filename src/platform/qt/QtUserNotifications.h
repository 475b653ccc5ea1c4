#pragma once

// Notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Each post first asks the server for its capabilities: no server, and the
// post is dropped; a server that reads markup gets the body escaped. Only a notification with
// user info carries the "default" action, and its info is kept until the server says it
// closed (at most 64 are kept). Needs the application object; main thread only.

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <memory>

namespace nerevo::platform::qt {

std::unique_ptr<UserNotifications>
makeUserNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

// The body as a server that reads markup shows it as plain text.
std::string escapedBody(const std::string& body);

} // namespace nerevo::platform::qt
