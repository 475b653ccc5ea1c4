// Renders the kit's review sheet: every colour token and every icon, in light and dark, at
// interface scales 1 and 2, to PNG files for a person to look at.

#include "UiQtFixture.h"
#include "ui/BrandLogo.h"
#include "ui/IconStroker.h"
#include "ui/LayerShadow.h"
#include "ui/PaperCaretView.h"
#include "ui/UIIconStroke.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

using namespace nerevo;
using nerevo::test::UiQtTest;
namespace T = nerevo::SettingsTheme;

namespace {

QString hexOf(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}

struct SwatchSpot {
    QPoint centre;
    QColor expected;
};

// Paints the sheet at the current scale and appearance; returns its height and where the
// swatches' middles are.
int paintSheet(QPainter& p, int width, std::vector<SwatchSpot>& spots) {
    const double s = T::uiScale();
    const Appearance appearance = AppAppearance::shared().effective();
    const double margin = 24 * s;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    double y = margin;

    p.setPen(T::textStrong().resolved());
    p.setFont(T::serifFont(T::scaled(T::titleSize), QFont::DemiBold));
    const QString title =
        QStringLiteral("禾鸢 · 颜色与图标 · %1 · %2×")
            .arg(appearance == Appearance::dark ? QStringLiteral("深色") : QStringLiteral("浅色"))
            .arg(s, 0, 'f', 1);
    p.drawText(QRectF(margin, y, width - 2 * margin, T::lineHeight(p.font())),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    y += T::lineHeight(p.font()) + 12 * s;

    // Colour tokens, three to a row.
    const double cellWidth = (width - 2 * margin) / 3;
    const double cellHeight = 44 * s;
    const double swatch = 32 * s;
    const QFont nameFont = T::font(T::scaled(T::captionSize), QFont::Medium);
    const QFont hexFont = T::digitFont(T::scaled(T::monoSize));
    const auto tokens = T::allTokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const double x = margin + cellWidth * double(i % 3);
        const double top = y + cellHeight * double(i / 3);
        const QColor color = tokens[i].color->resolved();
        const QRectF box(x, top + (cellHeight - swatch) / 2, swatch, swatch);
        p.setPen(QPen(T::paperLineStrong().resolved(), T::hairlineWidth * s * 2));
        p.setBrush(color);
        p.drawRoundedRect(box, T::cornerRadiusSmall * s, T::cornerRadiusSmall * s);
        spots.push_back({box.center().toPoint(), color});
        const QRectF text(box.right() + 8 * s, box.top(), cellWidth - swatch - 12 * s, swatch / 2);
        p.setPen(T::textBody().resolved());
        p.setFont(nameFont);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(tokens[i].name.data(), qsizetype(tokens[i].name.size())));
        p.setPen(T::textSecondary().resolved());
        p.setFont(hexFont);
        p.drawText(text.translated(0, swatch / 2), Qt::AlignLeft | Qt::AlignVCenter, hexOf(color));
    }
    y += cellHeight * double((tokens.size() + 2) / 3) + 16 * s;

