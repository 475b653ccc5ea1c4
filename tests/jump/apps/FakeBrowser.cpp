// A browser for the jump tests. It appends its arguments to the file NEREVO_FAKE_BROWSER_LOG
// names, as one line of JSON ("["argv0","--flag","https://…"]"). Started under the name
// "xdg-open" it ends at once with status 0, as that opener does; with --exit N it ends with
// status N; otherwise it shows a window with the address that writes its keys to --keylog.
//
//   nerevo_fake_browser [--exit N] [--keylog FILE] [ADDRESS…]

#include "KeyLog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QJsonArray arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (QFile record(qEnvironmentVariable("NEREVO_FAKE_BROWSER_LOG"));
        !record.fileName().isEmpty() && record.open(QIODevice::Append)) {
        record.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n');
    }
    if (QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() == "xdg-open") {
        return 0;
    }

    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("nerevo-fake-browser"));
    QCommandLineParser parser;
    const QCommandLineOption exitStatus("exit", "exit status", "n");
    const QCommandLineOption keylog("keylog", "key log file", "file");
    parser.addOptions({exitStatus, keylog});
    parser.addPositionalArgument("address", "addresses to show");
    parser.process(app);
    if (parser.isSet(exitStatus)) {
        return parser.value(exitStatus).toInt();
    }
    nerevo::test::KeyLog log(parser.value(keylog));
    QLabel window(parser.positionalArguments().join('\n'));
    window.setWindowTitle(QStringLiteral("假浏览器"));
    window.resize(640, 400);
    window.show();
    QTimer::singleShot(300, [&] {
        std::printf("window %llu\nready\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}
