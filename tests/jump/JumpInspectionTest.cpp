#include "JumpFixtures.h"
#include "jump/JumpProbeInspection.h"

#include <set>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::AXElement;
using platform::AXElements;
using platform::Size;
using test::chain;
using test::Node;
namespace ax = platform::ax;

namespace {

constexpr int kPid = 42;

class InspectionTest : public ::testing::Test {
protected:
    test::FakeDesktop fake;
    JumpProbe::Inspection in = JumpProbe::inspectionOf(fake.desktop);
    AXElement app = JumpProbe::applicationElement(kPid);

    AXElement window(const Node& node, const std::string& path = "w") {
        return test::install(fake.accessibility, kPid, path, node);
    }
    JumpProbe::Deadline later() const { return fake.clock.monotonicNow() + 1s; }
    std::optional<std::string> signIn(const Node& node) {
        return JumpProbe::signInReason(in, window(node), later());
    }
    // The depth of each element whose role was read, from its path ("w/0/3" is 2).
    std::set<int> depthsWithRoleRead() const {
        std::set<int> depths;
        for (const auto& read : fake.accessibility.reads()) {
            if (read.attribute == ax::role) {
                const std::string& path = read.element.path();
                depths.insert(int(std::count(path.begin(), path.end(), '/')));
            }
        }
        return depths;
    }
    int rolesRead() const {
        int n = 0;
        for (const auto& read : fake.accessibility.reads()) {
            n += read.attribute == ax::role;
        }
        return n;
    }
};

Node staticText(std::string value) {
    return {"AXStaticText", "", std::move(value), ""};
}

Node wide(int children, Node special, int at) {
    Node node{"AXWindow", "同花顺", "", ""};
    for (int i = 0; i < children; ++i) {
        node.children.push_back(i == at ? special : staticText("行 " + std::to_string(i)));
    }
    return node;
}

} // namespace

TEST_F(InspectionTest, MainWindowIsTheLargestAndTheFirstAmongEquals) {
    struct Case {
        std::vector<std::optional<Size>> sizes;
        std::optional<std::string> main;
    };
    const Case cases[] = {
        {{Size{800, 600}, Size{1200, 800}}, "w1"}, {{Size{800, 600}, Size{800, 600}}, "w0"},
        {{Size{1200, 800}, Size{800, 600}}, "w0"}, {{std::nullopt, Size{10, 10}}, "w1"},
        {{std::nullopt, std::nullopt}, "w0"},      {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        AXElements windows;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const AXElement w(kPid, "w" + std::to_string(i));
            if (c.sizes[i]) {
                fake.accessibility.set(w, ax::size, *c.sizes[i]);
            } else {
                fake.accessibility.set(w, ax::size,
                                       platform::AXResult{platform::AXError::cannotComplete, {}});
            }
            windows.push_back(w);
        }
        fake.accessibility.set(app, ax::windows, windows);
        const auto main = JumpProbe::mainWindow(in, app);
        EXPECT_EQ(main ? std::optional(main->path()) : std::nullopt, c.main);
    }
    // Each window is asked with the window time-out, the application with the element's.
    for (const auto& read : fake.accessibility.reads()) {
        EXPECT_EQ(read.timeout, read.attribute == ax::size ? 1000ms : 300ms) << read.attribute;
    }
}

TEST_F(InspectionTest, FocusedElementGetsTheWindowTimeout) {
    EXPECT_EQ(JumpProbe::focusedElement(in, app), std::nullopt);
    fake.accessibility.set(app, ax::focusedUIElement, std::string("not an element"));
    EXPECT_EQ(JumpProbe::focusedElement(in, app), std::nullopt);
    fake.accessibility.set(app, ax::focusedUIElement, AXElement(kPid, "field"));
    const auto focused = JumpProbe::focusedElement(in, app);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->path(), "field");
    EXPECT_EQ(focused->messagingTimeout(), 1000ms);
}

