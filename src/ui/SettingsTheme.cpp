/*
 * Turns the palette and the design's sizes into Qt colours, fonts, easing curves and shadows, and
 * into the heights of the settings interface. Colour tokens hold a pair and pick a plain colour
 * only when resolved() is called. The header, bar and row heights share one path: a design size is
 * scaled by gUiScale, a font is made from it, lineHeight() measures that font and
 * SettingsLayoutMetrics helps turn the line into a height. They are computed anew at each call, so
 * setUiScale() has to come before whatever asks for them.
 */
#include "ui/SettingsTheme.h"

#include "ui/AppAppearance.h"
#include "ui/LayerShadow.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <array>
#include <mutex>

namespace nerevo {

QColor toQColor(const SrgbColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// The result is a plain colour for the appearance of this moment; whoever stores it, in a palette
// for instance, has to call this again after a change.
QColor DynamicColor::resolved() const {
    return resolved(AppAppearance::shared().effective());
}

namespace SettingsTheme {

namespace {

double gUiScale = 1.0;
std::optional<UISize> gContentSizeOverride;

// Interface points are logical pixels; QFont sizes in typographic points are converted with the
// resolution Qt itself uses for fonts that are not bound to a device.
double fontDotsPerInch() {
    // A program without a QGuiApplication has no screen to ask; it gets 96, as does one whose
    // primary screen is null.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return std::round(screen->logicalDotsPerInchY());
        }
    }
    return 96;
}

QFont withSizeAndWeight(QFont font, double size, QFont::Weight weight) {
    font = fontWithSize(font, size);
    font.setWeight(weight);
    return font;
}

QFont systemFont(QFontDatabase::SystemFont kind) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return QFontDatabase::systemFont(kind);
    }
    return QFont();
}

} // namespace

DynamicColor dynamicColor(const PaperColorPair& pair) {
    return DynamicColor(pair);
}

// Each token is built at the first call of its function, so it does not depend on the order in
// which static objects are initialised. Its address stays the same while the program runs, which
// lets allTokens() keep pointers. It holds the pair and not a resolved colour, so it needs no
// renewal when the appearance changes.
#define NEREVO_TOKEN(name)                                                                         \
    const DynamicColor& name() {                                                                   \
        static const DynamicColor token = dynamicColor(PaperPalette::name);                        \
        return token;                                                                              \
    }
NEREVO_TOKEN(primary)
NEREVO_TOKEN(primaryHover)
NEREVO_TOKEN(primaryPressed)
NEREVO_TOKEN(primarySoft)
NEREVO_TOKEN(onAccent)
NEREVO_TOKEN(textStrong)
NEREVO_TOKEN(textBody)
NEREVO_TOKEN(textMuted)
NEREVO_TOKEN(textSecondary)
NEREVO_TOKEN(textFaint)
NEREVO_TOKEN(paperAccent)
NEREVO_TOKEN(paper)
NEREVO_TOKEN(paperLineStrong)
NEREVO_TOKEN(fieldFill)
NEREVO_TOKEN(fieldBorder)
NEREVO_TOKEN(paperLine)
NEREVO_TOKEN(paperLineSoft)
NEREVO_TOKEN(softFill)
NEREVO_TOKEN(hoverFill)
NEREVO_TOKEN(paperRaised)
NEREVO_TOKEN(success)
NEREVO_TOKEN(danger)
NEREVO_TOKEN(warning)
NEREVO_TOKEN(caution)
NEREVO_TOKEN(noticeFill)
NEREVO_TOKEN(noticeLine)
NEREVO_TOKEN(noticeInk)
#undef NEREVO_TOKEN

std::span<const NamedToken> allTokens() {
    // The count is written by hand: a further entry without a higher count does not compile, while
    // a higher count without an entry leaves an empty one at the end. The array is static because
    // the returned span only points into it.
    static const std::array<NamedToken, 27> tokens{{
        {"primary", &primary()},
        {"primaryHover", &primaryHover()},
        {"primaryPressed", &primaryPressed()},
        {"primarySoft", &primarySoft()},
        {"onAccent", &onAccent()},
        {"textStrong", &textStrong()},
        {"textBody", &textBody()},
        {"textMuted", &textMuted()},
        {"textSecondary", &textSecondary()},
        {"textFaint", &textFaint()},
        {"paperAccent", &paperAccent()},
        {"paper", &paper()},
        {"paperLineStrong", &paperLineStrong()},
        {"fieldFill", &fieldFill()},
        {"fieldBorder", &fieldBorder()},
        {"paperLine", &paperLine()},
        {"paperLineSoft", &paperLineSoft()},
        {"softFill", &softFill()},
        {"hoverFill", &hoverFill()},
        {"paperRaised", &paperRaised()},
        {"success", &success()},
        {"danger", &danger()},
        {"warning", &warning()},
        {"caution", &caution()},
        {"noticeFill", &noticeFill()},
        {"noticeLine", &noticeLine()},
        {"noticeInk", &noticeInk()},
    }};
    return tokens;
}

