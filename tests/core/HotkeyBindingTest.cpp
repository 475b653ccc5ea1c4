/*
 * Checks how hotkey bindings are read from text, written back, limited and judged. A binding is a
 * plain value of a key or mouse button and a modifier mask, and the first tests cover its text
 * forms, its checked constructors, the reserved combinations and the choice of a pair from two
 * stored texts. The later ones put bindings before the availability checks and the recorder, with
 * fakes in place of the desktop's shortcut list and the global hotkey registration. Each test
 * builds its own fakes, so the tests share no state and can run in any order.
 */
#include "core/HotkeyBinding.h"

#include "core/HotkeyAvailability.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
namespace mod = HotkeyModifier;

namespace {

// Fills the binding in directly and skips the checks of HotkeyBinding::keyboard, so tests can hold
// values that one refuses, such as key(12, 0).
HotkeyBinding key(std::uint32_t code, std::uint32_t modifiers) {
    return {HotkeyBinding::Key::keyboard(code), modifiers};
}

// The unchecked counterpart for buttons; mouse(7, ...) is possible here, while
// HotkeyBinding::mouse refuses 5.
HotkeyBinding mouse(int button, std::uint32_t modifiers) {
    return {HotkeyBinding::Key::mouse(button), modifiers};
}

} // namespace

TEST(HotkeyBinding, Parse) {
    // The rows fix the reading rules. Case and blanks around a part do not matter, and a repeated
    // modifier counts once. An empty part is passed over ("Alt++Q"), but a part of blanks refuses
    // the text ("Alt+ +Q"). Of two keys the last wins, so "Alt+Q+W" gives 13, while one unknown
    // part spoils the whole ("Alt+Q+Bar"). Reserved combinations and those with no modifier but
    // Shift give nothing.
    const std::pair<const char*, std::optional<HotkeyBinding>> cases[] = {
        {" alt + q ", key(12, mod::option)},
        {"ALT+Q", key(12, mod::option)},
        {"Option+q", key(12, mod::option)},
        {"alt+Q", key(12, mod::option)},
        {"\tAlt\t+\tQ", key(12, mod::option)},
        {"Alt+Space", key(49, mod::option)},
        {"Ctrl+Enter", key(36, mod::control)},
        {"alt+left", key(123, mod::option)},
        {"Alt++Q", key(12, mod::option)},
        {"Alt+Alt+Q", key(12, mod::option)},
        {"Alt+Q+W", key(13, mod::option)},
        {"Win+F1", key(122, mod::command)},
        {"Super+Q", key(12, mod::command)},
        {"Ctrl+Q", std::nullopt}, // quits applications
        {"command+control+F12", key(111, mod::command | mod::control)},
        {"Ctrl+Alt+Shift+S", key(1, mod::control | mod::option | mod::shift)},
        {"Cmd+Shift+C", key(8, mod::command | mod::shift)},
        {"Ctrl+Shift+Left", key(123, mod::control | mod::shift)},
        {"Alt+MouseX1", mouse(3, mod::option)},
        {"cmd+mousemiddle", mouse(2, mod::command)},
        {"Ctrl+MouseX2", mouse(4, mod::control)},
        {"Q", std::nullopt},
        {"Alt", std::nullopt},
        {"Alt+Foo", std::nullopt},
        {"Alt+Q+Bar", std::nullopt},
        {"Alt+ +Q", std::nullopt},
        {"", std::nullopt},
        {"+++", std::nullopt},
        {"MouseX1", std::nullopt},
        {"Ctrl+C", std::nullopt},
        {"Ctrl+Shift+4", std::nullopt},
        {"Ctrl+Up", std::nullopt},
        {"Cmd+C", key(8, mod::command)}, // Super+C: no application shortcut
        // As older preferences and the display form wrote them.
        {"⌥S", key(1, mod::option)},
        {"⌃⌥⇧S", key(1, mod::control | mod::option | mod::shift)},
        {"⌘ + 鼠标中键", mouse(2, mod::command)},
        {"⌥ + 鼠标侧键 2", mouse(4, mod::option)},
        {"⌃回车", key(36, mod::control)},
        {"⌥←", key(123, mod::option)},
        {"Alt+空格", key(49, mod::option)},
        {"Ctrl+Alt+Shift+Super+F1", key(122, mod::all)},
        {"⌃C", std::nullopt},
        {"⌥", std::nullopt},
        {"⌥Foo", std::nullopt},
        // Shift never stands alone: it would swallow every capital letter typed.
        {"Shift+A", std::nullopt},
        {"Shift+F1", std::nullopt},
        {"Shift+MouseX1", std::nullopt},
    };
    // The text is quoted in the message, since several cases differ in blanks alone.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(HotkeyBinding::parse(text), expected) << '"' << text << '"';
    }
}