TEST_F(InspectionTest, SignInReasons) {
    const Node field{"AXTextField", "账号", "", ""};
    const Node logIn{"AXButton", "  Log In \t", "", ""};
    std::string longTitle = "登录\n";
    for (int i = 0; i < 250; ++i) {
        longTitle += "x";
    }
    struct Case {
        const char* name;
        Node window;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"a quote page", {"AXWindow", "同花顺", "", "", {staticText("贵州茅台"), field}}, {}},
        {"a Log In button next to a field",
         {"AXWindow", "同花顺", "", "", {field, logIn}},
         "页面有登录表单"},
        {"the same button alone", {"AXWindow", "同花顺", "", "", {logIn}}, {}},
        {"a button 登 录 with a search field",
         {"AXWindow", "", "", "", {{"AXSearchField"}, {"AXButton", "登\u3000录"}}},
         "页面有登录表单"},
        {"a title in English", {"AXWindow", "Sign In Required"}, "窗口标题「Sign In Required」"},
        {"a title with 登陆", {"AXWindow", "同花顺 - 登陆"}, "窗口标题「同花顺 - 登陆」"},
        {"a password field",
         {"AXWindow", "同花顺", "", "", {{"AXSecureTextField"}}},
         "有密码输入框"},
        {"a phrase in a text",
         {"AXWindow", "同花顺", "", "", {staticText("请输入交易密码")}},
         "页面有「交易密码」"},
        {"phrases in list order",
         {"AXWindow", "", "", "", {staticText("请登录"), {"AXGroup", "", "", "登录密码"}}},
         "页面有「登录密码」"},
        {"a phrase across two texts is none",
         {"AXWindow", "", "", "", {staticText("交易"), staticText("密码")}},
         {}},
        {"a title from outside, cut and on one line",
         {"AXWindow", longTitle},
         "窗口标题「登录 " + std::string(197, 'x') + "」"},
    };
    for (const Case& c : cases) {
        test::FakeDesktop other;
        JumpProbe::Inspection inOther = JumpProbe::inspectionOf(other.desktop);
        const AXElement w = test::install(other.accessibility, kPid, "w", c.window);
        EXPECT_EQ(JumpProbe::signInReason(inOther, w, other.clock.monotonicNow() + 1s), c.reason)
            << c.name;
    }
}

