/*
 * Checks the theme's colours, fonts, lengths, curves, focus ring and elevation levels, and the
 * shadow that those levels set up. The appearance and reduced motion are driven through the
 * fixture's desktop object, and AppAppearance turns its changes into the appearance that tokens
 * resolve against. Painting is judged on blank images by the bounds, colour and alpha of the ink.
 * Font metrics are held against an installed font file, and that test is skipped where the
 * families it needs are missing.
 */
#include "UiQtFixture.h"
#include "ui/LayerShadow.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>

using namespace nerevo;
using nerevo::test::UiQtTest;

namespace {

using ThemeTest = UiQtTest;

// Goes through QColor's own parser, so the expected values don't depend on the token code under
// test.
QColor hex(const char* text) {
    return QColor(QString::fromLatin1(text));
}

TEST_F(ThemeTest, TokensResolveTheirPairForTheAppearanceInEffect) {
    // Each token is looked up by name in the palette and compared for both appearances. Passing
    // the appearance to resolved() makes the check independent of the one in effect.
    for (const auto& [name, token] : SettingsTheme::allTokens()) {
        const PaperColorPair* pair = nullptr;
        for (const auto& entry : PaperPalette::all) {
            if (entry.name == name) {
                pair = entry.pair;
            }
        }
        // Stops the test here for a token without a palette entry, since pair is dereferenced
        // next.
        ASSERT_NE(pair, nullptr) << name;
        EXPECT_EQ(token->resolved(Appearance::light).rgba(),
                  hex(std::string(pair->light).c_str()).rgba())
            << name;
        EXPECT_EQ(token->resolved(Appearance::dark).rgba(),
                  hex(std::string(pair->dark).c_str()).rgba())
            << name;
    }
    // Compared by address: callers may keep a pointer or reference to a token and recognise it by
    // identity.
    EXPECT_EQ(&SettingsTheme::primary(), &SettingsTheme::primary()); // made once, kept

    EXPECT_EQ(SettingsTheme::primary().resolved(), hex("#7A4C28"));
    // The same token object gives another colour after the switch. A token is resolved at each
    // use, so a colour taken from it earlier doesn't follow.
    desktop->setDark(true);
    EXPECT_EQ(SettingsTheme::primary().resolved(), hex("#D3A374"));
    // A value that is not a colour is drawn as clear, not black.
    EXPECT_EQ(SettingsTheme::dynamicColor({"#12345", "#1234567"}).resolved().alpha(), 0);
}

// The counter follows the appearance in effect, not the setting or the desktop as such: changed is
// emitted when one of them really alters the result.
TEST_F(ThemeTest, ThePreferenceForcesOrFollowsTheDesktop) {
    AppAppearance& appearance = AppAppearance::shared();
    int changes = 0;
    const auto connection =
        QObject::connect(&appearance, &AppAppearance::changed, [&] { ++changes; });

    desktop->setDark(true);
    EXPECT_EQ(appearance.effective(), Appearance::dark);
    EXPECT_EQ(changes, 1);

    applyAppearancePreference("light");
    EXPECT_EQ(appearance.effective(), Appearance::light);
    EXPECT_EQ(changes, 2);
    desktop->setDark(false); // forced: the desktop no longer matters
    desktop->setDark(true);
    // The desktop went light and dark again while light was forced. systemIsDark() keeps track of
    // it, but no signal goes out.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(appearance.systemIsDark());

    // The names are matched with their case, so "Dark" doesn't force dark. The desktop is dark at
    // this point, and going back to light and then to "system" shows the same result for the real
    // name.
    applyAppearancePreference("Dark"); // not a preference: follows the desktop
    EXPECT_EQ(appearance.effective(), Appearance::dark);
    applyAppearancePreference("light");
    applyAppearancePreference("system");
    EXPECT_EQ(appearance.effective(), Appearance::dark);
    // The appearance object is shared and outlives this test, while the handler refers to a local
    // counter. Left connected, it would write to a variable that is gone.
    QObject::disconnect(connection);
}

TEST_F(ThemeTest, WidgetsRepaintWhenTheAppearanceChanges) {
    struct Counting : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } widget;
    widget.resize(20, 20);
    widget.show();
    // Waits for the first paint, so that the one counted later can't be the window's initial
    // painting.
    ASSERT_TRUE(test::waitUntil([&] { return widget.paints > 0; }));
    const int before = widget.paints;
    desktop->setDark(true);
    EXPECT_TRUE(test::waitUntil([&] { return widget.paints > before; }));
}

