// A market application for the jump tests, seen by the accessibility bus. Its quote page holds
// a quote table, a search field "代码/名称" and a label with the last code entered there; each
// key press and release and each Return (with the field's text) goes to the key log. Once its
// window is on screen it prints "window <X window id>" and "ready" on stdout.
//
//   nerevo_fake_market [--title T] [--keylog FILE] [--fullscreen] [--sprite]
//                      [--signin title|password|button] [--signin-ms N]
//                      [--late-ms N] [--flood BYTES] [--exit N] [--stderr TEXT]
//                      [--accessibility-from-environment]
//
// --sprite gives the focus to the quote table, which takes a typed code itself, as the keyboard
// sprite of a market application does: letters and digits collect, Return enters them.
// --signin shows a sign-in page instead (a sign-in window title, a password field, or a text
// field with a "Log In" button), for N ms when --signin-ms is given, then the quote page.
// --late-ms shows the window only after N ms. --flood writes that many bytes to stdout and to
// stderr first. --exit writes --stderr (and a line feed) to stderr and ends with status N
// before any window. --accessibility-from-environment leaves it to the environment whether the
// program joins the accessibility bus, as any Qt program does; else it always joins, before its
// window shows.

#include "KeyLog.h"

#include <QAccessible>
#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace {

void flood(long long bytes) {
    const std::string chunk(4095, 'x');
    for (long long written = 0; written < bytes; written += 4096) {
        for (FILE* stream : {stdout, stderr}) {
            std::fputs(chunk.c_str(), stream);
            std::fputc('\n', stream);
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The quote table's keyboard sprite.
class Sprite : public QObject {
public:
    Sprite(QWidget* table, QLabel* last, nerevo::test::KeyLog& log)
        : QObject(table)
        , last_(last)
        , log_(log) {
        table->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
            log_.note("return text=" + nerevo::test::KeyLog::escaped(typed_));
            last_->setText("最近代码：" + typed_);
            typed_.clear();
            return true;
        }
        if (press->text().size() == 1 && press->text().front().isLetterOrNumber()) {
            typed_ += press->text();
            return true;
        }
        return false;
    }

private:
    QLabel* last_;
    nerevo::test::KeyLog& log_;
    QString typed_;
};

// The window's pages are made anew each time, so that nothing of an earlier page stays in the
// accessibility tree.
class MarketWindow : public QWidget {
public:
    MarketWindow(const QString& title, nerevo::test::KeyLog& log, bool sprite)
        : title_(title)
        , log_(log)
        , sprite_(sprite) {
        setWindowTitle(title);
        new QVBoxLayout(this);
        resize(720, 480);
        move(60, 60);
    }

    void showQuotePage() {
        setWindowTitle(title_);
        auto* page = replacePage();
        // The table comes first among the page's children, the search field above it on screen.
        auto* table = new QTableWidget(4, 4, page);
        table->setAccessibleName(QStringLiteral("行情"));
        table->setHorizontalHeaderLabels({"代码", "名称", "最新", "涨跌幅"});
        const char* rows[][4] = {{"600519", "贵州茅台", "1688.00", "+0.52%"},
                                 {"000001", "平安银行", "10.86", "-0.18%"},
                                 {"300750", "宁德时代", "192.30", "+1.07%"},
                                 {"00700", "腾讯控股", "368.20", "+0.33%"}};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                table->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
            }
        }
        auto* search = new QLineEdit(page);
        search->setAccessibleName(QStringLiteral("代码/名称"));
        search->setPlaceholderText(QStringLiteral("代码/名称"));
        auto* last = new QLabel(QStringLiteral("最近代码：无"), page);
        QObject::connect(search, &QLineEdit::returnPressed, [this, search, last] {
            log_.note("return text=" + nerevo::test::KeyLog::escaped(search->text()));
            last->setText("最近代码：" + search->text());
        });
        page->layout()->addWidget(search);
        page->layout()->addWidget(table);
        page->layout()->addWidget(last);
        if (sprite_) {
            new Sprite(table, last, log_);
            table->setFocus();
        } else {
            search->setFocus();
        }
    }

    void showSignInPage(const QString& kind) {
        auto* page = replacePage();
        if (kind == "title") {
            setWindowTitle("登录 - " + title_);
            page->layout()->addWidget(new QLabel(QStringLiteral("正在连接行情服务器"), page));
            return;
        }
        auto* account = new QLineEdit(page);
        account->setAccessibleName(QStringLiteral("账号"));
        page->layout()->addWidget(account);
        if (kind == "password") {
            auto* password = new QLineEdit(page);
            password->setEchoMode(QLineEdit::Password);
            page->layout()->addWidget(password);
        } else {
            page->layout()->addWidget(new QPushButton(QStringLiteral(" Log In "), page));
        }
        account->setFocus();
    }

private:
    QWidget* replacePage() {
        delete page_;
        page_ = new QWidget(this);
        new QVBoxLayout(page_);
        layout()->addWidget(page_);
        return page_;
    }

    QString title_;
    nerevo::test::KeyLog& log_;
    bool sprite_;
    QWidget* page_ = nullptr;
};

