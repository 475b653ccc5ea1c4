#include "UiQtFixture.h"
#include "platform/fake/FakePlatform.h"
#include "ui/BrandLogo.h"
#include "ui/IconStroker.h"
#include "ui/PaperCaretView.h"
#include "ui/UIIconStroke.h"

#include <QFile>
#include <QPainter>
#include <filesystem>

using namespace nerevo;
using nerevo::test::UiQtTest;

namespace {

using IconImageTest = UiQtTest;

int subpaths(const QPainterPath& path) {
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        n += path.elementAt(i).isMoveTo() ? 1 : 0;
    }
    return n;
}

TEST_F(IconImageTest, PathsFollowTheCommands) {
    const QPainterPath x = UIIcons::iconPath(UIIcons::x);
    EXPECT_EQ(subpaths(x), 2);
    EXPECT_EQ(x.boundingRect(), QRectF(6, 6, 12, 12));

    // A closed triangle ends back at its first corner.
    const QPainterPath play = UIIcons::iconPath(UIIcons::play);
    const auto first = play.elementAt(0);
    const auto last = play.elementAt(play.elementCount() - 1);
    EXPECT_EQ(QPointF(first), QPointF(last));

    const QPainterPath fitted =
        UIIcons::iconFitTransform(UIIcons::iconPath(UIIcons::x), 24, QRectF(1, 1, 38, 18));
    EXPECT_EQ(fitted.boundingRect(), QRectF(11 + 6 * 0.75, 1 + 6 * 0.75, 9, 9));
}

TEST_F(IconImageTest, StrokesStayInsideTheRectangle) {
    QImage image = blankImage(60, 40);
    {
        QPainter p(&image);
        UIIcons::strokeIcon(UIIcons::circleHelp, &p, Qt::black, Qt::RoundCap, 24,
                            QRectF(10, 10, 40, 20), 2, Qt::RoundJoin);
    }
    const QRect ink = inkBounds(image);
    EXPECT_TRUE(QRect(10, 10, 40, 20).contains(ink))
        << ink.x() << ',' << ink.y() << ' ' << ink.width() << 'x' << ink.height();
    // Centred: the circle is 20 units of the 24, so as much room on the left as on the right.
    EXPECT_NEAR(ink.left() - 10, 50 - ink.right() - 1, 1);

    for (double width : {0.0, -1.0}) {
        QImage untouched = blankImage(60, 40);
        QPainter p(&untouched);
        UIIcons::strokeIcon(UIIcons::circleHelp, &p, Qt::black, Qt::RoundCap, 24,
                            QRectF(10, 10, 40, 20), width, Qt::RoundJoin);
        p.end();
        EXPECT_TRUE(inkBounds(untouched).isNull()) << width;
    }
}

TEST_F(IconImageTest, TemplateImagesAreAlignedAndDrawnInTheTint) {
    using UIIconStroke::iconTemplateImage;
    EXPECT_EQ(iconTemplateImage(UIIcons::pin, 13.25, 1.5, 2).side(), 13.5);
    EXPECT_EQ(iconTemplateImage(UIIcons::pin, 13.25, 1.5, 1).side(), 13);

    const UIIconStroke::TemplateImage image = iconTemplateImage(
        UIIcons::settings, 13, UIIconStroke::iconTemplateImageDefaultLineWidth, 2);
    EXPECT_FALSE(image.draw(nullptr, QRectF(0, 0, 13, 13), Qt::black));
    QPainter inactive;
    EXPECT_FALSE(image.draw(&inactive, QRectF(0, 0, 13, 13), Qt::black));

    const QColor tint(0x8E, 0x68, 0x1C);
    const QPixmap pixmap = image.pixmap(tint, 2);
    EXPECT_EQ(pixmap.size(), QSize(26, 26));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(13, 13));
    const QImage pixels = pixmap.toImage();
    int inked = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor c = pixels.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++inked;
                EXPECT_EQ(c.rgb(), tint.rgb());
            }
        }
    }
    EXPECT_GT(inked, 20);
}

// The alpha-weighted middle of a column's ink.
double inkCentreY(const QImage& image, int x) {
    double weight = 0, sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const double a = qAlpha(image.pixel(x, y));
        weight += a;
        sum += a * (y + 0.5);
    }
    return weight > 0 ? sum / weight : -1;
}

