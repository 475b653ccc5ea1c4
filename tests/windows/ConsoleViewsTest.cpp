#include "windows/ConsoleViews.h"

#include "WindowsFixture.h"
#include "ui/PaperPrimaryButton.h"

using namespace nerevo;
using namespace nerevo::test;
namespace T = SettingsTheme;

// Each property takes the first state that holds: the fill follows press or on, the border on
// alone, the ink press before on.
TEST(ConsoleLookTest, ColourTables) {
    const DynamicColor& clear = PaperSurfaceView::clear();
    struct Chip {
        bool on, hovered, pressed;
        const DynamicColor &fill, &border, &ink;
    };
    for (const Chip& c : std::vector<Chip>{
             {false, false, false, clear, T::paperLineSoft(), T::textMuted()},
             {false, true, false, T::hoverFill(), T::paperLine(), T::textMuted()},
             {false, true, true, T::primarySoft(), T::paperLine(), T::primaryPressed()},
             {true, false, false, T::primarySoft(), T::primary(), T::primary()},
             {true, true, true, T::primarySoft(), T::primary(), T::primaryPressed()},
         }) {
        const ConsoleChipLook look = consoleChipLook(c.on, c.hovered, c.pressed);
        SCOPED_TRACE(testing::Message() << c.on << c.hovered << c.pressed);
        EXPECT_TRUE(sameToken(look.fill, c.fill));
        EXPECT_TRUE(sameToken(look.border, c.border));
        EXPECT_TRUE(sameToken(look.ink, c.ink));
    }
    struct Target {
        bool chosen, hovered, pressed;
        const DynamicColor &fill, &border, &ink;
    };
    for (const Target& c : std::vector<Target>{
             {false, false, false, clear, T::paperLineSoft(), T::textBody()},
             {false, true, false, T::hoverFill(), T::paperLine(), T::textBody()},
             {false, false, true, T::hoverFill(), T::paperLine(), T::primaryPressed()},
             {true, true, false, T::softFill(), T::paperLine(), T::primary()},
         }) {
        const ConsoleTargetChipLook look = consoleTargetChipLook(c.chosen, c.hovered, c.pressed);
        SCOPED_TRACE(testing::Message() << c.chosen << c.hovered << c.pressed);
        EXPECT_TRUE(sameToken(look.fill, c.fill));
        EXPECT_TRUE(sameToken(look.border, c.border));
        EXPECT_TRUE(sameToken(look.nameInk, c.ink));
        EXPECT_EQ(look.showsMarker, c.chosen);
    }
    const ConsoleFootButtonLook rest = consoleFootButtonLook(false, false);
    const ConsoleFootButtonLook hover = consoleFootButtonLook(true, false);
    const ConsoleFootButtonLook down = consoleFootButtonLook(true, true);
    EXPECT_TRUE(sameToken(rest.fill, clear));
    EXPECT_TRUE(sameToken(hover.fill, T::hoverFill()));
    EXPECT_TRUE(sameToken(hover.iconTint, T::textMuted()));
    EXPECT_TRUE(sameToken(down.fill, T::primarySoft()));
    EXPECT_TRUE(sameToken(down.captionInk, T::primaryPressed()));
    EXPECT_TRUE(sameToken(down.iconTint, T::primaryPressed()));
}

using ConsoleChipTest = ControlsTest;

// A chip acts on the press itself; a key press flashes it pressed until the next turn of the
// main queue.
TEST_F(ConsoleChipTest, ActsOnPressAndOnActivationKeys) {
    ConsoleChip chip(QStringLiteral("Ctrl+C 也查"), 1);
    chip.resize(115, 32);
    int taps = 0;
    chip.onTap = [&] { ++taps; };
    QTest::mousePress(&chip, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1) << "on mouse-down";
    EXPECT_TRUE(chip.isPressed());
    QTest::mouseRelease(&chip, Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_FALSE(chip.isPressed());
    EXPECT_EQ(taps, 1);

    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        taps = 0;
        EXPECT_TRUE(press(&chip, key));
        EXPECT_EQ(taps, 1);
        EXPECT_TRUE(chip.isPressed());
        queue->runPending();
        EXPECT_FALSE(chip.isPressed());
    }
    chip.setIsOn(true);
    EXPECT_EQ(accessible(&chip)->text(QAccessible::Value), QStringLiteral("1"));
    EXPECT_EQ(accessible(&chip)->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible(&chip)->text(QAccessible::Name), QStringLiteral("Ctrl+C 也查"));
}

// A disabled chip lights for nothing and does nothing, whatever reaches it.
TEST_F(ConsoleChipTest, DisabledChipIgnoresEverything) {
    ConsoleChip chip(QStringLiteral("框选识别"), 1);
    chip.resize(115, 32);
    int taps = 0;
    chip.onTap = [&] { ++taps; };
    hover(&chip);
    ASSERT_TRUE(chip.isHovering());
    chip.setEnabled(false);
    unhover(&chip);
    EXPECT_FALSE(chip.isHovering());
    hover(&chip);
    EXPECT_FALSE(chip.isHovering());
    clickAt(&chip, QPoint(5, 5));
    press(&chip, Qt::Key_Space);
    press(&chip, Qt::Key_Return);
    EXPECT_FALSE(chip.accessibilityPerformPress());
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(sameToken(chip.look().fill, PaperSurfaceView::clear()));
}

// The pointing hand only over a chip that does something; a target chip always shows it.
TEST_F(ConsoleChipTest, CursorFollowsTheHandler) {
    ConsoleChip chip(QStringLiteral("图片识别"), 1);
    hover(&chip);
    EXPECT_EQ(chip.cursor().shape(), Qt::ArrowCursor);
    unhover(&chip);
    chip.onTap = [] {};
    hover(&chip);
    EXPECT_EQ(chip.cursor().shape(), Qt::PointingHandCursor);
    ConsoleTargetChip target(QStringLiteral("同花顺"), QStringLiteral("已安装"), 1);
    EXPECT_EQ(target.cursor().shape(), Qt::PointingHandCursor);
    target.setChosen(true);
    EXPECT_EQ(accessible(&target)->role(), QAccessible::RadioButton);
    EXPECT_EQ(accessible(&target)->text(QAccessible::Value), QStringLiteral("1"));
}

// A foot button acts on a release inside it only.
TEST_F(ConsoleChipTest, FootButtonActsOnReleaseInside) {
    ConsoleFootButton button(QStringLiteral("设置"), UIIcons::settings, 1);
    button.resize(95, 44);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(sameToken(button.look().fill, T::primarySoft()));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(clicks, 1) << "released outside";
    EXPECT_GE(button.minimumSizeHint().height(), 44);
}
