// nerevo-install: the program for this user alone, without root (make install, make uninstall).
//
//   nerevo-install install [TREE]
//       installs the installation tree (default: the one this build made) as this build, with
//       its menu entry, icon and command (install/UserInstallation.h says where).
//   nerevo-install uninstall
//       removes them again, and the autostart entry of the installed program; settings,
//       history and log stay.

#include "app/shell/InstanceLock.h"
#include "core/BuildInfo.h"
#include "install/UserInstallation.h"

#include <iostream>
#include <string>

using namespace nerevo;

namespace {

int usage() {
    std::cerr << "usage: nerevo-install install [TREE]\n"
                 "       nerevo-install uninstall\n";
    return 2;
}

int report(const install::Outcome& outcome) {
    for (const std::string& line : outcome.lines) {
        std::cout << line << "\n";
    }
    if (outcome.error) {
        std::cerr << "nerevo-install: " << *outcome.error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const auto folders =
        install::UserFolders::fromEnvironment(std::string(InstanceLock::applicationId));
    if (command == "install" && argc <= 3) {
        const std::filesystem::path tree = argc == 3 ? argv[2] : NEREVO_INSTALL_TREE;
        return report(install::installTree(folders, tree, std::string(BuildInfo::build)));
    }
    if (command == "uninstall" && argc == 2) {
        return report(install::uninstall(folders));
    }
    return usage();
}
