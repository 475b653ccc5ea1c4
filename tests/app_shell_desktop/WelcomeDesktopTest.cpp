// The program's first run on a real desktop: with an empty configuration it greets the user with
// its welcome window; once that was closed, the next start shows none.
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/QtTestApp.h"
#include "support/Tools.h"

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

std::string privateFolder(const char* name) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return mkdtemp(folder.data()) ? folder : std::string();
}

// The welcome window's X id, when one is mapped.
std::string welcomeWindow() {
    const auto found =
        test::runTool({"xdotool", "search", "--onlyvisible", "--name", "禾鸢 · 开始使用"});
    return found.status == 0 ? found.output.substr(0, found.output.find('\n')) : std::string();
}

class WelcomeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop test service (scripts/with-test-service.sh)";
        }
        // The program's other cases need widgets, and it has one application object.
        test::qtApp<QApplication>();
        for (std::string* folder : {&config_, &data_, &runtime_}) {
            *folder = privateFolder("nerevo-welcome");
            ASSERT_FALSE(folder->empty());
        }
    }
    void TearDown() override {
        for (const std::string* folder : {&config_, &data_, &runtime_}) {
            if (!folder->empty()) {
                std::filesystem::remove_all(*folder);
            }
        }
    }

    std::unique_ptr<test::ChildProcess> start() {
        return std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"env", "XDG_CONFIG_HOME=" + config_, "XDG_DATA_HOME=" + data_,
                                     "XDG_RUNTIME_DIR=" + runtime_, NEREVO_PROGRAM},
            /*quiet=*/true);
    }
    bool started() const {
        return test::readAll(std::filesystem::path(data_) / "Nerevo" / "log.txt")
                   .find("nv.app.start.ok") != std::string::npos;
    }
    static int stop(test::ChildProcess& program) {
        ::kill(program.pid(), SIGTERM);
        return program.wait(10s).value_or(-1);
    }

    std::string config_, data_, runtime_;
};

} // namespace

TEST_F(WelcomeDesktopTest, AFirstRunShowsTheWelcomeAndTheNextOneDoesNot) {
    auto first = start();
    std::string window;
    ASSERT_TRUE(test::waitUntil([&] { return !(window = welcomeWindow()).empty(); }, 15000));
    // The title names the program once, as the window gives it.
    EXPECT_EQ(test::runTool({"xprop", "-id", window, "_NET_WM_NAME"}).output,
              "_NET_WM_NAME(UTF8_STRING) = \"禾鸢 · 开始使用\"\n");
    test::runTool({"xdotool", "windowactivate", "--sync", window, "key", "Escape"});
    EXPECT_TRUE(test::waitUntil([] { return welcomeWindow().empty(); }, 5000));
    EXPECT_EQ(stop(*first), 0);
    const std::string stored =
        test::readAll(std::filesystem::path(config_) / "Nerevo" / "preferences.json");
    EXPECT_NE(stored.find("Nerevo.welcomeSeen"), std::string::npos) << stored;

    std::filesystem::remove(std::filesystem::path(data_) / "Nerevo" / "log.txt");
    auto second = start();
    ASSERT_TRUE(test::waitUntil([&] { return started(); }, 15000));
    // The window would be posted right after start-up; give it time to appear.
    test::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(welcomeWindow(), "");
    EXPECT_EQ(stop(*second), 0);
}
