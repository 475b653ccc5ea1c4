/*
 * Installs a built tree for one user and takes it away again. installTree checks its input, copies
 * the tree beside its final place, renames it in, turns the `current` link to it, and then writes
 * the menu entry, the icon links and the command link. uninstall works backwards from what it
 * finds on disk, removing an entry or link when it leads into the program's root folder, and then
 * the root itself. Both take their paths from UserFolders and report through an Outcome, as lines
 * of text and an optional error.
 */
#include "install/UserInstallation.h"

#include "platform/Files.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/updater/UpdateInstall.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace nerevo::install {

namespace fs = std::filesystem;

namespace {

// Reads errno as it stands, so it belongs right after the system call that failed.
std::string errnoText() {
    return std::error_code(errno, std::generic_category()).message();
}

// Compares the text of the paths and follows no links. Against /a/b, /a/b/c gives "c" and is
// inside, /a/x gives "../x" and is not; /a/b itself gives "." and counts as inside. A relative
// path against an absolute folder gives an empty result, hence false.
bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// The program a desktop entry starts, when it is one.
std::optional<fs::path> programOf(const fs::path& entry, const std::string& id) {
    std::error_code ec;
    const auto text = platform::readFileLimited(entry, 64 * 1024, ec);
    if (!text) {
        return std::nullopt;
    }
    const auto parsed = platform::DesktopEntries::parse(*text, id);
    if (!parsed) {
        return std::nullopt;
    }
    const auto arguments = platform::execArguments(*parsed);
    if (!arguments || arguments->empty()) {
        return std::nullopt;
    }
    // The first argument of the Exec line is the program. Every failure above ends as nullopt,
    // which makes uninstall leave the entry alone.
    return fs::path(arguments->front());
}

// Judges the target written in the link, not where it finally resolves, so a dangling link into
// the folder still counts. A plain file never does.
bool isLinkInto(const fs::path& link, const fs::path& folder) {
    std::error_code ec;
    return fs::is_symlink(link, ec) && inside(fs::read_symlink(link, ec), folder);
}

bool onSearchPath(const std::string& searchPath, const fs::path& folder) {
    std::error_code ec;
    // Both sides are made canonical, so a PATH entry that reaches the folder through a link still
    // matches, and the folder need not exist yet.
    const fs::path wanted = fs::weakly_canonical(folder, ec);
    std::string_view list = searchPath;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const fs::path entry(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        // Empty and relative entries are passed over: "/usr/bin::/home/u/.local/bin" gives three
        // pieces, and the middle one is skipped.
        if (entry.is_absolute() && fs::weakly_canonical(entry, ec) == wanted) {
            return true;
        }
    }
    return false;
}

// Puts the staged folder in the target's place in one rename: over an earlier folder of the
// same name too, which is exchanged with it and then removed.
std::optional<std::string> placeFolder(const fs::path& staged, const fs::path& target) {
    std::error_code ec;
    // symlink_status looks at the name itself, so even a dangling link in the target's place is
    // something to replace.
    if (!fs::exists(fs::symlink_status(target, ec))) {
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            return "cannot move " + staged.string() + " to " + target.string() + ": " + errnoText();
        }
        return std::nullopt;
    }
    // A plain rename cannot replace a folder that has files in it. After the exchange the staged
    // name holds the earlier folder, so removing it clears the old files; the new ones are already
    // in place, and a failure to remove is not reported.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        fs::remove_all(staged, ec);
        return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return "cannot replace " + target.string() + ": " + errnoText();
    }
    // A file system that cannot exchange (NFS): the earlier folder steps aside first.
    const fs::path aside = target.string() + ".replaced";
    // An aside folder left by an earlier run would make the rename below fail.
    fs::remove_all(aside, ec);
    if (::rename(target.c_str(), aside.c_str()) != 0 ||
        ::rename(staged.c_str(), target.c_str()) != 0) {
        return "cannot replace " + target.string() + ": " + errnoText();
    }
    fs::remove_all(aside, ec);
    return std::nullopt;
}

// The Exec value has to read back through programOf to a path under the root, or uninstall will
// not know the entry as its own.
std::string desktopEntryText(const UserFolders& folders) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=禾鸢\n"
           "Exec=" +
           platform::desktopExecValue(folders.program()) +
           "\n"
           "Icon=" +
           folders.applicationId +
           "\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "StartupWMClass=nerevo\n"
           "Categories=Office;Finance;\n";
}

