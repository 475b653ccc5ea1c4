/*
 * Checks the archives ZipWriter builds in memory, first byte by byte and field by field, then by
 * having unzip, Python's zipfile and 7z read one from disk. The direct tests call the writer
 * through two small helpers, one for the bytes and one for the error. The tool tests share a
 * fixture that writes the archive into a temporary folder before each test and compares the tools'
 * output with a freshly built entry list, so that list has to be the same at each call. Those
 * tests need the three programs to be runnable.
 */
#include "maintenance/ZipWriter.h"

#include "maintenance/CalendarFields.h"
#include "maintenance/TestSupport.h"
#include "platform/Files.h"
#include "platform/fake/FakePlatform.h"

#include <array>
#include <filesystem>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono;
using nerevo::test::runTool;
using nerevo::test::ToolRun;
using nerevo::test::utc;
using Kind = ZipWriterError::Kind;
namespace fs = std::filesystem;

namespace {

// 2026-12-25 20:52:54.123 in Shanghai.
const system_clock::time_point kDate = utc(2026, 12, 25, 12, 52, 54, 123);
constexpr const char* kZone = "Asia/Shanghai";

// A refusal by the writer becomes a test failure with its description, and the caller gets an
// empty string and runs on. A caller that reads at fixed offsets should therefore check the size
// first, as the date test does.
std::string archiveOrFail(const std::vector<ZipEntry>& entries,
                          system_clock::time_point date = kDate, std::string_view zone = kZone) {
    auto result = ZipWriter::archive(entries, date, zone);
    if (const auto* error = std::get_if<ZipWriterError>(&result)) {
        ADD_FAILURE() << describe(*error);
        return {};
    }
    return std::get<std::string>(std::move(result));
}

// An empty result means that the writer accepted the entries.
std::optional<ZipWriterError> errorOf(const std::vector<ZipEntry>& entries) {
    auto result = ZipWriter::archive(entries, kDate, kZone);
    if (const auto* error = std::get_if<ZipWriterError>(&result)) {
        return *error;
    }
    return std::nullopt;
}

// Zip stores numbers with the low byte first: 9b a6 reads as 0xa69b. The casts are needed because
// char may be signed, and 0x9b would otherwise widen to a negative number. The caller guarantees
// that at + 1 is inside the bytes.
std::uint32_t read16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

// Takes two digits at a time and skips spaces between pairs, so a dump can be grouped by field. A
// space inside a pair is not supported.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The files of a diagnostics export, with an empty one and one of raw bytes.
std::vector<ZipEntry> fixtureEntries() {
    std::string binary;
    // Covers each byte value once, including zero and both line-end characters, so a text
    // conversion or a stop at the first zero would show up.
    for (int i = 0; i < 256; ++i) {
        binary.push_back(static_cast<char>(i));
    }
    return {
        {"诊断报告.txt",
         "禾鸢诊断包 · nerevo-diagnostics/2\n生成时间：2026-12-25T20:52:54.123+08:00\n"},
        {"日志尾部-已隐去选中的文字.txt", "2026-12-25 20:52:54.123  I  nv.app.start\n"},
        {"日志尾部-更早.txt", ""},
        {"errors.txt", binary},
        {"settings.diff.json", "{\n  \"_note\": \"switches and numbers only\"\n}\n"},
        {"manifest.json", "{\n  \"format\": \"nerevo-diagnostics/2\"\n}\n"},
    };
}

class ZipWriterTools : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.path() / "nerevo-diagnostics-20261225-2052.zip";
        std::error_code ec;
        // A fatal failure in SetUp keeps the test body from running, so the tools are not started
        // on a file that could not be written.
        ASSERT_TRUE(platform::writeFileAtomically(path_, archiveOrFail(fixtureEntries()), ec))
            << ec.message();
    }
    platform::fake::TemporaryDirectory dir_;
    fs::path path_;
};

} // namespace

TEST(ZipWriter, Crc32) {
    EXPECT_EQ(ZipWriter::crc32(""), 0u);
    EXPECT_EQ(ZipWriter::crc32("123456789"), 0xCBF43926u); // the standard check value
    EXPECT_EQ(ZipWriter::crc32("abc"), 0x352441C2u);
}

