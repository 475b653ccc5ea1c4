#include "card/CardScreens.h"

#include "CardFixture.h"

#include <QGuiApplication>
#include <QScreen>

using namespace nerevo;
using namespace nerevo::test;

// Qt's screens in global points (y up) and back to window coordinates (y down).
TEST_F(CardTest, ScreensInGlobalPointsAndBack) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const platform::ScreenLayout screens = CardScreens::layout();
    ASSERT_FALSE(screens.empty());
    const QRect geometry = primary->geometry();
    EXPECT_EQ(screens.primary()->frame,
              (platform::Rect{0, 0, double(geometry.width()), double(geometry.height())}));
    EXPECT_DOUBLE_EQ(screens.primary()->scale, primary->devicePixelRatio());

    // A card 50 points above the bottom edge of the primary screen.
    const platform::Rect card{10, 50, 300, 200};
    const QRect window = CardScreens::toQt(card, screens);
    EXPECT_EQ(window, QRect(10, geometry.height() - 250, 300, 200));
    EXPECT_EQ(CardScreens::fromQt(window, screens), card);
    const platform::Point top = CardScreens::fromQt(QPointF(10, 0), screens);
    EXPECT_DOUBLE_EQ(top.y, geometry.height()) << "the top row is the frame's maxY";
}
