// Two copies of the program as two computers on one machine, talking over 127.0.0.1: copy "a"
// ("--remote-instance a") and copy "b", each on a desktop of its own
// (scripts/with-test-service.sh desktop-keyring: Xvfb with openbox, a session bus with the
// accessibility bus and an unlocked keyring, private HOME and XDG folders) with its own
// NEREVO_REMOTE_DIR. They are paired first by the engine's manual pairing (address and code),
// run in nerevo-remote-harness on each desktop under the identity the program will have there,
// so that each program finds the pairing in its records and its keyring. The user picks up a
// stock on a's desktop and sends it with the card's keys; b's market application and b's
// notification server show what arrived.

#include "appsettings/AppSettingsStore.h"
#include "platform/MachineInfo.h"
#include "platform/Preferences.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteRuntime.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Poll.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::waitFor;
namespace fs = std::filesystem;

namespace {

// The first match of the pattern's group in the text, or "".
std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// The lines of the text that hold the piece.
std::vector<std::string> linesWith(const std::string& text, const std::string& piece) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(piece) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A program that answers line by line on stdin and stdout.
class Talker {
public:
    explicit Talker(std::vector<std::string> command)
        : process_(std::move(command)) {}
    void say(const std::string& line) { process_.write(line + "\n"); }
    // The first line from now on that matches; every line is kept for the failure message.
    std::optional<std::string> waitFor(const std::string& pattern,
                                       std::chrono::milliseconds timeout = 20s) {
        const std::regex expression(pattern);
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (const auto line =
                   process_.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                       end - std::chrono::steady_clock::now()))) {
            transcript_ += *line + "\n";
            if (std::regex_search(*line, expression)) {
                return line;
            }
        }
        ADD_FAILURE() << "no line matching " << pattern << "; seen:\n" << transcript_;
        return std::nullopt;
    }
    test::ChildProcess& process() { return process_; }

private:
    test::ChildProcess process_;
    std::string transcript_;
};

// One desktop: its session's variables, its folders, and what the test runs there.
class Desktop {
public:
    explicit Desktop(fs::path home)
        : home_(std::move(home)) {
        fs::create_directories(home_);
        keeper_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "env", "NEREVO_TEST_HOME=" + home_.string(), NEREVO_WITH_TEST_SERVICE,
            "desktop-keyring", "--", "sh", "-c",
            "env > \"$XDG_RUNTIME_DIR/session.env\" && echo ready && read -r _"});
        for (;;) {
            const auto line = keeper_->readLine(30s);
            if (!line) {
                problem_ = "the desktop did not start";
                return;
            }
            if (line->find("SKIPPED") != std::string::npos) {
                problem_ = *line;
                skip_ = true;
                return;
            }
            if (*line == "ready") {
                break;
            }
        }
        std::ifstream variables(home_ / "run" / "session.env");
        for (std::string line; std::getline(variables, line);) {
            const std::size_t equals = line.find('=');
            const std::string name = line.substr(0, equals);
            if (equals != std::string::npos &&
                (name == "DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS" || name == "HOME" ||
                 name == "QT_QPA_PLATFORM" || name == "NEREVO_TEST_DESKTOP" ||
                 name.starts_with("XDG_"))) {
                variables_.push_back(line);
            }
        }
        variables_.push_back("NEREVO_REMOTE_DIR=" + (home_ / "remote").string());
    }
    ~Desktop() {
        // Everything on the desktop goes before the desktop itself.
        programs.clear();
        if (keeper_) {
            keeper_->closeInput();
            keeper_->wait(20s);
        }
    }

    // Why the desktop is not there, and whether that only means this machine cannot have one.
    const std::optional<std::string>& problem() const { return problem_; }
    bool skip() const { return skip_; }
    // The command as run on this desktop.
    std::vector<std::string> wrap(std::vector<std::string> command) const {
        std::vector<std::string> wrapped{"env", "-u", "WAYLAND_DISPLAY"};
        wrapped.insert(wrapped.end(), variables_.begin(), variables_.end());
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        return wrapped;
    }
    test::ChildProcess& run(std::vector<std::string> command, bool quiet = false) {
        programs.push_back(std::make_unique<test::ChildProcess>(wrap(std::move(command)), quiet));
        return *programs.back();
    }
    int tool(std::vector<std::string> command) const {
        return test::runTool(wrap(std::move(command))).status;
    }

    // The stored settings the program starts with, past the welcome.
    void prepare(const std::string& settingsJSON) const {
        const fs::path file = home_ / "config" / "Nerevo" / "preferences.json";
        fs::create_directories(file.parent_path());
        auto defaults = platform::Preferences::openFile(file);
        defaults->setData(AppSettingsStore::kDefaultsKey, settingsJSON);
        defaults->setFlag("Nerevo.welcomeSeen", true);
    }
    // The fake market application, installed as 同花顺 and running; its keys go to the file.
    void startMarket(const fs::path& keys) {
        const fs::path apps = home_ / "data" / "applications";
        fs::create_directories(apps);
        std::ofstream(apps / "cn.com.10jqka.macstockPro.desktop")
            << "[Desktop Entry]\nType=Application\nName=同花顺\nExec=\"" << NEREVO_FAKE_MARKET
            << "\"\nStartupWMClass=nerevo-fake-market\n";
        auto& market = run({NEREVO_FAKE_MARKET, "--title", "同花顺", "--keylog", keys.string()});
        ASSERT_TRUE(market.waitForLine("ready", 20s));
    }

    std::string log() const { return test::readAll(home_ / "data" / "Nerevo" / "log.txt"); }
    std::string testLog(const std::string& instance) const {
        return test::readAll(home_ / "state" / "Nerevo" / ("nerevo-remote-" + instance + ".log"));
    }
    const fs::path& home() const { return home_; }

    std::vector<std::unique_ptr<test::ChildProcess>> programs;

