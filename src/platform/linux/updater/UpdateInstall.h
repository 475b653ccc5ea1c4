#pragma once

// Installing a verified archive into the per-user layout that updates itself:
//
//   <root>/versions/<build>/bin/nerevo …   one folder per installed build
//   <root>/current -> versions/<build>     the build that starts
//
// The archive is extracted by tar into "versions/<build>.partial", renamed when complete, and
// "current" is switched with one rename, so that whenever the process is stopped "current"
// names a complete build.

#include "platform/Queues.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace nerevo::platform::updater {

inline constexpr std::string_view notUpdatableText =
    "这个安装位置不能自动更新，请用安装它的方式升级。";

struct InstallLayout {
    std::filesystem::path root;
    std::string running; // the folder name under versions/ of the running build

    // Recognised from the running program's file: <root>/versions/<name>/bin/<program>, with
    // <root>/current a symbolic link and both folders writable. None anywhere else (a build
    // tree, a distribution package).
    static std::optional<InstallLayout> of(const std::filesystem::path& executable);

    std::filesystem::path versions() const { return root / "versions"; }
    std::filesystem::path current() const { return root / "current"; }
    // The program that "current" starts.
    std::filesystem::path currentProgram() const { return current() / "bin" / "nerevo"; }
};

// What the desktop is to start for the running program, and whether it runs from the folder it
// was built in (one that holds CMakeCache.txt), which the desktop must not start: a checkout is
// cleaned or moved.
struct ProgramPlace {
    // In the per-user layout <root>/current/bin/nerevo, which follows updates; else the file.
    std::filesystem::path program;
    bool buildTree = false;

    static ProgramPlace of(const std::filesystem::path& executable);
};

struct ArchiveToInstall {
    std::filesystem::path file;
    std::string build;        // digits only: it names the version folder
    std::uint64_t length = 0; // what the feed promised
    std::string signature;    // raw 64 bytes
    std::string publicKey;    // raw 32 bytes
};

// Flushes the file system that holds the path, so that everything written there reaches the disk.
bool syncFileSystem(const std::filesystem::path& inside);

// Why an install failed: a Chinese sentence for the user, the system's own text for the log.
struct InstallFailure {
    std::string text;
    std::string detail{};
};

// Verifies the archive once more, extracts it, switches "current" to it and removes other
// builds but the running one, and leftovers of interrupted installs. None on success. Blocks on
// the disk and on tar: never on the main thread.
std::optional<InstallFailure> installArchive(const InstallLayout& layout,
                                             const ArchiveToInstall& archive,
                                             Duration extractTimeout);

} // namespace nerevo::platform::updater
