#include "capture/SelectionReader.h"

#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::AXElement;
using platform::AXError;
using platform::AXResult;
using platform::AXTextRange;
namespace ax = platform::ax;

namespace {

constexpr int kPid = 321;

class SelectionReaderTest : public ::testing::Test {
protected:
    platform::fake::ManualMainQueue main;
    platform::fake::FakeAccessibility fake{main};
    platform::fake::FakeScreens screens;
    SelectionReader reader{fake, screens};
    AXElement field{kPid, "field"};

    void makeTextField(const std::string& value, std::optional<AXTextRange> range) {
        fake.set(field, ax::role, std::string(ax::textFieldRole));
        fake.set(field, ax::value, value);
        if (range) {
            fake.set(field, ax::selectedTextRange, *range);
        }
    }
    std::vector<std::string> attributesRead() const {
        std::vector<std::string> names;
        for (const auto& read : fake.reads()) {
            names.push_back(read.attribute);
        }
        return names;
    }
};

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

} // namespace

TEST(CompositionGuard, Cases) {
    using R = std::optional<AXTextRange>;
    struct Case {
        const char* name;
        std::string s;
        std::optional<std::string> v;
        R range;
        std::optional<std::string_view> reason;
    };
    const std::string han200 = repeated("股", 200);
    const std::string han201 = repeated("股", 201);
    const std::string letters16(16, 'q');
    const std::string letters17(17, 'q');
    const Case cases[] = {
        {"the whole value of 200 units", han200, han200, R{}, SelectionReader::kWholeField},
        {"the whole value of 201 units", han201, han201, R{}, std::nullopt},
        {"a whole short value even with a range", "abc", "abc", R{{0, 3}},
         SelectionReader::kWholeField},
        {"a word whose range reaches the end", "abc", "hello abc", R{{6, 3}},
         SelectionReader::kCompositionAtEnd},
        {"the same letters selected earlier in the value", "abc", "abc xyz abc", R{{0, 3}},
         std::nullopt},
        {"a range longer than 32 units", letters17, "x " + letters17, R{{2, 33}}, std::nullopt},
        {"a range of negative location", "abc", "hello abc", R{{-1, 3}}, std::nullopt},
        {"16 letters at the end, no range", letters16, "x " + letters16, R{},
         SelectionReader::kShortWordAtEnd},
        {"17 letters at the end, no range", letters17, "x " + letters17, R{}, std::nullopt},
        {"a word not at the end", "abc", "abc def", R{}, std::nullopt},
        {"digits and underscore are word characters", "a_1", "see a_1", R{},
         SelectionReader::kShortWordAtEnd},
        {"a space inside", "ab c", "x ab c", R{}, std::nullopt},
        {"punctuation inside", "ab-c", "x ab-c", R{}, std::nullopt},
        {"a Han character inside", "ab股", "x ab股", R{}, std::nullopt},
        {"full-width letters are not ASCII", "ａｂｃ", "x ａｂｃ", R{}, std::nullopt},
        {"space inside, no value", "ab c", std::nullopt, R{}, std::nullopt},
        {"Han inside, no value", "茅台a", std::nullopt, R{}, std::nullopt},
        {"a short word without a value or range", "abc", std::nullopt, R{},
         SelectionReader::kShortWordNoValue},
        {"17 letters without a value", letters17, std::nullopt, R{}, std::nullopt},
        {"a word without a value but with a range", "abc", std::nullopt, R{{0, 3}}, std::nullopt},
        {"an empty value", "abc", "", R{}, std::nullopt},
        {"blank text", " \n", "x \n", R{}, std::nullopt},
        {"trimmed before the word test", " abc\n", "x abc\n", R{},
         SelectionReader::kShortWordAtEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reason = SelectionReader::compositionGuard(c.s, c.v, c.range);
        if (c.reason) {
            EXPECT_EQ(reason, std::string(*c.reason));
        } else {
            EXPECT_EQ(reason, std::nullopt);
        }
    }
}

TEST(SelectionReaderErrorText, EveryCode) {
    const std::pair<int, const char*> table[] = {
        {0, "成功"},
        {-25200, "failure"},
        {-25201, "illegalArgument"},
        {-25202, "invalidUIElement"},
        {-25203, "invalidUIElementObserver"},
        {-25204, "cannotComplete"},
        {-25205, "attributeUnsupported（控件不暴露选区）"},
        {-25206, "actionUnsupported"},
        {-25207, "notificationUnsupported"},
        {-25208, "notImplemented"},
        {-25209, "notificationAlreadyRegistered"},
        {-25210, "notificationNotRegistered"},
        {-25211, "apiDisabled（辅助功能未授权）"},
        {-25212, "noValue（无选区）"},
        {-25213, "parameterizedAttributeUnsupported"},
        {-25214, "notEnoughPrecision"},
        {-1, "unknown(-1)"},
        {-25215, "unknown(-25215)"},
        {7, "unknown(7)"},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(SelectionReader::errorText(static_cast<AXError>(code)), text) << code;
    }
}

TEST_F(SelectionReaderTest, ReadChainByCode) {
    using Fake = platform::fake::FakeAccessibility;
    struct Case {
        const char* name;
        std::function<void(Fake&)> script;
        SelectionReader::Outcome outcome;
        std::string method;
    };
    const AXTextRange range{2, 4};
    const Case cases[] = {
        {"selected text outside a text input",
         [&](Fake& fake) { fake.set(field, ax::selectedText, std::string("贵州茅台")); },
         {"贵州茅台", "成功"},
         "AXSelectedText"},
        {"empty selected text with a range",
         [&](Fake& fake) {
             fake.set(field, ax::selectedText, std::string());
             fake.set(field, ax::selectedTextRange, range);
             fake.setParameterized(field, ax::stringForRange, range,
                                   {AXError::success, std::string("600519")});
         },
         {"600519", "成功（Range 回退）"},
         "AXSelectedTextRange + AXStringForRange"},
        {"empty selected text without a range",
         [&](Fake& fake) { fake.set(field, ax::selectedText, std::string()); },
         {std::nullopt, "AXSelectedText 返回空（无选区或控件不支持）"},
         "AXSelectedText 返回空（无选区或控件不支持）"},
        {"no value, no range, but text markers",
         [&](Fake& fake) {
             fake.set(field, ax::selectedText, AXResult{AXError::noValue, std::nullopt});
             fake.set(field, ax::selectedTextMarkerRange, platform::AXTextMarkerRange{"m"});
             fake.setParameterized(field, ax::stringForTextMarkerRange,
                                   platform::AXTextMarkerRange{"m"},
                                   {AXError::success, std::string("腾讯控股")});
         },
         {"腾讯控股", "成功（TextMarker 回退）"},
         "AXSelectedTextMarkerRange（WebKit）"},
        {"no value and nothing else",
         [&](Fake& fake) {
             fake.set(field, ax::selectedText, AXResult{AXError::noValue, std::nullopt});
         },
         {std::nullopt, "noValue（无选区）"},
         "noValue（无选区）"},
        {"attribute unsupported with an empty marker text",
         [&](Fake& fake) {
             fake.set(field, ax::selectedTextMarkerRange, platform::AXTextMarkerRange{"m"});
             fake.setParameterized(field, ax::stringForTextMarkerRange,
                                   platform::AXTextMarkerRange{"m"},
                                   {AXError::success, std::string()});
         },
         {std::nullopt, "attributeUnsupported（控件不暴露选区）"},
         "attributeUnsupported（控件不暴露选区）"},
        {"a value that is no text",
         [&](Fake& fake) {
             fake.set(field, ax::selectedText, AXResult{AXError::success, 3.0});
         },
         {std::nullopt, "AXSelectedText 返回空（无选区或控件不支持）"},
         "AXSelectedText 返回空（无选区或控件不支持）"},
        {"not granted",
         [&](Fake& fake) {
             fake.set(field, ax::selectedText, AXResult{AXError::apiDisabled, std::nullopt});
         },
         {std::nullopt, "apiDisabled（辅助功能未授权）"},
         "apiDisabled（辅助功能未授权）"},
        {"a code of no table",
         [&](Fake& fake) {
             fake.set(field, ax::selectedText,
                      AXResult{static_cast<AXError>(-1), std::string("x")});
         },
         {std::nullopt, "unknown(-1)"},
         "unknown(-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fresh(main);
        c.script(fresh);
        const SelectionReader scripted(fresh, screens);
        EXPECT_EQ(scripted.readSelectedText(field), c.outcome);
        EXPECT_EQ(scripted.methodLabel(field), c.method);
    }
}

TEST_F(SelectionReaderTest, OtherCodesTryNoFallback) {
    fake.set(field, ax::selectedText, AXResult{AXError::cannotComplete, std::nullopt});
    fake.set(field, ax::selectedTextRange, AXTextRange{0, 3});
    EXPECT_EQ(reader.readSelectedText(field),
              (SelectionReader::Outcome{std::nullopt, "cannotComplete"}));
    EXPECT_EQ(attributesRead(), std::vector<std::string>{"AXSelectedText"});
}

TEST_F(SelectionReaderTest, CompositionIsRefusedInTextInputsOnly) {
    // An input method composing "abc" in an empty field reports it as the field's whole value.
    makeTextField("abc", AXTextRange{0, 3});
    fake.set(field, ax::selectedText, std::string("abc"));
    EXPECT_EQ(reader.readSelectedText(field),
              (SelectionReader::Outcome{std::nullopt, "整段字段内容（组字或全选）"}));
    EXPECT_EQ(reader.compositionReason("abc", field), "整段字段内容（组字或全选）");

    // The range fallback's text goes through the same guard.
    fake.set(field, ax::selectedText, std::string());
    fake.setParameterized(field, ax::stringForRange, AXTextRange{0, 3},
                          {AXError::success, std::string("abc")});
    EXPECT_EQ(reader.readSelectedText(field).reason, "整段字段内容（组字或全选）");

    // The same text in a label is a selection.
    AXElement label{kPid, "label"};
    fake.set(label, ax::selectedText, std::string("abc"));
    fake.set(label, ax::value, std::string("abc"));
    EXPECT_EQ(reader.readSelectedText(label), (SelectionReader::Outcome{"abc", "成功"}));
    EXPECT_EQ(reader.compositionReason("abc", label), std::nullopt);

    // A real selection in a field passes.
    makeTextField("买入 600519 贵州茅台", AXTextRange{3, 6});
    fake.set(field, ax::selectedText, std::string("600519"));
    EXPECT_EQ(reader.readSelectedText(field), (SelectionReader::Outcome{"600519", "成功"}));
}

TEST_F(SelectionReaderTest, TextInputByRoleOrSettableValue) {
    const std::pair<std::string, bool> roles[] = {
        {"AXTextField", true},   {"AXTextArea", true}, {"AXComboBox", true},
        {"AXSearchField", true}, {"AXButton", false},  {"AXSecureTextField", false},
    };
    for (const auto& [role, expected] : roles) {
        fake.set(field, ax::role, role);
        EXPECT_EQ(reader.isTextInput(field), expected) << role;
    }
    fake.setSettable(field, ax::value, true);
    EXPECT_TRUE(reader.isTextInput(field));
    fake.setSettable(field, ax::value, false);
    EXPECT_FALSE(reader.isTextInput(field));
}

TEST_F(SelectionReaderTest, FocusedElementNeedsAnElementValue) {
    const AXElement app = AXElement::application(kPid);
    fake.set(app, ax::focusedUIElement, field);
    const auto found = reader.focusedElement(kPid);
    ASSERT_TRUE(found.element);
    EXPECT_EQ(*found.element, field);
    EXPECT_EQ(found.code, AXError::success);
    EXPECT_EQ(found.element->messagingTimeout(), 1000ms);
    EXPECT_EQ(fake.reads().back().timeout, 1000ms);

    fake.set(app, ax::focusedUIElement, std::string("not an element"));
    EXPECT_EQ(reader.focusedElementOnly(kPid), std::nullopt);
    fake.set(app, ax::focusedUIElement, AXResult{AXError::cannotComplete, std::nullopt});
    const auto failed = reader.focusedElement(kPid);
    EXPECT_EQ(failed.element, std::nullopt);
    EXPECT_EQ(failed.code, AXError::cannotComplete);
}

TEST_F(SelectionReaderTest, SelectionBoundsAreFlippedIntoGlobalPoints) {
    const AXTextRange range{0, 2};
    fake.set(field, ax::selectedTextRange, range);
    fake.setParameterized(field, ax::boundsForRange, range,
                          {AXError::success, platform::Rect{100, 200, 50, 20}});
    // One 1440 × 900 screen: the top of the rectangle is 200 below the top edge.
    EXPECT_EQ(reader.selectionBounds(field), (platform::Rect{100, 680, 50, 20}));
    for (const auto& read : fake.reads()) {
        EXPECT_EQ(read.timeout, 800ms) << read.attribute;
    }

    // A primary monitor that is not at the display's origin, at two pixels per point.
    screens.setLayout(platform::ScreenLayout(
        {{"left", {0, 0, 1000, 1000}, {}, false}, {"main", {1000, 100, 2000, 1600}, {}, true}}, 2));
    EXPECT_EQ(reader.selectionBounds(field), (platform::Rect{-450, 740, 25, 10}));

    screens.setLayout(platform::ScreenLayout());
    EXPECT_EQ(reader.selectionBounds(field), std::nullopt);
}

TEST_F(SelectionReaderTest, EmptyRangeBoundsFallBackToTextMarkers) {
    const AXTextRange range{0, 2};
    const platform::AXTextMarkerRange markers{"m"};
    fake.set(field, ax::selectedTextRange, range);
    fake.setParameterized(field, ax::boundsForRange, range,
                          {AXError::success, platform::Rect{100, 200, 0, 20}});
    EXPECT_EQ(reader.selectionBounds(field), std::nullopt);

    fake.set(field, ax::selectedTextMarkerRange, markers);
    fake.setParameterized(field, ax::boundsForTextMarkerRange, markers,
                          {AXError::success, platform::Rect{10, 0, 30, 18}});
    EXPECT_EQ(reader.selectionBounds(field), (platform::Rect{10, 882, 30, 18}));
}

TEST_F(SelectionReaderTest, TextAtPointerWalksUpToThreeAncestors) {
    // hit → a1 → a2 → a3 → a4; the text sits on one of them.
    std::vector<AXElement> chain;
    for (int i = 0; i <= 4; ++i) {
        chain.emplace_back(kPid, "e" + std::to_string(i));
    }
    auto script = [&](platform::fake::FakeAccessibility& tree, int withText) {
        tree.setElementAtPosition({AXError::success, chain[0]});
        for (int i = 0; i < 4; ++i) {
            tree.set(chain[i], ax::parent, chain[i + 1]);
        }
        tree.set(chain[withText], ax::selectedText, std::string("宁德时代"));
    };
    screens.setPointer(platform::Point{10, 890});
    for (int withText : {0, 2, 3}) {
        platform::fake::FakeAccessibility tree(main);
        script(tree, withText);
        EXPECT_EQ(SelectionReader(tree, screens).textAtPointer(), "宁德时代") << withText;
        EXPECT_EQ(tree.lastHitTestPoint(), (platform::Point{10, 10}));
    }
    platform::fake::FakeAccessibility tree(main);
    script(tree, 4);
    EXPECT_EQ(SelectionReader(tree, screens).textAtPointer(), std::nullopt);
    for (const auto& read : tree.reads()) {
        EXPECT_NE(read.element, chain[4]) << "the fifth element is never read";
        EXPECT_EQ(read.timeout, 150ms);
    }

    // A parent that is no element ends the walk.
    platform::fake::FakeAccessibility broken(main);
    script(broken, 2);
    broken.set(chain[0], ax::parent, AXResult{AXError::noValue, std::nullopt});
    EXPECT_EQ(SelectionReader(broken, screens).textAtPointer(), std::nullopt);

    screens.setPointer(std::nullopt);
    EXPECT_EQ(reader.textAtPointer(), std::nullopt);
}

TEST(SelectionToolDetector, ByAppId) {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeWorkspace workspace(main);
    SelectionToolDetector detector(workspace);
    workspace.setRunning({{10, "org.gnome.Terminal", "终端", false}, {11, "", "", false}});
    EXPECT_FALSE(detector.isSelectionToolRunning());
    workspace.setRunning({{10, "org.gnome.Terminal", "终端", false},
                          {12, "com.pilotmoon.popclip-setapp", "", false}});
    EXPECT_TRUE(detector.isSelectionToolRunning());
    EXPECT_TRUE(SelectionToolDetector::isSelectionTool("com.pilotmoon.popclip"));
    EXPECT_FALSE(SelectionToolDetector::isSelectionTool("com.pilotmoon"));
}