TEST(ZipWriter, SmallExampleIsByteExact) {
    const std::string archive = archiveOrFail({{"a.txt", "abc"}});
    // The stamp can be worked out by hand. 20:52:54 is 20 << 11 | 52 << 5 | 27 = 0xa69b, stored as
    // 9b a6; 2026-12-25 is 46 << 9 | 12 << 5 | 25 = 0x5d99, stored as 99 5d. The CRC is that of
    // "abc" from the test above, low byte first.
    const std::string expected = fromHex(
        // local header: version 10, UTF-8 flag, stored, 20:52:54, 2026-12-25, CRC, 3, 3, name 5
        "504b0304 0a00 0008 0000 9ba6 995d c2412435 03000000 03000000 0500 0000"
        "612e747874 616263"
        // central directory header: made by 2.0 on Unix, the same fields, mode 0100600, offset 0
        "504b0102 1403 0a00 0008 0000 9ba6 995d c2412435 03000000 03000000 0500 0000 0000 0000"
        "0000 00008081 00000000 612e747874"
        // end record: one entry, directory of 51 bytes at offset 38
        "504b0506 0000 0000 0100 0100 33000000 26000000 0000");
    // 30 + 5 + 3 = 38 bytes for the local header, name and data, 46 + 5 = 51 for the directory and
    // 22 for the end record.
    ASSERT_EQ(archive.size(), 111u);
    EXPECT_EQ(archive, expected);
    // The size is computed from name and data lengths alone and must agree with the archive really
    // built.
    EXPECT_EQ(ZipWriter::archiveBytes(std::array{ZipEntrySize{5, 3}}), 111u);
}

TEST(ZipWriter, SameInputSameBytes) {
    const auto entries = fixtureEntries();
    const std::string first = archiveOrFail(entries);
    EXPECT_EQ(archiveOrFail(entries), first);
    // Two seconds is the smallest step sure to show. One second more, 55 instead of 54, would
    // still be stored as 27 and give the same bytes.
    EXPECT_NE(archiveOrFail(entries, kDate + seconds(2)), first);

    std::vector<ZipEntrySize> sizes;
    for (const auto& e : entries) {
        sizes.push_back({e.name.size(), e.data.size()});
    }
    EXPECT_EQ(ZipWriter::archiveBytes(sizes), first.size());
    // A Chinese name is stored as its UTF-8 bytes, flagged as UTF-8.
    EXPECT_EQ(read16(first, 26), std::string_view("诊断报告.txt").size());
    // Four Chinese characters of three bytes each and ".txt" make 16; the field counts bytes, not
    // characters.
    EXPECT_EQ(read16(first, 26), 16u);
    EXPECT_EQ(read16(first, 6), 0x0800u);
}

