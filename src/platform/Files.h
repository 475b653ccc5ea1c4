#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace nerevo::platform {

// Writes the bytes to a temporary file in the target's folder (".<name>.tmp-<10 random
// characters>"), flushes it to disk and renames it over the target, so that a crash leaves
// either the old or the new file, never a torn one. The folder must exist. On failure nothing
// is left behind and the target is untouched. The temporary file is locked (flock) from just
// after it is created until it has been renamed, so a process that dies on the way leaves an
// unlocked one, which removeLeftoverTemporaries finds.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& ec, mode_t mode = 0600);

// Removes the temporary files that writeFileAtomically left beside the file in processes that
// ended before renaming them: regular files of the user named after this file whose lock no
// process holds. A save in progress, in any thread or process, holds its lock and is left
// alone; the live file, other files' temporaries and anything else are never touched. Returns
// how many were removed.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& path);

// Reads a whole regular file of at most maxBytes; a larger file fails with file_too_large
// before anything is buffered. Anything but a regular file fails with invalid_argument (a pipe
// is not waited for).
std::optional<std::string> readFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::error_code& ec);

// A regular file open for reading.
class ReadOnlyFile {
public:
    // Whether a symbolic link in the file's place is followed or refused (with ELOOP).
    enum class Links { follow, refuse };
    // Anything but a regular file fails with invalid_argument; a pipe is not waited for.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path, std::error_code& ec,
                                            Links links = Links::follow);
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // The size when it was opened.
    std::uintmax_t size() const { return size_; }
    // The rest of the file, at most maxBytes (else file_too_large, with nothing kept); never
    // more than maxBytes + 1 bytes are read from it. spareBytes asks for that much room past
    // the end of a file that kept its size (for a parser that reads ahead).
    std::optional<std::string> read(std::size_t maxBytes, std::error_code& ec,
                                    std::size_t spareBytes = 0);

private:
    friend class OpenFolder;
    static std::optional<ReadOnlyFile> openAt(int dirFd, const char* name, std::error_code& ec,
                                              int extraFlags = 0);
    ReadOnlyFile(int fd, std::uintmax_t size)
        : fd_(fd)
        , size_(size) {}
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

// A folder held open: files opened through it come from the folder that was opened, even when
// a symbolic link on its path is switched to another folder meanwhile.
class OpenFolder {
public:
    static std::optional<OpenFolder> open(const std::filesystem::path& path, std::error_code& ec);
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    // A file of this folder, named by a single path component.
    std::optional<ReadOnlyFile> openFile(const std::string& name, std::error_code& ec) const;

private:
    explicit OpenFolder(int fd)
        : fd_(fd) {}
    int fd_ = -1;
};

// Flushes a folder's entries to disk, so that files created or renamed in it stay after a crash.
bool syncDirectory(const std::filesystem::path& dir, std::error_code& ec);

// Points the symbolic link at the target by renaming a new link over it, then flushes its
// folder: whatever happens, the link names the old target or the new one. A folder in the
// link's place is an error and stays; anything else there is replaced.
bool replaceSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target,
                         std::error_code& ec);

// Writes every byte to an open descriptor, retrying after interruptions.
bool writeAll(int fd, std::string_view bytes);

// Appends the bytes to the end of the file, creating it with the mode when it is missing (the
// folder must exist). A symbolic link in the file's place is refused, not followed.
bool appendToFile(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec,
                  mode_t mode = 0600);

// An exclusive lock on a file (created with the mode when missing; the folder must exist), held
// until the object goes away. While it is held no other process, and no other lock object of
// this process, can take it; the lock goes with the process when it ends.
class FileLock {
public:
    // Never waits: a lock held elsewhere fails with resource_unavailable_try_again.
    static std::optional<FileLock> tryExclusive(const std::filesystem::path& path,
                                                std::error_code& ec, mode_t mode = 0600);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd)
        : fd_(fd) {}
    int fd_ = -1;
};

} // namespace nerevo::platform