// The durations are passed through motionDuration() at the time of use, so a change of the desktop
// setting takes effect in both directions without a restart.
TEST_F(ThemeTest, ReducedMotionMakesEveryDurationZero) {
    EXPECT_EQ(SettingsTheme::motionDuration(SettingsTheme::durationStandard), 0.2);
    desktop->setReduceMotion(true);
    EXPECT_EQ(SettingsTheme::motionDuration(SettingsTheme::durationStandard), 0);
    EXPECT_EQ(SettingsTheme::motionDuration(SettingsTheme::durationQuick), 0);
    desktop->setReduceMotion(false);
    EXPECT_EQ(SettingsTheme::motionDuration(SettingsTheme::durationQuick), 0.15);
}

TEST_F(ThemeTest, ScaledLengthsAndCurves) {
    SettingsTheme::setUiScale(1.1);
    // Scaled lengths are rounded to half points: 13 x 1.1 = 14.3 becomes 14.5, and 11 x 1.25 =
    // 13.75, halfway between two steps, goes up to 14.
    EXPECT_EQ(SettingsTheme::scaled(13), 14.5);
    SettingsTheme::setUiScale(1.25);
    EXPECT_EQ(SettingsTheme::scaled(11), 14);
    EXPECT_EQ(SettingsTheme::space16(), 20);
    // -3.5 x 1.25 = -4.375. This value is not brought to half points as scaled() does it.
    EXPECT_EQ(SettingsTheme::baselineNudge(), -4.375);

    const QEasingCurve enter = SettingsTheme::timingFunction(SettingsTheme::Easing::enter);
    const QEasingCurve same = SettingsTheme::timingFunction(SettingsTheme::Easing::sameState);
    // Halfway in time is halfway along the path, as on a symmetric curve. The enter curve below
    // has covered more than 80 % after 30 % of the time.
    EXPECT_NEAR(same.valueForProgress(0.5), 0.5, 0.01);
    EXPECT_GT(enter.valueForProgress(0.3), 0.8); // fast out of the gate
    EXPECT_NEAR(enter.valueForProgress(1.0), 1.0, 1e-6);
}

// The installed Noto Sans CJK regular file (a collection or the Simplified Chinese face), to read
// the real metrics from. Every face of the collection shares them.
QString notoSansCjkRegularFile() {
    // The system's fonts are searched before the user's own, and the first match is returned. The
    // result is empty when neither place has one, so callers must check it.
    for (const QString& root : {QStringLiteral("/usr/share/fonts"),
                                QDir::homePath() + QStringLiteral("/.local/share/fonts")}) {
        QDirIterator it(root,
                        {QStringLiteral("NotoSansCJK*Regular.tt[cf]"),
                         QStringLiteral("NotoSansCJK*Regular.otf")},
                        QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) {
            return it.next();
        }
    }
    return {};
}

TEST_F(ThemeTest, FontsComeFromTheNamedFamiliesWithTheirRealMetrics) {
    // The metrics below belong to these families; with fallback fonts the numbers would say
    // nothing about the theme.
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")) ||
        !QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono"))) {
        GTEST_SKIP() << "fonts-noto-cjk and fonts-dejavu-core are not installed";
    }
    const QFont body = SettingsTheme::font(13);
    EXPECT_EQ(QFontInfo(body).family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(QFontInfo(SettingsTheme::serifFont(17, QFont::DemiBold)).family(),
              QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(QFontInfo(SettingsTheme::digitFont(10)).family(), QStringLiteral("DejaVu Sans Mono"));

    // Sizes are interface points: a CJK ideograph is one em, 13 pt wide.
    const QFontMetricsF metrics(body);
    // Two ideographs of 13 make 26. A size taken as typographic points at a screen's 96 dpi would
    // give about 34.7 instead.
    EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("禾鸢")), 26, 0.01);

    // The line height the layout uses is the font file's own ascent + descent + leading.
    const QString file = notoSansCjkRegularFile();
    ASSERT_FALSE(file.isEmpty());
    // Reads the file directly at 13 pixels, without the font matching that QFont goes through, and
    // so gives an independent reference.
    const QRawFont raw(file, 13);
    ASSERT_TRUE(raw.isValid()) << file.toStdString();
    EXPECT_NEAR(metrics.ascent(), raw.ascent(), 0.01);
    EXPECT_NEAR(metrics.descent(), raw.descent(), 0.01);
    EXPECT_EQ(SettingsTheme::lineHeight(body),
              toHalfPoint(raw.ascent() + raw.descent() + raw.leading()));
    EXPECT_GT(raw.ascent() + raw.descent(), 13 * 1.3); // the tall CJK line, not a Latin one

    // Figures in DejaVu Sans Mono advance 1233/2048 of the size.
    const QFontMetricsF digits(SettingsTheme::digitFont(10));
    // Four figures of 10 x 1233 / 2048, about 6.02 each, come to about 24.08.
    EXPECT_NEAR(digits.horizontalAdvance(QStringLiteral("0123")), 4 * 10 * 1233.0 / 2048, 0.05);

    // A line of figures with Chinese in it draws the Chinese in the Simplified Chinese face the
    // mapping names, not in whichever CJK face fontconfig would fall back to.
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans Mono CJK SC"))) {
        QTextLayout layout(QStringLiteral("600519.SH　·　上次没跳过去"),
                           SettingsTheme::digitFont(11));
        // Glyph runs exist once a line has been laid out. Each run belongs to one font, so their
        // families tell which faces drew the text.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList drawnBy;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            drawnBy.push_back(run.rawFont().familyName());
        }
        EXPECT_TRUE(drawnBy.contains(QStringLiteral("DejaVu Sans Mono")))
            << drawnBy.join(", ").toStdString();
        EXPECT_TRUE(drawnBy.contains(QStringLiteral("Noto Sans Mono CJK SC")))
            << drawnBy.join(", ").toStdString();
        // Containing both families is not enough: a third face among the runs would mean that some
        // character had slipped through to a fallback.
        for (const QString& family : drawnBy) {
            EXPECT_TRUE(family == QStringLiteral("DejaVu Sans Mono") ||
                        family == QStringLiteral("Noto Sans Mono CJK SC"))
                << family.toStdString();
        }
    }
}