TEST(ZipWriter, DosDateAndTimeInTheGivenZone) {
    // A year outside 1980 to 2107 is held at the nearer end while the other fields stay:
    // 1979-12-31 23:59:59 in Shanghai is stored as year 0, 12, 31, 23:59:58. The zone is applied
    // before the date is split, so 23:30 UTC on 2026-12-31 becomes 07:30 on 2027-01-01, with year
    // 47.
    const struct {
        system_clock::time_point date;
        const char* zone;
        int hour, minute, second; // as stored: seconds in steps of two
        int year, month, day;     // year as stored: years since 1980
    } cases[] = {
        {utc(1979, 12, 31, 15, 59, 59), "Asia/Shanghai", 23, 59, 58, 0, 12, 31},
        {utc(1980, 1, 1, 0, 0, 1), "UTC", 0, 0, 0, 0, 1, 1},
        {utc(2026, 12, 31, 23, 30, 0), "Asia/Shanghai", 7, 30, 0, 47, 1, 1},
        {utc(2026, 7, 1, 12, 0, 3), "America/New_York", 8, 0, 2, 46, 7, 1}, // daylight time
        {utc(2026, 1, 15, 12, 0, 0), "America/New_York", 7, 0, 0, 46, 1, 15},
        {utc(2107, 12, 31, 23, 59, 59), "UTC", 23, 59, 58, 127, 12, 31},
        {utc(2150, 6, 1, 0, 0, 0), "UTC", 0, 0, 0, 127, 6, 1}, // held at the last DOS year
        // An unknown zone gives no calendar: midnight, 1980-01-01.
        {utc(2026, 6, 1, 12, 0, 0), "Nowhere/Atlantis", 0, 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const std::string archive = archiveOrFail({{"a", ""}}, c.date, c.zone);
        // Covers the local header up to the end of the date field, the last one read from it
        // below.
        ASSERT_GE(archive.size(), 14u);
        const std::uint32_t time = read16(archive, 10), date = read16(archive, 12);
        // The time packs five bits of hour, six of minute and five of half seconds; the date packs
        // seven bits of year, four of month and five of day.
        EXPECT_EQ(time >> 11, static_cast<std::uint32_t>(c.hour)) << c.zone;
        EXPECT_EQ((time >> 5) & 63, static_cast<std::uint32_t>(c.minute)) << c.zone;
        EXPECT_EQ((time & 31) * 2, static_cast<std::uint32_t>(c.second)) << c.zone;
        EXPECT_EQ(date >> 9, static_cast<std::uint32_t>(c.year)) << c.zone;
        EXPECT_EQ((date >> 5) & 15, static_cast<std::uint32_t>(c.month)) << c.zone;
        EXPECT_EQ(date & 31, static_cast<std::uint32_t>(c.day)) << c.zone;
        // The central directory carries the same stamp (its fields 6 and 7).
        const std::size_t central = 30 + 1;
        // The directory starts right after the 30-byte local header and the one-byte name, because
        // the entry has no data.
        EXPECT_EQ(read16(archive, central + 12), time);
        EXPECT_EQ(read16(archive, central + 14), date);
    }
}

TEST(ZipWriter, CalendarFieldsCarryTheOffset) {
    // Milliseconds survive here although the zip stamp drops them. The last field is the offset in
    // seconds: 28800 is eight hours east.
    EXPECT_EQ(calendarFields(kDate, kZone), (CalendarFields{2026, 12, 25, 20, 52, 54, 123, 28800}));
    // New York is four hours behind UTC in July; using the winter offset would give five.
    EXPECT_EQ(calendarFields(utc(2026, 7, 1, 12, 0, 0), "America/New_York")->utcOffsetSeconds,
              -4 * 3600);
    EXPECT_EQ(calendarFields(kDate, "Nowhere/Atlantis"), std::nullopt);
    EXPECT_TRUE(calendarFields(kDate).has_value());
}

TEST(ZipWriter, RefusesBadEntries) {
    // One byte over the limit. The exact limit is tried at the end of the test and has to pass.
    const std::string longName(ZipWriter::maxNameBytes + 1, 'n');
    const struct {
        std::vector<ZipEntry> entries;
        ZipWriterError expected;
    } cases[] = {
        {{}, {Kind::empty, ""}},
        {{{"a.txt", "x"}, {"", "y"}}, {Kind::emptyEntryName, ""}},
        {{{"/etc/passwd", ""}}, {Kind::absoluteEntryName, "/etc/passwd"}},
        {{{"\\x.txt", ""}}, {Kind::absoluteEntryName, "\\x.txt"}},
        {{{"../x.txt", ""}}, {Kind::parentEntryName, "../x.txt"}},
        {{{"a/../../x.txt", ""}}, {Kind::parentEntryName, "a/../../x.txt"}},
        {{{"a/..", ""}}, {Kind::parentEntryName, "a/.."}},
        {{{"a\\..\\x.txt", ""}}, {Kind::parentEntryName, "a\\..\\x.txt"}},
        {{{longName, ""}}, {Kind::entryNameTooLong, longName}},
        // The first failing entry decides.
        {{{"ok", ""}, {"../a", ""}, {"", ""}}, {Kind::parentEntryName, "../a"}},
    };
    // The whole error is compared, so the reported name has to match as well as the kind.
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.entries), c.expected) << describe(c.expected);
    }
    // Only a path component that is exactly ".." is refused. Dots inside a longer name are
    // ordinary characters.
    for (const std::string name : {"...", "a..b", "..a", "a/b.txt", "日志/尾部.txt"}) {
        EXPECT_EQ(errorOf({{name, "x"}}), std::nullopt) << name;
    }
    EXPECT_EQ(errorOf({{std::string(ZipWriter::maxNameBytes, 'n'), ""}}), std::nullopt);
}

TEST(ZipWriter, StaysWithinTheClassicLimits) {
    // The entries share one name, so this also shows that duplicate names are accepted.
    std::vector<ZipEntry> entries(ZipWriter::maxEntries, ZipEntry{"f", ""});
    EXPECT_EQ(errorOf(entries), std::nullopt);
    entries.push_back({"f", ""});
    EXPECT_EQ(errorOf(entries), (ZipWriterError{Kind::tooManyEntries, ""}));

    // Two entries of the largest size no longer fit the 32-bit offsets.
    const ZipEntrySize largest{1, ZipWriter::maxEntryBytes};
    // Works on sizes alone, so no data of that length has to be allocated.
    EXPECT_LE(ZipWriter::archiveBytes(std::array{largest}), ZipWriter::maxArchiveBytes);
    EXPECT_GT(ZipWriter::archiveBytes(std::array{largest, largest}), ZipWriter::maxArchiveBytes);
}

