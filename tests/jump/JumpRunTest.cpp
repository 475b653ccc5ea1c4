// Whole runs over fakes: the problem table, the steps of a run that types, the guard, the
// verification, and the races between runs on real threads.

#include "JumpRunFixtures.h"
#include "core/NerevoLog.h"
#include "jump/JumpDispatch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using JumpProbe::FailureKind;
using JumpProbe::Outcome;
using nerevo::test::kMarketApp;
using nerevo::test::kMarketPid;
using nerevo::test::kOtherApp;
using nerevo::test::MarketKeys;
using nerevo::test::Node;
using nerevo::test::RunDesktop;
namespace ax = platform::ax;

namespace {

// The run writes to the shared log directly: this program's log goes to a folder of its own.
class PrivateLogFolder : public ::testing::Environment {
public:
    // Runs before the first test, so the variable is in place before a run asks where the log
    // goes. The last argument of setenv, 1, replaces a value inherited from the user's session.
    void SetUp() override {
        // mkdtemp writes the folder's final name over the six X's, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/nerevo-jump-run-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

private:
    std::filesystem::path folder_;
};
// Registered while the program's globals are built, hence before the tests run. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may.
const auto* const kLogFolder = ::testing::AddGlobalTestEnvironment(new PrivateLogFolder);

// Puts the ok flag in front of the text, so that one comparison of vectors checks the number of
// steps, their order, their wording and their result.
std::vector<std::string> details(const Outcome& outcome) {
    std::vector<std::string> out;
    for (const auto& record : outcome.stepRecords) {
        out.push_back((record.ok ? "+ " : "- ") + record.detail);
    }
    return out;
}

// For a run that failed: the last record has to be the failing one, and the plain steps have to
// end with the same text as the records.
void expectEnd(const Outcome& outcome, FailureKind failure, const std::string& problem,
               const std::string& lastStep) {
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.failure, failure);
    EXPECT_EQ(outcome.problem, problem);
    // Leaves only this helper when there are no records, before back() is called on an empty
    // vector; the calling test goes on.
    ASSERT_FALSE(outcome.stepRecords.empty());
    EXPECT_EQ(outcome.stepRecords.back().detail, lastStep);
    EXPECT_FALSE(outcome.stepRecords.back().ok);
    EXPECT_EQ(outcome.steps.back(), lastStep);
}

// The whole log of this program so far, earlier tests included. Look for a piece that is
// particular to the run in question, and don't compare the full text. A log that can't be opened
// gives an empty string.
std::string sharedLogText() {
    std::ifstream file(NerevoLog::logFileURL());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// The prefix in "sh600519" is dropped from the code and shows up as the market SH in the first
// step. The digits alone are typed.
TEST(JumpRun, TypesTheCodeAndReturnIntoTheApplicationAndFindsIt) {
    RunDesktop d;
    const Outcome outcome = d.run("sh600519");
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.failure);
    EXPECT_FALSE(outcome.problem);
    EXPECT_EQ(outcome.code, "600519");
    EXPECT_EQ(outcome.target, "同花顺");
    EXPECT_EQ(outcome.targetID, "ths");
    EXPECT_EQ(outcome.generation, 1u);
    // Already running: no cold start.
    EXPECT_EQ(details(outcome), (std::vector<std::string>{
                                    "+ 代码校验：600519 · 市场 SH",
                                    "+ 主窗口：同花顺",
                                    "+ 已切到前台",
                                    "+ 键入前焦点：role=AXTextField title=代码/名称",
                                    "+ 已直接键入 600519",
                                    "+ 已发送 Enter",
                                    "+ 校验：页面里出现 600519",
                                }));
    EXPECT_EQ(d.typed(), test::k600519WithReturn);
    for (const auto& posting : d.keyboard.postings()) {
        EXPECT_EQ(posting.sourceUserData, SyntheticInput::marker);
        EXPECT_EQ(posting.key.modifiers, 0u);
    }
    EXPECT_EQ(d.fake.workspace.activations(), std::vector<int>{kMarketPid});
    EXPECT_EQ(d.launches, 0);
    EXPECT_EQ(outcome.road, "atspi");

    // The times are the run's clock: 6 × 60 ms of typing, the 600 ms pause, 15 ms of Return.
    const auto& records = outcome.stepRecords;
    // Record 4 is written when the digits are done and record 5 after Return, so the pause and
    // Return lie between them: 600 + 15 = 615. A new step before these moves the indices.
    EXPECT_EQ(records[5].elapsedMS - records[4].elapsedMS, 615);
    EXPECT_GE(records[4].elapsedMS - records[3].elapsedMS, 360);
    // 14 events are six digits with a press and a release each, 12, and Return's two. The modifier
    // release that comes first isn't counted.
    EXPECT_NE(
        sharedLogText().find("nv.jump.inject.ok  target=ths  stock=600519  events=14  road=atspi"),
        std::string::npos)
        << sharedLogText();
}

// The start is recorded second, after the code check and before the window. It reads 0.0 seconds
// because no time passes on the fake clock while the application gets ready.
TEST(JumpRun, AColdStartIsRecorded) {
    RunDesktop d;
    d.running = false;
    const Outcome outcome = d.run();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(d.launches, 1);
    ASSERT_GE(outcome.steps.size(), 2u);
    EXPECT_EQ(outcome.steps[1], "冷启动：已启动并就绪（0.0 秒）");
}

// Each case spoils one thing on a new desktop and states the full ending: the kind of failure, the
// sentence for the user and the last step. None of them may post a key.
TEST(JumpRun, EveryProblemEndsTheRunBeforeAnyKey) {
    struct Case {
        const char* name;
        std::string code;
        // In seconds. The message shows it cut to a whole number and not rounded: 7.9 appears as
        // 7.
        double timeout;
        std::function<void(RunDesktop&)> arrange;
        FailureKind failure;
        std::string problem;
        std::string lastStep;
    };
    const Case cases[] = {
        {"no market", "1234", 30, [](RunDesktop&) {}, FailureKind::notAccepted,
         "“1234”不是合法的证券代码，没有发送任何按键。", "代码形态不合法"},
        {"launch failure", "600519", 30,
         [](RunDesktop& d) {
             // The launch failure matters only with this line: an application that is already
             // running isn't launched at all.
             d.running = false;
             d.launchFailure = "找不到程序";
         },
         FailureKind::launchFailed, "启动同花顺失败：找不到程序", "启动失败：找不到程序"},
        {"sign-in page until the time-out", "600519", 7.9,
         [](RunDesktop& d) {
             // Differs from the next case only in the readiness that is reported until time runs
             // out. Both end as notReady, but waiting at the sign-in page has a sentence of its
             // own.
             d.running = false;
             d.readiness = JumpProbe::Readiness::signingIn;
         },
         FailureKind::notReady, "同花顺已启动，但 7 秒内仍停在登录页。", "登录页等待超时"},
        {"never ready", "600519", 7.9,
         [](RunDesktop& d) {
             d.running = false;
             d.readiness = JumpProbe::Readiness::starting;
         },
         FailureKind::notReady, "同花顺已启动，但行情界面没有在 7 秒内就绪。",
         "启动后等待行情界面超时"},
        {"not installed", "600519", 30,
         [](RunDesktop& d) {
             d.running = false;
             d.installed = false;
         },
         FailureKind::notInstalled, "同花顺没有安装，无法打开。", "目标未安装"},
        {"no such running application", "600519", 30,
         [](RunDesktop& d) { d.fake.workspace.setRunning({kOtherApp}); }, FailureKind::notReady,
         "同花顺已启动，但读取进程信息失败。", "读取进程信息失败"},
        {"no window", "600519", 30,
         [](RunDesktop& d) {
             // An empty list is an answer that says there are no windows, which is different from
             // a failed read.
             d.fake.accessibility.set(platform::AXElement::application(kMarketPid), ax::windows,
                                      platform::AXElements{});
         },
         FailureKind::noWindow, "同花顺没有可用主窗口（可能停在启动页/登录页），没有发送按键。",
         "没有可用主窗口"},
        {"the application answers too slowly", "600519", 30,
         [](RunDesktop& d) {
             // Every read of a title costs 8 seconds on the fake clock, so the probe's time runs
             // out without the test having to wait.
             d.fake.accessibility.setReadHook([&d](const auto& read) {
                 if (read.attribute == ax::title) {
                     d.fake.clock.advance(8s);
                 }
             });
         },
         FailureKind::timeout, "同花顺响应太慢，探测已超时，没有发送按键。", "探测超时"},
        {"a sign-in window", "600519", 30,
         [](RunDesktop& d) { d.showWindow(test::marketWindow("登录 - 同花顺")); },
         FailureKind::loginPage,
         "同花顺停在登录页（窗口标题「登录 - 同花顺」），没有发送按键。登录后再点「试一次」。",
         "检测到登录页：窗口标题「登录 - 同花顺」"},
        {"superseded before the activation", "600519", 30,
         [](RunDesktop& d) {
             // Supersedes on every read. The first one already comes while the window is being
             // looked at, so the run ends without having posted anything.
             d.fake.accessibility.setReadHook(
                 [](const auto&) { JumpCoordinator::shared().supersede(); });
         },
         FailureKind::cancelled, "已被新的跳转取代，没有发送按键。", "已被新的跳转取代"},
        {"the window manager keeps its focus", "600519", 30,
         [](RunDesktop& d) { d.fake.workspace.setIgnoresActivation(true); },
         FailureKind::activationFailed, "无法把同花顺切到前台，没有发送按键。", "无法切到前台"},
        {"focus in a field that holds text", "600519", 30,
         [](RunDesktop& d) {
             // The target is a tested one and the field is of a kind that may be typed into; the
             // text already in it is what stops the run.
             d.fake.accessibility.set(MarketKeys::field(), ax::value, std::string("000001"));
         },
         FailureKind::typingBlocked,
         "焦点停在「代码/名称」输入框里（可能是登录页），不确定会敲到哪里，已中止。",
         "焦点在输入框，已中止键入"},
        {"focus in an untitled text area", "600519", 30,
         [](RunDesktop& d) {
             // This element has neither a title nor a value. Without a title the message can't
             // quote one and speaks of "一个输入框", and a text area is refused even with no text in
             // it.
             const platform::AXElement area(kMarketPid, "w/9");
             d.fake.accessibility.set(area, ax::role, std::string("AXTextArea"));
             d.fake.accessibility.set(platform::AXElement::application(kMarketPid),
                                      ax::focusedUIElement, area);
         },
         FailureKind::typingBlocked,
         "焦点停在一个输入框里（可能是登录页），不确定会敲到哪里，已中止。",
         "焦点在输入框，已中止键入"},
        {"the focus leaves before the first key", "600519", 30,
         [](RunDesktop& d) {
             // The focused element is the first thing read after the activation.
             d.fake.accessibility.setReadHook([&d](const auto& read) {
                 // At this point the activation has succeeded, so the failure has to come from the
                 // check of the front application just before the first key.
                 if (read.attribute == ax::focusedUIElement) {
                     d.fake.workspace.bringToFront(kOtherApp);
                 }
             });
         },
         FailureKind::activationFailed, "同花顺已不在前台，已停止键入，没有发送按键。",
         "焦点已离开同花顺"},
        {"the poster refuses", "600519", 30, [](RunDesktop& d) { d.keyboard.setFailPosts(true); },
         FailureKind::activationFailed, "无法向同花顺发送按键，已中止。", "按键发送失败"},
        {"no poster", "AAPL", 30, [](RunDesktop& d) { d.fake.desktop.keys = nullptr; },
         FailureKind::activationFailed, "无法向同花顺发送按键，已中止。", "按键发送失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for every case, so that a read hook, a refused activation or a missing poster
        // doesn't carry over into the next one.
        RunDesktop d;
        c.arrange(d);
        const Outcome outcome = d.run(c.code, JumpProbe::thsTarget, c.timeout);
        expectEnd(outcome, c.failure, c.problem, c.lastStep);
        EXPECT_TRUE(d.keyboard.postings().empty());
        EXPECT_EQ(outcome.blockedByTypingGuard, c.failure == FailureKind::typingBlocked);
        // In this table only the malformed code ends this way, and it is turned down at the first
        // step, before the application is looked for or started.
        if (c.failure == FailureKind::notAccepted) {
            EXPECT_EQ(outcome.steps.size(), 1u);
            EXPECT_EQ(d.launches, 0) << "nothing launched";
        }
        if (c.failure == FailureKind::loginPage) {
            EXPECT_TRUE(d.fake.workspace.activations().empty()) << "stopped before activating";
        }
        // Whatever ended it, the keyboard is free for the next run.
        const auto next = JumpCoordinator::shared().beginJump();
        // Fails if the run that just ended still holds its claim, as a claim that is never
        // released keeps other runs from typing.
        EXPECT_TRUE(JumpCoordinator::shared().claimTyping(next, 0));
    }
}

// The escape character becomes U+FFFD and the line break a space, then the text is cut at 32
// characters: 1 + 10 for "[31m600519" + 1 + 20 of the 40 x's. The count is of characters, as
// U+FFFD alone takes three bytes.
TEST(JumpRun, ARefusedCodeIsEchoedShortAndOnOneLine) {
    RunDesktop d;
    const std::string code = "\x1b[31m600519\n" + std::string(40, 'x');
    const Outcome outcome = d.run(code);
    EXPECT_EQ(outcome.problem, "“\xEF\xBF\xBD[31m600519 " + std::string(20, 'x') +
                                   "”不是合法的证券代码，没有发送任何按键。");
}

// The guard looks at three things: the role, the value and whether the target is tested. Roles
// that take no input, such as a table, pass whatever the other two are. A text area is refused
// even when empty, and on an untested target so is an empty text field.
TEST(JumpRun, TheGuardLetsTypingProceedOnlyIntoAnEmptyFieldOfATestedTarget) {
    // The closing false marks the target as untested; it is what the rows with tested = false run
    // against.
    const JumpProbe::Target untested{"custom:org.example.market", "行情", "org.example.market", "",
                                     false};
    struct Case {
        const char* role;
        const char* value;
        bool tested;
        bool typed;
    };
    const Case cases[] = {
        {"AXTextField", "", true, true},    {"AXSearchField", "", true, true},
        {"AXComboBox", "", true, true},     {"AXTextField", "600519", true, false},
        {"AXTextArea", "", true, false},    {"AXTextField", "", false, false},
        {"AXTable", "000001", false, true}, {"AXStaticText", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " \"" + c.value + "\" tested=" + (c.tested ? "1" : "0"));
        RunDesktop d;
        d.fake.accessibility.set(MarketKeys::field(), ax::role, std::string(c.role));
        // Rows with an empty value leave the field as the fixture made it, so they depend on it
        // starting out empty.
        if (*c.value) {
            d.fake.accessibility.set(MarketKeys::field(), ax::value, std::string(c.value));
        }
        const Outcome outcome = d.run("600519", c.tested ? JumpProbe::thsTarget : untested);
        EXPECT_EQ(!d.keyboard.postings().empty(), c.typed);
        // Checked along with the postings so that a row without keys counts only if the guard was
        // the reason, and not some other failure.
        EXPECT_EQ(outcome.failure == FailureKind::typingBlocked, !c.typed);
    }
}

// The typed digits stand in the search field, but that field is no proof that the page moved. It
// doesn't count as changed content either, hence "内容未变化" at the end.
TEST(JumpRun, ACodeSeenOnlyInTheSearchFieldIsNotFound) {
    RunDesktop d;
    d.keys.labelShowsCode = false;
    const Outcome outcome = d.run();
    expectEnd(outcome, FailureKind::notAccepted,
              "已键入代码并回车，但页面里没有出现该代码；请人工确认是否跳转成功。",
              "校验：页面里没有出现 600519（内容未变化）");
    EXPECT_EQ(d.typed(), test::k600519WithReturn);
}

// Counts the reads of each element and attribute up to the first posting. Only the focused field's
// role, title and value may occur more than once; a second pass over the page would add other
// pairs and fail the comparison.
TEST(JumpRun, ThePageIsReadOnceBeforeTheKeysTheFocusedFieldAgain) {
    RunDesktop d;
    std::vector<platform::fake::FakeAccessibility::Read> beforeKeys;
    // Takes its copy at the first posting, which leaves out the reads that verification makes
    // after the keys.
    d.keys.hook = [&](int posts) {
        if (posts == 1) { // the modifier release, just before the first digit
            beforeKeys = d.fake.accessibility.reads();
        }
    };
    EXPECT_TRUE(d.run().success);
    using Read = std::pair<std::string, std::string>; // path, attribute
    std::map<Read, int> times;
    for (const auto& read : beforeKeys) {
        ++times[{read.element.path(), read.attribute}];
    }
    std::set<Read> readAgain;
    for (const auto& [read, count] : times) {
        if (count > 1) {
            readAgain.insert(read);
        }
    }
    const std::string field = MarketKeys::field().path();
    EXPECT_EQ(readAgain, (std::set<Read>{{field, std::string(ax::role)},
                                         {field, std::string(ax::title)},
                                         {field, std::string(ax::value)}}));
}

namespace {

// Fills the search field after the sign-in scan, as the run asks for the focus.
class FilledBeforeTheFocusRead final : public platform::fake::ForwardingAccessibility {
public:
    explicit FilledBeforeTheFocusRead(platform::fake::FakeAccessibility& fake)
        : ForwardingAccessibility(fake)
        , fake_(fake) {}
    // The value is set before the read is passed on. The earlier scan therefore saw an empty
    // field, while the guard, which reads after asking for the focus, finds 000001. A guard that
    // reused the scanned value would let the keys through.
    platform::AXResult copyAttributeValue(const platform::AXElement& element,
                                          std::string_view attribute) override {
        if (element.isApplication() && attribute == ax::focusedUIElement) {
            fake_.set(MarketKeys::field(), ax::value, std::string("000001"));
        }
        return ForwardingAccessibility::copyAttributeValue(element, attribute);
    }

private:
    platform::fake::FakeAccessibility& fake_;
};

} // namespace

TEST(JumpRun, TheGuardSeesTheFocusedFieldAsItIsThen) {
    RunDesktop d;
    FilledBeforeTheFocusRead accessibility(d.fake.accessibility);
    // The same fakes as the fixture's, with only the accessibility replaced by the wrapper. The
    // entries are matched by position, so a new member in Desktop has to be added here in its
    // place.
    const JumpProbe::Desktop desktop{d.fake.workspace,
                                     accessibility,
                                     d.fake.applications,
                                     d.fake.launcher,
                                     d.fake.screens,
                                     d.fake.capture,
                                     d.fake.recognizer,
                                     d.fake.names,
                                     d.fake.clock,
                                     [](const LogRecord&) {},
                                     {},
                                     &d.keys};
    // Only a pointer is stored, so the desktop and the wrapper it refers to have to live until the
    // run has returned.
    d.deps.desktop = &desktop;
    const Outcome outcome = d.run();
    EXPECT_EQ(outcome.failure, FailureKind::typingBlocked);
    EXPECT_TRUE(d.keyboard.postings().empty());
}

// The counterpart of the code seen only in the search field: here something outside that field
// differs from the baseline, so the last step says "内容有变化", though the result is still a failure.
TEST(JumpRun, APageThatChangedWithoutTheCodeSaysSo) {
    RunDesktop d;
    d.keys.labelShowsCode = false;
    d.keys.hook = [&](int posts) {
        // Posting 15 is 1 modifier release, 12 for the six digits and Return's press and release.
        // The label changes after the baseline was taken and in time for the verification.
        if (posts == 15) { // Return's release
            d.fake.accessibility.set(MarketKeys::label(), ax::value, std::string("没有这个代码"));
        }
    };
    const Outcome outcome = d.run();
    EXPECT_EQ(outcome.steps.back(), "校验：页面里没有出现 600519（内容有变化）");
}

TEST(JumpRun, TypingStopsWhenTheRunIsSupersededOrTheFocusLeaves) {
    struct Case {
        const char* name;
        int atPost; // after this many postings (the modifier release is the first)
        bool supersede;
        // Key events expected in all, without the modifier release, so one less than atPost: 7
        // gives 6, three digits pressed and released, and 13 gives 12, all six. Nothing may follow
        // the posting at which the hook acted.
        int keys;
        FailureKind failure;
        std::string problem;
        std::string lastStep;
    };
    const Case cases[] = {
        {"superseded after the third digit", 7, true, 6, FailureKind::cancelled,
         "已被新的跳转取代，部分按键已发送。", "已被新的跳转取代"},
        {"the focus gone after the third digit", 7, false, 6, FailureKind::activationFailed,
         "同花顺已不在前台，已停止键入，部分按键已发送，没有按回车。", "焦点已离开同花顺"},
        {"superseded in the pause", 13, true, 12, FailureKind::cancelled,
         "已被新的跳转取代，部分按键已发送。", "已被新的跳转取代"},
        {"the focus gone in the pause", 13, false, 12, FailureKind::activationFailed,
         "同花顺已不在前台，已停止键入，部分按键已发送，没有按回车。", "焦点已离开同花顺"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunDesktop d;
        d.keys.hook = [&](int posts) {
            // Equality and not "at least", so that the interruption happens once, at the chosen
            // posting.
            if (posts == c.atPost) {
                if (c.supersede) {
                    JumpCoordinator::shared().supersede();
                } else {
                    d.fake.workspace.bringToFront(kOtherApp);
                }
            }
        };
        const Outcome outcome = d.run();
        expectEnd(outcome, c.failure, c.problem, c.lastStep);
        EXPECT_EQ(d.keyboard.posted().size(), std::size_t(c.keys)) << "no Return";
    }
}

// The letters are put in upper case and each is sent as a character of its own, while Return goes
// as a key, pressed and released.
TEST(JumpRun, ALetterCodeGoesOneCharacterAtATime) {
    RunDesktop d;
    d.keys.labelShowsCode = true;
    const Outcome outcome = d.run("aapl");
    // The text after << is evaluated only when the check fails, so a successful run's empty
    // problem isn't dereferenced.
    EXPECT_TRUE(outcome.success) << *outcome.problem;
    EXPECT_EQ(d.typed(), (std::vector<std::string>{"cA", "cA", "cP", "cL", "d36", "u36"}));
    // Four letters at two events each and Return's two make 10.
    EXPECT_NE(sharedLogText().find("stock=AAPL  events=10"), std::string::npos);
}

// For this target the run moves the focus itself, between the activation and the guard's look at
// the focused element. That is why the focus step has index 3 and the focus record index 4.
TEST(JumpRun, TheSearchFieldOfEastmoneyIsFocusedFirst) {
    RunDesktop d;
    const auto app = platform::AXElement::application(kMarketPid);
    const platform::AXElement table(kMarketPid, "w/1");
    // The focus starts on a table, so the field named in step 4 can only come from the run's own
    // request.
    d.fake.accessibility.set(app, ax::focusedUIElement, table);
    d.fake.accessibility.setSettable(MarketKeys::field(), ax::focused, true);
    d.fake.accessibility.setActionResult(MarketKeys::field(), ax::pressAction,
                                         platform::AXError::success);
    const Outcome outcome = d.run("600519", JumpProbe::emTarget);
    EXPECT_TRUE(outcome.success);
    ASSERT_GE(outcome.steps.size(), 5u);
    EXPECT_EQ(outcome.steps[3], "已聚焦行情搜索框");
    EXPECT_EQ(outcome.steps[4], "键入前焦点：role=AXTextField title=代码/名称");
    const auto requests = d.fake.accessibility.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].name, "AXFocused");
    EXPECT_EQ(requests[1].name, "AXPress");

    // A field that refuses the focus: three attempts, and the run goes on.
    RunDesktop refused;
    // The field here isn't made settable and has no press action, so every attempt is refused.
    refused.fake.accessibility.set(app, ax::focusedUIElement, table);
    const Outcome unfocused = refused.run("600519", JumpProbe::emTarget);
    EXPECT_EQ(unfocused.steps[3], "聚焦行情搜索框失败");
    EXPECT_FALSE(unfocused.stepRecords[3].ok);
    EXPECT_EQ(refused.fake.accessibility.requests().size(), 3u);
    EXPECT_TRUE(unfocused.success) << "the table has the focus, which the guard allows";
}

// Nothing has superseded this run, so it ends with a sentence and a last step of its own, although
// the kind of failure is cancelled here too.
TEST(JumpRun, ARunStillCurrentThatFindsTheKeyboardTakenGivesUpAfterASecond) {
    RunDesktop d;
    auto& coordinator = JumpCoordinator::shared();
    const auto older = coordinator.beginJump();
    ASSERT_TRUE(coordinator.claimTyping(older)); // and never released
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = d.run();
    // Measured on the real clock, as the wait for the keyboard doesn't follow the desktop's fake
    // one. The bound is 10 ms under the second to leave some slack.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 990ms);
    expectEnd(outcome, FailureKind::cancelled, "上一次跳转还在键入，这次没有发送按键。",
              "等待键盘超时");
    EXPECT_TRUE(d.keyboard.postings().empty());
    EXPECT_EQ(JumpProbe::logCode(*outcome.failure), "jump_cancelled");
}

namespace {

// Runs on the real clock and real threads; each read may first wait in a hook (outside the
// fake's lock, so other runs go on meanwhile).
class SlowAccessibility final : public platform::fake::ForwardingAccessibility {
public:
    using ForwardingAccessibility::ForwardingAccessibility;

