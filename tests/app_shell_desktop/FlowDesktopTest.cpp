// The main road on a real desktop: the program itself, a selection made by xdotool in the test
// text application, and a jump into the fake market application installed as a desktop entry.

#include "appsettings/AppSettingsStore.h"
#include "jump/JumpHistory.h"
#include "platform/Preferences.h"
#include "support/ChildProcess.h"
#include "support/FakeApps.h"
#include "support/Files.h"
#include "support/Poll.h"
#include "support/TextAppProcess.h"
#include "support/Tools.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::waitFor;
namespace fs = std::filesystem;

using nerevo::test::kMarket;

namespace {

fs::path env(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

class FlowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop test service (scripts/with-test-service.sh)";
        }
        NEED_TEXT_APP();
        if (!*kMarket) {
            GTEST_SKIP() << "the fake market application is not built here";
        }
        const fs::path apps = env("XDG_DATA_HOME") / "applications";
        fs::create_directories(apps);
        fs::create_directories(work());
        // The fake market application known as 同花顺 by its window's class.
        std::ofstream(apps / "cn.com.10jqka.macstockPro.desktop")
            << "[Desktop Entry]\nType=Application\nName=同花顺\nExec=\"" << kMarket
            << "\"\nStartupWMClass=nerevo-fake-market\n";
    }
    void TearDown() override {
        if (program) {
            ::kill(program->pid(), SIGTERM);
            program->wait(10s);
        }
    }
    static fs::path work() { return env("XDG_RUNTIME_DIR") / "flow"; }
    static fs::path preferencesFile() {
        return env("XDG_CONFIG_HOME") / "Nerevo" / "preferences.json";
    }
    static std::string log() { return test::readAll(env("XDG_DATA_HOME") / "Nerevo" / "log.txt"); }

    // The stored settings and keys the program starts with.
    void prepare(const std::string& settingsJSON) {
        fs::create_directories(preferencesFile().parent_path());
        auto defaults = platform::Preferences::openFile(preferencesFile());
        defaults->setData(AppSettingsStore::kDefaultsKey, settingsJSON);
        defaults->setFlag("Nerevo.welcomeSeen", true);
    }
    void startAndSelect() {
        // The market application runs, as a user's would.
        market = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            kMarket, "--title", "同花顺", "--keylog", (work() / "ths.keys").string()});
        ASSERT_TRUE(market->waitForLine("ready", 20s));
        text = test::TextApp::start(
            {"--line", "今天买了贵州茅台 600519，明天再看", "--title", "文本测试"});
        ASSERT_TRUE(text);
        program = std::make_unique<test::ChildProcess>(std::vector<std::string>{NEREVO_PROGRAM},
                                                       /*quiet=*/true);
        ASSERT_TRUE(
            waitFor([] { return log().find("nv.app.start.ok") != std::string::npos; }, 15s));
        // The user comes to the text application from another window: the program follows the
        // application in front as it changes.
        other = test::TextApp::start({"--title", "别的窗口"});
        ASSERT_TRUE(other);
        ASSERT_EQ(test::runTool({"xdotool", "windowactivate", "--sync", other->window}).status, 0);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(test::runTool({"xdotool", "windowactivate", "--sync", text->window}).status, 0);
        std::this_thread::sleep_for(1500ms); // attached, past the quiet period
        // "今天买了贵州茅台 600519" selected, as a user's drag would.
        ASSERT_TRUE(text->command("select 0 15"));
    }

    std::unique_ptr<test::TextApp> text;
    std::unique_ptr<test::TextApp> other;
    std::unique_ptr<test::ChildProcess> market;
    std::unique_ptr<test::ChildProcess> program;
};

TEST_F(FlowDesktopTest, ASelectionShowsTheCardBesideIt) {
    prepare(R"({"notifyOnJump":false})");
    startAndSelect();
    ASSERT_TRUE(waitFor([] { return log().find("nv.card.show.ok") != std::string::npos; }, 10s))
        << log();
    EXPECT_NE(log().find("names=贵州茅台"), std::string::npos);
    // The card is the program's one window on the screen.
    EXPECT_TRUE(waitFor(
        [this] {
            return test::runTool({"xdotool", "search", "--onlyvisible", "--pid",
                                  std::to_string(program->pid())})
                       .status == 0;
        },
        5s));
}

TEST_F(FlowDesktopTest, ASelectionJumpsDirectlyIntoTheMarketApplicationAndIsRemembered) {
    prepare(R"({"hitAction":"jumpDirectly","notifyOnJump":false})");
    startAndSelect();
    ASSERT_TRUE(waitFor([] { return log().find("直接跳转") != std::string::npos; }, 10s))
        << log() << "\nprimary: " << test::runTool({"xclip", "-o", "-selection", "primary"}).output;
    EXPECT_NE(log().find("names=贵州茅台"), std::string::npos);
    ASSERT_TRUE(waitFor(
        [] {
            const std::string all = log();
            return all.find("nv.jump.ok") != std::string::npos ||
                   all.find("nv.jump.fail") != std::string::npos;
        },
        60s));
    // The code typed into the market application's search box and entered.
    EXPECT_NE(test::readAll(work() / "ths.keys").find("return text=600519"), std::string::npos)
        << log();
    // What another start of the program reads: the jump in its history.
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(10s), 0);
    program.reset();
    auto defaults = platform::Preferences::openFile(preferencesFile());
    const auto history = JumpHistoryStore(*defaults).load();
    ASSERT_EQ(history.size(), 1u) << log();
    EXPECT_EQ(history[0].code, "600519");
    EXPECT_EQ(history[0].name, "贵州茅台");
    EXPECT_EQ(history[0].target, "同花顺");
    EXPECT_EQ(history[0].lastSucceeded, true);
}

} // namespace
