#include "card/base/RemoteShortcut.h"
#include "card/base/ResultCardKeyRouting.h"
#include "ui/base/PaperKeys.h"

#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
namespace R = nerevo::ResultCardKeyRouting;
namespace K = nerevo::PaperKey;
using R::Action;
using R::Owner;

namespace {

constexpr std::uint16_t kC = 8;
constexpr std::uint16_t kEquals = 24;
constexpr std::uint16_t kDigit3 = 20;

struct Mods {
    bool command = false, control = false, option = false, shift = false;
};

R::KeyPress key(std::uint32_t code, std::optional<std::string> characters = {}, Mods m = {},
                bool synthetic = false) {
    return {std::uint16_t(code),   m.command, m.control, m.option, m.shift,
            std::move(characters), synthetic};
}

} // namespace

TEST(ResultCardKeyRoutingTest, OwnerOfAKey) {
    struct Case {
        R::KeyPress press;
        Owner owner;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {key(K::leftArrow), Owner::card,
              "plain Left, although arrows carry the function flag"},
             {key(K::returnKey, "\r"), Owner::card, "Return"},
             {key(K::deleteKey), Owner::card, "Delete"},
             {key(K::forwardDelete), Owner::card, "Forward Delete"},
             {key(K::pageDown), Owner::card, "Page Down"},
             {key(kDigit3, "3"), Owner::card, "a digit"},
             {key(kDigit3, "#", {.shift = true}), Owner::sourceApp, "Shift+digit"},
             {key(K::leftArrow, {}, {.option = true}), Owner::sourceApp, "Option+Left"},
             {key(kC, "c", {.command = true}), Owner::sourceApp, "Command+C"},
             {key(kEquals, "+"), Owner::sourceApp, "a lone +"},
             {key(27, "-"), Owner::sourceApp, "a lone -"},
             {key(0, "５"), Owner::sourceApp, "a full-width digit"},
             {key(0, "12"), Owner::sourceApp, "two digits"},
             {key(0, "a"), Owner::sourceApp, "a letter"},
             {key(0), Owner::sourceApp, "no characters"},
             {key(K::tab, "\t"), Owner::sourceApp, "Tab"},
         }) {
        const R::KeyPress& p = c.press;
        EXPECT_EQ(R::owner(p.keyCode, p.command, p.control, p.option, p.shift, p.characters),
                  c.owner)
            << c.what;
    }
}

TEST(ResultCardKeyRoutingTest, RemoteShortcut) {
    using RemoteShortcut::action;
    EXPECT_EQ(action(K::returnKey, true, false, false, false), RemoteAction::open);
    EXPECT_EQ(action(K::keypadEnter, true, false, false, false), RemoteAction::open);
    EXPECT_EQ(action(K::returnKey, true, true, false, false), RemoteAction::hint);
    EXPECT_EQ(action(K::returnKey, true, false, true, false), std::nullopt);
    EXPECT_EQ(action(K::returnKey, true, false, false, true), std::nullopt);
    EXPECT_EQ(action(K::returnKey, false, true, false, false), std::nullopt);
    EXPECT_EQ(action(K::tab, true, false, false, false), std::nullopt);
}