double uiScale() {
    return gUiScale;
}
// Only stores the value: nothing is told of the change, so fonts and heights already taken stay at
// the old scale until they are asked for again.
void setUiScale(double scale) {
    gUiScale = scale;
}
bool sectionHoverEnabled() {
    return true;
}

double scaled(double length) {
    return SettingsLayoutMetrics::snap(length, gUiScale);
}

double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return toHalfPoint(metrics.ascent() + metrics.descent() + metrics.leading());
}

// The inverse of fontWithSize(). A font set in pixels already has its size in interface points;
// one set in typographic points reports a pixel size of -1 and is converted: 9 pt at 96 dots per
// inch is 12.
double fontSize(const QFont& font) {
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    return font.pointSizeF() * fontDotsPerInch() / 72.0;
}

QFont fontWithSize(QFont font, double size) {
    // Set in typographic points because a QFont's pixel size is a whole number: 11.5 at 96 dots
    // per inch becomes 8.625 pt and keeps its half. Qt rejects a point size of 0 or less, so the
    // size is raised to at least 0.01.
    font.setPointSizeF(std::max(size, 0.01) * 72.0 / fontDotsPerInch());
    return font;
}

namespace {

// The installed families of the list, in its order. Asking the font database resolves aliases
// through fontconfig, which takes about half a millisecond each time; views make their fonts by
// the dozen, so each list is asked once per process.
QStringList installedFamilies(const QStringList& families) {
    static std::mutex mutex;
    static QHash<QStringList, QStringList> found;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto known = found.constFind(families); known != found.cend()) {
        return *known;
    }
    QStringList installed;
    for (const QString& candidate : families) {
        if (QFontDatabase::hasFamily(candidate)) {
            installed.push_back(candidate);
        }
    }
    // An empty result is kept too, so a family installed while the program runs is not noticed
    // until the next start. The list is handed out by value, since a later insert may move what
    // the hash holds.
    found.insert(families, installed);
    return installed;
}

// The faces the design names, and the families that stand for them on this desktop, first
// installed first; the Noto CJK families come with scripts/install-deps.sh. A character the
// first family lacks (the Chinese in a line of figures) is drawn by the next one that has it,
// never by whatever fontconfig would pick.
//   interface  PingFang SC  → Noto Sans CJK SC
//   display    Songti SC    → Noto Serif CJK SC
//   figures    Menlo        → DejaVu Sans Mono, its Chinese from Noto Sans Mono CJK SC
const QStringList& interfaceFamilies() {
    static const QStringList families{QStringLiteral("PingFang SC"),
                                      QStringLiteral("Noto Sans CJK SC")};
    return families;
}
const QStringList& displayFamilies() {
    static const QStringList families{QStringLiteral("Songti SC"),
                                      QStringLiteral("Noto Serif CJK SC")};
    return families;
}
const QStringList& figureFamilies() {
    static const QStringList families{QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"),
                                      QStringLiteral("Noto Sans Mono CJK SC")};
    return families;
}

} // namespace

QFont fontFromFamilies(const QStringList& families, double size, QFont::Weight weight,
                       const QFont& fallback) {
    const QStringList installed = installedFamilies(families);
    if (installed.isEmpty()) {
        // None of the families is installed: the fallback keeps its own family and takes only the
        // size and weight.
        return withSizeAndWeight(fallback, size, weight);
    }
    QFont font(installed.front());
    font.setFamilies(installed);
    font.setStyleStrategy(QFont::PreferAntialias);
    return withSizeAndWeight(font, size, weight);
}

QFont font(double size, QFont::Weight weight) {
    // The named steps; a weight between two of them takes the lower one.
    QFont::Weight step = QFont::Light;
    // Tested from the heaviest down, the first match wins: 700 becomes DemiBold, 550 Medium, 450
    // Normal, and 300 or less stays Light.
    if (weight >= QFont::DemiBold) {
        step = QFont::DemiBold;
    } else if (weight >= QFont::Medium) {
        step = QFont::Medium;
    } else if (weight > QFont::Light) {
        step = QFont::Normal;
    }
    return fontFromFamilies(interfaceFamilies(), size, step,
                            systemFont(QFontDatabase::GeneralFont));
}

QFont serifFont(double size, QFont::Weight weight) {
    // Two weights are used here: 500 falls to Normal and 600 rises to Bold, so a title asked for
    // in DemiBold is set in Bold.
    const QFont::Weight step = weight < QFont::DemiBold ? QFont::Normal : QFont::Bold;
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    return fontFromFamilies(displayFamilies(), size, step, serif);
}

QFont digitFont(double size, QFont::Weight weight) {
    const QFont::Weight step = weight < QFont::DemiBold ? QFont::Normal : QFont::Bold;
    return fontFromFamilies(figureFamilies(), size, step, systemFont(QFontDatabase::FixedFont));
}

