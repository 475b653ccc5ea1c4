#include "platform/qt/PortalSystemAppearance.h"

#include "platform/Files.h"
#include "platform/fake/FakePlatform.h"
#include "platform/qt/QtMainQueue.h"
#include "support/PrivateBus.h"
#include "support/QtTestApp.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMap>
#include <QProcess>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

using namespace nerevo::platform;
using nerevo::test::PrivateBus;
using nerevo::test::qtApp;
using nerevo::test::waitUntil;
namespace fs = std::filesystem;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");

} // namespace

// The portal's Settings interface as xdg-desktop-portal offers it: Read wraps the value in one
// variant more, and every change is signalled.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QMap<QString, QVariant> values;

    void change(const QString& ns, const QString& key, const QVariant& value) {
        values[ns + QLatin1Char(' ') + key] = value;
        emit SettingChanged(ns, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString& ns, const QString& key) {
        const auto it = values.constFind(ns + QLatin1Char(' ') + key);
        if (it == values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

signals:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

namespace {

class PortalSystemAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        bus_ = std::make_unique<PrivateBus>();
        if (!bus_->ok()) {
            GTEST_SKIP() << "dbus-daemon could not be started";
        }
    }

    // Puts the fake portal on the bus under its well-known name.
    void offerPortal() {
        QDBusConnection server = bus_->connect(QStringLiteral("portal"));
        ASSERT_TRUE(server.registerService(kService));
        ASSERT_TRUE(server.registerObject(
            kPath, &portal_, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }

    std::unique_ptr<qt::PortalSystemAppearance> reader(qt::DesktopSources sources = {}) {
        auto r = std::make_unique<qt::PortalSystemAppearance>(
            queue_, bus_->connect(QStringLiteral("client")), std::move(sources));
        r->observe([this] { ++changes_; });
        return r;
    }

    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    qt::QtMainQueue queue_;
    std::unique_ptr<PrivateBus> bus_;
    FakePortal portal_;
    int changes_ = 0;
};

TEST_F(PortalSystemAppearanceTest, FollowsThePortalsColourSchemeAndAnimations) {
    portal_.values[kAppearance + " color-scheme"] = QVariant::fromValue(1u);
    portal_.values[kGnome + " enable-animations"] = false;
    offerPortal();
    auto r = reader();
    r->start();
    ASSERT_TRUE(waitUntil([&] { return r->state() == SystemAppearance::State{true, true}; }));
    const int before = changes_;

    portal_.change(kAppearance, "color-scheme", QVariant::fromValue(2u));
    ASSERT_TRUE(waitUntil([&] { return !r->state().dark; }));
    EXPECT_EQ(changes_, before + 1);
    portal_.change(kGnome, "enable-animations", true);
    ASSERT_TRUE(waitUntil([&] { return !r->state().reduceMotion; }));
    // A key of no interest changes nothing.
    portal_.change(kGnome, "font-name", QStringLiteral("Cantarell 11"));
    portal_.change(kAppearance, "color-scheme", QStringLiteral("dark")); // mistyped: ignored
    QCoreApplication::processEvents();
    EXPECT_EQ(r->state(), (SystemAppearance::State{false, false}));
}

TEST_F(PortalSystemAppearanceTest, WithoutAPreferenceTheGtkThemeDecides) {
    portal_.values[kAppearance + " color-scheme"] = QVariant::fromValue(0u);
    portal_.values[kGnome + " gtk-theme"] = QStringLiteral("Yaru-dark");
    offerPortal();
    auto r = reader();
    r->start();
    ASSERT_TRUE(waitUntil([&] { return r->state().dark; }));
    portal_.change(kGnome, "gtk-theme", QStringLiteral("Yaru"));
    ASSERT_TRUE(waitUntil([&] { return !r->state().dark; }));
}

TEST_F(PortalSystemAppearanceTest, WithoutAPortalGtkSettingsAreReadAndWatched) {
    fake::TemporaryDirectory dir;
    const fs::path gtk3 = dir.path() / "gtk-3.0" / "settings.ini";
    fs::create_directories(gtk3.parent_path());
    fs::create_directories(dir.path() / "gtk-4.0");
    std::error_code ec;
    ASSERT_TRUE(writeFileAtomically(
        gtk3, "[Settings]\ngtk-application-prefer-dark-theme=1\ngtk-enable-animations=false\n",
        ec));
    qt::DesktopSources sources;
    sources.gtkSettingsFiles = {dir.path() / "gtk-4.0" / "settings.ini", gtk3};
    auto r = reader(sources);
    r->start();
    ASSERT_TRUE(waitUntil([&] { return r->state() == SystemAppearance::State{true, true}; }));

    // Replaced the way settings tools do it: a new file renamed over the old one.
    ASSERT_TRUE(writeFileAtomically(gtk3, "[Settings]\ngtk-theme-name=Adwaita\n", ec));
    ASSERT_TRUE(waitUntil([&] { return r->state() == SystemAppearance::State{false, false}; }));

    // A gtk-4.0 file that appears later takes precedence.
    ASSERT_TRUE(writeFileAtomically(dir.path() / "gtk-4.0" / "settings.ini",
                                    "[Settings]\ngtk-theme-name=Adwaita-dark\n", ec));
    EXPECT_TRUE(waitUntil([&] { return r->state().dark; }));
}

TEST_F(PortalSystemAppearanceTest, GtkThemeVariableAndNoBusAtAll) {
    qt::DesktopSources sources;
    sources.gtkThemeVariable = "Adwaita:dark";
    qt::PortalSystemAppearance r(queue_, QDBusConnection(QStringLiteral("no-such-connection")),
                                 sources);
    r.start();
    EXPECT_TRUE(waitUntil([&] { return r.state().dark; }));
    EXPECT_FALSE(r.state().reduceMotion);
}

} // namespace

#include "PortalSystemAppearanceTest.moc"