TEST(ResultCardKeyRoutingTest, KeyMapInOrder) {
    const R::CardState navigating{.keyboardNav = true, .hasCard = true};
    const R::CardState scrolling{.keyboardNav = true, .hasCard = true, .isScrollMode = true};
    const R::CardState asking{.keyboardNav = true, .hasCard = true, .isAsking = true};
    const R::CardState noNavigation{.keyboardNav = false, .hasCard = true};
    const R::CardState noCard{.keyboardNav = true, .hasCard = false};
    const R::Decision pass{Action::pass};
    auto card = [](Action action, int row = 0) {
        return R::Decision{action, std::nullopt, row, true};
    };
    struct Case {
        R::KeyPress press;
        R::CardState state;
        R::Decision decision;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {key(K::escape, {}, {}, true), navigating, {Action::swallow}, "own synthetic Esc"},
             {key(kDigit3, "3", {}, true), navigating, {Action::swallow}, "own synthetic digit"},
             {key(K::escape), noNavigation, {Action::dismiss}, "Esc without navigation"},
             {key(K::escape), noCard, {Action::dismiss}, "Esc without a card view"},
             {key(K::escape, {}, {.shift = true}),
              navigating,
              {Action::forwardToSource},
              "Shift+Esc"},
             {key(K::downArrow), noNavigation, pass, "navigation off"},
             {key(K::downArrow), noCard, pass, "no card view"},
             {key(K::tab, "\t"), asking, {Action::toggleAskFocus}, "Tab while asking"},
             {key(K::returnKey, "\r"), asking, {Action::askFocused}, "Return while asking"},
             {key(K::keypadEnter), asking, {Action::askFocused}, "Enter while asking"},
             {key(K::returnKey, "\r", {.option = true}),
              asking,
              {Action::askSend},
              "Option+Return while asking"},
             {key(K::downArrow), asking, card(Action::moveDown), "other keys while asking"},
             {key(K::tab, "\t"), navigating, {Action::forwardToSource}, "Tab not asking"},
             {key(K::returnKey, "\r", {.option = true}),
              navigating,
              {Action::sendToPeer, RemoteAction::open},
              "Option+Return"},
             {key(K::keypadEnter, {}, {.option = true, .shift = true}),
              navigating,
              {Action::sendToPeer, RemoteAction::hint},
              "Shift+Option+Enter"},
             {key(K::returnKey, "\r", {.command = true, .option = true}),
              navigating,
              {Action::forwardToSource},
              "Command+Option+Return"},
             {key(kDigit3, "#", {.shift = true}), navigating, {Action::forwardToSource}, "Shift+3"},
             {key(K::leftArrow, {}, {.option = true}),
              navigating,
              {Action::forwardToSource},
              "Option+Left"},
             {key(kC, "c", {.command = true}), navigating, {Action::forwardToSource}, "Command+C"},
             {key(kEquals, "+"), navigating, {Action::forwardToSource}, "+"},
             {key(0, "５"), navigating, {Action::forwardToSource}, "full-width digit"},
             {key(K::returnKey, "\r"), navigating, card(Action::pickSelected), "Return"},
             {key(K::keypadEnter), navigating, card(Action::pickSelected), "Enter"},
             {key(K::deleteKey), navigating, card(Action::markNotThis), "Delete"},
             {key(K::forwardDelete), navigating, card(Action::markNotThis), "Forward Delete"},
             {key(K::home), navigating, card(Action::selectFirst), "Home"},
             {key(K::end), navigating, card(Action::selectLast), "End"},
             {key(K::pageUp), navigating, card(Action::previousPage), "Page Up paging"},
             {key(K::pageDown), navigating, card(Action::nextPage), "Page Down paging"},
             {key(K::pageUp), scrolling, card(Action::scrollPageUp), "Page Up scrolling"},
             {key(K::pageDown), scrolling, card(Action::scrollPageDown), "Page Down scrolling"},
             {key(K::leftArrow), navigating, card(Action::previousPage), "plain Left"},
             {key(K::rightArrow), navigating, card(Action::nextPage), "plain Right"},
             {key(K::leftArrow), scrolling, card(Action::swallow), "Left scrolling"},
             {key(K::upArrow), navigating, card(Action::moveUp), "Up"},
             {key(K::downArrow), scrolling, card(Action::moveDown), "Down"},
             {key(kDigit3, "3"), navigating, card(Action::pickRow, 3), "3"},
             {key(29, "0"), navigating, card(Action::pickRow, 10), "0 is the tenth row"},
         }) {
        EXPECT_EQ(R::decide(c.press, c.state), c.decision) << c.what;
    }
}