// Runs the task once the accessibility bridge is up (it connects to its bus a moment after the
// application object is made; at most 5 s), at once for a program that does not join: an
// application on the bus from its first window, not one that shows it and joins later.
void onceOnTheBus(bool joins, std::function<void()> task) {
    if (!joins || QAccessible::isActive()) {
        task();
        return;
    }
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, limit = QDeadlineTimer(5000), task = std::move(task)] {
                         if (QAccessible::isActive() || limit.hasExpired()) {
                             poll->stop();
                             poll->deleteLater();
                             task();
                         }
                     });
    poll->start();
}

} // namespace

int main(int argc, char** argv) {
    // Read before the application object, which starts the accessibility bridge or not.
    const auto fromEnvironment = std::string_view("--accessibility-from-environment");
    const bool joins = std::find(argv + 1, argv + argc, fromEnvironment) == argv + argc;
    if (joins) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("nerevo-fake-market"));

    QCommandLineParser parser;
    const QCommandLineOption title("title", "window title", "text", "同花顺");
    const QCommandLineOption keylog("keylog", "key log file", "file");
    const QCommandLineOption signin("signin", "sign-in page", "title|password|button");
    const QCommandLineOption signinMs("signin-ms", "sign-in page for", "ms", "0");
    const QCommandLineOption lateMs("late-ms", "window after", "ms", "0");
    const QCommandLineOption floodBytes("flood", "bytes on stdout and stderr", "bytes", "0");
    const QCommandLineOption exitStatus("exit", "exit status", "n");
    const QCommandLineOption stderrText("stderr", "error line", "text");
    const QCommandLineOption fullScreen("fullscreen", "full screen");
    const QCommandLineOption sprite("sprite", "the quote table takes the code");
    const QCommandLineOption environment("accessibility-from-environment",
                                         "the bridge as the environment asks");
    parser.addOptions({title, keylog, signin, signinMs, lateMs, floodBytes, exitStatus, stderrText,
                       fullScreen, sprite, environment});
    parser.process(app);

    flood(parser.value(floodBytes).toLongLong());
    if (parser.isSet(exitStatus)) {
        if (parser.isSet(stderrText)) {
            std::fputs((parser.value(stderrText) + '\n').toUtf8().constData(), stderr);
            std::fflush(stderr);
        }
        return parser.value(exitStatus).toInt();
    }

    nerevo::test::KeyLog log(parser.value(keylog));
    MarketWindow window(parser.value(title), log, parser.isSet(sprite));
    if (parser.isSet(signin)) {
        window.showSignInPage(parser.value(signin));
        if (const int ms = parser.value(signinMs).toInt(); ms > 0) {
            QTimer::singleShot(ms, [&] { window.showQuotePage(); });
        }
    } else {
        window.showQuotePage();
    }
    onceOnTheBus(joins, [&] {
        QTimer::singleShot(parser.value(lateMs).toInt(), [&] {
            if (parser.isSet(fullScreen)) {
                window.showFullScreen();
            } else {
                window.show();
            }
            QTimer::singleShot(300, [&] {
                say(QStringLiteral("window %1").arg(window.winId()));
                say("ready");
            });
        });
    });
    return app.exec();
}
