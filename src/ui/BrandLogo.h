#pragma once

#include "ui/base/PaperPalette.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace nerevo {

// The two logo pictures of a folder: "brand-color.png" for light backgrounds and
// "brand-reverse.png" for dark ones. Each is read once, on first use, and kept; a missing or
// unreadable file stays missing. Main thread only.
class BrandLogoImages {
public:
    explicit BrandLogoImages(QString folder);

    // The pictures built into the program.
    static const BrandLogoImages& shared();

    const QImage* colorLogo() const;
    const QImage* reverseLogo() const;
    // The reversed logo in the dark appearance, the colour logo otherwise.
    const QImage* logoFor(Appearance appearance) const;

    // The logo as an 18 x 18 pt icon (with renditions for 1x to 3x screens).
    std::optional<QIcon> statusItemImage(bool dark) const;
    // The colour logo as an 18 x 18 pt mask icon that the tray draws in its own ink.
    std::optional<QIcon> statusItemTemplateImage() const;

private:
    const QImage* load(std::optional<QImage>& slot, const char* name) const;

    QString folder_;
    mutable std::optional<QImage> color_;
    mutable std::optional<QImage> reverse_;
};

namespace BrandLogo {
// The desktop's own dark mode, whatever the application's appearance setting says.
bool isSystemDark();
std::optional<QIcon> statusItemImage(bool dark);
std::optional<QIcon> statusItemTemplateImage();
} // namespace BrandLogo

// Shows the logo that suits the appearance it is drawn in, scaled proportionally up or down
// and centred.
class BrandLogoView final : public QWidget {
    Q_OBJECT

public:
    explicit BrandLogoView(QWidget* parent = nullptr,
                           const BrandLogoImages& images = BrandLogoImages::shared());

    // The picture shown now; null when that logo is missing.
    const QImage* image() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const BrandLogoImages& images_;
};

} // namespace nerevo
