#pragma once

// Desktop notifications: post one with a title, a plain-text body and optional user info, and
// hear which one the user clicked. A desktop without a notification server counts as not
// allowing them: posts are then dropped without a word. Main thread only; nothing blocks.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace nerevo::platform {

class MainQueue;

class UserNotifications {
public:
    using UserInfo = std::map<std::string, std::string>;
    struct Notification {
        std::string identifier;
        std::string title;
        // Plain text, shown as written.
        std::string body;
        // Only a notification with user info can be clicked.
        UserInfo userInfo;
    };
    using OnClick = std::function<void(const UserInfo&)>;

    virtual ~UserNotifications() = default;
    virtual void post(const Notification& notification) = 0;
    // Called on the main queue with the user info of a clicked notification.
    virtual void setOnClick(OnClick onClick) = 0;
};

} // namespace nerevo::platform