TEST(ZipWriter, Descriptions) {
    const std::pair<Kind, const char*> cases[] = {
        {Kind::empty, "没有可打包的内容。"},
        {Kind::emptyEntryName, "诊断包里有空文件名。"},
        {Kind::entryTooLarge, "诊断包里的单个文件太大。"},
        {Kind::absoluteEntryName, "诊断包里有以「/」开头的文件名。"},
        {Kind::parentEntryName, "诊断包里有含「..」的文件名。"},
        {Kind::entryNameTooLong, "诊断包里的文件名太长。"},
        {Kind::tooManyEntries, "诊断包里的文件太多。"},
        {Kind::archiveTooLarge, "诊断包太大，超出了 zip 格式的上限。"},
    };
    for (const auto& [kind, text] : cases) {
        // The entry name "x" is given but not expected in the text: a description tells the kind
        // and leaves the name out.
        EXPECT_EQ(describe(ZipWriterError{kind, "x"}), text);
    }
}

TEST_F(ZipWriterTools, UnzipTestsListsAndExtracts) {
    const ToolRun test = runTool({"unzip", "-t", path_.string()});
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    const ToolRun list = runTool({"unzip", "-Z1", path_.string()});
    ASSERT_EQ(list.status, 0) << list.output;
    std::string expected;
    for (const auto& e : fixtureEntries()) {
        // Joined in the order of the entries, so the comparison also proves that the archive keeps
        // it.
        expected += e.name + "\n";
    }
    EXPECT_EQ(list.output, expected);

    const fs::path out = dir_.path() / "out";
    const ToolRun extract = runTool({"unzip", "-q", "-d", out.string(), path_.string()});
    ASSERT_EQ(extract.status, 0) << extract.output;
    for (const auto& e : fixtureEntries()) {
        std::error_code ec;
        // The limit of 1 << 20 bytes is far above any fixture entry, so the read returns the
        // complete data.
        EXPECT_EQ(platform::readFileLimited(out / e.name, 1 << 20, ec), e.data) << e.name;
        // Owner read and write are the mode 0600 that the directory header carries. The mask
        // leaves out the file type and compares the permission bits.
        EXPECT_EQ(fs::status(out / e.name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << e.name;
    }
}

TEST_F(ZipWriterTools, PythonZipfileReadsEveryEntry) {
    // Prints what the reader decoded: names (UTF-8 only when flagged), sizes, CRCs, stamps.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print("bad:", z.testzip())
    for i in z.infolist():
        data = z.read(i)
        print(i.filename, len(data), "%08x" % i.CRC, "%04x" % i.flag_bits, i.compress_type,
              "%d-%02d-%02d %02d:%02d:%02d" % i.date_time)
)";
    // The script is passed as an argument and finds the archive path in sys.argv[1]. Its testzip()
    // gives None when no entry has a bad CRC.
    const ToolRun run = runTool({"python3", "-c", script, path_.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string expected = "bad: None\n";
    for (const auto& e : fixtureEntries()) {
        // Eight hexadecimal digits and the closing zero.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", ZipWriter::crc32(e.data));
        // After the CRC come the flag word with the UTF-8 bit, method 0 for stored data, and the
        // stamp in Shanghai time.
        expected += e.name + " " + std::to_string(e.data.size()) + " " + crc +
                    " 0800 0 2026-12-25 20:52:54\n";
    }
    EXPECT_EQ(run.output, expected);
}

TEST_F(ZipWriterTools, SevenZipTestsAndListsChineseNames) {
    const ToolRun test = runTool({"7z", "t", path_.string()});
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("Everything is Ok"), std::string::npos) << test.output;

    const ToolRun list = runTool({"7z", "l", "-slt", path_.string()});
    ASSERT_EQ(list.status, 0) << list.output;
    for (const auto& e : fixtureEntries()) {
        // With -slt each name stands on its own "Path = " line. Including the line end keeps a
        // longer name with the same beginning from matching.
        EXPECT_NE(list.output.find("Path = " + e.name + "\n"), std::string::npos) << e.name;
    }
}