    platform::AXResult copyAttributeValue(const platform::AXElement& element,
                                          std::string_view attribute) override {
        // Calling an empty std::function throws, and tests that need no delay leave the hook
        // unset. It runs on the thread of the run that reads, which is how the tests tell the runs
        // apart.
        if (beforeRead) {
            beforeRead();
        }
        return ForwardingAccessibility::copyAttributeValue(element, attribute);
    }

    // Runs before each read, outside the fake's lock.
    std::function<void()> beforeRead;
};

// The fixture's fakes with real sleeping and the system clock. It keeps a pointer to its own
// member, so a copy would still point into the original.
struct RealTimeRuns : RunDesktop {
    RealTimeRuns() {
        deps.sleep = [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
        deps.desktop = &realTime;
    }
    // Has to be declared before realTime, which binds a reference to it; members are built in the
    // order of their declaration.
    SlowAccessibility slow{fake.accessibility};
    JumpProbe::Desktop realTime{fake.workspace,          slow,         fake.applications,
                                fake.launcher,           fake.screens, fake.capture,
                                fake.recognizer,         fake.names,   platform::systemClock(),
                                [](const LogRecord&) {}, {},           &keys};
};

} // namespace

TEST(JumpRunRaces, OfTwoRunsTenMillisecondsApartTheNewerTypes) {
    RealTimeRuns d;
    // The older run's reads wait for the newer run to have begun, so that however loaded the
    // machine, the older one is still looking at the window when it is superseded.
    // The newer one starts only once the older is reading, however late its thread began.
    std::promise<void> newerBegun;
    // The older run waits on this at each of its reads. Once the promise is set, the remaining
    // waits return at once.
    const auto begun = newerBegun.get_future().share();
    std::promise<void> olderReading;
    auto reading = olderReading.get_future();
    // A promise may be set only once and a second set_value throws, while the hook runs at every
    // read. The exchange lets only the first read through.
    std::atomic<bool> told{false};
    std::atomic<bool> olderTold{false};
    std::thread::id olderId;
    std::mutex idMutex;
    d.slow.beforeRead = [&] {
        // The lock covers just the comparison of ids. Held during the wait below, it would stop
        // the newer run in this same hook, and the signal the older run waits for would not come.
        std::unique_lock lock(idMutex);
        const bool isOlder = std::this_thread::get_id() == olderId;
        lock.unlock();
        if (isOlder) {
            if (!olderTold.exchange(true)) {
                olderReading.set_value();
            }
            // Limited to 5 seconds, so that a newer run that never reads leads to a failed check
            // and not to a test that hangs.
            begun.wait_for(5s);
        } else if (!told.exchange(true)) {
            newerBegun.set_value();
        }
    };
    auto older = std::async(std::launch::async, [&] {
        {
            // Stored before the run starts, so that the hook recognises the older run from its
            // first read on.
            std::lock_guard lock(idMutex);
            olderId = std::this_thread::get_id();
        }
        return d.run("000001");
    });
    // If this fails the test returns, and the future from std::async waits for its thread. It is
    // declared after the promises and flags the thread uses, so it is destroyed before them.
    ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(10ms);
    const Outcome newer = d.run("600519");
    const Outcome old = older.get();
    expectEnd(old, FailureKind::cancelled, "已被新的跳转取代，没有发送按键。", "已被新的跳转取代");
    EXPECT_TRUE(newer.success);
    EXPECT_LT(old.generation, newer.generation);
    EXPECT_EQ(d.typed(), test::k600519WithReturn);
}

// A run that held the keyboard while reading its baseline would make the newer one give up after
// its second of waiting. The test makes the older baseline last longer than that and expects the
// newer code to be typed all the same.
TEST(JumpRunRaces, AnOlderRunWithASlowBaselineNeverKeepsTheNewerOneFromTyping) {
    RealTimeRuns d;
    std::promise<void> inBaseline;
    std::promise<void> newerEnded;
    const auto ended = newerEnded.get_future().share();
    std::atomic<bool> told{false};
    std::thread::id olderId;
    // This hook only signals. The waiting is left to the wrapper's hook, because a wait in here
    // would hold up the newer run's reads as well.
    d.fake.accessibility.setReadHook([&](const auto& read) {
        // The baseline's first read is the application's role.
        if (std::this_thread::get_id() == olderId && read.attribute == ax::role &&
            read.element.isApplication() && !told.exchange(true)) {
            inBaseline.set_value();
        }
    });
    // From there on the older run's reads wait for the newer run to end: its baseline outlasts
    // the newer run's wait for the keyboard.
    d.slow.beforeRead = [&] {
        if (told && std::this_thread::get_id() == olderId) {
            ended.wait_for(5s);
        }
    };
    auto older = std::async(std::launch::async, [&] {
        // Needs no mutex: the newer run, on the test's own thread, starts only when inBaseline is
        // set, and that happens after this write.
        olderId = std::this_thread::get_id();
        return d.run("000001");
    });
    ASSERT_EQ(inBaseline.get_future().wait_for(5s), std::future_status::ready);
    const Outcome newer = d.run("600519");
    // Has to come before older.get(): until it is set, each read of the older run waits up to 5
    // seconds.
    newerEnded.set_value();
    const Outcome old = older.get();
    EXPECT_TRUE(newer.success) << newer.problem.value_or("");
    EXPECT_EQ(old.failure, FailureKind::cancelled);
    EXPECT_EQ(d.typed(), test::k600519WithReturn) << "only the newer code, and one Return";
}

// Posting 13 is the release of the sixth digit, after 1 + 6 × 2 postings, so the run is then in
// the pause before Return.
TEST(JumpRunRaces, ASupersedeInThePauseSendsNoReturn) {
    RealTimeRuns d;
    std::promise<void> typed;
    d.keys.hook = [&](int posts) {
        if (posts == 13) {
            typed.set_value();
        }
    };
    auto run = std::async(std::launch::async, [&] { return d.run(); });
    ASSERT_EQ(typed.get_future().wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(100ms);
    const auto supersededAt = std::chrono::steady_clock::now();
    JumpCoordinator::shared().supersede();
    const Outcome outcome = run.get();
    // The supersede comes about 100 ms into a pause of 600 ms, leaving some 500. Ending within 300
    // ms shows that the pause is broken off and not slept to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - supersededAt, 300ms) << "lets go at once";
    expectEnd(outcome, FailureKind::cancelled, "已被新的跳转取代，部分按键已发送。",
              "已被新的跳转取代");
    EXPECT_EQ(d.keyboard.posted().size(), 12u);
}

// Takes the dependencies the dispatch builds itself instead of the fixture's, over the same fake
// desktop. The keys arriving at the fixture's poster show that the dispatch ends up in a run that
// types.
TEST(JumpRunRaces, TheStandardDispatchTypesThroughThisRun) {
    RealTimeRuns d;
    const auto dependencies = JumpDispatch::standardDependencies(d.realTime);
    const Outcome outcome = JumpDispatch::performPreferred("600519", JumpProbe::thsTarget,
                                                           QuoteSite::xueqiu, {}, dependencies);
    EXPECT_TRUE(outcome.success) << outcome.problem.value_or("");
    EXPECT_EQ(d.typed(), test::k600519WithReturn);
}
