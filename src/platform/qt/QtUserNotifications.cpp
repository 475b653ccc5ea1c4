#include "platform/qt/QtUserNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <map>

namespace nerevo::platform::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr std::size_t kKeptLimit = 64;

class DBusUserNotifications final : public QObject, public UserNotifications {
    Q_OBJECT

public:
    explicit DBusUserNotifications(QDBusConnection bus)
        : bus_(std::move(bus)) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint, QString)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(notificationClosed(uint, uint)));
    }

    void post(const Notification& notification) override {
        if (!bus_.isConnected()) {
            return;
        }
        auto* asked = new QDBusPendingCallWatcher(
            bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                          QStringLiteral("GetCapabilities"))),
            this);
        connect(asked, &QDBusPendingCallWatcher::finished, this,
                [this, notification](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    QDBusPendingReply<QStringList> capabilities = *call;
                    if (capabilities.isError()) {
                        return; // no server: not allowed
                    }
                    notify(notification,
                           capabilities.value().contains(QStringLiteral("body-markup")));
                });
    }

    void setOnClick(OnClick onClick) override { onClick_ = std::move(onClick); }

public Q_SLOTS:
    void actionInvoked(uint id, const QString& action) {
        const auto kept = userInfo_.find(id);
        if (kept == userInfo_.end() || action != QStringLiteral("default") || !onClick_) {
            return;
        }
        onClick_(kept->second);
    }
    void notificationClosed(uint id, uint) { forget(id); }

private:
    void notify(const Notification& notification, bool markup) {
        const std::string body = markup ? escapedBody(notification.body) : notification.body;
        QStringList actions;
        if (!notification.userInfo.empty()) {
            actions << QStringLiteral("default") << QStringLiteral("打开");
        }
        QDBusMessage message =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        message << QStringLiteral("禾鸢") << uint(0) << QString()
                << QString::fromStdString(notification.title) << QString::fromStdString(body)
                << actions << QVariantMap() << int(-1);
        auto* sent = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
        connect(sent, &QDBusPendingCallWatcher::finished, this,
                [this, info = notification.userInfo](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    QDBusPendingReply<uint> id = *call;
                    if (id.isError() || info.empty()) {
                        return;
                    }
                    keep(id.value(), info);
                });
    }

    void keep(uint id, const UserInfo& info) {
        if (userInfo_.emplace(id, info).second) {
            order_.push_back(id);
        }
        while (order_.size() > kKeptLimit) {
            userInfo_.erase(order_.front());
            order_.pop_front();
        }
    }
    void forget(uint id) {
        if (userInfo_.erase(id) > 0) {
            std::erase(order_, id);
        }
    }

    QDBusConnection bus_;
    OnClick onClick_;
    std::map<uint, UserInfo> userInfo_;
    std::deque<uint> order_;
};

} // namespace

std::string escapedBody(const std::string& body) {
    std::string out;
    out.reserve(body.size());
    for (char c : body) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::unique_ptr<UserNotifications> makeUserNotifications(QDBusConnection bus) {
    return std::make_unique<DBusUserNotifications>(std::move(bus));
}

} // namespace nerevo::platform::qt

#include "QtUserNotifications.moc"