TEST(HotkeyBinding, StoredAndDisplayText) {
    // Each row has the binding, the stored text and the shown text. Modifiers are written in the
    // order Ctrl, Alt, Shift, Cmd, whatever the order in the mask expression. The stored form says
    // Cmd where the display says Super, and the stored key names stay English. Without modifiers
    // there is no plus sign. A button without a name, like 7, leaves the stored text ending in the
    // plus, while the display falls back to a general word.
    const std::tuple<HotkeyBinding, const char*, const char*> cases[] = {
        {key(12, mod::option), "Alt+Q", "Alt+Q"},
        {key(1, mod::control | mod::option | mod::shift), "Ctrl+Alt+Shift+S", "Ctrl+Alt+Shift+S"},
        {key(122, mod::all), "Ctrl+Alt+Shift+Cmd+F1", "Ctrl+Alt+Shift+Super+F1"},
        {key(36, mod::control), "Ctrl+Enter", "Ctrl+回车"},
        {key(49, mod::option), "Alt+Space", "Alt+空格"},
        {key(123, mod::command), "Cmd+Left", "Super+←"},
        {key(124, mod::command), "Cmd+Right", "Super+→"},
        {key(125, mod::command), "Cmd+Down", "Super+↓"},
        {key(126, mod::command), "Cmd+Up", "Super+↑"},
        {key(53, mod::option), "Alt+Esc", "Alt+Esc"},
        {key(29, 0), "0", "0"},
        {mouse(2, mod::command), "Cmd+MouseMiddle", "Super+鼠标中键"},
        {mouse(3, mod::control), "Ctrl+MouseX1", "Ctrl+鼠标侧键 1"},
        {mouse(4, mod::option), "Alt+MouseX2", "Alt+鼠标侧键 2"},
        {mouse(3, 0), "MouseX1", "鼠标侧键 1"},
        {mouse(7, mod::option), "Alt+", "Alt+鼠标键"},
    };
    for (const auto& [binding, stored, display] : cases) {
        EXPECT_EQ(binding.storedText(), stored);
        EXPECT_EQ(binding.displayText(), display);
    }
}

