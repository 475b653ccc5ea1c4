#include "platform/linux/updater/UpdateInstall.h"

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/SystemErrorText.h"
#include "platform/linux/updater/UpdateSigning.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo::platform::updater {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Removes what an earlier install left (".partial" folders, stray entries) and builds that are
// neither the one installed now nor the one running.
void sweep(const InstallLayout& layout, const std::string& installed) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(layout.versions(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != installed && name != layout.running) {
            fs::remove_all(entry.path(), ec);
        }
    }
}

} // namespace

std::optional<InstallLayout> InstallLayout::of(const fs::path& executable) {
    if (!executable.is_absolute()) {
        return std::nullopt;
    }
    const fs::path bin = executable.parent_path();
    const fs::path version = bin.parent_path();
    const fs::path versions = version.parent_path();
    if (bin.filename() != "bin" || versions.filename() != "versions" ||
        version.filename().empty()) {
        return std::nullopt;
    }
    InstallLayout layout{versions.parent_path(), version.filename().string()};
    struct stat info {};
    if (::lstat(layout.current().c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
        ::access(layout.root.c_str(), W_OK) != 0 ||
        ::access(layout.versions().c_str(), W_OK) != 0) {
        return std::nullopt;
    }
    return layout;
}

bool syncFileSystem(const fs::path& inside) {
    const int fd = ::open(inside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error; // the cause of a failure, for the caller
    return synced;
}

ProgramPlace ProgramPlace::of(const fs::path& executable) {
    if (const auto layout = InstallLayout::of(executable)) {
        return {layout->currentProgram(), false};
    }
    std::error_code ec;
    for (fs::path folder = executable.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
        if (fs::is_regular_file(folder / "CMakeCache.txt", ec)) {
            return {executable, true};
        }
    }
    return {executable, false};
}

std::optional<InstallFailure> installArchive(const InstallLayout& layout,
                                             const ArchiveToInstall& archive,
                                             Duration extractTimeout) {
    // "安装新版本失败：磁盘空间不足" and the system's own text.
    const auto systemFailure = [](const std::error_code& error) {
        return InstallFailure{"安装新版本失败：" + systemErrorPhrase(error), error.message()};
    };
    const auto lastError = [] { return std::error_code(errno, std::generic_category()); };
    std::error_code ec;
    if (!verifyArchiveFile(archive.file, archive.length, archive.publicKey, archive.signature,
                           ec)) {
        return InstallFailure{"更新包的签名不对，已丢弃。"};
    }
    if (archive.build == layout.running) {
        return InstallFailure{"安装新版本失败：这个版本正在运行"};
    }
    const fs::path target = layout.versions() / archive.build;
    const fs::path partial = layout.versions() / (archive.build + ".partial");
    const fs::path linked = fs::path("versions") / archive.build;
    if (fs::read_symlink(layout.current(), ec) == linked &&
        isExecutableFile(target / "bin" / "nerevo")) {
        sweep(layout, archive.build); // installed before, never started
        return std::nullopt;
    }
    fs::remove_all(partial, ec);
    if (::mkdir(partial.c_str(), 0755) != 0) {
        return systemFailure(lastError());
    }
    ProcessOptions options;
    options.timeout = extractTimeout;
    options.outputLimit = 400;
    const ProcessRun run =
        runProcess({"tar", "--extract", "--gzip", "--no-same-owner",
                    "--file=" + archive.file.string(), "--directory=" + partial.string()},
                   options);
    const auto fail = [&](InstallFailure failure) {
        fs::remove_all(partial, ec);
        return std::optional<InstallFailure>(std::move(failure));
    };
    if (!run.succeeded()) {
        return fail({"安装新版本失败：更新包没能解开", "tar " + run.describe()});
    }
    if (!isExecutableFile(partial / "bin" / "nerevo")) {
        return fail({"更新包里没有可以运行的 bin/nerevo，已丢弃。"});
    }
    // Everything extracted reaches the disk before "current" may name it.
    if (!syncFileSystem(partial)) {
        return fail(systemFailure(lastError()));
    }
    // A folder of this build that "current" does not name is a leftover of an interrupted install.
    fs::remove_all(target, ec);
    if (::rename(partial.c_str(), target.c_str()) != 0) {
        return fail(systemFailure(lastError()));
    }
    if (!syncDirectory(layout.versions(), ec)) {
        return fail(systemFailure(ec));
    }
    if (!replaceSymbolicLink(layout.current(), linked, ec)) {
        return systemFailure(ec);
    }
    sweep(layout, archive.build);
    return std::nullopt;
}

} // namespace nerevo::platform::updater
