// A signal between two processes of one user over a local socket, and the desktop's autostart
// entries.

#include "platform/LocalSignal.h"

#include "platform/LoginItem.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

// lstat reports on the path itself and does not follow a link. A missing path gives 0, which no
// check for 0600 can mistake for success.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value)
        : name_(name) {
        // The old value is copied before setenv can invalidate the pointer. If there was none,
        // old_ stays empty and the destructor unsets the variable instead of leaving it as an
        // empty string.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Just the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(LocalSignalTest, AListenerHearsEachSenderOfItsMessageOnce) {
    platform::fake::TemporaryDirectory folder;
    platform::fake::ManualMainQueue main;
    // Longer than a socket address holds.
    const fs::path dir = folder.path() / std::string(120, 'd');
    // A Linux socket address has room for 108 bytes, which the 120-character folder name exceeds
    // by itself.
    fs::create_directories(dir);
    const fs::path path = dir / "x.sock";

    // A socket left behind by a listener that ended without removing it.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The long path cannot be bound directly, so the socket is bound under a short one and
        // renamed. Closing it leaves its file in place, with nobody listening.
        const std::string shortPath = (folder.path() / "stale.sock").string();
        std::strcpy(address.sun_path, shortPath.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
        fs::rename(shortPath, path);
    }
    std::error_code ec;
    EXPECT_FALSE(platform::sendLocalSignal(path, "hello", ec));

    int heard = 0;
    // Listening has to replace the leftover socket file, as binding to an existing path would
    // otherwise fail.
    auto listener = platform::LocalSignalListener::listen(
        path, "hello", main, [&] { ++heard; }, ec);
    ASSERT_TRUE(listener) << ec.message();
    EXPECT_EQ(modeOf(path), 0600u);

    EXPECT_TRUE(platform::sendLocalSignal(path, "hello", ec)) << ec.message();
    EXPECT_TRUE(platform::sendLocalSignal(path, "hello", ec)) << ec.message();
    // The message must match exactly: "hello again" starts with the expected text and the empty
    // one is a prefix of it, yet both are refused.
    EXPECT_FALSE(platform::sendLocalSignal(path, "hello again", ec));
    EXPECT_FALSE(platform::sendLocalSignal(path, "", ec));
    // Callbacks wait in the main queue until this call. The two accepted messages give two calls,
    // the refused ones none.
    main.runPending();
    EXPECT_EQ(heard, 2);

    listener.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(platform::sendLocalSignal(path, "hello", ec));
}

TEST(LocalSignalTest, NothingButASocketIsReplaced) {
    platform::fake::TemporaryDirectory folder;
    platform::fake::ManualMainQueue main;
    const fs::path path = folder.path() / "x.sock";
    std::ofstream(path) << "keep";
    std::error_code ec;
    EXPECT_FALSE(platform::LocalSignalListener::listen(
        path, "hello", main, [] {}, ec));
    // The failed listen must leave the ordinary file and its content untouched.
    EXPECT_EQ(test::readAll(path), "keep");
}

TEST(LoginItemTest, TheFirstAutostartEntryFoundDecides) {
    platform::fake::TemporaryDirectory folder;
    const fs::path user = folder.path() / "user";
    const fs::path system = folder.path() / "system";
    fs::create_directories(user / "autostart");
    fs::create_directories(system / "autostart");
    ScopedVariable home("XDG_CONFIG_HOME", user.string());
    ScopedVariable dirs("XDG_CONFIG_DIRS", system.string());
    const auto write = [](const fs::path& file, const std::string& extra) {
        // Opening truncates the file, so each write replaces the keys set by the one before.
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nExec=nerevo\n" << extra;
    };
    const fs::path userEntry = user / "autostart" / "dev.nerevo.Nerevo.desktop";
    const fs::path systemEntry = system / "autostart" / "dev.nerevo.Nerevo.desktop";

    EXPECT_FALSE(platform::isLoginItemEnabled("dev.nerevo.Nerevo"));
    write(systemEntry, "");
    EXPECT_TRUE(platform::isLoginItemEnabled("dev.nerevo.Nerevo"));
    // The system entry still exists and would enable the item, so the user's hidden entry has to
    // end the search, not merely be skipped.
    write(userEntry, "Hidden=true\n");
    EXPECT_FALSE(platform::isLoginItemEnabled("dev.nerevo.Nerevo"));
    write(userEntry, "X-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(platform::isLoginItemEnabled("dev.nerevo.Nerevo"));
    write(userEntry, "Hidden=false\n");
    EXPECT_TRUE(platform::isLoginItemEnabled("dev.nerevo.Nerevo"));
    // Joined to the autostart folder, this id leads back to the user entry that was just enabled,
    // so false means the id itself is refused.
    EXPECT_FALSE(platform::isLoginItemEnabled("../autostart/dev.nerevo.Nerevo"));
}