// The interface font has steps from Light to DemiBold, and weights beyond either end take the
// nearest: Thin gives Light, Black gives DemiBold. The serif and digit fonts know two, with 550
// still Normal and DemiBold already Bold.
TEST_F(ThemeTest, WeightsFallToTheNamedStepAtOrBelow) {
    struct Case {
        int asked;
        QFont::Weight font, serif;
    };
    const Case cases[] = {
        {QFont::Thin, QFont::Light, QFont::Normal},
        {QFont::Light, QFont::Light, QFont::Normal},
        {350, QFont::Normal, QFont::Normal},
        {QFont::Normal, QFont::Normal, QFont::Normal},
        {550, QFont::Medium, QFont::Normal},
        {QFont::DemiBold, QFont::DemiBold, QFont::Bold},
        {QFont::Black, QFont::DemiBold, QFont::Bold},
    };
    for (const Case& c : cases) {
        // The cast lets weights between Qt's named ones, such as 350 and 550, through to the
        // functions.
        const auto weight = static_cast<QFont::Weight>(c.asked);
        EXPECT_EQ(SettingsTheme::font(12, weight).weight(), c.font) << c.asked;
        EXPECT_EQ(SettingsTheme::serifFont(12, weight).weight(), c.serif) << c.asked;
        EXPECT_EQ(SettingsTheme::digitFont(12, weight).weight(), c.serif) << c.asked;
    }
}

TEST_F(ThemeTest, MissingFamiliesFallBackAtTheAskedSizeAndWeight) {
    const QFont fallback(QStringLiteral("DejaVu Sans"));
    // None of the families exists, so the family comes from the fallback, but size and weight
    // still come from the arguments. An empty list must end in the same font.
    const QFont font = SettingsTheme::fontFromFamilies(
        {QStringLiteral("PingFang SC Nowhere"), QStringLiteral("Nor This One")}, 15, QFont::Medium,
        fallback);
    EXPECT_EQ(font.family(), fallback.family());
    EXPECT_EQ(font.weight(), QFont::Medium);
    EXPECT_NEAR(
        QFontMetricsF(font).height(),
        QFontMetricsF(SettingsTheme::fontFromFamilies({}, 15, QFont::Medium, fallback)).height(),
        1e-9);
    // Point size times dpi over 72 is the size in pixels, which must be the 15 asked for. At 96
    // dpi the font would hold 11.25 points.
    EXPECT_NEAR(QFontInfo(font).pointSizeF() * QFontMetricsF(font).fontDpi() / 72, 15, 0.01);
}

TEST_F(ThemeTest, FocusRingIsInsetAndRounded) {
    QImage tiny = blankImage(2, 10);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&tiny);
        SettingsTheme::drawFocusRing(p, QRectF(0, 0, 2, 10), 4);
    }
    // Insetting a width of 2 by 1 on each side leaves nothing to draw a ring around, so the image
    // stays blank.
    EXPECT_TRUE(inkBounds(tiny).isNull());

    QImage ring = blankImage(40, 20);
    {
        QPainter p(&ring);
        SettingsTheme::drawFocusRing(p, QRectF(0, 0, 40, 20), 12);
    }
    EXPECT_EQ(inkBounds(ring), QRect(0, 0, 40, 20)); // a 2-wide stroke on the inset rectangle
    EXPECT_EQ(QColor::fromRgba(ring.pixel(20, 0)).rgb(), QColor(0x7A, 0x4C, 0x28).rgb());
    EXPECT_EQ(qAlpha(ring.pixel(20, 10)), 0); // hollow
    // The inset corner has its centre at (10, 10), and the stroke reaches 10 from there. The
    // middle of pixel (1, 1) is about 12 away, so it stays clear.
    EXPECT_EQ(qAlpha(ring.pixel(1, 1)), 0);   // the corner is rounded off (radius 9)
    EXPECT_GT(qAlpha(ring.pixel(0, 10)), 0);
}