double motionDuration(double seconds) {
    return AppAppearance::shared().reduceMotion() ? 0 : seconds;
}

TimingControlPoints timingControlPoints(Easing easing) {
    // Enter starts steep and lands flat, exit starts flat and ends steep. sameState breaks out to
    // the symmetric curve after the switch, which also serves a value outside the enumeration.
    switch (easing) {
    case Easing::enter:
        return {0.1, 0.9, 0.2, 1.0};
    case Easing::exit:
        return {0.7, 0.0, 1.0, 0.5};
    case Easing::sameState:
        break;
    }
    return {0.33, 0.0, 0.67, 1.0};
}

QEasingCurve timingFunction(Easing easing) {
    const TimingControlPoints p = timingControlPoints(easing);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0) by itself, so one segment that ends at (1, 1) covers the whole
    // run, with time along x and progress along y.
    curve.addCubicBezierSegment(QPointF(p.x1, p.y1), QPointF(p.x2, p.y2), QPointF(1, 1));
    return curve;
}

void applyElevation(LayerShadow* layer, int level) {
    if (!layer) {
        return;
    }
    switch (level) {
    case 1:
        layer->color = Qt::black;
        layer->opacity = 0.16;
        layer->radius = 8;
        layer->offset = QPointF(0, 2);
        break;
    case 2:
        layer->color = Qt::black;
        layer->opacity = 0.2;
        layer->radius = 16;
        layer->offset = QPointF(0, 4);
        break;
    default: // no shadow; its colour stays
        layer->opacity = 0;
        layer->radius = 0;
        layer->offset = QPointF(0, 0);
        break;
    }
    // Set whatever the level, as a shadow falls outside the bounds of what casts it and clipping
    // would cut it off.
    layer->clipsToBounds = false;
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius) {
    const auto shape =
        focusRingShape(UIRect{rect.x(), rect.y(), rect.width(), rect.height()}, cornerRadius);
    if (!shape) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary().resolved(), 2));
    painter.drawRoundedRect(
        QRectF(shape->rect.x, shape->rect.y, shape->rect.width, shape->rect.height),
        shape->cornerRadius, shape->cornerRadius);
    painter.restore();
}

double settingsHeaderHeight() {
    const double s = gUiScale;
    const double title = lineHeight(serifFont(scaled(displaySize), QFont::Bold));
    const double version = lineHeight(digitFont(scaled(monoSize), regularWeight));
    // At a scale of 1, a title line of 30 and a version line of 14 make 52, then 76 with the 24
    // added, so the least height of 100 wins; lines of 50 and 30 make 88 and then 112. The result
    // is rounded up to the grid.
    return SettingsLayoutMetrics::ceilToGrid(
               std::max(100 * s, std::max(38 * s, title + 8 * s + version) + 24 * s), s)
        .value;
}

double sectionHeaderHeight() {
    return SettingsLayoutMetrics::sectionHeaderHeight(
        1, lineHeight(serifFont(scaled(titleSize), QFont::DemiBold)),
        lineHeight(font(scaled(smallSize), regularWeight)), gUiScale);
}

double detailBarHeight() {
    const double s = gUiScale;
    const double control =
        SettingsLayoutMetrics::controlHeight(lineHeight(font(scaled(bodySize))), s);
    // At a scale of 1, a control 24 high would need 32 and gets the least height of 40; one 36
    // high gets 44, before rounding up.
    return SettingsLayoutMetrics::ceilToGrid(std::max(40 * s, control + 8 * s), s).value;
}

double detailListRowHeight() {
    return SettingsLayoutMetrics::detailListRowHeight(1, lineHeight(font(scaled(detailListSize))),
                                                      gUiScale);
}

double detailListTwoLineRowHeight() {
    return SettingsLayoutMetrics::detailListRowHeight(2, lineHeight(font(scaled(detailListSize))),
                                                      gUiScale);
}

double bodyLineRowHeight() {
    return SettingsLayoutMetrics::rowHeight(lineHeight(font(scaled(bodySize))), gUiScale);
}

UISize settingsWindowContentSize() {
    // The override goes out as it is, neither scaled nor fitted to the screen; the sheet width and
    // height below are derived from it as well.
    if (gContentSizeOverride) {
        return *gContentSizeOverride;
    }
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    // Without a screen the rectangle is empty and its sizes are 0; the flag passed beside them
    // tells that case from a real screen.
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    return SettingsLayoutMetrics::settingsWindowContentSize(visible.width(), visible.height(),
                                                            screen != nullptr, gUiScale);
}

void setSettingsWindowContentSizeOverride(std::optional<UISize> size) {
    gContentSizeOverride = size;
}

double settingsWindowWidth() {
    return SettingsLayoutMetrics::detailSheetWidth(settingsWindowContentSize().width, gUiScale);
}

double settingsWindowHeight() {
    return SettingsLayoutMetrics::detailSheetHeight(settingsWindowContentSize().height, gUiScale)
        .value;
}

} // namespace SettingsTheme

} // namespace nerevo
