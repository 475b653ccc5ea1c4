#include "ui/BrandLogo.h"

#include "ui/AppAppearance.h"

#include <QPainter>
#include <QPixmap>

namespace nerevo {

namespace {

// The pictures are drawn at 4x: a 256-pixel file is a 64-pt logo.
constexpr double kLogoPixelRatio = 4;
constexpr int kStatusItemSide = 18;

QIcon sizedIcon(const QImage& logo) {
    QIcon icon;
    for (int factor = 1; factor <= 3; ++factor) {
        const int side = kStatusItemSide * factor;
        icon.addPixmap(QPixmap::fromImage(
            logo.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return icon;
}

} // namespace

BrandLogoImages::BrandLogoImages(QString folder)
    : folder_(std::move(folder)) {}

const BrandLogoImages& BrandLogoImages::shared() {
    static const BrandLogoImages* images = new BrandLogoImages(QStringLiteral(":/brand"));
    return *images;
}

const QImage* BrandLogoImages::load(std::optional<QImage>& slot, const char* name) const {
    if (!slot) {
        QImage image(folder_ + QLatin1Char('/') + QLatin1String(name));
        if (!image.isNull()) {
            image.setDevicePixelRatio(kLogoPixelRatio);
        }
        slot = std::move(image);
    }
    return slot->isNull() ? nullptr : &*slot;
}

const QImage* BrandLogoImages::colorLogo() const {
    return load(color_, "brand-color.png");
}

const QImage* BrandLogoImages::reverseLogo() const {
    return load(reverse_, "brand-reverse.png");
}

const QImage* BrandLogoImages::logoFor(Appearance appearance) const {
    return appearance == Appearance::dark ? reverseLogo() : colorLogo();
}

std::optional<QIcon> BrandLogoImages::statusItemImage(bool dark) const {
    const QImage* logo = dark ? reverseLogo() : colorLogo();
    if (!logo) {
        return std::nullopt;
    }
    return sizedIcon(*logo);
}

std::optional<QIcon> BrandLogoImages::statusItemTemplateImage() const {
    const QImage* logo = colorLogo();
    if (!logo) {
        return std::nullopt;
    }
    QIcon icon = sizedIcon(*logo);
    icon.setIsMask(true);
    return icon;
}

namespace BrandLogo {

bool isSystemDark() {
    return AppAppearance::shared().systemIsDark();
}

std::optional<QIcon> statusItemImage(bool dark) {
    return BrandLogoImages::shared().statusItemImage(dark);
}

std::optional<QIcon> statusItemTemplateImage() {
    return BrandLogoImages::shared().statusItemTemplateImage();
}

} // namespace BrandLogo

BrandLogoView::BrandLogoView(QWidget* parent, const BrandLogoImages& images)
    : QWidget(parent)
    , images_(images) {
    setAttribute(Qt::WA_TranslucentBackground);
}

const QImage* BrandLogoView::image() const {
    return images_.logoFor(AppAppearance::shared().effective());
}

QSize BrandLogoView::sizeHint() const {
    const QImage* logo = image();
    return logo ? logo->deviceIndependentSize().toSize() : QSize(0, 0);
}

void BrandLogoView::paintEvent(QPaintEvent*) {
    const QImage* logo = image();
    if (!logo) {
        return;
    }
    const QSizeF fitted = logo->deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *logo);
}

} // namespace nerevo
