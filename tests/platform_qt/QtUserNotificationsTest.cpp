#include "platform/qt/QtUserNotifications.h"

#include "support/PrivateBus.h"
#include "support/QtTestApp.h"

#include <QDBusConnection>
#include <QVariantMap>
#include <memory>

#include <gtest/gtest.h>

using namespace nerevo::platform;
using nerevo::test::PrivateBus;
using nerevo::test::qtApp;
using nerevo::test::waitUntil;

// A notification server that records what it is asked to show and clicks on request.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
    };
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    std::vector<Shown> shown;

    void click(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }
    void close(uint id) { emit NotificationClosed(id, 2); }

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.push_back({summary, body, actions});
        return uint(shown.size());
    }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

namespace {

class QtUserNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        bus_ = std::make_unique<PrivateBus>();
        if (!bus_->ok()) {
            GTEST_SKIP() << "dbus-daemon could not be started";
        }
        notifications_ = qt::makeUserNotifications(bus_->connect(QStringLiteral("client")));
        notifications_->setOnClick(
            [this](const UserNotifications::UserInfo& info) { clicked_.push_back(info); });
    }
    void TearDown() override {
        notifications_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }
    void offerServer() {
        QDBusConnection server = bus_->connect(QStringLiteral("server"));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(server.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &server_,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }

    std::unique_ptr<PrivateBus> bus_;
    FakeNotificationServer server_;
    std::unique_ptr<UserNotifications> notifications_;
    std::vector<UserNotifications::UserInfo> clicked_;
};

TEST_F(QtUserNotificationsTest, TextsArriveAsPostedAndOnlyThoseWithInfoCanBeClicked) {
    offerServer();
    notifications_->post({"a", "已跳转", "贵州茅台 600519 → 同花顺 <b>&'\"", {}});
    notifications_->post({"b", "另一台电脑发来：贵州茅台", "打开", {{"code", "600519"}}});
    ASSERT_TRUE(waitUntil([this] { return server_.shown.size() == 2; }));
    EXPECT_EQ(server_.shown[0].summary, QStringLiteral("已跳转"));
    EXPECT_EQ(server_.shown[0].body, QStringLiteral("贵州茅台 600519 → 同花顺 <b>&'\""))
        << "no markup: the body as it is";
    EXPECT_TRUE(server_.shown[0].actions.isEmpty());
    EXPECT_EQ(server_.shown[1].actions.value(0), QStringLiteral("default"));

    server_.click(1);
    server_.click(2);
    ASSERT_TRUE(waitUntil([this] { return !clicked_.empty(); }));
    EXPECT_EQ(clicked_, (std::vector<UserNotifications::UserInfo>{{{"code", "600519"}}}));

    // Closed, it is forgotten.
    server_.close(2);
    notifications_->post({"c", "跨设备", "已发到另一台打开 贵州茅台", {}});
    ASSERT_TRUE(waitUntil([this] { return server_.shown.size() == 3; }));
    server_.click(2);
    notifications_->post({"d", "跨设备", "x", {}});
    ASSERT_TRUE(waitUntil([this] { return server_.shown.size() == 4; }));
    EXPECT_EQ(clicked_.size(), 1u);
}

TEST_F(QtUserNotificationsTest, AServerThatReadsMarkupGetsTheBodyEscaped) {
    server_.capabilities << QStringLiteral("body-markup");
    offerServer();
    notifications_->post({"a", "已跳转", "A&B <c> \"d\" 'e'", {}});
    ASSERT_TRUE(waitUntil([this] { return server_.shown.size() == 1; }));
    EXPECT_EQ(server_.shown[0].body, QStringLiteral("A&amp;B &lt;c&gt; &quot;d&quot; &#39;e&#39;"));
}

TEST_F(QtUserNotificationsTest, WithoutAServerNothingHappens) {
    notifications_->post({"a", "已跳转", "x", {}});
    // The question to the missing server comes back as an error; then the server appears.
    waitUntil([] { return false; }, 300);
    offerServer();
    notifications_->post({"b", "已跳转", "y", {}});
    ASSERT_TRUE(waitUntil([this] { return server_.shown.size() == 1; }));
    EXPECT_EQ(server_.shown[0].body, QStringLiteral("y"));
}

} // namespace

#include "QtUserNotificationsTest.moc"
