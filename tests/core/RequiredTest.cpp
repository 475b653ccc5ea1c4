#include "core/Required.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace nerevo {
namespace {

struct Hooks {
    Required<void(std::string&)> mark;
    Required<int(int)> next;
};

// A structure of required callbacks is made with all of them or not at all.
static_assert(!std::is_default_constructible_v<Required<void()>>);
static_assert(!std::is_default_constructible_v<Hooks>);

TEST(RequiredTest, CallsWhatItWasGivenAndRefusesAnEmptyCallback) {
    const Hooks hooks{.mark = [](std::string& text) { text += "!"; },
                      .next = [](int value) { return value + 1; }};
    std::string text = "wired";
    hooks.mark(text);
    EXPECT_EQ(text, "wired!");
    EXPECT_EQ(hooks.next(41), 42);
    const std::function<int(int)>& plain = hooks.next;
    EXPECT_EQ(plain(1), 2) << "handed on as a plain callback";

    EXPECT_THROW(Required<void()>(std::function<void()>{}), std::invalid_argument);
    EXPECT_THROW(Required<void()>(nullptr), std::invalid_argument);
}

} // namespace
} // namespace nerevo
