/*
 * Checks how a rectangle on the screen becomes a capture of one display, and how platform errors
 * become failures. The geometry tests call plan and integral directly; the others go through the
 * fixture, whose fakes stand for displays, screens and the two queues. A request runs on the work
 * queue and reports on the main queue, so a test has to drain them in that order before it looks
 * at the result. Whether access counts as granted is remembered by each ScreenRegionCapture
 * object.
 */
#include "capture/ScreenRegionCapture.h"

#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
using platform::CaptureDisplay;
using platform::Rect;
using platform::ScreenCaptureError;
using Plan = ScreenRegionCapture::Plan;

namespace {

// An id, the bounds in points and the width of a full capture in pixels. The two displays sit side
// by side and meet at x = 1280.
const CaptureDisplay kLeft{1, {0, 0, 1280, 800}, 1280};
const CaptureDisplay kRight{2, {1280, 0, 1024, 768}, 1024};
const ScreenCaptureError kDeclined{"SCStreamErrorDomain", platform::kScreenCaptureUserDeclined,
                                   "用户拒绝了"};
const ScreenCaptureError kBadMatch{"X11", 8, "X 服务器拒绝了截图（BadMatch）"};

class ScreenRegionCaptureTest : public ::testing::Test {
protected:
    platform::fake::ManualMainQueue main;
    platform::fake::ManualSerialQueue work;
    platform::fake::FakeScreenCapture platformCapture;
    platform::fake::FakeScreens screens;
    ScreenRegionCapture capture{platformCapture, screens, work, main};