QImage renderCaret(PaperCaretView& caret) {
    QImage image = UiQtTest::blankImage(caret.width(), caret.height());
    caret.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(IconImageTest, CaretDrawsItsChevronInTheCentredSquare) {
    PaperCaretView caret;
    EXPECT_FALSE(caret.pointsUp());
    EXPECT_EQ(caret.sizeHint(), QSize(16, 16));
    SettingsTheme::setUiScale(1.25);
    EXPECT_EQ(caret.sizeHint(), QSize(20, 20));

    caret.resize(20, 12);
    const QImage down = renderCaret(caret);
    EXPECT_TRUE(QRect(4, 0, 12, 12).contains(inkBounds(down)));
    EXPECT_FALSE(inkBounds(down).isNull());
    // Solid pixels are in textMuted; the chevron's tip is one of them.
    const QColor ink = SettingsTheme::textMuted().resolved(Appearance::light);
    int solid = 0;
    for (int y = 0; y < down.height(); ++y) {
        for (int x = 0; x < down.width(); ++x) {
            if (down.pixelColor(x, y).alpha() == 255) {
                ++solid;
                EXPECT_EQ(down.pixelColor(x, y).rgb(), ink.rgb());
            }
        }
    }
    EXPECT_GT(solid, 0);

    caret.setPointsUp(true);
    const QImage up = renderCaret(caret);
    EXPECT_NE(up, down);
    // Down has its tip below the middle of the centre column, up above it, mirrored.
    const double tipDown = inkCentreY(down, 10);
    const double tipUp = inkCentreY(up, 10);
    EXPECT_GT(tipDown, 6.5);
    EXPECT_LT(tipUp, 5.5);
    EXPECT_NEAR(tipDown - 6, 6 - tipUp, 0.25);
}

TEST_F(IconImageTest, BuiltInLogosAndTheStatusItemImages) {
    const BrandLogoImages& images = BrandLogoImages::shared();
    ASSERT_NE(images.colorLogo(), nullptr);
    ASSERT_NE(images.reverseLogo(), nullptr);
    EXPECT_EQ(images.colorLogo(), images.colorLogo()); // read once, kept
    EXPECT_EQ(images.logoFor(Appearance::dark), images.reverseLogo());
    EXPECT_EQ(images.logoFor(Appearance::light), images.colorLogo());

    const std::optional<QIcon> light = BrandLogo::statusItemImage(BrandLogo::isSystemDark());
    ASSERT_TRUE(light);
    EXPECT_FALSE(BrandLogo::isSystemDark());
    EXPECT_EQ(light->actualSize(QSize(18, 18)), QSize(18, 18));
    EXPECT_TRUE(light->availableSizes().contains(QSize(18, 18)));
    EXPECT_FALSE(light->isMask());
    const QImage lightPixels = light->pixmap(QSize(18, 18)).toImage();
    const QImage darkPixels = BrandLogo::statusItemImage(true)->pixmap(QSize(18, 18)).toImage();
    EXPECT_NE(lightPixels, darkPixels);

    const std::optional<QIcon> mask = BrandLogo::statusItemTemplateImage();
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->isMask());

    // The desktop's mode, not the application's.
    applyAppearancePreference("dark");
    EXPECT_FALSE(BrandLogo::isSystemDark());
    desktop->setDark(true);
    EXPECT_TRUE(BrandLogo::isSystemDark());
}

TEST_F(IconImageTest, LogoViewFollowsTheAppearanceAndSurvivesAMissingPicture) {
    platform::fake::TemporaryDirectory dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/brand/brand-color.png"),
                            folder + QStringLiteral("/brand-color.png")));
    const BrandLogoImages images(folder);

    BrandLogoView view(nullptr, images);
    view.resize(64, 32);
    EXPECT_EQ(view.image(), images.colorLogo());
    EXPECT_EQ(view.sizeHint(), QSize(64, 64));
    QImage drawn = blankImage(64, 32);
    view.render(&drawn);
    const QRect ink = inkBounds(drawn);
    EXPECT_TRUE(QRect(16, 0, 32, 32).contains(ink)); // proportional, centred
    EXPECT_GT(ink.height(), 24);

    desktop->setDark(true);
    EXPECT_EQ(view.image(), nullptr); // no reversed logo in this folder
    EXPECT_EQ(images.statusItemImage(true), std::nullopt);
    QImage empty = blankImage(64, 32);
    view.render(&empty);
    EXPECT_TRUE(inkBounds(empty).isNull());
    EXPECT_TRUE(images.statusItemImage(false).has_value());

    applyAppearancePreference("light");
    EXPECT_EQ(view.image(), images.colorLogo());
}

} // namespace