// Links each icon of the tree's share/icons into the user's icon folders, through current.
std::optional<std::string> linkIcons(const UserFolders& folders, const fs::path& tree,
                                     std::vector<std::string>& lines) {
    std::error_code ec;
    const fs::path icons = tree / "share" / "icons";
    // A tree without icons is no error.
    if (!fs::is_directory(icons, ec)) {
        return std::nullopt;
    }
    for (const auto& file : fs::recursive_directory_iterator(icons, ec)) {
        if (!file.is_regular_file(ec)) {
            continue;
        }
        // share/icons/hicolor/48x48/apps/x.png is linked from icons/hicolor/48x48/apps/x.png in
        // the data home. As the target runs through `current`, a later build's icon at the same
        // path shows without a new link.
        const fs::path relative = file.path().lexically_relative(tree);
        const fs::path link = folders.dataHome / relative.lexically_relative("share");
        fs::create_directories(link.parent_path(), ec);
        if (ec || !platform::replaceSymbolicLink(link, folders.root() / "current" / relative, ec)) {
            return "cannot link the icon " + link.string() + ": " + ec.message();
        }
        lines.push_back("icon: " + link.string());
    }
    if (ec) {
        return "cannot read " + icons.string() + ": " + ec.message();
    }
    return std::nullopt;
}

// The nerevo command in ~/.local/bin, where that folder is on PATH and no other file has
// the name.
void linkCommand(const UserFolders& folders, std::vector<std::string>& lines) {
    // Nothing here fails the installation: each obstacle becomes a line for the user.
    const fs::path link = folders.commandLink();
    if (!onSearchPath(folders.searchPath, link.parent_path())) {
        lines.push_back(link.parent_path().string() +
                        " is not on PATH, so there is no nerevo command; start 禾鸢 from the "
                        "applications menu or as " +
                        folders.program().string());
        return;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(link, ec)) && !isLinkInto(link, folders.root())) {
        lines.push_back(link.string() + " is another program's and stays as it is");
        return;
    }
    fs::create_directories(link.parent_path(), ec);
    if (ec || !platform::replaceSymbolicLink(link, folders.program(), ec)) {
        lines.push_back("no nerevo command: " + ec.message());
        return;
    }
    lines.push_back("command: " + link.string());
}

} // namespace

// An unset HOME becomes an empty path, which is not absolute, so installTree and uninstall both
// refuse it before they change anything.
UserFolders UserFolders::fromEnvironment(std::string applicationId) {
    UserFolders folders;
    const char* home = std::getenv("HOME");
    folders.home = home ? home : "";
    folders.dataHome = platform::xdgDataFolders().front();
    folders.configHome = platform::xdgConfigFolders().front();
    const char* path = std::getenv("PATH");
    folders.searchPath = path ? path : "";
    folders.applicationId = std::move(applicationId);
    return folders;
}

fs::path UserFolders::desktopEntry() const {
    return dataHome / "applications" / (applicationId + ".desktop");
}

fs::path UserFolders::autostartEntry() const {
    return configHome / "autostart" / (applicationId + ".desktop");
}

