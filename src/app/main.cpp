// The program: with a display, the tray application; without one, the recognition self-test.

#include "app/CommandLine.h"
#include "app/DesktopPlatform.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceLock.h"
#include "core/BuildInfo.h"
#include "core/NerevoLog.h"
#include "platform/Paths.h"
#include "platform/qt/QtAlerts.h"
#include "recognition/RecognitionSelfTest.h"
#include "remote/RemoteRuntime.h"

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using namespace nerevo;

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

int runSelfTest() {
    std::cout << "禾鸢：没有图形显示（DISPLAY 未设置），托盘程序不启动，只运行识别自检。\n";
    const RecognitionSelfTest::Outcome outcome = RecognitionSelfTest::run();
    std::cout << "识别自检：" << outcome.passed << "/" << outcome.total << " 通过\n";
    for (const std::string& failure : outcome.failures) {
        std::cout << "  失败：" << failure << "\n";
    }
    return outcome.passed == outcome.total ? 0 : 1;
}

// The toolkit speaks X11 unless the user chose another platform plugin.
void preferX11(const std::vector<std::string>& arguments) {
    const bool chosen =
        std::find(arguments.begin(), arguments.end(), "-platform") != arguments.end();
    const char* plugin = std::getenv("QT_QPA_PLATFORM");
    if (!chosen && !(plugin && *plugin)) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

// SIGTERM and SIGINT end the main loop like a normal quit. They are blocked in every thread
// (before any is started) and read from a descriptor on the main loop.
int blockQuitSignals() {
    sigset_t quitSet;
    sigemptyset(&quitSet);
    sigaddset(&quitSet, SIGTERM);
    sigaddset(&quitSet, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quitSet, nullptr);
    return ::signalfd(-1, &quitSet, SFD_CLOEXEC | SFD_NONBLOCK);
}

} // namespace

int main(int argc, char** argv) {
    const auto& arguments = platform::processArguments();
    switch (const CommandLine::Verdict verdict = CommandLine::read(arguments); verdict.action) {
    case CommandLine::Verdict::Action::help:
        std::cout << CommandLine::usage();
        return 0;
    case CommandLine::Verdict::Action::version:
        std::cout << CommandLine::version() << "\n";
        return 0;
    case CommandLine::Verdict::Action::refuse:
        std::cerr << verdict.problem << "\n\n" << CommandLine::usage();
        return 2;
    case CommandLine::Verdict::Action::run:
        break;
    }
    if (const auto& problem = RemoteRuntime::instanceNameProblem()) {
        std::cerr << *problem << std::endl;
        if (hasDisplay()) {
            preferX11(arguments);
            QApplication app(argc, argv);
            platform::qt::makeQtAlerts()->runModal(
                {"禾鸢没有启动", *problem, {"好"}, platform::Alert::Style::warning});
        }
        return 2;
    }
    if (!hasDisplay()) {
        return runSelfTest();
    }

    const int quitSignals = blockQuitSignals();
    preferX11(arguments);
    QApplication app(argc, argv);
    // No display name: the toolkit would append it to every window title, and each title
    // already names the program ("禾鸢 · 控制台").
    QApplication::setApplicationName(QStringLiteral("Nerevo"));
    QApplication::setApplicationVersion(
        QString::fromUtf8(BuildInfo::version.data(), qsizetype(BuildInfo::version.size())));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(
        InstanceLock::applicationId.data(), qsizetype(InstanceLock::applicationId.size())));
    // A tray program: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    QSocketNotifier signalNotifier(quitSignals, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [quitSignals] {
        signalfd_siginfo info;
        while (::read(quitSignals, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });

    DesktopPlatform desktop([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    std::shared_ptr<AppDelegate> delegate = AppDelegate::create(desktop.shellPlatform());
    desktop.setSettingsSource([weak = std::weak_ptr<AppDelegate>(delegate)] {
        auto self = weak.lock();
        return self ? self->settings() : AppSettingsStore::Snapshot();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate->applicationWillTerminate(); });
    delegate->applicationDidFinishLaunching();
    app.exec();
    // Work the services left on the main queue runs before they go.
    QCoreApplication::processEvents();
    delegate.reset();
    ::close(quitSignals);
    return 0;
}
