// A window another application would show: two lines of text at a known place, for the region
// OCR tests to frame and read. Once it is on screen it prints, one per line on stdout:
//   window <X window id>
//   text <x> <y> <width> <height>   the block of text in root-window pixels
//   ready
// It runs until it is ended.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

const QString kLines[] = {QStringLiteral("今天买了贵州茅台 600519"),
                          QStringLiteral("Kweichow Moutai closed higher")};
constexpr int kMargin = 40;

class TextWindow final : public QWidget {
public:
    TextWindow() {
        setWindowTitle(QStringLiteral("Nerevo test text window"));
        font_ = QFont(QStringLiteral("Noto Sans CJK SC"));
        font_.setPointSize(28);
        const QFontMetrics metrics(font_);
        lineHeight_ = metrics.height() * 3 / 2;
        int width = 0;
        for (const QString& line : kLines) {
            width = std::max(width, metrics.horizontalAdvance(line));
        }
        textSize_ = QSize(width, lineHeight_ * 2);
        resize(textSize_.width() + 2 * kMargin, textSize_.height() + 2 * kMargin);
    }
    QRect textRect() const { return QRect(QPoint(kMargin, kMargin), textSize_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xFA, 0xF7, 0xF0));
        painter.setFont(font_);
        painter.setPen(QColor(0x21, 0x1E, 0x18));
        for (int i = 0; i < 2; ++i) {
            painter.drawText(
                QRect(kMargin, kMargin + i * lineHeight_, textSize_.width(), lineHeight_),
                Qt::AlignLeft | Qt::AlignVCenter, kLines[i]);
        }
    }

private:
    QFont font_;
    int lineHeight_ = 0;
    QSize textSize_;
};

void say(const QString& line) {
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("nerevo-test-textwindow"));
    TextWindow window;
    window.move(120, 160);
    window.show();
    // Once the window manager has placed it.
    QTimer::singleShot(700, &window, [&window] {
        const QRect text = window.textRect().translated(window.mapToGlobal(QPoint(0, 0)));
        say(QStringLiteral("window %1").arg(window.winId()));
        say(QStringLiteral("text %1 %2 %3 %4")
                .arg(text.x())
                .arg(text.y())
                .arg(text.width())
                .arg(text.height()));
        say(QStringLiteral("ready"));
    });
    return app.exec();
}