private:
    fs::path home_;
    std::unique_ptr<test::ChildProcess> keeper_;
    std::vector<std::string> variables_;
    std::optional<std::string> problem_;
    bool skip_ = false;
};

constexpr const char* kNameA = "<b>交易台</b>&";
constexpr const char* kNameB = "书房";

class TwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = std::make_unique<Desktop>(temp.path() / "a");
        b = std::make_unique<Desktop>(temp.path() / "b");
        for (const Desktop* desktop : {a.get(), b.get()}) {
            if (desktop->problem() && desktop->skip()) {
                GTEST_SKIP() << *desktop->problem();
            }
            ASSERT_FALSE(desktop->problem()) << *desktop->problem();
        }
    }
    void TearDown() override {
        if (HasFailure() && a && b) {
            std::cerr << "a's log:\n"
                      << a->log() << "\nb's log:\n"
                      << b->log() << "\nb's test log:\n"
                      << b->testLog("b") << std::endl;
        }
        onA.reset();
        a.reset();
        b.reset();
    }

    // The copy's engine, run by the harness on its desktop, under the program's identity.
    std::unique_ptr<Talker> harness(Desktop& desktop, const RemoteIdentity& identity,
                                    const std::string& instance) {
        auto talker = std::make_unique<Talker>(
            desktop.wrap({NEREVO_REMOTE_HARNESS, "--id", identity.id, "--name", identity.name,
                          "--instance", instance}));
        EXPECT_TRUE(talker->waitFor("^pid "));
        return talker;
    }

    // Pairs a (initiator, typing b's address and code) with b (responder, approving); b's engine
    // then goes, a's stays (`onA`) until b's program says where it listens.
    void pairByAddressAndCode() {
        auto onB = harness(*b, identityB, "b");
        onA = harness(*a, identityA, "a");
        const auto port = [](Talker& talker) {
            talker.say("start 0");
            return firstMatch(talker.waitFor(R"(nv\.remote\.listen\.ok.*port=\d+)").value_or(""),
                              R"(port=(\d+))");
        };
        const std::string portB = port(*onB);
        ASSERT_FALSE(portB.empty());
        ASSERT_FALSE(port(*onA).empty());
        onB->say("code");
        const std::string code =
            firstMatch(onB->waitFor(R"(^code \d{6}$)").value_or(""), R"(^code (\d{6})$)");
        ASSERT_FALSE(code.empty());
        onA->say("manual 127.0.0.1:" + portB);
        ASSERT_TRUE(onA->waitFor("^manual ok id=" + identityB.id + " pairing=1$"));
        onA->say("pair " + code);
        ASSERT_TRUE(onA->waitFor("^pair started$"));
        ASSERT_TRUE(onB->waitFor("^pairing responder_pending_approval"));
        onB->say("approve");
        ASSERT_TRUE(onB->waitFor("^pairing paired"));
        ASSERT_TRUE(onA->waitFor("^pairing paired"));
        onB->say("paired");
        ASSERT_TRUE(onB->waitFor("^paired " + identityA.id + ":key$"));
        onB->say("quit");
        onB->process().wait(10s);
        onA->say("paired");
        ASSERT_TRUE(onA->waitFor("^paired " + identityB.id + ":key$"));
    }

    // The program on the desktop, its settings stored first; its log says it has started.
    void startProgram(Desktop& desktop, const std::string& instance, const std::string& settings) {
        desktop.prepare(settings);
        program[&desktop] = desktop
                                .run({NEREVO_PROGRAM, "--remote-instance", instance},
                                     /*quiet=*/true)
                                .pid();
        ASSERT_TRUE(waitFor(
            [&] { return desktop.log().find("nv.app.start.ok") != std::string::npos; }, 20s))
            << desktop.log();
    }

    platform::fake::TemporaryDirectory temp;
    std::unique_ptr<Desktop> a;
    std::unique_ptr<Desktop> b;
    std::unique_ptr<Talker> onA;
    std::map<const Desktop*, pid_t> program;
    const RemoteIdentity identityA =
        RemoteRuntime::localIdentity(kNameA, "a", platform::systemMachineInfo());
    const RemoteIdentity identityB =
        RemoteRuntime::localIdentity(kNameB, "b", platform::systemMachineInfo());
};

