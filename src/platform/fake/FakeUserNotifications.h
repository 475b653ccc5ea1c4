#pragma once

// Notifications that are only recorded; a test clicks one by its user info.

#include "platform/UserNotifications.h"

#include <vector>

namespace nerevo::platform::fake {

class FakeUserNotifications final : public UserNotifications {
public:
    void post(const Notification& notification) override {
        if (allowed) {
            posted.push_back(notification);
        }
    }
    void setOnClick(OnClick onClick) override { onClick_ = std::move(onClick); }
    void click(const UserInfo& userInfo) {
        if (onClick_) {
            onClick_(userInfo);
        }
    }

    // False: as on a desktop without a notification server.
    bool allowed = true;
    std::vector<Notification> posted;

private:
    OnClick onClick_;
};

} // namespace nerevo::platform::fake
