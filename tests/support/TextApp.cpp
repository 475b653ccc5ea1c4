// A small text application for the desktop tests: a line edit, a text area and a password
// field with the texts given on the command line, exposed to the accessibility bus. Once its
// window is on screen it prints, one per line on stdout, where things are in root-window
// pixels:
//   window <X window id>
//   line|area|password <x> <y> <width> <height>
//   word <x> <y>        the middle of the --word text inside the line edit
//   button <x> <y> <width> <height>   with --button, which prints "clicked" when pressed
//   ready
// Commands on stdin when it is a pipe, one per line: "select <start> <length>" selects in the
// line edit, "focus line|area|password" moves the focus, "fill <n>" fills the text area with n
// characters (lines of 99 "x" and a line feed), "quit" ends the program, as does the
// end of the pipe (the test is gone). Each command is answered "ok". With --keys every key press
// that reaches it is printed as "key <the key sequence>" ("key Ctrl+C", "key X").
//
//   nerevo_test_textapp [--title T] [--line TEXT] [--area TEXT] [--password TEXT]
//                       [--word W] [--focus line|area|password] [--at X,Y] [--button TEXT]
//                       [--keys]

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exposes where a character is drawn.
class LineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QPoint middleOf(int start, int length) {
        const int keep = cursorPosition();
        setCursorPosition(start);
        const QRect first = cursorRect();
        setCursorPosition(start + length);
        const QRect last = cursorRect();
        setCursorPosition(keep);
        return mapToGlobal(
            QPoint((first.center().x() + last.center().x()) / 2, first.center().y()));
    }
};

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString where(const char* name, QWidget* widget) {
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(name)
        .arg(origin.x())
        .arg(origin.y())
        .arg(widget->width())
        .arg(widget->height());
}

// Prints the key presses the application receives.
class KeyReporter final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once, where Qt first delivers it: the window's focused field (also while another
        // program is active, as for a key sent to the window).
        const auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        if (event->type() == QEvent::KeyPress && widget &&
            widget == (widget->window()->focusWidget() ? widget->window()->focusWidget()
                                                       : widget->window())) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int modifiers = int(key->modifiers() & ~Qt::KeypadModifier);
            say(QStringLiteral("key ") + QKeySequence(key->key() | modifiers).toString());
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // The accessibility bridge is on even where no screen reader asked for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("nerevo-test-textapp"));

    QCommandLineParser parser;
    const QCommandLineOption title(QStringLiteral("title"), "window title", "text",
                                   "Nerevo test text");
    const QCommandLineOption line(QStringLiteral("line"), "line edit text", "text",
                                  "今天买了 贵州茅台 600519 和 AAPL 看看");
    const QCommandLineOption area(QStringLiteral("area"), "text area text", "text",
                                  "第一行 腾讯控股 00700\n第二行 宁德时代 300750");
    const QCommandLineOption password(QStringLiteral("password"), "password text", "text",
                                      "secret600519");
    const QCommandLineOption word(QStringLiteral("word"), "a word of the line edit", "text",
                                  "600519");
    const QCommandLineOption focus(QStringLiteral("focus"), "focused field", "name", "line");
    const QCommandLineOption at(QStringLiteral("at"), "window position", "x,y", "40,40");
    const QCommandLineOption button(QStringLiteral("button"), "a button", "text");
    const QCommandLineOption keys(QStringLiteral("keys"), "print the key presses");
    parser.addOptions({title, line, area, password, word, focus, at, button, keys});
    parser.process(app);
    KeyReporter reporter;
    if (parser.isSet(keys)) {
        app.installEventFilter(&reporter);
    }

    QWidget window;
    window.setWindowTitle(parser.value(title));
    auto* layout = new QVBoxLayout(&window);
    auto* lineEdit = new LineEdit(parser.value(line));
    lineEdit->setObjectName("line");
    lineEdit->setAccessibleName("line");
    auto* textArea = new QPlainTextEdit(parser.value(area));
    textArea->setObjectName("area");
    textArea->setAccessibleName("area");
    auto* passwordField = new QLineEdit(parser.value(password));
    passwordField->setEchoMode(QLineEdit::Password);
    passwordField->setObjectName("password");
    passwordField->setAccessibleName("password");
    QFont font = window.font();
    font.setPointSize(14);
    window.setFont(font);
    layout->addWidget(lineEdit);
    layout->addWidget(textArea);
    layout->addWidget(passwordField);
    QPushButton* pushButton = nullptr;
    if (parser.isSet(button)) {
        pushButton = new QPushButton(parser.value(button));
        QObject::connect(pushButton, &QPushButton::clicked, [] { say("clicked"); });
        layout->addWidget(pushButton);
    }
    const QStringList position = parser.value(at).split(',');
    window.resize(520, 260);
    window.move(position.value(0).toInt(), position.value(1).toInt());

    auto fields = [&](const QString& name) -> QWidget* {
        if (name == "area") {
            return textArea;
        }
        if (name == "password") {
            return passwordField;
        }
        return lineEdit;
    };
    window.show();
    fields(parser.value(focus))->setFocus();

    struct stat in {};
    const bool piped = ::fstat(STDIN_FILENO, &in) == 0 && S_ISFIFO(in.st_mode);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(piped);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        for (const QString& command : QString::fromUtf8(buffer, int(n)).split('\n')) {
            const QStringList parts = command.split(' ', Qt::SkipEmptyParts);
            if (parts.value(0) == "select") {
                lineEdit->setSelection(parts.value(1).toInt(), parts.value(2).toInt());
            } else if (parts.value(0) == "fill") {
                const int size = parts.value(1).toInt();
                QString text = QString(99, 'x').append('\n').repeated(size / 100 + 1);
                textArea->setPlainText(text.left(size));
            } else if (parts.value(0) == "focus") {
                fields(parts.value(1))->setFocus();
            } else if (parts.value(0) == "quit") {
                app.quit();
            }
        }
        say("ok");
    });

    // Reported once the window manager has placed the window and, where it gives the focus to
    // new windows, once this one has it: a focus arriving later would be taken from whatever
    // the test shows next.
    QElapsedTimer sinceShown;
    sinceShown.start();
    QTimer readyCheck;
    readyCheck.setInterval(20);
    QObject::connect(&readyCheck, &QTimer::timeout, [&] {
        const bool placed = sinceShown.elapsed() >= 300;
        const bool settled = window.isActiveWindow() || sinceShown.elapsed() >= 2000;
        if (!placed || !settled) {
            return;
        }
        readyCheck.stop();
        say(QStringLiteral("window %1").arg(window.winId()));
        say(where("line", lineEdit));
        say(where("area", textArea));
        say(where("password", passwordField));
        if (pushButton) {
            say(where("button", pushButton));
        }
        const QString text = lineEdit->text();
        const int start = text.indexOf(parser.value(word));
        if (start >= 0) {
            const QPoint p = lineEdit->middleOf(start, int(parser.value(word).size()));
            say(QStringLiteral("word %1 %2").arg(p.x()).arg(p.y()));
        }
        say("ready");
    });
    readyCheck.start();
    return app.exec();
}
