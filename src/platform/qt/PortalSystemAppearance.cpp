#include "platform/qt/PortalSystemAppearance.h"

#include "platform/Files.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <cstdlib>

namespace nerevo::platform::qt {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGtkTheme = QStringLiteral("gtk-theme");
const QString kEnableAnimations = QStringLiteral("enable-animations");
constexpr int kCallTimeoutMs = 5000;
constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// The portal wraps values in one variant more than it declares (Read); take them all off.
QVariant unwrap(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// Stores a value of the expected type; a value of any other type leaves the reading unknown.
void store(desktop::DesktopReadings& readings, const QString& ns, const QString& key,
           const QVariant& raw) {
    const QVariant value = unwrap(raw);
    if (ns == kAppearance && key == kColorScheme) {
        if (value.metaType() == QMetaType::fromType<uint>() ||
            value.metaType() == QMetaType::fromType<int>()) {
            readings.colorScheme = value.toUInt();
        }
    } else if (ns == kGnomeInterface && key == kGtkTheme) {
        if (value.metaType() == QMetaType::fromType<QString>()) {
            readings.portalGtkTheme = value.toString().toStdString();
        }
    } else if (ns == kGnomeInterface && key == kEnableAnimations) {
        if (value.metaType() == QMetaType::fromType<bool>()) {
            readings.portalEnableAnimations = value.toBool();
        }
    }
}

desktop::GtkSettingsFile readSettingsFiles(const std::vector<std::filesystem::path>& files) {
    desktop::GtkSettingsFile merged;
    for (const auto& path : files) {
        std::error_code ec;
        if (auto text = readFileLimited(path, kMaxSettingsFileBytes, ec)) {
            merged.fillFrom(desktop::parseGtkSettings(*text));
        }
    }
    return merged;
}

} // namespace

// Receives D-Bus answers and signals, and file changes, on the main thread.
class PortalSystemAppearance::Listener final : public QObject {
    Q_OBJECT

public:
    explicit Listener(PortalSystemAppearance& owner)
        : owner_(owner) {}

    void read(const QString& ns, const QString& key) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
        call << ns << key;
        auto* watcher =
            new QDBusPendingCallWatcher(owner_.bus_.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, ns, key](QDBusPendingCallWatcher* finished) {
                    const QDBusMessage reply = finished->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage &&
                        !reply.arguments().isEmpty()) {
                        changed(ns, key, reply.arguments().constFirst());
                    }
                    finished->deleteLater();
                });
    }

    void watch(const std::vector<std::filesystem::path>& files) {
        files_ = files;
        rewatch();
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &Listener::filesChanged);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &Listener::filesChanged);
    }

public slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        changed(ns, key, QVariant::fromValue(value));
    }

private:
    void changed(const QString& ns, const QString& key, const QVariant& value) {
        desktop::DesktopReadings readings = owner_.readings_;
        store(readings, ns, key, value);
        owner_.setReadings(readings);
    }

    // Watches each settings file and its folder that exist now; a file replaced by a rename, or
    // created later, drops out of or into the list, so this runs again after every change.
    void rewatch() {
        for (const auto& path : files_) {
            for (const auto& watched : {path, path.parent_path()}) {
                const QString name = QString::fromStdString(watched.string());
                if (QFileInfo::exists(name) && !watcher_.files().contains(name) &&
                    !watcher_.directories().contains(name)) {
                    watcher_.addPath(name);
                }
            }
        }
    }

    void filesChanged() {
        rewatch();
        owner_.readFiles();
    }

    PortalSystemAppearance& owner_;
    std::vector<std::filesystem::path> files_;
    QFileSystemWatcher watcher_;
};

DesktopSources DesktopSources::fromEnvironment() {
    DesktopSources sources;
    if (const char* theme = std::getenv("GTK_THEME"); theme && *theme) {
        sources.gtkThemeVariable = theme;
    }
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    }
    if (!config.empty()) {
        sources.gtkSettingsFiles = {config / "gtk-4.0" / "settings.ini",
                                    config / "gtk-3.0" / "settings.ini"};
    }
    return sources;
}

PortalSystemAppearance::PortalSystemAppearance(MainQueue& main, QDBusConnection bus,
                                               DesktopSources sources)
    : main_(main)
    , bus_(std::move(bus))
    , sources_(std::move(sources))
    , alive_(std::make_shared<bool>(true))
    , listener_(std::make_unique<Listener>(*this))
    , files_(SerialQueue::create("nv.appearance")) {
    readings_.gtkThemeVariable = sources_.gtkThemeVariable;
}

PortalSystemAppearance::~PortalSystemAppearance() {
    *alive_ = false;
    // Joins the file reader before the rest goes away.
    files_.reset();
}

void PortalSystemAppearance::start() {
    if (bus_.isConnected()) {
        // The slot is matched by its signature text, which needs the type known by name first.
        qRegisterMetaType<QDBusVariant>();
        bus_.connect(kPortalService, kPortalPath, kSettingsInterface,
                     QStringLiteral("SettingChanged"), listener_.get(),
                     SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        listener_->read(kAppearance, kColorScheme);
        listener_->read(kGnomeInterface, kGtkTheme);
        listener_->read(kGnomeInterface, kEnableAnimations);
    }
    listener_->watch(sources_.gtkSettingsFiles);
    readFiles();
    setReadings(readings_);
}

void PortalSystemAppearance::setReadings(const desktop::DesktopReadings& readings) {
    readings_ = readings;
    publish(desktop::resolveDesktopAppearance(readings_));
}

void PortalSystemAppearance::readFiles() {
    files_->async([this, alive = alive_, paths = sources_.gtkSettingsFiles] {
        desktop::GtkSettingsFile files = readSettingsFiles(paths);
        main_.async([this, alive, files = std::move(files)] {
            if (*alive) {
                desktop::DesktopReadings readings = readings_;
                readings.files = files;
                setReadings(readings);
            }
        });
    });
}

std::shared_ptr<SystemAppearance> makeSystemAppearance(MainQueue& main) {
    auto reader = std::make_shared<PortalSystemAppearance>(main, QDBusConnection::sessionBus(),
                                                           DesktopSources::fromEnvironment());
    reader->start();
    return reader;
}

} // namespace nerevo::platform::qt

#include "PortalSystemAppearance.moc"