Outcome installTree(const UserFolders& folders, const fs::path& tree, const std::string& build) {
    Outcome out;
    // Returns a copy of the outcome, so lines gathered before the failure reach the caller too.
    const auto fail = [&out](std::string text) {
        out.error = std::move(text);
        return out;
    };
    // The build number becomes a folder name: digits alone keep out an empty name, "..", slashes,
    // and a clash with another build's ".partial" folder.
    if (build.empty() || build.find_first_not_of("0123456789") != std::string::npos) {
        return fail("the build number is not a decimal number: " + build);
    }
    if (!folders.home.is_absolute()) {
        return fail("HOME is not set to a folder");
    }
    if (::access((tree / "bin" / "nerevo").c_str(), X_OK) != 0) {
        return fail("no program at " + (tree / "bin" / "nerevo").string() +
                    " (make build makes it)");
    }
    std::error_code ec;
    const fs::path versions = folders.root() / "versions";
    // The program keeps its data folder to the user alone.
    if (platform::ensurePrivateDirectory(folders.root().parent_path(), ec)) {
        fs::create_directories(versions, ec);
    }
    if (ec) {
        return fail("cannot make " + versions.string() + ": " + ec.message());
    }
    const fs::path staged = versions / (build + ".partial");
    // Nothing half copied stays behind a failure.
    const auto failStaged = [&](std::string text) {
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        return fail(std::move(text));
    };
    // Build 57 is staged as versions/57.partial. Leftovers of an interrupted run must go first,
    // because the copy does not overwrite existing files.
    fs::remove_all(staged, ec);
    fs::copy(tree, staged, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        return failStaged("cannot copy " + tree.string() + ": " + ec.message());
    }
    // The contents reach the disk before the rename, so that after a power cut the final name does
    // not stand for half-written files.
    if (!platform::updater::syncFileSystem(staged)) {
        return failStaged("cannot write " + staged.string() + " to the disk: " + errnoText());
    }
    if (auto problem = placeFolder(staged, versions / build)) {
        return failStaged(std::move(*problem));
    }
    // The new name is synced before `current` points to it. The link's target is relative,
    // versions/57, and resolves beside the link. A failure up to here leaves the link as it was;
    // later ones leave the new build in place.
    if (!platform::syncDirectory(versions, ec) ||
        !platform::replaceSymbolicLink(folders.root() / "current", fs::path("versions") / build,
                                       ec)) {
        return fail("cannot link " + (folders.root() / "current").string() + ": " + ec.message());
    }
    out.lines.push_back("installed build " + build + " in " + (versions / build).string() +
                        ", started as " + folders.program().string());

    const fs::path entry = folders.desktopEntry();
    fs::create_directories(entry.parent_path(), ec);
    if (ec || !platform::writeFileAtomically(entry, desktopEntryText(folders), ec, 0644)) {
        return fail("cannot write " + entry.string() + ": " + ec.message());
    }
    out.lines.push_back("menu entry: " + entry.string());
    if (auto problem = linkIcons(folders, tree, out.lines)) {
        return fail(std::move(*problem));
    }
    linkCommand(folders, out.lines);
    return out;
}

Outcome uninstall(const UserFolders& folders) {
    Outcome out;
    if (!folders.home.is_absolute()) {
        out.error = "HOME is not set to a folder";
        return out;
    }
    const fs::path root = folders.root();
    std::error_code ec;
    // A file that is already gone adds neither a line nor an error. A failure does not stop the
    // rest, and a later one replaces its text.
    const auto remove = [&](const fs::path& file) {
        if (fs::remove(file, ec)) {
            out.lines.push_back("removed " + file.string());
        } else if (ec) {
            out.error = "cannot remove " + file.string() + ": " + ec.message();
        }
    };
    for (const fs::path& entry : {folders.autostartEntry(), folders.desktopEntry()}) {
        // An entry of the same name that starts a program elsewhere is kept.
        if (const auto program = programOf(entry, folders.applicationId);
            program && inside(*program, root)) {
            remove(entry);
        }
    }
    // A missing folder gives an empty loop here, not an exception.
    for (const auto& size : fs::directory_iterator(folders.dataHome / "icons" / "hicolor", ec)) {
        for (const auto& icon : fs::directory_iterator(size.path() / "apps", ec)) {
            if (icon.path().stem() == folders.applicationId && isLinkInto(icon.path(), root)) {
                remove(icon.path());
            }
        }
    }
    if (isLinkInto(folders.commandLink(), root)) {
        remove(folders.commandLink());
    }
    if (fs::exists(root, ec)) {
        // remove_all returns the largest uintmax_t, -1 converted, when it fails.
        if (fs::remove_all(root, ec) == static_cast<std::uintmax_t>(-1) || ec) {
            out.error = "cannot remove " + root.string() + ": " + ec.message();
        } else {
            out.lines.push_back("removed " + root.string());
        }
    }
    // The data folder goes only when nothing of the user's is in it.
    fs::remove(root.parent_path(), ec);
    // The error code of the removal above is not looked at, as a data folder still in use is an
    // expected end.
    if (out.lines.empty() && !out.error) {
        out.lines.push_back("nothing of 禾鸢 is installed for this user");
    }
    return out;
}

} // namespace nerevo::install
