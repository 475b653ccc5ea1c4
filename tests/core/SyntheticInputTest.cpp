#include "core/SyntheticInput.h"

#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;

TEST(SyntheticInput, MarkerIsTheFourCharacterCode) {
    EXPECT_EQ(SyntheticInput::marker, 0x4E564A50u);
    EXPECT_EQ(SyntheticInput::marker, platform::fourCharCode("NVJP"));
}

TEST(SyntheticInput, OwnEventsCarryExactlyTheMarker) {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeKeyboard keyboard(main);
    std::vector<bool> own;
    keyboard.start(
        [&](const platform::ReceivedKeyEvent& e) { own.push_back(SyntheticInput::isOwnEvent(e)); });

    platform::KeyEvent marked{8, true, 0x0100};
    SyntheticInput::mark(&marked);
    SyntheticInput::mark(nullptr);
    EXPECT_EQ(marked.sourceUserData, SyntheticInput::marker);
    ASSERT_TRUE(keyboard.post(marked));

    ASSERT_TRUE(keyboard.post({8, false, 0x0100, 0}));
    const std::uint64_t wide = std::uint64_t{SyntheticInput::marker} + (std::uint64_t{1} << 32);
    ASSERT_TRUE(keyboard.post({8, false, 0x0100, wide}));
    keyboard.type(8, true);
    keyboard.deliverWithoutSystemEvent(8, true);
    main.runPending();

    EXPECT_EQ(own, (std::vector<bool>{true, false, false, false, false}));
}
