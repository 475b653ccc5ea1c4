#include "platform/Screens.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo::platform;

TEST(ScreenLayout, GlobalPointsAreYUpFromThePrimarysLowerLeft) {
    // A side monitor left of and above the primary, which sits 100 pixels down the display.
    const ScreenLayout layout({{"side", {0, 0, 1000, 800}, {}, false},
                               {"main", {1000, 100, 1600, 1000}, {1000, 130, 1600, 970}, true}},
                              2);
    ASSERT_EQ(layout.screens().size(), 2u);
    const Screen& main = *layout.primary();
    EXPECT_EQ(main.name, "main");
    EXPECT_EQ(main.frame, (Rect{0, 0, 800, 500}));
    EXPECT_EQ(main.visibleFrame, (Rect{0, 0, 800, 485})); // a 30-pixel panel on top
    EXPECT_EQ(main.scale, 2);
    EXPECT_EQ(layout.screens()[1].frame, (Rect{-500, 150, 500, 400}));

    // The primary's top-left pixel is its global top-left corner.
    EXPECT_EQ(layout.toGlobal(Point{1000, 100}), (Point{0, 500}));
    EXPECT_EQ(layout.toGlobal(Rect{1000, 100, 20, 10}), (Rect{0, 495, 10, 5}));
    for (const Point p : {Point{0, 0}, Point{1234, 567}, Point{-5, 2000}}) {
        EXPECT_EQ(layout.toDisplay(layout.toGlobal(p)), p);
    }
    const Rect r{17, 33, 400, 60};
    EXPECT_EQ(layout.toDisplay(layout.toGlobal(r)), r);
    EXPECT_EQ(layout.screenContaining({-1, 200})->name, "side");
    EXPECT_EQ(layout.screenContaining({900, 200}), nullptr);

    // Without a monitor marked primary the first one is; without any nothing converts.
    EXPECT_EQ(ScreenLayout({{"a", {0, 0, 10, 10}, {}, false}, {"b", {10, 0, 10, 10}, {}, false}}, 1)
                  .primary()
                  ->name,
              "a");
    EXPECT_EQ(ScreenLayout().primary(), nullptr);
    EXPECT_EQ(ScreenLayout().toGlobal(Point{3, 4}), (Point{3, 4}));
}

// The desktop doubles deliver nothing once their observer is gone or the token is cancelled.
TEST(Fakes, DesktopNotificationsStopWithTheirObserver) {
    fake::ManualMainQueue main;
    fake::FakeAccessibility accessibility(main);
    std::vector<std::string> seen;
    auto created =
        accessibility.createObserver(7, [&](const std::string& name, const AXElement& element) {
            seen.push_back(name + "@" + element.path());
        });
    ASSERT_EQ(created.code, AXError::success);
    const AXElement app = AXElement::application(7);
    EXPECT_EQ(created.observer->addNotification(app, ax::selectedTextChanged), AXError::success);
    EXPECT_EQ(created.observer->addNotification(app, ax::selectedTextChanged),
              AXError::notificationAlreadyRegistered);
    accessibility.post(7, ax::selectedTextChanged, AXElement(7, "field"));
    accessibility.post(8, ax::selectedTextChanged, AXElement(8, "field"));
    accessibility.post(7, ax::focusedUIElementChanged, AXElement(7, "field"));
    main.runPending();
    EXPECT_EQ(seen, std::vector<std::string>{"AXSelectedTextChanged@field"});
    accessibility.post(7, ax::selectedTextChanged, AXElement(7, "other"));
    created.observer.reset();
    main.runPending();
    EXPECT_EQ(seen.size(), 1u);

    fake::FakeWorkspace workspace(main);
    const RunningApplication a{1, "a", "甲", false}, b{2, "b", "乙", false};
    workspace.setRunning({a, b});
    std::vector<int> fronts;
    auto token = workspace.observeActivation(
        [&](const RunningApplication& app) { fronts.push_back(app.processId); });
    EXPECT_TRUE(workspace.activate(1));
    workspace.bringToFront(a); // already in front: no news
    EXPECT_FALSE(workspace.activate(3));
    main.runPending();
    EXPECT_EQ(fronts, std::vector<int>{1});
    workspace.bringToFront(b);
    token.cancel();
    main.runPending();
    EXPECT_EQ(fronts, std::vector<int>{1});
    EXPECT_EQ(workspace.frontmostApplication(), b);
}
