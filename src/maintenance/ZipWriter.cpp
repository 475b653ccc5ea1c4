#include "maintenance/ZipWriter.h"

#include "maintenance/CalendarFields.h"

#include <algorithm>
#include <optional>

#include <zlib.h>

namespace nerevo {

namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint64_t localHeaderBytes = 30;
constexpr std::uint64_t centralHeaderBytes = 46;
constexpr std::uint64_t endRecordBytes = 22;
constexpr std::uint16_t versionNeeded = 10;    // 1.0: stored entries only
constexpr std::uint16_t utf8NameFlag = 0x0800; // bit 11: the name is UTF-8
constexpr std::uint16_t storedMethod = 0;
// Made by 2.0 on Unix, with the Unix mode of a regular owner-only file in the upper half of the
// external attributes. Info-ZIP's unzip converts the names of archives made on MS-DOS from an
// OEM code page even when they are flagged as UTF-8, and extracts Unix entries without a mode
// as unreadable files.
constexpr std::uint16_t versionMadeBy = (3 << 8) | 20;
constexpr std::uint32_t externalAttributes = 0100600u << 16;

void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

struct DosStamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// Two-second resolution; years before 1980 count as 1980. The seven year bits end with 2107,
// and later years are held there.
DosStamp dosStamp(std::chrono::system_clock::time_point date, std::string_view timeZone) {
    const CalendarFields fields = calendarFields(date, timeZone).value_or(CalendarFields{});
    const int year = std::clamp(fields.year - 1980, 0, 127);
    DosStamp stamp;
    stamp.time =
        static_cast<std::uint16_t>(fields.hour * 2048 + fields.minute * 32 + fields.second / 2);
    stamp.date = static_cast<std::uint16_t>(year * 512 + fields.month * 32 + fields.day);
    return stamp;
}

// Names come from the program, yet an extracting tool must never be led outside its folder.
// Tools on Windows read "\" as a folder separator as well.
std::optional<ZipWriterError::Kind> nameProblem(std::string_view name) {
    if (name.empty()) {
        return ZipWriterError::Kind::emptyEntryName;
    }
    if (name.front() == '/' || name.front() == '\\') {
        return ZipWriterError::Kind::absoluteEntryName;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") {
            return ZipWriterError::Kind::parentEntryName;
        }
        start = end + 1;
    }
    if (name.size() > ZipWriter::maxNameBytes) {
        return ZipWriterError::Kind::entryNameTooLong;
    }
    return std::nullopt;
}

struct LocalRecord {
    std::string_view name;
    std::uint32_t crc;
    std::uint32_t size;
    std::uint32_t offset;
};

// The run of fields the local header and the central-directory header share, from "version
// needed to extract" to "extra field length".
void putCommonFields(std::string& out, const LocalRecord& record, DosStamp stamp) {
    put16(out, versionNeeded);
    put16(out, utf8NameFlag);
    put16(out, storedMethod);
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, record.crc);
    put32(out, record.size); // compressed
    put32(out, record.size); // uncompressed
    put16(out, static_cast<std::uint16_t>(record.name.size()));
    put16(out, 0); // extra field
}

} // namespace

std::string describe(const ZipWriterError& error) {
    switch (error.kind) {
    case ZipWriterError::Kind::empty:
        return "没有可打包的内容。";
    case ZipWriterError::Kind::emptyEntryName:
        return "诊断包里有空文件名。";
    case ZipWriterError::Kind::absoluteEntryName:
        return "诊断包里有以「/」开头的文件名。";
    case ZipWriterError::Kind::parentEntryName:
        return "诊断包里有含「..」的文件名。";
    case ZipWriterError::Kind::entryNameTooLong:
        return "诊断包里的文件名太长。";
    case ZipWriterError::Kind::entryTooLarge:
        return "诊断包里的单个文件太大。";
    case ZipWriterError::Kind::tooManyEntries:
        return "诊断包里的文件太多。";
    case ZipWriterError::Kind::archiveTooLarge:
        return "诊断包太大，超出了 zip 格式的上限。";
    }
    return "诊断包打包失败。";
}

std::uint32_t ZipWriter::crc32(std::string_view bytes) {
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    return static_cast<std::uint32_t>(::crc32_z(::crc32_z(0, Z_NULL, 0), data, bytes.size()));
}

std::uint64_t ZipWriter::archiveBytes(std::span<const ZipEntrySize> entries) {
    std::uint64_t total = endRecordBytes;
    for (const auto& entry : entries) {
        total += localHeaderBytes + entry.nameBytes + entry.dataBytes;
        total += centralHeaderBytes + entry.nameBytes;
    }
    return total;
}

ZipArchiveResult ZipWriter::archive(const std::vector<ZipEntry>& entries,
                                    std::chrono::system_clock::time_point date,
                                    std::string_view timeZone) {
    if (entries.empty()) {
        return ZipWriterError{ZipWriterError::Kind::empty, {}};
    }
    std::vector<ZipEntrySize> sizes;
    sizes.reserve(entries.size());
    for (const auto& entry : entries) {
        if (const auto problem = nameProblem(entry.name)) {
            return ZipWriterError{*problem, entry.name};
        }
        if (entry.data.size() > maxEntryBytes) {
            return ZipWriterError{ZipWriterError::Kind::entryTooLarge, entry.name};
        }
        sizes.push_back({entry.name.size(), entry.data.size()});
    }
    if (entries.size() > maxEntries) {
        return ZipWriterError{ZipWriterError::Kind::tooManyEntries, {}};
    }
    const std::uint64_t total = archiveBytes(sizes);
    if (total > maxArchiveBytes) {
        return ZipWriterError{ZipWriterError::Kind::archiveTooLarge, {}};
    }

    // Every field below fits its width: the checks above bound names, sizes and offsets.
    const DosStamp stamp = dosStamp(date, timeZone);
    std::string out;
    out.reserve(static_cast<std::size_t>(total));
    std::vector<LocalRecord> records;
    records.reserve(entries.size());
    for (const auto& entry : entries) {
        const LocalRecord record{entry.name, crc32(entry.data),
                                 static_cast<std::uint32_t>(entry.data.size()),
                                 static_cast<std::uint32_t>(out.size())};
        put32(out, localHeaderSignature);
        putCommonFields(out, record, stamp);
        out += record.name;
        out += entry.data;
        records.push_back(record);
    }

    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    for (const auto& record : records) {
        put32(out, centralHeaderSignature);
        put16(out, versionMadeBy);
        putCommonFields(out, record, stamp);
        put16(out, 0); // comment
        put16(out, 0); // disk number start
        put16(out, 0); // internal attributes
        put32(out, externalAttributes);
        put32(out, record.offset);
        out += record.name;
    }
    const auto directoryBytes = static_cast<std::uint32_t>(out.size() - directoryOffset);

    const auto count = static_cast<std::uint16_t>(records.size());
    put32(out, endRecordSignature);
    put16(out, 0); // this disk
    put16(out, 0); // disk of the central directory
    put16(out, count);
    put16(out, count);
    put32(out, directoryBytes);
    put32(out, directoryOffset);
    put16(out, 0); // comment
    return out;
}

} // namespace nerevo
