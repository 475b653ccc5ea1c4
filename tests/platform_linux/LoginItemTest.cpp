#include "platform/LoginItem.h"

#include "platform/fake/FakePlatform.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo::platform;
namespace fs = std::filesystem;

namespace {

class XdgLoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir.path() / "system").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CONFIG_DIRS");
    }
    fs::path userEntry() const { return dir.path() / "user/autostart/dev.nerevo.Nerevo.desktop"; }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fake::TemporaryDirectory dir;
};

TEST_F(XdgLoginItemTest, EntryRunsExactlyTheProgramWhateverItsPathHolds) {
    for (const std::string program :
         {"/opt/禾鸢 Nerevo/bin/nerevo", "/home/a b/$HOME/`x`/\"q\"/back\\slash/100%/nerevo"}) {
        const auto item = LoginItem::createXdg("dev.nerevo.Nerevo", program, false);
        ASSERT_EQ(item->registerItem(), std::nullopt);
        struct stat info {};
        ASSERT_EQ(::stat(userEntry().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const auto entry = DesktopEntries::parse(read(userEntry()), "dev.nerevo.Nerevo");
        ASSERT_TRUE(entry) << read(userEntry());
        const auto arguments = execArguments(*entry);
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, std::vector<std::string>{program});
        EXPECT_EQ(item->status(), LoginItem::Status::enabled);
        EXPECT_TRUE(isLoginItemEnabled("dev.nerevo.Nerevo"));

        ASSERT_EQ(item->unregisterItem(), std::nullopt);
        EXPECT_FALSE(fs::exists(userEntry()));
        EXPECT_EQ(item->status(), LoginItem::Status::notRegistered);
    }
}

TEST_F(XdgLoginItemTest, StatusNeedsThisProgramAndAnEntryNotSwitchedOff) {
    const auto item = LoginItem::createXdg("dev.nerevo.Nerevo", "/usr/bin/nerevo", false);
    fs::create_directories(userEntry().parent_path());
    struct Case {
        const char* body;
        LoginItem::Status status;
    };
    for (const Case& c : {
             Case{"[Desktop Entry]\nType=Application\nExec=/usr/bin/nerevo\n",
                  LoginItem::Status::enabled},
             Case{"[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n",
                  LoginItem::Status::notRegistered},
             Case{"[Desktop Entry]\nType=Application\nExec=/usr/bin/nerevo\nHidden=true\n",
                  LoginItem::Status::notRegistered},
             Case{"[Desktop Entry]\nType=Application\nExec=/usr/bin/nerevo\n"
                  "X-GNOME-Autostart-enabled=false\n",
                  LoginItem::Status::notRegistered},
             Case{"[Desktop Entry]\nType=Application\nExec=\"/usr/bin/nerevo\n",
                  LoginItem::Status::notRegistered},
         }) {
        std::ofstream(userEntry()) << c.body;
        EXPECT_EQ(item->status(), c.status) << c.body;
    }
}

TEST_F(XdgLoginItemTest, UnregisterHidesASystemEntryOfTheSameId) {
    const fs::path system = dir.path() / "system/autostart/dev.nerevo.Nerevo.desktop";
    fs::create_directories(system.parent_path());
    std::ofstream(system) << "[Desktop Entry]\nType=Application\nExec=/usr/bin/nerevo\n";
    const auto item = LoginItem::createXdg("dev.nerevo.Nerevo", "/usr/bin/nerevo", false);
    EXPECT_EQ(item->status(), LoginItem::Status::enabled);

    ASSERT_EQ(item->unregisterItem(), std::nullopt);
    EXPECT_NE(read(userEntry()).find("Hidden=true"), std::string::npos);
    EXPECT_EQ(item->status(), LoginItem::Status::notRegistered);
    EXPECT_TRUE(fs::exists(system));

    ASSERT_EQ(item->registerItem(), std::nullopt);
    EXPECT_EQ(item->status(), LoginItem::Status::enabled);
}

TEST_F(XdgLoginItemTest, FromABuildTreeNoEntryIsWrittenButOneFromBeforeCanGo) {
    const auto item = LoginItem::createXdg("dev.nerevo.Nerevo", "/src/build/src/app/nerevo", true);
    EXPECT_EQ(item->status(), LoginItem::Status::requiresInstall);
    const auto error = item->registerItem();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("make install"), std::string::npos) << *error;
    EXPECT_FALSE(fs::exists(userEntry()));

    fs::create_directories(userEntry().parent_path());
    std::ofstream(userEntry())
        << "[Desktop Entry]\nType=Application\nExec=/src/build/src/app/nerevo\n";
    EXPECT_EQ(item->status(), LoginItem::Status::enabled);
    ASSERT_EQ(item->unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(userEntry()));
    EXPECT_EQ(item->status(), LoginItem::Status::requiresInstall);
}

TEST_F(XdgLoginItemTest, UnwritableFolderIsReportedNotHidden) {
    fs::create_directories(dir.path() / "user");
    std::ofstream(dir.path() / "user/autostart") << "a file where the folder goes";
    const auto item = LoginItem::createXdg("dev.nerevo.Nerevo", "/usr/bin/nerevo", false);
    const auto error = item->registerItem();
    ASSERT_TRUE(error);
    // In the user's words, not the system's English.
    EXPECT_EQ(*error, "无法写入自动启动项：文件或文件夹不存在");
    EXPECT_EQ(item->status(), LoginItem::Status::notRegistered);
}

} // namespace
