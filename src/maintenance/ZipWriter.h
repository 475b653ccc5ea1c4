#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo {

// One file of an archive. The name is stored as its UTF-8 bytes; "/" separates folders.
struct ZipEntry {
    std::string name;
    std::string data;

    bool operator==(const ZipEntry&) const = default;
};

struct ZipWriterError {
    enum class Kind {
        empty, // no entries at all
        emptyEntryName,
        absoluteEntryName, // begins with "/" (or "\")
        parentEntryName,   // has a ".." component
        entryNameTooLong,  // over 65,535 UTF-8 bytes
        entryTooLarge,     // data over 2^31 − 1 bytes
        tooManyEntries,    // more than the classic end record can count
        archiveTooLarge,   // would not fit the classic 32-bit offsets
    };
    Kind kind = Kind::empty;
    std::string entryName; // the offending entry, for the kinds about one entry

    bool operator==(const ZipWriterError&) const = default;
};

// The user-facing text, shown in the export's failure alert.
std::string describe(const ZipWriterError& error);

using ZipArchiveResult = std::variant<std::string, ZipWriterError>;

struct ZipEntrySize {
    std::uint64_t nameBytes = 0;
    std::uint64_t dataBytes = 0;
};

// Builds a whole zip archive in memory in the plainest form every unzip tool reads: stored
// entries, UTF-8 names flagged as such, no extra fields, comments, data descriptors, folders,
// encryption or zip64 records. The same entries and date always give the same bytes.
struct ZipWriter {
    static constexpr std::uint64_t maxEntryBytes = 0x7FFFFFFF;
    static constexpr std::size_t maxNameBytes = 0xFFFF;
    // 0xFFFF and 0xFFFFFFFF in the end record announce zip64 records; stay below them.
    static constexpr std::size_t maxEntries = 0xFFFE;
    static constexpr std::uint64_t maxArchiveBytes = 0xFFFFFFFE;

    // Validates every entry first; the first failing entry decides the error. The date stamps
    // every entry as local time of `timeZone` (an IANA name; empty: this process's zone).
    static ZipArchiveResult archive(const std::vector<ZipEntry>& entries,
                                    std::chrono::system_clock::time_point date,
                                    std::string_view timeZone = {});

    // The CRC-32 of the zip format (ISO 3309, reflected 0xEDB88320); 0 for no bytes.
    static std::uint32_t crc32(std::string_view bytes);

    // The length of the archive of entries with these name and data lengths.
    static std::uint64_t archiveBytes(std::span<const ZipEntrySize> entries);
};

} // namespace nerevo
