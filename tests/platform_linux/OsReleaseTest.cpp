#include "platform/linux/OsRelease.h"

#include "platform/Files.h"
#include "platform/MachineInfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

using namespace nerevo::platform;

namespace {

TEST(OsRelease, NamesTheSystemWithItsVersion) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        // Without a pretty name: NAME and VERSION, else VERSION_ID.
        {"NAME=Fedora\nVERSION=\"40 (Workstation Edition)\"\nVERSION_ID=40\n",
         "Fedora 40 (Workstation Edition)"},
        {"NAME='Alpine Linux'\nVERSION_ID=3.20.1\nPRETTY_NAME=\"\"\n", "Alpine Linux 3.20.1"},
        {"NAME=\"Arch Linux\"\n", "Arch Linux"},
        // NAME defaults to "Linux"; an empty file still names the system.
        {"VERSION_ID=7\n", "Linux 7"},
        {"", "Linux"},
        // Comments, blanks around the line, escapes in double quotes, single quotes taken
        // literally, a later assignment winning.
        {"# PRETTY_NAME=\"commented out\"\n  PRETTY_NAME=\"A \\\"quoted\\\" \\\\ \\$name\"  \r\n",
         "A \"quoted\" \\ $name"},
        {"PRETTY_NAME='it\\s'\n", "it\\s"},
        {"PRETTY_NAME=first\nPRETTY_NAME=second\n", "second"},
        {"PRETTY_NAME_EXTRA=x\nNAME=Gentoo\n", "Gentoo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osReleaseName(c.file), c.name) << c.file;
    }
    EXPECT_EQ(osReleaseValue("NAME=x\n", "VERSION"), std::nullopt);
    EXPECT_EQ(osReleaseValue("NAME=\n", "NAME"), "");
}

TEST(OsRelease, TheSystemReportsItsOwnKernelAndArchitecture) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const OperatingSystem system = systemMachineInfo().operatingSystem();
    EXPECT_EQ(system.kernel, names.release);
    EXPECT_EQ(system.architecture, names.machine);

    std::error_code ec;
    auto file = readFileLimited("/etc/os-release", 1 << 16, ec);
    if (!file) {
        file = readFileLimited("/usr/lib/os-release", 1 << 16, ec);
    }
    EXPECT_EQ(system.name, osReleaseName(file.value_or("")));
    EXPECT_FALSE(system.name.empty());
}

} // namespace
