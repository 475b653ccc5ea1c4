#pragma once

// The design tokens every window, panel and control draws with: colour tokens built from the
// palette, the type scale and fonts, radii, durations and curves with the reduce-motion rule,
// shadow levels, the global interface scale, the focus ring, and the settings window's lengths
// at that scale. Main thread only, except where a member says otherwise.

#include "ui/base/PaperPalette.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <span>
#include <string_view>

class QPainter;

namespace nerevo {

class LayerShadow;

QColor toQColor(const SrgbColor& color);

// A colour that picks its value each time it is drawn, from the appearance in effect. Views keep
// tokens, never the values they resolve to; a value stored outside a paint (a cached image) has to
// be resolved again when the appearance changes (AppAppearance::changed).
class DynamicColor {
public:
    explicit DynamicColor(const PaperColorPair& pair)
        : pair_(pair) {}

    const PaperColorPair& pair() const { return pair_; }
    QColor resolved(Appearance appearance) const { return toQColor(pair_.color(appearance)); }
    // For the application's effective appearance at this moment (AppAppearance).
    QColor resolved() const;

private:
    PaperColorPair pair_;
};

namespace SettingsTheme {

DynamicColor dynamicColor(const PaperColorPair& pair);

// The colour tokens. Each is made once, on first use from any thread, and kept for the life of
// the process.
const DynamicColor& primary();
const DynamicColor& primaryHover();
const DynamicColor& primaryPressed();
const DynamicColor& primarySoft();
const DynamicColor& onAccent();
const DynamicColor& textStrong();
const DynamicColor& textBody();
const DynamicColor& textMuted();
const DynamicColor& textSecondary();
const DynamicColor& textFaint();
const DynamicColor& paperAccent();
const DynamicColor& paper();
const DynamicColor& paperLineStrong();
const DynamicColor& fieldFill();
const DynamicColor& fieldBorder();
const DynamicColor& paperLine();
const DynamicColor& paperLineSoft();
const DynamicColor& softFill();
const DynamicColor& hoverFill();
const DynamicColor& paperRaised();
const DynamicColor& success();
const DynamicColor& danger();
const DynamicColor& warning();
const DynamicColor& caution();
const DynamicColor& noticeFill();
const DynamicColor& noticeLine();
const DynamicColor& noticeInk();

struct NamedToken {
    std::string_view name;
    const DynamicColor* color;
};
// Every token under its name, in palette order.
std::span<const NamedToken> allTokens();

// Type scale, in points before the interface scale (callers apply scaled()).
inline constexpr double displaySize = 26;
inline constexpr double titleSize = 17;
inline constexpr double bodySize = 13;
inline constexpr double captionSize = 11;
inline constexpr double smallSize = 10;
inline constexpr double monoSize = 10;
inline constexpr double settingsRowTitleSize = 13;
inline constexpr double linkSize = 11.5;
inline constexpr double detailTitleSize = 22;
inline constexpr double detailSubtitleSize = 15;
inline constexpr double detailListSize = 15;
inline constexpr double detailValueSize = 13;
inline constexpr double detailNoteSize = 12;
inline constexpr double detailListDigitSize = 10.5;

inline constexpr double cornerRadiusSmall = 4;
inline constexpr double cornerRadiusMedium = 6;
inline constexpr double cornerRadiusLarge = 9;
inline constexpr double cornerRadiusSheet = 16;
inline constexpr double hairlineWidth = 0.5;
inline constexpr double consoleChipInset = 6;
inline constexpr double consoleMinRowHeight = 44;
inline constexpr double consoleIconSize = 13;
inline constexpr double consoleTightSpacing = 2;
// Seconds.
inline constexpr double durationQuick = 0.15;
inline constexpr double durationStandard = 0.2;

// The interface scale factor, 1.0 at start; the settings window sets it from the settings record.
double uiScale();
void setUiScale(double scale);
// Settings section headers show hoverFill under the pointer while this is on (always).
bool sectionHoverEnabled();

// A length times uiScale, to the nearest half point (halves away from zero).
double scaled(double length);
// Ascender + descender + leading of the font, to the nearest half point.
double lineHeight(const QFont& font);

inline constexpr QFont::Weight regularWeight = QFont::Normal;
inline constexpr QFont::Weight defaultFontWeight = regularWeight;

// Sizes are points of the interface (logical pixels), not typographic points of the screen's DPI.
// The three faces every view draws with; which installed families stand for them is said in one
// place, beside their definitions (SettingsTheme.cpp).
// The interface font: PingFang SC, else Noto Sans CJK SC, in the named weight step (semibold,
// medium, regular, light) at or below the asked weight; else the system font.
QFont font(double size, QFont::Weight weight = defaultFontWeight);
// The display font: Songti SC, else Noto Serif CJK SC (regular below semibold, else bold); else
// the system's serif font; else the system font.
QFont serifFont(double size, QFont::Weight weight = defaultFontWeight);
// The figures font: Menlo, else DejaVu Sans Mono with the Chinese of Noto Sans Mono CJK SC
// (regular below semibold, else bold); else the system's fixed-pitch font.
QFont digitFont(double size, QFont::Weight weight = defaultFontWeight);
// A font's size in interface points, and the font at another size in them.
double fontSize(const QFont& font);
QFont fontWithSize(QFont font, double size);
// The installed families of the list at the size and weight, the first drawing what it has and
// each next one what the ones before it lack; else the fallback at them.
QFont fontFromFamilies(const QStringList& families, double size, QFont::Weight weight,
                       const QFont& fallback);

// 0 while the desktop asks for reduced motion, else the duration. Every animated transition
// takes its duration through this.
double motionDuration(double seconds);

enum class Easing { enter, exit, sameState };
struct TimingControlPoints {
    double x1, y1, x2, y2;
};
TimingControlPoints timingControlPoints(Easing easing);
QEasingCurve timingFunction(Easing easing);

// Shadow levels: 1 and 2 give the two elevations, any other level removes the shadow (its colour
// stays). In every case the shadow may spill outside the owner's bounds. A null layer is ignored.
void applyElevation(LayerShadow* layer, int level);

// The keyboard focus ring of the own controls: the rectangle inset by 1, stroked 2 wide in
// primary as a rounded rectangle; nothing when too small.
void drawFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius);

// The settings window's lengths at uiScale.
double settingsHeaderHeight();
double sectionHeaderHeight();
double detailBarHeight();
double detailListRowHeight();
double detailListTwoLineRowHeight();
double bodyLineRowHeight();
// The override when one is set, else for the visible frame of the primary screen (the full size
// without one).
UISize settingsWindowContentSize();
// None goes back to the screen's size.
void setSettingsWindowContentSizeOverride(std::optional<UISize> size);
double settingsWindowWidth();
double settingsWindowHeight();

// clang-format off
inline double space2() { return 2 * uiScale(); }
inline double space3() { return 3 * uiScale(); }
inline double space4() { return 4 * uiScale(); }
inline double space4b() { return 4 * uiScale(); }
inline double space4c() { return 4 * uiScale(); }
inline double space6() { return 6 * uiScale(); }
inline double space8() { return 8 * uiScale(); }
inline double space10() { return 10 * uiScale(); }
inline double space12() { return 12 * uiScale(); }
inline double space16() { return 16 * uiScale(); }
inline double space16b() { return 16 * uiScale(); }
inline double space24() { return 24 * uiScale(); }
inline double space27() { return 27 * uiScale(); }
inline double space28() { return 28 * uiScale(); }
inline double space28b() { return 28 * uiScale(); }
inline double space36() { return 36 * uiScale(); }
inline double space36b() { return 36 * uiScale(); }
inline double space38() { return 38 * uiScale(); }
inline double space44() { return 44 * uiScale(); }
inline double space48() { return 48 * uiScale(); }
inline double space48b() { return 48 * uiScale(); }
inline double space72() { return 72 * uiScale(); }
inline double space85() { return 85 * uiScale(); }
inline double baselineNudge() { return -3.5 * uiScale(); }
inline double negativeScale() { return -1 * uiScale(); }
inline constexpr double noInset = 0;
inline double screenMargin(double scale) { return 16 * scale; }
// clang-format on

} // namespace SettingsTheme

} // namespace nerevo