TEST_F(TwoInstancesTest, ACardOnOneComputerOpensTheQuoteOnTheOther) {
    pairByAddressAndCode();
    ASSERT_FALSE(HasFailure());

    // b: its notification server, its market application, the program.
    Talker notifications(b->wrap({NEREVO_TEST_NOTIFICATIONS}));
    ASSERT_TRUE(notifications.waitFor("^ready$"));
    const fs::path keys = b->home() / "ths.keys";
    b->startMarket(keys);
    startProgram(*b, "b",
                 std::string(R"({"remoteOpenEnabled":true,"notifyOnJump":false,)") +
                     R"("remoteDeviceName":")" + kNameB + "\"}");
    std::string portB;
    ASSERT_TRUE(waitFor(
        [&] {
            portB = firstMatch(b->log(), R"(nv\.remote\.listen\.ok.*port=(\d+))");
            return !portB.empty();
        },
        20s));
    const std::string endpoint = "127.0.0.1:" + portB;
    onA->say("endpoint " + endpoint);
    EXPECT_TRUE(onA->waitFor("^endpoint ok=1$"));
    onA->say("quit");
    onA->process().wait(10s);

    // a: the program and the user, who reads the stock in a window that offers its text only
    // by a copy (the card then takes the keyboard), drags over it and presses Alt+Return.
    startProgram(*a, "a",
                 std::string(R"({"remoteOpenEnabled":true,"notifyOnJump":false,)") +
                     R"("popupKeyboardNav":true,"copyFallbackEnabled":true,)" +
                     R"("remoteDeviceName":")" + kNameA + R"(","remoteManualEndpoint":")" +
                     endpoint + "\"}");
    const auto select = [&](const std::string& text, const std::string& at) {
        auto& window = a->run({NEREVO_TEST_BLINDAPP, "--text", text, "--at", at});
        const std::string id = window.waitForLine("window ", 10s).value_or("window ").substr(7);
        ASSERT_TRUE(window.waitForLine("ready", 5s));
        ASSERT_EQ(a->tool({"xdotool", "windowactivate", "--sync", id}), 0);
        std::this_thread::sleep_for(1500ms); // attached, past the quiet period
        const std::size_t cards = linesWith(a->log(), "nv.card.show.ok").size();
        ASSERT_EQ(a->tool({"xdotool", "mousemove", "--window", id, "20", "60", "mousedown", "1",
                           "sleep", "0.1", "mousemove", "--window", id, "220", "60", "sleep", "0.1",
                           "mouseup", "1"}),
                  0);
        ASSERT_TRUE(
            waitFor([&] { return linesWith(a->log(), "nv.card.show.ok").size() > cards; }, 10s))
            << a->log();
        std::this_thread::sleep_for(500ms);
    };
    select("今天买了贵州茅台 600519", "40,40");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(a->tool({"xdotool", "key", "alt+Return"}), 0);
    std::string request;
    ASSERT_TRUE(waitFor(
        [&] {
            request = firstMatch(a->log(), R"(nv\.remote\.open\.start.*request=([0-9a-f-]{36}))");
            return !request.empty();
        },
        10s));
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = a->log();
            return log.find("nv.remote.open.ok") != std::string::npos ||
                   log.find("nv.remote.open.fail") != std::string::npos;
        },
        90s));
    const auto ok = linesWith(a->log(), "nv.remote.open.ok");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_NE(ok[0].find("request=" + request), std::string::npos) << ok[0];
    EXPECT_NE(ok[0].find("action=open"), std::string::npos) << ok[0];
    // On b: the code typed into the market application and entered, and the summary line.
    EXPECT_TRUE(waitFor(
        [&] { return test::readAll(keys).find("return text=600519") != std::string::npos; }, 10s))
        << test::readAll(keys);
    const auto executed = linesWith(b->testLog("b"), "[执行] open id=" + request + " ");
    ASSERT_EQ(executed.size(), 1u) << b->testLog("b");
    EXPECT_NE(executed[0].find(" ok=true"), std::string::npos) << executed[0];
    EXPECT_EQ(executed[0].find("600519"), std::string::npos) << "only its hash";

    // Alt+Shift+Return on a fresh card: a hint, shown on b as a notification that names the
    // sender as typed, its markup escaped for a server that reads markup.
    ASSERT_TRUE(waitFor(
        [&] {
            return a->tool({"xdotool", "search", "--onlyvisible", "--pid",
                            std::to_string(program[a.get()])}) != 0;
        },
        10s))
        << "the card closed after its success";
    select("再看一眼贵州茅台 600519", "40,400");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(a->tool({"xdotool", "key", "alt+shift+Return"}), 0);
    const auto shown = notifications.waitFor("^notify 另一台电脑发来：贵州茅台\t", 30s);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->find("&lt;b&gt;交易台&lt;/b&gt;&amp; · a 让你看 贵州茅台（600519）"),
              std::string::npos)
        << *shown;
    EXPECT_TRUE(waitFor([&] { return linesWith(a->log(), "nv.remote.open.ok").size() == 2; }, 20s));
}

} // namespace