    // Drains the queues by hand to pin down where the completion runs: not inside the call, not on
    // the work queue, only once the main queue runs. Both queues are empty again on return, so a
    // test can call it repeatedly.
    ScreenCaptureResult captureDisplay(const Rect& display) {
        std::optional<ScreenCaptureResult> result;
        capture.captureDisplayRect(display, [&](ScreenCaptureResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << "completes on the main queue, never at once";
        work.runAll();
        EXPECT_FALSE(result) << "completes on the main queue, not the work queue";
        main.runPending();
        EXPECT_TRUE(result);
        return result.value_or(ScreenCaptureFailure::failed("none"));
    }
    bool probe() {
        std::optional<bool> result;
        capture.probeAccess([&](bool ok) { result = ok; });
        work.runAll();
        main.runPending();
        EXPECT_TRUE(result);
        return result.value_or(false);
    }
};

} // namespace

TEST(ScreenRegionCaptureGeometry, DisplayClippingAndSize) {
    struct Case {
        const char* name;
        Rect display;
        std::vector<CaptureDisplay> displays;
        std::variant<Plan, ScreenCaptureFailure> expected;
    };
    // The centre of the rectangle picks the display. {1200, 100, 200, 100} has its centre at x =
    // 1300, on the right display; clipped to 1280–1400 it is 120 wide and starts at 0 in that
    // display's own coordinates. The source stays in points, while the output size is scaled by
    // pixel width over bounds width: 2560 / 1280 turns 100 × 50 into 200 × 100.
    const Case cases[] = {
        {"200 × 100 on a display whose capture is as wide as its bounds",
         {100, 50, 200, 100},
         {kLeft},
         Plan{kLeft, {100, 50, 200, 100}, 200, 100}},
        {"straddling two displays: the centre's display, clipped to its edge",
         {1200, 100, 200, 100},
         {kLeft, kRight},
         Plan{kRight, {0, 100, 120, 100}, 120, 100}},
        {"centre on the left display",
         {1100, 100, 200, 100},
         {kLeft, kRight},
         Plan{kLeft, {1100, 100, 180, 100}, 180, 100}},
        {"centre outside every display",
         {1500, 780, 100, 40},
         {kLeft, kRight},
         ScreenCaptureFailure::noDisplay()},
        {"no displays", {10, 10, 10, 10}, {}, ScreenCaptureFailure::noDisplay()},
        {"a display captured at twice its width",
         {10, 10, 100, 50},
         {{3, {0, 0, 1280, 800}, 2560}},
         Plan{{3, {0, 0, 1280, 800}, 2560}, {10, 10, 100, 50}, 200, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenRegionCapture::plan(c.display, c.displays), c.expected) << c.name;
    }
    // The edges are rounded outwards, not the size: 9.8 to 10.1 becomes 9 to 11, which is 2 wide.
    // An extent of zero that starts on a whole point stays zero, so an empty selection can still
    // be recognised.
    EXPECT_EQ(ScreenRegionCapture::integral({9.8, 19.9, 0.3, 0.3}), (Rect{9, 19, 2, 2}));
    EXPECT_EQ(ScreenRegionCapture::integral({10.2, 3, 0.3, 0}), (Rect{10, 3, 1, 0}));
}

TEST_F(ScreenRegionCaptureTest, WidensToWholePointsAndRefusesWhatStaysTooSmall) {
    const auto widened = captureDisplay({9.8, 19.9, 0.3, 0.3});
    ASSERT_TRUE(std::holds_alternative<platform::Image>(widened));
    EXPECT_EQ(std::get<platform::Image>(widened).width, 2);
    EXPECT_EQ(platformCapture.captures().back().source, (Rect{9, 19, 2, 2}));

    EXPECT_EQ(std::get<ScreenCaptureFailure>(captureDisplay({10, 10, 0, 30})),
              ScreenCaptureFailure::failed("选中的区域太小了"));
    // The refused rectangle did not reach the platform; the one capture is the widened one from
    // above.
    EXPECT_EQ(platformCapture.captures().size(), 1u);
}

TEST_F(ScreenRegionCaptureTest, GlobalPointsGoThroughTheScreenLayout) {
    // One 1440 × 900 screen: the global rectangle's top 800 is display row 100.
    std::optional<ScreenCaptureResult> result;
    // Global y grows upwards and display rows grow downwards, so the row is 900 - (700 + 100) =
    // 100.
    capture.capture({100, 700, 200, 100}, [&](ScreenCaptureResult r) { result = std::move(r); });
    work.runAll();
    main.runPending();
    ASSERT_TRUE(result && std::holds_alternative<platform::Image>(*result));
    EXPECT_EQ(platformCapture.captures().back(),
              (platform::fake::FakeScreenCapture::Capture{1, {100, 100, 200, 100}, 200, 100}));
}

// An error can come from listing the displays or from the capture itself, and both are translated
// alike. The declined code becomes permissionDenied and loses its text; another error keeps its
// description.
TEST_F(ScreenRegionCaptureTest, ErrorsBecomeFailuresByCode) {
    platformCapture.setDisplays(kDeclined);
    EXPECT_EQ(std::get<ScreenCaptureFailure>(captureDisplay({0, 0, 10, 10})),
              ScreenCaptureFailure::permissionDenied());
    platformCapture.setDisplays(kBadMatch);
    EXPECT_EQ(std::get<ScreenCaptureFailure>(captureDisplay({0, 0, 10, 10})),
              ScreenCaptureFailure::failed(kBadMatch.description));

    platformCapture.setDisplays(std::vector{kLeft});
    platformCapture.setCaptureError(kDeclined);
    EXPECT_EQ(std::get<ScreenCaptureFailure>(captureDisplay({0, 0, 10, 10})),
              ScreenCaptureFailure::permissionDenied());
    platformCapture.setCaptureError(kBadMatch);
    EXPECT_EQ(std::get<ScreenCaptureFailure>(captureDisplay({0, 0, 10, 10})),
              ScreenCaptureFailure::failed(kBadMatch.description));
    // Failed captures leave the probe state alone.
    EXPECT_FALSE(capture.probeSucceeded());
    EXPECT_EQ(capture.lastProbeError(), "");
}

// Access holds if the preflight says so or if something has worked before. The preflight stays
// false throughout, so each true below comes from a success.
TEST_F(ScreenRegionCaptureTest, AWorkingProbeOrCaptureGrantsAccessForTheRun) {
    platformCapture.setPreflight(false);
    EXPECT_FALSE(capture.hasCaptureAccess());

    platformCapture.setDisplays(kBadMatch);
    EXPECT_FALSE(probe());
    EXPECT_EQ(capture.lastProbeError(), "X11 8：X 服务器拒绝了截图（BadMatch）");
    EXPECT_FALSE(capture.probeSucceeded());

    // The probe takes one pixel: a refused pixel fails it too.
    platformCapture.setDisplays(std::vector{kLeft});
    platformCapture.setCaptureError(kDeclined);
    EXPECT_FALSE(probe());
    EXPECT_EQ(capture.lastProbeError(), "SCStreamErrorDomain -3801：用户拒绝了");

    platformCapture.setCaptureError(std::nullopt);
    EXPECT_TRUE(probe());
    EXPECT_EQ(platformCapture.captures().back(),
              (platform::fake::FakeScreenCapture::Capture{1, {0, 0, 1, 1}, 1, 1}));
    EXPECT_TRUE(capture.probeSucceeded());
    EXPECT_EQ(capture.lastProbeError(), "");
    EXPECT_TRUE(capture.hasCaptureAccess());

    // A later failed probe does not take it back.
    platformCapture.setDisplays(kBadMatch);
    EXPECT_FALSE(probe());
    EXPECT_TRUE(capture.hasCaptureAccess());

    // A new object does not take over the success of the first one; its own capture grants access.
    // The main queue is not run here: access is already granted when the work queue is done,
    // before the completion is called.
    ScreenRegionCapture fresh{platformCapture, screens, work, main};
    platformCapture.setDisplays(std::vector{kLeft});
    fresh.captureDisplayRect({0, 0, 5, 5}, [](ScreenCaptureResult) {});
    work.runAll();
    EXPECT_TRUE(fresh.hasCaptureAccess());
}
