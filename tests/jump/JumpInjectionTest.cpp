#include "jump/JumpInjection.h"

#include "core/SyntheticInput.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
using Posting = platform::fake::FakeKeyboard::Posting;
using Stop = JumpProbe::Typing::Stop;

TEST(JumpInjectionPlan, DecidesWhatMayBeTyped) {
    struct Case {
        const char* code;
        bool byKeyCode;
        int events;
        bool canInject;
    };
    const Case cases[] = {
        {"600519", true, 14, true},
        {"AAPL", false, 4, true},
        {"BRK.B", false, 4, true},
        {"1234567890123456", true, 34, true},
        {"12345678901234567", true, 36, false}, // one character too many
        {"ABCDEFGHIJKLMNOPQ", false, 4, false},
        {"", false, 4, false},
        {"60051９", false, 4, true}, // a full-width digit has no key code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JumpInjectionPlan::typesByKeyCode(c.code), c.byKeyCode) << c.code;
        EXPECT_EQ(JumpInjectionPlan::keyEventCount(c.code), c.events) << c.code;
        EXPECT_EQ(JumpInjectionPlan::canInject(c.code), c.canInject) << c.code;
    }
}

TEST(JumpInjectionPlan, DigitsHaveTheirAnsiKeyCodes) {
    std::string digits;
    std::vector<std::uint32_t> codes;
    for (const auto& digit : SyntheticInput::digitKeyCodes) {
        digits += digit.character;
        codes.push_back(digit.keyCode);
    }
    EXPECT_EQ(digits, "0123456789");
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{29, 18, 19, 20, 21, 23, 22, 26, 28, 25}));
    EXPECT_FALSE(SyntheticInput::digitKeyCode('A'));
    EXPECT_EQ(JumpInjectionPlan::returnKeyCode, 36u);
}

namespace {

struct Typist {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeKeyboard keyboard{main};
    JumpCoordinator coordinator;
    JumpCoordinator::Generation generation = coordinator.beginJump();
    std::vector<double> sleeps;
    // Runs after each sleep, with the number of sleeps so far.
    std::function<void(std::size_t)> afterSleep;
    bool inFront = true;
    int checks = 0; // of the focus
    JumpProbe::KeyInjection injection{keyboard, coordinator,
                                      [this](double s) {
                                          sleeps.push_back(s);
                                          if (afterSleep) {
                                              afterSleep(sleeps.size());
                                          }
                                      },
                                      [this] {
                                          ++checks;
                                          return inFront;
                                      }};

    static Posting key(std::uint32_t code, bool down) {
        platform::KeyEvent event{code, down, 0};
        SyntheticInput::mark(&event);
        return {Posting::Kind::key, event, 0, SyntheticInput::marker};
    }
    static Posting character(char32_t c) {
        return {Posting::Kind::character, {}, c, SyntheticInput::marker};
    }
    static Posting modifiers() {
        return {Posting::Kind::modifierRelease, {}, 0, SyntheticInput::marker};
    }
};

} // namespace

TEST(JumpInjection, DigitsGoByKeyCodeMarkedAndPlainAfterTheHeldModifiersAreReleased) {
    Typist t;
    const auto typing = JumpProbe::typeCode(t.injection, "601", t.generation);
    EXPECT_EQ(typing.events, 6);
    EXPECT_EQ(typing.stop, Stop::finished);
    EXPECT_EQ(
        t.keyboard.postings(),
        (std::vector<Posting>{Typist::modifiers(), Typist::key(22, true), Typist::key(22, false),
                              Typist::key(29, true), Typist::key(29, false), Typist::key(18, true),
                              Typist::key(18, false)}));
    EXPECT_EQ(t.sleeps, (std::vector<double>{0.020, 0.040, 0.020, 0.040, 0.020, 0.040}));
    EXPECT_EQ(t.checks, 3) << "the focus is read before every key";

    ASSERT_TRUE(JumpProbe::pressReturn(t.injection));
    EXPECT_EQ(t.keyboard.postings().back(), Typist::key(36, false));
    EXPECT_EQ(t.keyboard.postings()[t.keyboard.postings().size() - 2], Typist::key(36, true));
    EXPECT_EQ(t.sleeps.back(), 0.015);
}

TEST(JumpInjection, LettersGoOneCharacterEachWithTheModifiersLeftAlone) {
    Typist t;
    const auto typing = JumpProbe::typeCode(t.injection, "AAPL", t.generation);
    EXPECT_EQ(typing.events, 8) << "the events actually posted";
    EXPECT_EQ(t.keyboard.postings(),
              (std::vector<Posting>{Typist::character('A'), Typist::character('A'),
                                    Typist::character('P'), Typist::character('L')}));
    EXPECT_EQ(t.checks, 4);
}

TEST(JumpInjection, TypingStopsBeforeTheNextKey) {
    {
        SCOPED_TRACE("superseded after the third digit");
        Typist t;
        t.afterSleep = [&](std::size_t sleeps) {
            if (sleeps == 6) {
                t.coordinator.supersede();
            }
        };
        const auto typing = JumpProbe::typeCode(t.injection, "600519", t.generation);
        EXPECT_EQ(typing.events, 6);
        EXPECT_EQ(typing.stop, Stop::superseded);
        EXPECT_EQ(t.keyboard.posted().size(), 6u);
    }
    {
        SCOPED_TRACE("the focus gone after the second letter");
        Typist t;
        t.afterSleep = [&](std::size_t sleeps) { t.inFront = sleeps < 2; };
        const auto typing = JumpProbe::typeCode(t.injection, "AAPL", t.generation);
        EXPECT_EQ(typing.events, 4);
        EXPECT_EQ(typing.stop, Stop::focusLost);
    }
    {
        SCOPED_TRACE("superseded before anything");
        Typist t;
        t.coordinator.supersede();
        const auto typing = JumpProbe::typeCode(t.injection, "600519", t.generation);
        EXPECT_EQ(typing.events, 0);
        EXPECT_EQ(typing.stop, Stop::superseded);
        EXPECT_TRUE(t.keyboard.postings().empty()) << "not even the modifiers";
    }
    {
        SCOPED_TRACE("a key the poster refuses");
        Typist t;
        t.keyboard.setFailPosts(true);
        const auto digits = JumpProbe::typeCode(t.injection, "600519", t.generation);
        EXPECT_EQ(digits.events, 0);
        EXPECT_EQ(digits.stop, Stop::keyRefused);
        const auto letters = JumpProbe::typeCode(t.injection, "AAPL", t.generation);
        EXPECT_EQ(letters.events, 0);
        EXPECT_EQ(letters.stop, Stop::keyRefused);
        EXPECT_FALSE(JumpProbe::pressReturn(t.injection));
    }
}
