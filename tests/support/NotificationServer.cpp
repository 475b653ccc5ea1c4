// A freedesktop notification server for the desktop tests: it owns
// "org.freedesktop.Notifications" on the session bus, says it reads body markup (so a client
// must escape what is not meant as markup), and prints each notification it is asked to show:
//   notify <summary> TAB <body>
// "ready" once it owns the name; "taken" when another server has it. It ends with its stdin.
//
//   nerevo_test_notifications

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Line breaks and tabs inside a text would split the printed line.
QString flat(QString text) {
    return text.replace('\n', QStringLiteral("\\n")).replace('\t', QStringLiteral("\\t"));
}

class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    QStringList GetCapabilities() {
        return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        say(QStringLiteral("notify ") + flat(summary) + '\t' + flat(body));
        return ++last_;
    }

private:
    uint last_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Server server;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        say(QStringLiteral("taken"));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            QCoreApplication::quit();
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "NotificationServer.moc"