TEST_F(InspectionTest, WalksStopAtTheirDepth) {
    // Depth 7 and below: neither scanned for sign-in signs nor collected.
    EXPECT_EQ(signIn(chain(7, {"AXSecureTextField"})), std::nullopt);
    EXPECT_EQ(depthsWithRoleRead(), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    fake.accessibility.clearReads();
    EXPECT_EQ(signIn(chain(6, {"AXSecureTextField"})), "有密码输入框");

    std::vector<std::string> texts;
    JumpProbe::collectTexts(in, window(chain(8, staticText("t8"))), 300, later(), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4", "t5", "t6"}));

    // The quote-screen finder still looks at depth 7, not at 8.
    EXPECT_EQ(JumpProbe::findQuoteScreen(in, window(chain(7, {"AXTable"})), later()), "table");
    EXPECT_EQ(JumpProbe::findQuoteScreen(in, window(chain(8, {"AXTable"})), later()), std::nullopt);
    // The search field finder stops at 6.
    const Node search{"AXTextField", "", "", "代码/名称"};
    EXPECT_TRUE(JumpProbe::findSearchField(in, window(chain(6, search)), later()));
    EXPECT_FALSE(JumpProbe::findSearchField(in, window(chain(7, search)), later()));
}

TEST_F(InspectionTest, WalksShareTheirElementBudget) {
    // The sign-in scan visits 160 elements: a password field as the 170th is never seen.
    EXPECT_EQ(signIn(wide(200, {"AXSecureTextField"}, 168)), std::nullopt);
    EXPECT_EQ(rolesRead(), 160);
    EXPECT_EQ(signIn(wide(200, {"AXSecureTextField"}, 150)), "有密码输入框");

    for (const int budget : {240, 300}) {
        std::vector<std::string> texts;
        JumpProbe::collectTexts(in, window(wide(400, staticText("x"), -1)), budget, later(), texts);
        EXPECT_EQ(texts.size(), std::size_t(budget)); // the window's title and budget - 1 rows
        EXPECT_EQ(texts.back(), "行 " + std::to_string(budget - 2));
    }
}

TEST_F(InspectionTest, NoReadStartsAfterTheDeadline) {
    // Every read takes 10 ms of the application's time.
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> reads;
    fake.accessibility.setReadHook([&](const platform::fake::FakeAccessibility::Read& read) {
        reads.emplace_back(read.attribute, fake.clock.monotonicNow());
        fake.clock.advance(10ms);
    });
    const AXElement w = window(wide(50, staticText("x"), -1));
    const auto deadline = fake.clock.monotonicNow() + 95ms;
    std::vector<std::string> texts;
    JumpProbe::collectTexts(in, w, 300, deadline, texts);
    ASSERT_FALSE(reads.empty());
    for (const auto& [attribute, at] : reads) {
        EXPECT_LT(at, deadline) << attribute;
    }
    EXPECT_GE(reads.back().second, deadline - 10ms) << "the walk went on up to the deadline";

    // The sign-in scan reads an element's attributes together, but enters none past the deadline.
    reads.clear();
    const auto scanDeadline = fake.clock.monotonicNow() + 205ms;
    JumpProbe::signInReason(in, w, scanDeadline);
    int entered = 0;
    for (const auto& [attribute, at] : reads) {
        if (attribute == ax::role) {
            EXPECT_LT(at, scanDeadline);
            ++entered;
        }
    }
    EXPECT_GE(entered, 4);
    EXPECT_LT(entered, 51);

    // A walk whose deadline has passed reads nothing.
    reads.clear();
    EXPECT_EQ(JumpProbe::findQuoteScreen(in, w, fake.clock.monotonicNow()), std::nullopt);
    EXPECT_TRUE(reads.empty());
}

TEST_F(InspectionTest, ChildrenOfAWalkGetTheElementTimeout) {
    window(Node{
        "AXWindow", "", "", "", {staticText("a"), {"AXGroup", "", "", "", {staticText("b")}}}});
    AXElement w(kPid, "w");
    w.setMessagingTimeout(1000ms);
    std::vector<std::string> texts;
    JumpProbe::collectTexts(in, w, 300, later(), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
    for (const auto& read : fake.accessibility.reads()) {
        EXPECT_EQ(read.timeout, read.element.path() == "w" ? 1000ms : 300ms) << read.element.path();
    }
}

TEST_F(InspectionTest, InputsAreLeftOutOfTheCollectedTexts) {
    const Node page{"AXWindow",
                    "同花顺",
                    "",
                    "",
                    {{"AXTextField", "代码/名称", "600519", ""},
                     {"AXComboBox", "", "600519", ""},
                     {"AXGroup", "行情", "", "代码表", {staticText("最近代码：600519")}}}};
    std::vector<std::string> texts{"kept"};
    JumpProbe::collectTexts(in, window(page), 300, later(), texts);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"kept", "同花顺", "行情", "代码表", "最近代码：600519"}));
}

TEST_F(InspectionTest, QuoteScreenAndSearchField) {
    const Node account{"AXTextField", "账号", "", ""};
    const Node search{"AXTextField", "", "", "代码/名称"};
    struct Case {
        const char* name;
        Node window;
        std::optional<std::string> quote;
        std::optional<std::string> field; // path of the search field
    };
    const Case cases[] = {
        {"a table first", {"AXWindow", "", "", "", {{"AXOutline"}, search}}, "table", "w/1"},
        {"a search field first", {"AXWindow", "", "", "", {search, {"AXList"}}}, "search", "w/0"},
        {"a field without a label word", {"AXWindow", "", "", "", {account}}, {}, {}},
        {"a label word in the title of a combo box",
         {"AXWindow", "", "", "", {account, {"AXComboBox", "股票简称"}}},
         "search",
         "w/1"},
        {"a label word on a static text", {"AXWindow", "", "", "", {staticText("代码")}}, {}, {}},
    };
    for (const Case& c : cases) {
        test::FakeDesktop other;
        JumpProbe::Inspection inOther = JumpProbe::inspectionOf(other.desktop);
        const AXElement w = test::install(other.accessibility, kPid, "w", c.window);
        const auto deadline = other.clock.monotonicNow() + 1s;
        EXPECT_EQ(JumpProbe::findQuoteScreen(inOther, w, deadline), c.quote) << c.name;
        const auto field = JumpProbe::findSearchField(inOther, w, deadline);
        EXPECT_EQ(field ? std::optional(field->path()) : std::nullopt, c.field) << c.name;
    }
}

