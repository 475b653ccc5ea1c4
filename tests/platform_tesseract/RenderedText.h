#pragma once

// Text rendered the way a screen shows it, for the recogniser to read back.

#include "platform/Image.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace nerevo::test {

inline QGuiApplication& guiApp() {
    static int argc = 1;
    static char name[] = "nerevo-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

// Each line in Noto Sans CJK SC at the point size, dark on white, one under the other.
inline QImage renderLines(const QStringList& lines, int width, int height, int pointSize = 28) {
    guiApp();
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(pointSize);
    painter.setFont(font);
    painter.setPen(QColor(0x21, 0x1E, 0x18));
    const int lineHeight = painter.fontMetrics().height() * 3 / 2;
    for (int i = 0; i < lines.size(); ++i) {
        painter.drawText(QRect(24, 16 + i * lineHeight, width - 48, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    return image;
}

inline platform::Image toImage(const QImage& rendered) {
    const QImage rgba = rendered.convertToFormat(QImage::Format_RGBA8888);
    platform::Image image(rgba.width(), rgba.height());
    for (int y = 0; y < rgba.height(); ++y) {
        std::copy_n(rgba.constScanLine(y), std::size_t(rgba.width()) * 4, image.pixel(0, y));
    }
    return image;
}

inline std::string encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace nerevo::test