    // Every icon at the console's 13 pt and at 24 pt, stroked 1.5 pt with round caps and joins,
    // and as a template image tinted with the accent.
    p.setPen(QPen(T::paperLineSoft().resolved(), T::hairlineWidth * s * 2));
    p.drawLine(QPointF(margin, y), QPointF(width - margin, y));
    y += 12 * s;
    const auto icons = UIIcons::all();
    constexpr std::size_t iconsPerRow = 6;
    const double pitch = (width - 2 * margin) / double(iconsPerRow);
    const QFont labelFont = T::font(T::scaled(T::smallSize));
    const double small = T::scaled(T::consoleIconSize);
    const double large = T::scaled(24);
    const double iconRowHeight = 2 * small + large + 56 * s;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const UIIcons::Icon& icon = *icons[i];
        const double cx = margin + pitch * (double(i % iconsPerRow) + 0.5);
        const double top = y + iconRowHeight * double(i / iconsPerRow);
        UIIcons::strokeIcon(icon, &p, T::textStrong().resolved(), Qt::RoundCap, icon.viewBox,
                            QRectF(cx - small / 2, top, small, small), 1.5, Qt::RoundJoin);
        UIIcons::strokeIcon(icon, &p, T::textStrong().resolved(), Qt::RoundCap, icon.viewBox,
                            QRectF(cx - large / 2, top + small + 8 * s, large, large), 1.5,
                            Qt::RoundJoin);
        const auto image = UIIconStroke::iconTemplateImage(
            icon, small, UIIconStroke::iconTemplateImageDefaultLineWidth, 1);
        image.draw(
            &p,
            QRectF(cx - image.side() / 2, top + small + large + 16 * s, image.side(), image.side()),
            T::paperAccent().resolved());
        p.setPen(T::textSecondary().resolved());
        p.setFont(labelFont);
        p.drawText(QRectF(cx - pitch / 2, top + 2 * small + large + 22 * s, pitch, 16 * s),
                   Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(icon.name.data(), qsizetype(icon.name.size())));
    }
    y += iconRowHeight * double((icons.size() + iconsPerRow - 1) / iconsPerRow) + 6 * s;

    // Surfaces: a raised card with both shadow levels, a focus ring, a notice callout.
    p.setPen(QPen(T::paperLineSoft().resolved(), T::hairlineWidth * s * 2));
    p.drawLine(QPointF(margin, y), QPointF(width - margin, y));
    y += 20 * s;
    const double cardWidth = 140 * s;
    const double cardHeight = 64 * s;
    for (int level = 1; level <= 2; ++level) {
        const QRectF card(margin + (cardWidth + 28 * s) * (level - 1), y, cardWidth, cardHeight);
        QPainterPath shape;
        shape.addRoundedRect(card, T::cornerRadiusLarge * s, T::cornerRadiusLarge * s);
        LayerShadow shadow;
        T::applyElevation(&shadow, level);
        shadow.paint(p, shape);
        p.setPen(QPen(T::paperLineStrong().resolved(), T::hairlineWidth * s * 2));
        p.setBrush(T::paperRaised().resolved());
        p.drawPath(shape);
        p.setPen(T::textBody().resolved());
        p.setFont(T::font(T::scaled(T::bodySize)));
        p.drawText(card, Qt::AlignCenter, QStringLiteral("阴影 %1 级").arg(level));
    }
    const QRectF focused(margin + 2 * (cardWidth + 28 * s), y + 16 * s, 96 * s, 32 * s);
    p.setPen(T::paperAccent().resolved());
    p.setFont(T::font(T::scaled(T::linkSize)));
    p.drawText(focused, Qt::AlignCenter, QStringLiteral("键盘焦点"));
    T::drawFocusRing(p, focused, 4 * s);
    const QRectF notice(focused.right() + 28 * s, y, width - margin - focused.right() - 28 * s,
                        cardHeight);
    p.setPen(QPen(T::noticeLine().resolved(), s));
    p.setBrush(T::noticeFill().resolved());
    p.drawRoundedRect(notice, T::cornerRadiusMedium * s, T::cornerRadiusMedium * s);
    p.setPen(T::noticeInk().resolved());
    p.setFont(T::font(T::scaled(T::bodySize), QFont::DemiBold));
    p.drawText(notice.adjusted(12 * s, 8 * s, -8 * s, -cardHeight / 2), Qt::AlignLeft,
               QStringLiteral("需要辅助功能权限"));
    p.setPen(T::textSecondary().resolved());
    p.setFont(T::font(T::scaled(T::captionSize)));
    p.drawText(notice.adjusted(12 * s, cardHeight / 2, -8 * s, -4 * s), Qt::AlignLeft,
               QStringLiteral("授权后即可读取选中的文字"));
    y += cardHeight + 24 * s;

    // The type scale.
    p.setPen(QPen(T::paperLineSoft().resolved(), T::hairlineWidth * s * 2));
    p.drawLine(QPointF(margin, y), QPointF(width - margin, y));
    y += 12 * s;
    struct Sample {
        QFont font;
        QString text;
    };
    const Sample samples[] = {
        {T::serifFont(T::scaled(T::displaySize), QFont::Bold), QStringLiteral("禾鸢 设置")},
        {T::serifFont(T::scaled(T::titleSize), QFont::DemiBold), QStringLiteral("识别与跳转")},
        {T::font(T::scaled(T::bodySize)), QStringLiteral("选中文字后显示结果卡片 Result card")},
        {T::font(T::scaled(T::bodySize), QFont::Medium), QStringLiteral("中等字重 Medium")},
        {T::font(T::scaled(T::captionSize)), QStringLiteral("说明文字 Caption 11")},
        {T::font(T::scaled(T::smallSize)), QStringLiteral("最近跳转 Small 10")},
        {T::digitFont(T::scaled(T::monoSize)), QStringLiteral("0123456789 v0.1.0")},
    };
    for (const Sample& sample : samples) {
        const double line = T::lineHeight(sample.font);
        p.setFont(sample.font);
        p.setPen(T::textStrong().resolved());
        p.drawText(QRectF(margin, y, width - 2 * margin, line), Qt::AlignLeft | Qt::AlignVCenter,
                   sample.text);
        y += line + 4 * s;
    }
    return int(std::ceil(y + margin));
}

using ScreenshotSheetTest = UiQtTest;

TEST_F(ScreenshotSheetTest, EveryTokenAndIconInBothAppearancesAtScalesOneAndTwo) {
    QDir folder(screenshotFolder());
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const char* appearance : {"light", "dark"}) {
        for (double scale : {1.0, 2.0}) {
            applyAppearancePreference(appearance);
            T::setUiScale(scale);
            const int width = int(720 * scale);

            // Widgets of the kit drawn on the sheet too: the caret both ways and the logo.
            PaperCaretView down, up;
            up.setPointsUp(true);
            BrandLogoView logo;
            const int caretSide = down.sizeHint().width();

            QImage sheet(width, int(1400 * scale), QImage::Format_ARGB32_Premultiplied);
            sheet.fill(T::paper().resolved());
            std::vector<SwatchSpot> spots;
            int height = 0;
            {
                QPainter p(&sheet);
                height = paintSheet(p, width, spots);
                const int logoSide = int(48 * scale);
                const QPoint corner(width - int(24 * scale) - logoSide, int(12 * scale));
                logo.resize(logoSide, logoSide);
                logo.render(&p, corner);
                down.resize(caretSide, caretSide);
                up.resize(caretSide, caretSide);
                down.render(&p, corner - QPoint(2 * caretSide + int(16 * scale), -logoSide / 4));
                up.render(&p, corner - QPoint(caretSide + int(8 * scale), -logoSide / 4));
            }
            sheet = sheet.copy(0, 0, width, height);

            // The sheet shows each token's own value in its swatch.
            ASSERT_EQ(spots.size(), 27u);
            for (const SwatchSpot& spot : spots) {
                EXPECT_EQ(sheet.pixelColor(spot.centre).rgb(), spot.expected.rgb());
            }
            const QString file = folder.filePath(
                QStringLiteral("theme-sheet-%1-%2x.png").arg(appearance).arg(scale, 0, 'f', 1));
            EXPECT_TRUE(sheet.save(file)) << file.toStdString();
        }
    }
}

} // namespace