TEST(TypingGuard, BlocksTextInputsWhereTypingIsUnsafe) {
    struct Case {
        const char* role;
        const char* value;
        bool tested;
        bool blocked;
    };
    const Case cases[] = {
        {"AXSearchField", "600519", true, true}, {"AXTextField", "600519", true, true},
        {"AXTextField", "", true, false},        {"AXSearchField", "", true, false},
        {"AXComboBox", "", true, false},         {"AXTextField", "", false, true},
        {"AXTextArea", "", true, true},          {"AXTextArea", "", false, true},
        {"AXTable", "", false, false},           {"AXTable", "600519", true, false},
        {"AXSecureTextField", "", false, false}, {"", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JumpProbe::typingGuardBlocks(c.role, c.value, c.tested), c.blocked)
            << c.role << " '" << c.value << "' tested=" << c.tested;
    }
}

TEST_F(InspectionTest, FullScreenByTheWindowManagerOrBySize) {
    const JumpProbe::Target ths = JumpProbe::thsTarget;
    EXPECT_FALSE(JumpProbe::hasFullScreenWindow(fake.desktop, ths)) << "not running";
    fake.workspace.setRunning({{kPid, ths.bundleIdentifier, "同花顺", false}});
    EXPECT_FALSE(JumpProbe::hasFullScreenWindow(fake.desktop, ths)) << "no windows";
    fake.accessibility.set(app, ax::fullScreen, true);
    EXPECT_TRUE(JumpProbe::hasFullScreenWindow(fake.desktop, ths));
    fake.accessibility.set(app, ax::fullScreen, false);

    // The fake screen is 1440 × 900: a window of at least 1438 × 898 fills it.
    const std::pair<Size, bool> sizes[] = {
        {{1440, 900}, true}, {{1438, 898}, true}, {{1437, 898}, false}, {{1438, 897}, false}};
    for (const auto& [size, full] : sizes) {
        fake.accessibility.set(AXElement(kPid, "big"), ax::size, size);
        fake.accessibility.set(app, ax::windows,
                               AXElements{AXElement(kPid, "small"), AXElement(kPid, "big")});
        EXPECT_EQ(JumpProbe::hasFullScreenWindow(fake.desktop, ths), full)
            << size.width << "x" << size.height;
    }
    // Without a screen any window with a size counts.
    fake.screens.setLayout({});
    fake.accessibility.set(AXElement(kPid, "big"), ax::size, Size{1, 1});
    EXPECT_TRUE(JumpProbe::hasFullScreenWindow(fake.desktop, ths));
}

TEST_F(InspectionTest, OffTheBusFullScreenIsTheDesktopWindowsOfTheApplication) {
    const JumpProbe::Target ths = JumpProbe::thsTarget;
    fake.workspace.setRunning({{kPid, ths.bundleIdentifier, "同花顺", false}});
    fake.accessibility.set(app, ax::windows, AXElements{});
    // Made by a helper process, known by its class.
    auto window = test::desktopWindow(3, kPid + 1, "行情", {0, 0, 1438, 898}, ths.bundleIdentifier);
    fake.workspace.setWindows({window});
    EXPECT_TRUE(JumpProbe::hasFullScreenWindow(fake.desktop, ths));
    window.window.frame = {0, 0, 1200, 800};
    fake.workspace.setWindows({window});
    EXPECT_FALSE(JumpProbe::hasFullScreenWindow(fake.desktop, ths));
    window.window.fullScreen = true;
    fake.workspace.setWindows({window});
    EXPECT_TRUE(JumpProbe::hasFullScreenWindow(fake.desktop, ths));
}