// What the program shows of a binding reads back as that binding: the display form of every
// usable combination, the recorder's texts and the defaults name no key with a mark.
TEST(HotkeyBinding, TheDisplayFormReadsBackAndHasNoMarks) {
    // A plain byte search is enough: in UTF-8 the bytes of one character cannot match in the
    // middle of others.
    const auto hasMark = [](const std::string& text) {
        for (const char* mark : {"⌘", "⌥", "⌃", "⇧"}) {
            if (text.find(mark) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    for (const HotkeyBinding& binding :
         {HotkeyBinding::defaultReturnJump, HotkeyBinding::defaultRegionOCR,
          HotkeyBinding::alternateRegionOCR}) {
        EXPECT_FALSE(hasMark(binding.displayText())) << binding.displayText();
    }
    EXPECT_EQ(HotkeyBinding::defaultRegionOCR.displayText(), "Alt+S");
    for (std::uint32_t code = 0; code < 256; ++code) {
        // Walks the masks in steps of 0x100. Bits that belong to no modifier are cleared before
        // use, which at worst tries the same mask again.
        for (std::uint32_t mask = 0; mask <= mod::all; mask += 0x100) {
            const auto binding = HotkeyBinding::keyboard(code, mask & mod::all);
            // keyboard() gives nothing for codes without a name and for masks without a usable
            // modifier. Reserved combinations do pass it, but parse() refuses them, so they cannot
            // read back and are left out.
            if (!binding || binding->isReservedBySystem()) {
                continue;
            }
            EXPECT_FALSE(hasMark(binding->displayText())) << binding->displayText();
            EXPECT_EQ(HotkeyBinding::parse(binding->displayText()), binding)
                << binding->displayText();
        }
    }
    // The three buttons a binding can hold; the loop above covers keys alone.
    for (int button : {2, 3, 4}) {
        const HotkeyBinding binding = mouse(button, mod::control | mod::command);
        EXPECT_EQ(HotkeyBinding::parse(binding.displayText()), binding) << binding.displayText();
    }
}

// Every name of the table, with every mask, reads back as it was written; this also shows
// that no key code occurs twice and no name is misspelt in one direction.
TEST(HotkeyBinding, StoredTextReadsBack) {
    // Counts the named codes, because a loop that skips the nameless ones would also pass on an
    // empty table.
    int keys = 0;
    for (std::uint32_t code = 0; code < 256; ++code) {
        const auto name = hotkeyKeyName(code);
        if (!name) {
            continue;
        }
        ++keys;
        // The way back from the name has to give the same code; if two codes shared a name, at
        // least one of them would fail here.
        EXPECT_EQ(hotkeyKeyCodeForName(*name), code) << *name;
        for (std::uint32_t bits = 0; bits < 16; ++bits) {
            // The four low bits of the counter each switch one modifier, so 0 to 15 covers all the
            // combinations: 5 is binary 0101 and gives command with option.
            const std::uint32_t mask =
                ((bits & 1) ? mod::command : 0) | ((bits & 2) ? mod::shift : 0) |
                ((bits & 4) ? mod::option : 0) | ((bits & 8) ? mod::control : 0);
            const HotkeyBinding binding = key(code, mask);
            // Says what parse() should accept, so refusals are checked too: key 12 with Shift
            // alone has no usable modifier, with Ctrl alone it is reserved, and both must read
            // back as nothing. With option it must come back unchanged.
            const bool usable = binding.hasHotkeyModifier() && !binding.isReservedBySystem();
            EXPECT_EQ(HotkeyBinding::parse(binding.storedText()),
                      usable ? std::optional(binding) : std::nullopt)
                << binding.storedText();
        }
    }
    // Fixed on purpose: adding or removing a key name has to change this number too.
    EXPECT_EQ(keys, 56);
    for (int button : {2, 3, 4}) {
        const HotkeyBinding binding = mouse(button, mod::option | mod::shift);
        EXPECT_EQ(HotkeyBinding::parse(binding.storedText()), binding);
    }
}

TEST(HotkeyBinding, Constructors) {
    // The checked constructors return an optional. For keys they want a code with a name and at
    // least one modifier other than Shift; Shift may still join another one.
    EXPECT_EQ(HotkeyBinding::keyboard(12, mod::option), key(12, mod::option));
    EXPECT_EQ(HotkeyBinding::keyboard(50, mod::option), std::nullopt) << "no name for 50";
    EXPECT_EQ(HotkeyBinding::keyboard(12, 0), std::nullopt);
    EXPECT_EQ(HotkeyBinding::keyboard(12, mod::shift), std::nullopt);
    EXPECT_EQ(HotkeyBinding::keyboard(12, mod::shift | mod::control),
              key(12, mod::shift | mod::control));
    // The recorder refuses reserved combinations with a message of their own.
    EXPECT_EQ(HotkeyBinding::keyboard(8, mod::control), key(8, mod::control));

    // Buttons 2 to 4 can be bound, and the neighbours 1 and 5 show both ends of the range.
    EXPECT_EQ(HotkeyBinding::mouse(1, mod::option), std::nullopt);
    EXPECT_EQ(HotkeyBinding::mouse(5, mod::option), std::nullopt);
    // Unlike keyboard(), this accepts a button without a modifier. The demand for one is made
    // elsewhere: parse() refuses "MouseX1", and the recorder refuses the bare button.
    EXPECT_EQ(HotkeyBinding::mouse(2, 0), mouse(2, 0));
    EXPECT_FALSE(mouse(2, 0).hasModifiers());
    // The two questions part on Shift: it counts as a modifier, but not as one that makes a
    // hotkey.
    EXPECT_TRUE(mouse(2, mod::shift).hasModifiers());
    EXPECT_FALSE(mouse(2, mod::shift).hasHotkeyModifier());

    EXPECT_TRUE(mouse(4, 0).isMouse());
    EXPECT_EQ(mouse(4, 0).mouseButton(), 4);
    EXPECT_EQ(key(12, 0).mouseButton(), std::nullopt);
    // Same number and same mask, so the kind alone keeps them apart; a comparison of the numbers
    // would take a key for a button.
    EXPECT_NE(key(2, mod::option), mouse(2, mod::option)) << "kinds differ";
}

TEST(HotkeyBinding, ReservedOnlyForExactMasks) {
    // The applications' shortcuts are Ctrl ones here; the Super key has none of them.
    for (std::uint32_t code : {8u, 9u, 7u, 6u, 0u, 12u, 13u, 49u, 48u}) {
        EXPECT_TRUE(key(code, mod::control).isReservedBySystem()) << code;
        EXPECT_FALSE(key(code, mod::control | mod::option).isReservedBySystem()) << code;
        EXPECT_FALSE(key(code, mod::command).isReservedBySystem()) << code;
    }
    // These are reserved with Ctrl and Shift together, and Ctrl alone leaves them free.
    for (std::uint32_t code : {20u, 21u, 23u}) {
        EXPECT_TRUE(key(code, mod::control | mod::shift).isReservedBySystem()) << code;
        EXPECT_FALSE(key(code, mod::control).isReservedBySystem()) << code;
    }
    // The arrow keys go the other way round: Ctrl alone is reserved, and adding Shift frees them.
    for (std::uint32_t code : {123u, 124u, 125u, 126u}) {
        EXPECT_TRUE(key(code, mod::control).isReservedBySystem()) << code;
        EXPECT_FALSE(key(code, mod::control | mod::shift).isReservedBySystem()) << code;
    }
    // Code 22 is not among the three above; the reserved codes are a list with gaps and not a
    // range.
    EXPECT_FALSE(key(22, mod::control | mod::shift).isReservedBySystem()) << "Ctrl+Shift+6";
    EXPECT_FALSE(mouse(2, mod::command).isReservedBySystem());
}

TEST(HotkeyBinding, ResolveBothHotkeys) {
    // Two stored texts and the pair that has to come out of them.
    struct Case {
        const char* returnText;
        const char* regionText;
        HotkeyBinding returnJump;
        HotkeyBinding regionOCR;
    };
    const HotkeyBinding altQ = HotkeyBinding::defaultReturnJump;
    const HotkeyBinding altS = HotkeyBinding::defaultRegionOCR;
    // The return hotkey is settled first and falls back to its default when its text is unusable.
    // The region hotkey must be a key, so "Alt+MouseX1" gives the default, and it must differ from
    // the return one. With "Ctrl+F5" twice the region gets Alt+S. With "Alt+S" twice that default
    // is taken as well, so the alternate steps in. In the last row Ctrl+C is reserved, the return
    // falls back to Alt+Q, and the region's own Alt+Q then gives way to Alt+S.
    const Case cases[] = {
        {"Alt+Q", "Alt+S", altQ, altS},
        {"", "nonsense", altQ, altS},
        {"Ctrl+F5", "Alt+MouseX1", key(96, mod::control), altS},
        {"Alt+S", "Alt+S", altS, HotkeyBinding::alternateRegionOCR},
        {"Alt+S", "", altS, HotkeyBinding::alternateRegionOCR},
        {"Ctrl+F5", "ctrl+f5", key(96, mod::control), altS},
        {"Ctrl+C", "Alt+Q", altQ, altS},
    };
    for (const auto& c : cases) {
        const auto resolved = HotkeyBinding::resolve(c.returnText, c.regionText);
        EXPECT_EQ(resolved.returnJump, c.returnJump) << c.returnText << " / " << c.regionText;
        EXPECT_EQ(resolved.regionOCR, c.regionOCR) << c.returnText << " / " << c.regionText;
    }
    // Compared as a raw number, so that a change to the bits behind the modifier names shows here.
    EXPECT_EQ(HotkeyBinding::alternateRegionOCR.modifiers, 0x1A00u);
}

TEST(HotkeyAvailability, DesktopShortcutsMatchKeyAndAllFourModifiers) {
    platform::fake::FakeDesktopShortcuts desktop;
    // Nothing has been set on the fake yet, which stands for a list that could not be read; the
    // empty list after it is a separate case with the same answer.
    EXPECT_FALSE(HotkeyAvailability::isSystemSymbolicHotKey(key(118, mod::option), desktop))
        << "an unreadable list holds no conflict";
    desktop.set(std::vector<platform::DesktopShortcut>{});
    EXPECT_FALSE(HotkeyAvailability::isSystemSymbolicHotKey(key(118, mod::option), desktop));

    desktop.set(std::vector<platform::DesktopShortcut>{
        {48, mod::command}, {118, mod::option}, {123, mod::command | mod::shift}});
    EXPECT_TRUE(HotkeyAvailability::isSystemSymbolicHotKey(key(118, mod::option), desktop));
    EXPECT_TRUE(
        HotkeyAvailability::isSystemSymbolicHotKey(key(123, mod::command | mod::shift), desktop));
    // Key 123 is on the list with command and shift, so command alone is no match; nor is 118 with
    // a control added to its option. A missing modifier and an extra one both count as a
    // difference.
    EXPECT_FALSE(HotkeyAvailability::isSystemSymbolicHotKey(key(123, mod::command), desktop));
    EXPECT_FALSE(
        HotkeyAvailability::isSystemSymbolicHotKey(key(118, mod::option | mod::control), desktop));
    EXPECT_FALSE(HotkeyAvailability::isSystemSymbolicHotKey(mouse(2, mod::command), desktop));
}

TEST(HotkeyAvailability, TrialRegistrationLeavesNothing) {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeGlobalHotkeys hotkeys(main);
    // Makes the fake refuse this one combination, as if another program had registered it.
    hotkeys.holdElsewhere(96, mod::control);

    // The answer comes from trying to register: a refusal means blocked. A combination that can be
    // had must be given back at once, which is why no registration may be left below.
    EXPECT_TRUE(HotkeyAvailability::isRegistrationBlocked(key(96, mod::control), hotkeys));
    EXPECT_FALSE(HotkeyAvailability::isRegistrationBlocked(key(97, mod::control), hotkeys));
    EXPECT_FALSE(HotkeyAvailability::isRegistrationBlocked(mouse(2, mod::control), hotkeys));
    EXPECT_TRUE(hotkeys.registrations().empty());
    // The list of current registrations is empty by now, so the log is what shows that a trial
    // took place, and under which id.
    ASSERT_EQ(hotkeys.registrationLog().size(), 1u);
    EXPECT_EQ(hotkeys.registrationLog()[0],
              (platform::HotkeyId{platform::fourCharCode("Nrvo"), 65535}));
    // The four letters packed into one number, the first in the highest byte: N is 4E, r is 72, v
    // is 76 and o is 6F.
    EXPECT_EQ(platform::kHotkeySignature, 0x4E72766Fu);
}

TEST(HotkeyRecorder, KeyboardChecksInOrder) {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeGlobalHotkeys hotkeys(main);
    platform::fake::FakeDesktopShortcuts desktop;
    // Alt+F4 is on the list to be refused. Alt+Q is there too, but it is also the current binding,
    // and being current has to win.
    desktop.set(std::vector<platform::DesktopShortcut>{{118, mod::option}, {12, mod::option}});
    hotkeys.holdElsewhere(96, mod::control);
    // Alt+S is both held elsewhere and in the conflicts set below. The expected message names the
    // conflict, which shows that conflicts are looked at before a registration is tried.
    hotkeys.holdElsewhere(1, mod::option);

    HotkeyRecorder::Context context;
    context.current = key(12, mod::option); // on the desktop's list, but already in use
    // The second value is the name of the other use, which the refusal quotes.
    context.conflicts = {{key(1, mod::option), "框选识别"}};
    // The context keeps plain pointers to the fakes, so they have to live until the last
    // judgement.
    context.desktop = &desktop;
    context.hotkeys = &hotkeys;

    using Outcome = HotkeyRecorder::Verdict::Outcome;
    // Code, mask, outcome and the text to show. Code 50 has a modifier but no name, and it gets
    // the same message as a missing modifier. The two accepted rows differ: Alt+Q passes as the
    // current binding, Ctrl+Shift+F6 because nothing stands against it.
    const std::tuple<std::uint32_t, std::uint32_t, Outcome, const char*> cases[] = {
        {12, 0, Outcome::refused, "键盘组合要带上 Ctrl、Alt 或 Super；单按一个字母不行。"},
        {12, mod::shift, Outcome::refused, "键盘组合要带上 Ctrl、Alt 或 Super；单按一个字母不行。"},
        {50, mod::option, Outcome::refused,
         "键盘组合要带上 Ctrl、Alt 或 Super；单按一个字母不行。"},
        {12, mod::option, Outcome::accepted, "Alt+Q"},
        {8, mod::control, Outcome::refused, "Ctrl+C / Ctrl+V 等系统快捷键已被占用，换一个组合。"},
        {118, mod::option, Outcome::refused, "Alt+F4 已被系统快捷键占用，换一个组合。"},
        {1, mod::option, Outcome::refused, "Alt+S 已经用于「框选识别」，换一个组合。"},
        {96, mod::control, Outcome::refused,
         "Ctrl+F5 注册失败，可能已被其他程序占用，换一个组合。"},
        {97, mod::control | mod::shift, Outcome::accepted, "Ctrl+Shift+F6"},
    };
    for (const auto& [code, mask, outcome, message] : cases) {
        const auto verdict = HotkeyRecorder::judgeKeyboard(code, mask, context);
        // The two texts swap their parts with the outcome. When accepted, capture shows the
        // combination and hint tells how to confirm or cancel; when refused, capture asks for
        // another press and hint holds the reason. A binding is handed out with an acceptance and
        // not with a refusal.
        const bool accepted = outcome == Outcome::accepted;
        EXPECT_EQ(verdict.outcome, outcome) << message;
        EXPECT_EQ(accepted ? verdict.capture : verdict.hint, message);
        EXPECT_EQ(verdict.binding.has_value(), accepted) << message;
        EXPECT_EQ(accepted ? verdict.hint : verdict.capture,
                  accepted ? "按 Enter 确定，Esc 取消。" : "再按一次");
    }
    EXPECT_TRUE(hotkeys.registrations().empty()) << "the checks leave nothing registered";
}

TEST(HotkeyRecorder, MouseButtons) {
    // Neither the desktop list nor the hotkey registration is set: the mouse is judged here on the
    // button, the mask and the conflicts.
    HotkeyRecorder::Context context;
    context.conflicts = {{mouse(3, mod::option), "返回上一个窗口"}};
    using Outcome = HotkeyRecorder::Verdict::Outcome;

    // A button outside the range that can be bound is passed over even with a modifier, without a
    // message to the user.
    EXPECT_EQ(HotkeyRecorder::judgeMouse(5, mod::option, context).outcome, Outcome::ignored);
    // No modifier and Shift alone are refused alike. The capture text names the mouse button here,
    // where a refused key asks for another press.
    for (std::uint32_t mask : {0u, mod::shift}) {
        const auto bare = HotkeyRecorder::judgeMouse(2, mask, context);
        EXPECT_EQ(bare.outcome, Outcome::refused);
        EXPECT_EQ(bare.capture, "鼠标键");
        EXPECT_EQ(bare.hint, "鼠标键要带上 Ctrl、Alt 或 Super；单用侧键会留给浏览器的返回。");
    }
    EXPECT_EQ(HotkeyRecorder::judgeMouse(3, mod::option, context).hint,
              "Alt+鼠标侧键 1 已经用于「返回上一个窗口」，换一个组合。");
    // A button with Super and no conflict: the verdict carries the binding, and capture shows its
    // display form.
    const auto ok = HotkeyRecorder::judgeMouse(4, mod::command, context);
    EXPECT_EQ(ok.outcome, Outcome::accepted);
    EXPECT_EQ(ok.binding, mouse(4, mod::command));
    EXPECT_EQ(ok.capture, "Super+鼠标侧键 2");

    // A field that takes no mouse button says so before it judges the button: a side button
    // without a modifier, one that conflicts and one no binding can use all get its reason.
    context.allowsMouse = false;
    // The same judgements as above come out differently now: button 4 with command was accepted
    // and button 5 was ignored, yet both are refused with the keyboard-only text. The ban is
    // therefore checked before the range, the modifier and the conflicts.
    for (const auto& [button, mask] : std::vector<std::pair<int, std::uint32_t>>{
             {4, mod::command}, {2, 0}, {3, mod::option}, {5, mod::command}}) {
        const auto keyboardOnly = HotkeyRecorder::judgeMouse(button, mask, context);
        EXPECT_EQ(keyboardOnly.outcome, Outcome::refused) << button;
        EXPECT_EQ(keyboardOnly.capture, "框选识别只支持键盘") << button;
        EXPECT_EQ(keyboardOnly.hint, "按住 Ctrl、Alt 或 Super 再按一个键。") << button;
    }
    // The left and the right button are clicks, never an attempt at a binding.
    for (int button : {0, 1}) {
        EXPECT_EQ(HotkeyRecorder::judgeMouse(button, mod::command, context).outcome,
                  Outcome::ignored)
            << button;
    }
}