TEST_F(ThemeTest, ElevationLevels) {
    LayerShadow shadow;
    EXPECT_FALSE(shadow.isVisible());
    SettingsTheme::applyElevation(&shadow, 1);
    EXPECT_EQ(shadow.opacity, 0.16);
    EXPECT_EQ(shadow.radius, 8);
    EXPECT_EQ(shadow.offset, QPointF(0, 2)); // falls downwards
    EXPECT_FALSE(shadow.clipsToBounds);
    SettingsTheme::applyElevation(&shadow, 2);
    EXPECT_EQ(shadow.opacity, 0.2);
    EXPECT_EQ(shadow.radius, 16);
    EXPECT_EQ(shadow.offset, QPointF(0, 4));

    shadow.color = Qt::red;
    // 0 and 3 lie on either side of the two levels that exist. Both must remove a shadow set
    // earlier, so level 2 is applied again before each of them.
    for (int level : {0, 3}) {
        SettingsTheme::applyElevation(&shadow, 2);
        shadow.color = Qt::red;
        SettingsTheme::applyElevation(&shadow, level);
        EXPECT_EQ(shadow.opacity, 0) << level;
        EXPECT_EQ(shadow.radius, 0) << level;
        EXPECT_EQ(shadow.offset, QPointF(0, 0)) << level;
        EXPECT_EQ(shadow.color, QColor(Qt::red)) << level; // the colour stays
        EXPECT_FALSE(shadow.isVisible());
    }
    // A null shadow is accepted, so callers needn't check for one.
    SettingsTheme::applyElevation(nullptr, 1); // nothing to do, nothing breaks
}

TEST_F(ThemeTest, AShadowIsPaintedBlurredAndOffsetUnderTheShape) {
    QPainterPath card;
    card.addRect(50, 50, 100, 80);
    LayerShadow shadow;
    QImage none = blankImage(200, 200);
    {
        QPainter p(&none);
        shadow.paint(p, card);
    }
    EXPECT_TRUE(inkBounds(none).isNull()); // a fresh shadow casts nothing

    SettingsTheme::applyElevation(&shadow, 1);
    QImage image = blankImage(200, 200);
    {
        QPainter p(&image);
        shadow.paint(p, card);
    }
    const QRect bounds = inkBounds(image);
    // The ink has to stay within extent() around the shape, so a caller that leaves this margin
    // doesn't cut the shadow off.
    EXPECT_TRUE(QRectF(card.boundingRect()).marginsAdded(shadow.extent()).contains(QRectF(bounds)));
    // The card ends at y = 130, and 8 is the radius of level 1. The ink must reach further down
    // than the radius alone.
    EXPECT_GT(bounds.bottom(), 130 + 8); // blurred well past the edge
    // Below the card is darker than above it: the shadow falls down.
    EXPECT_GT(qAlpha(image.pixel(100, 134)), qAlpha(image.pixel(100, 46)));
    // Under the middle of the card it reaches the level's opacity.
    EXPECT_NEAR(qAlpha(image.pixel(100, 90)), 0.16 * 255, 2);

    // A repaint draws the same; another shape or level is blurred anew.
    QImage again = blankImage(200, 200);
    {
        QPainter p(&again);
        shadow.paint(p, card);
    }
    EXPECT_EQ(again, image);
    QPainterPath moved;
    moved.addRect(20, 20, 40, 40);
    QImage other = blankImage(200, 200);
    {
        QPainter p(&other);
        shadow.paint(p, moved);
    }
    // This shape ends at x = 60, so its shadow stays left of 90. A blur kept from the first card,
    // which ends at 150, would reach far beyond that.
    EXPECT_LT(inkBounds(other).right(), 60 + 30);
    SettingsTheme::applyElevation(&shadow, 2);
    QImage deeper = blankImage(200, 200);
    {
        QPainter p(&deeper);
        shadow.paint(p, moved);
    }
    // The shape is the same and just the level has changed, from radius 8 to 16. A kept blur must
    // therefore be matched against the shadow's values as well as the path.
    EXPECT_GT(inkBounds(deeper).right(), inkBounds(other).right());
}

} // namespace
