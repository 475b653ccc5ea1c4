// The selection view as Qt drives it: pixels in, global points out, and what it paints.

#include "capture/overlay/RegionSelectionView.h"

#include "ui_qt/UiQtFixture.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace nerevo;
using nerevo::test::UiQtTest;
using platform::Rect;

namespace {

// The second screen of a desktop whose primary is 900 high: its top is 124 points above.
const Rect kFrame{1440, -124, 1280, 1024};

class RegionSelectionViewTest : public UiQtTest {
protected:
    void SetUp() override {
        UiQtTest::SetUp();
        view = std::make_unique<RegionSelectionView>(kFrame);
        view->resize(1280, 1024);
        view->onFinish = [this](const Rect& r) { finished.push_back(r); };
        view->onCancel = [this] { ++cancelled; };
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, {}); }
    void drag(QPointF from, QPointF to) {
        press(from);
        move(to);
        release(to);
    }

    std::unique_ptr<RegionSelectionView> view;
    std::vector<Rect> finished;
    int cancelled = 0;
};

QColor at(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.pixel(x, y));
}

} // namespace

TEST_F(RegionSelectionViewTest, DragsBecomeGlobalRectanglesYUp) {
    drag({100, 100}, {400, 300});
    // 300 pixels from the widget's top of 1024 is 724 points above its bottom.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], (Rect{1540, -124 + 724, 300, 200}));
    drag({400, 300}, {100, 100});
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1], finished[0]) << "either way round";
    EXPECT_EQ(cancelled, 0);

    drag({100, 100}, {105, 300}); // 5 points wide
    drag({100, 100}, {100, 100}); // a click
    EXPECT_EQ(cancelled, 2);
    drag({100, 100}, {106, 106});
    EXPECT_EQ(finished.size(), 3u);

    // A right click cancels in the middle of a drag; the release afterwards does nothing.
    press({10, 10});
    move({200, 200});
    press({200, 200}, Qt::RightButton);
    EXPECT_EQ(cancelled, 3);
    release({200, 200});
    EXPECT_EQ(cancelled, 3);
    EXPECT_EQ(finished.size(), 3u);
    EXPECT_FALSE(view->isDragging());
}

TEST_F(RegionSelectionViewTest, PaintsTheDimmingTheCutOutAndTheBorder) {
    const QImage idle = view->grab().toImage();
    EXPECT_NEAR(qAlpha(idle.pixel(5, 1000)), 112, 2) << "the whole screen dimmed";
    EXPECT_NEAR(qAlpha(idle.pixel(640, 1000)), 112, 2);
    // The pill near the top edge, darker than the dimming.
    EXPECT_GT(qAlpha(idle.pixel(640, 24 + 8)), 150);
    EXPECT_NEAR(qAlpha(idle.pixel(640, 12)), 112, 2);

    press({100, 100});
    move({420, 280});
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        desktop->setDark(appearance == Appearance::dark);
        const QImage image = view->grab().toImage();
        EXPECT_NEAR(qAlpha(image.pixel(50, 500)), 112, 2) << "outside";
        EXPECT_LT(qAlpha(image.pixel(250, 150)), 16) << "inside, barely tinted";
        const QColor primary = SettingsTheme::primary().resolved(appearance);
        EXPECT_EQ(at(image, 100, 150).rgb(), primary.rgb()) << "left border";
        EXPECT_EQ(at(image, 419, 150).rgb(), primary.rgb()) << "right border, inside";
        EXPECT_NE(at(image, 420, 150).rgb(), primary.rgb());
        // The size badge inside the lower-right corner.
        EXPECT_GT(qAlpha(image.pixel(410, 270)), 150);
    }
}

TEST_F(RegionSelectionViewTest, ABackdropIsDimmedLikeTheScreenItStandsFor) {
    QImage backdrop(1280, 1024, QImage::Format_RGBA8888);
    backdrop.fill(QColor(200, 100, 50));
    view->setBackdrop(backdrop);
    const QImage image = view->grab().toImage();
    const QColor dimmed = at(image, 640, 1000);
    EXPECT_EQ(dimmed.alpha(), 255);
    EXPECT_NEAR(dimmed.red(), 200 * 0.56, 2);
    EXPECT_NEAR(dimmed.green(), 100 * 0.56, 2);
}
