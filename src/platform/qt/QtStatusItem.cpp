#include "platform/qt/QtStatusItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cmath>

namespace nerevo::platform::qt {

namespace {

// A tray does not fill a mask with ink of its own here: the mask is drawn in a grey that reads
// on light and on dark panels alike.
const QColor kTemplateInk(0x80, 0x80, 0x80);
constexpr double kDimmedOpacity = 0.45;

QImage toQImage(const Image& image) {
    return QImage(image.rgba.data(), image.width, image.height, int(image.bytesPerRow()),
                  QImage::Format_RGBA8888)
        .copy();
}

QPixmap rendition(const Image& image, bool isTemplate, bool dimmed) {
    QImage source = toQImage(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (isTemplate) {
        QPainter ink(&source);
        ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ink.fillRect(source.rect(), kTemplateInk);
    }
    if (!dimmed) {
        return QPixmap::fromImage(source);
    }
    QImage faded(source.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(kDimmedOpacity);
    painter.drawImage(0, 0, source);
    painter.end();
    return QPixmap::fromImage(faded);
}

StatusItemClick::Kind kindOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Context:
        return StatusItemClick::Kind::context;
    case QSystemTrayIcon::MiddleClick:
        return StatusItemClick::Kind::middle;
    default:
        return StatusItemClick::Kind::trigger;
    }
}

class QtStatusItem final : public StatusItem {
public:
    explicit QtStatusItem(const Screens& screens)
        : screens_(screens) {
        QObject::connect(&icon_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Unknown || !onClick_) {
                                 return;
                             }
                             // The press that activated the icon carried the modifiers.
                             const bool control =
                                 QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
                             onClick_(StatusItemClick{kindOf(reason), control});
                         });
    }

    void setImage(const StatusItemImage& image) override {
        if (image == image_) {
            return;
        }
        image_ = image;
        refreshIcon();
    }
    void setAppearsDisabled(bool dimmed) override {
        if (dimmed == dimmed_) {
            return;
        }
        dimmed_ = dimmed;
        refreshIcon();
    }
    void setToolTip(const std::string& text) override {
        icon_.setToolTip(QString::fromStdString(text));
    }
    void setOnClick(std::function<void(const StatusItemClick&)> onClick) override {
        onClick_ = std::move(onClick);
    }
    void show() override { icon_.show(); }
    bool isTrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    std::optional<Rect> anchor() const override {
        const QRect place = icon_.geometry();
        if (place.isEmpty() || !isTrayAvailable()) {
            return std::nullopt;
        }
        // The toolkit's coordinates are display pixels divided by its scale.
        const QScreen* screen = QGuiApplication::screenAt(place.center());
        const double ratio = screen ? screen->devicePixelRatio() : 1.0;
        const Rect display{place.x() * ratio, place.y() * ratio, place.width() * ratio,
                           place.height() * ratio};
        return screens_.layout().toGlobal(display);
    }

private:
    void refreshIcon() {
        QIcon icon;
        for (const Image& image : image_.renditions) {
            if (!image.empty()) {
                icon.addPixmap(rendition(image, image_.isTemplate, dimmed_));
            }
        }
        icon_.setIcon(icon);
    }

    const Screens& screens_;
    QSystemTrayIcon icon_;
    StatusItemImage image_;
    bool dimmed_ = false;
    std::function<void(const StatusItemClick&)> onClick_;
};

} // namespace

std::unique_ptr<StatusItem> makeStatusItem(const Screens& screens) {
    return std::make_unique<QtStatusItem>(screens);
}

} // namespace nerevo::platform::qt
