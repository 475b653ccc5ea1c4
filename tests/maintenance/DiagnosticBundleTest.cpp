#include "maintenance/DiagnosticBundle.h"

#include "core/LogSanitizer.h"
#include "maintenance/TestSupport.h"
#include "platform/Files.h"
#include "platform/fake/FakePlatform.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
using namespace std::chrono;
using nerevo::test::utc;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes, ec)) << ec.message();
}

std::string readFile(const fs::path& path) {
    std::error_code ec;
    return platform::readFileLimited(path, 1 << 20, ec).value_or("<unreadable>");
}

std::vector<std::string> namesOf(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
    }
    return names;
}

const ZipEntry* entryNamed(const std::vector<ZipEntry>& entries, std::string_view name) {
    for (const auto& e : entries) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

// Numbered lines of a fixed width: "line 00001\n" is 11 bytes.
std::string numberedLines(int count) {
    std::string text;
    char line[32];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "line %05d\n", i);
        text += line;
    }
    return text;
}

TEST(DiagnosticBundle, ReadsTheTailFromItsFirstWholeLine) {
    platform::fake::TemporaryDirectory dir;
    const fs::path small = dir.path() / "small.txt";
    writeFile(small, "0123456789");
    EXPECT_EQ(DiagnosticBundle::readTail(small), "0123456789");

    // 40,000 bytes: the last 32,768 start 7,232 bytes in, inside line 658 (at byte 7,227), so
    // the tail begins with line 659.
    const fs::path large = dir.path() / "large.txt";
    const std::string lines = numberedLines(3636) + "tail";
    ASSERT_EQ(lines.size(), 40000u);
    writeFile(large, lines);
    const std::string tail = DiagnosticBundle::readTail(large);
    EXPECT_EQ(tail, lines.substr(lines.find("line 00659")));
    EXPECT_EQ(tail.size(), 32768u - 6);

    // Without a line feed in the last 32 KiB nothing more is dropped.
    const fs::path oneLine = dir.path() / "one-line.txt";
    writeFile(oneLine, "x\n" + std::string(40000, 'y'));
    EXPECT_EQ(DiagnosticBundle::readTail(oneLine),
              std::string(DiagnosticBundle::maxTailBytes, 'y'));

    // A file of exactly the limit is whole, even when it does not start with a line.
    const fs::path exact = dir.path() / "exact.txt";
    writeFile(exact, "ab\n" + std::string(DiagnosticBundle::maxTailBytes - 3, 'z'));
    EXPECT_EQ(DiagnosticBundle::readTail(exact).substr(0, 3), "ab\n");
}

TEST(DiagnosticBundle, ReadsInvalidUtf8AsReplacementCharacters) {
    platform::fake::TemporaryDirectory dir;
    const fs::path path = dir.path() / "log.txt";
    writeFile(path, "ok \xE4\xB8 \xFF end \xE4\xB8\xAD\n");
    EXPECT_EQ(DiagnosticBundle::readTail(path), "ok \xEF\xBF\xBD \xEF\xBF\xBD end 中\n");
}

TEST(DiagnosticBundle, AnUnreadableTailIsEmpty) {
    platform::fake::TemporaryDirectory dir;
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fs::path(), dir.path() / "missing.txt", dir.path(), fifo}) {
        EXPECT_EQ(DiagnosticBundle::readTail(path), "") << path;
    }
}

TEST(DiagnosticBundle, RedactsSelectionsCodesHomesAndTerms) {
    const struct {
        std::string text;
        std::vector<std::string> terms;
        std::string expected;
    } cases[] = {
        {"[取词] 取到 12 个字符「贵州茅台真不错」", {}, "[取词] 取到 12 个字符「（内容已隐去）」"},
        {"code=600519", {}, "code=code#" + LogSanitizer::shortHash("600519")},
        {"path=/home/alice/x.txt", {}, "path=/home/<home>/x.txt"},
        // The longer term wins; a one-character term is ignored.
        {"xABCx AB", {"AB", "ABC", "x"}, "x（已隐去）x （已隐去）"},
        {"  ", {" "}, "  "},
        {"", {"AB"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagnosticBundle::redact(c.text, c.terms), c.expected) << c.text;
    }
}

TEST(DiagnosticBundle, SettingsDigestKeepsSwitchesAndNumbers) {
    const std::string note =
        "{\n  \"_note\": \"switches and numbers only; strings, arrays and objects are never "
        "exported\"";
    EXPECT_EQ(DiagnosticBundle::settingsDigest(
                  R"({"e":[1,2],"d":"text","b":{"c":2.5},"a":true,"n":null})"),
              note + ",\n  \"a\": true,\n  \"b.c\": 2.5\n}\n");
    const struct {
        const char* json;
        const char* pairs;
    } cases[] = {
        // Six significant digits, exponent form for large values.
        {R"({"t":1766666666.25})", ",\n  \"t\": 1.76667e+09"},
        {R"({"n":20,"z":0,"neg":-0.25,"tiny":0.0000125,"off":false})",
         ",\n  \"n\": 20,\n  \"neg\": -0.25,\n  \"off\": false,\n  \"tiny\": 1.25e-05,\n  \"z\": "
         "0"},
        // Unsafe key characters become "_", one per character, also inside nested keys.
        {R"({"a b":{"c\"d":1,"日期":2,"e\u0301":3},"ok-_.":4})",
         ",\n  \"a_b.c_d\": 1,\n  \"a_b._\": 3,\n  \"a_b.__\": 2,\n  \"ok-_.\": 4"},
        {R"({"empty":{}})", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagnosticBundle::settingsDigest(c.json), note + c.pairs + "\n}\n") << c.json;
    }
}

TEST(DiagnosticBundle, UnreadableSettingsGiveTheErrorObject) {
    const std::string error = R"({"_error":"settings.json 读不出来，已省略全部内容"})";
    EXPECT_EQ(error.size(), 63u);
    for (const char* json : {"", "{", "[1,2]", "true", "\"text\"", "{\"a\":1} trailing"}) {
        EXPECT_EQ(DiagnosticBundle::settingsDigest(json), error) << json;
    }
}

TEST(DiagnosticBundle, JsonStringEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\t\n\r", R"("\t\n\r")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"诊断报告.txt", "\"诊断报告.txt\""},
        {"bad \xC3", "\"bad \xEF\xBF\xBD\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(DiagnosticBundle::jsonString(text), expected) << text;
    }
    // Whatever the text, the literal reads back as a JSON string.
    const std::string mixed = "x\"\\\x02\n中";
    EXPECT_EQ(nlohmann::json::parse(DiagnosticBundle::jsonString(mixed)).get<std::string>(), mixed);
}

TEST(DiagnosticBundle, TimestampsAndDigests) {
    const auto date = utc(2026, 12, 25, 12, 52, 54, 123);
    const std::pair<const char*, const char*> cases[] = {
        {"Asia/Shanghai", "2026-12-25T20:52:54.123+08:00"},
        {"UTC", "2026-12-25T12:52:54.123Z"},
        {"Europe/London", "2026-12-25T12:52:54.123Z"},
        {"America/St_Johns", "2026-12-25T09:22:54.123-03:30"},
        {"Nowhere/Atlantis", "2026-12-25T12:52:54.123Z"},
    };
    for (const auto& [zone, expected] : cases) {
        EXPECT_EQ(DiagnosticBundle::isoTimestamp(date, zone), expected) << zone;
    }
    // Milliseconds are cut, not rounded, and a time before 1970 keeps its calendar date.
    EXPECT_EQ(DiagnosticBundle::isoTimestamp(utc(1969, 12, 31, 23, 59, 59, 999) + microseconds(999),
                                             "UTC"),
              "1969-12-31T23:59:59.999Z");

    EXPECT_EQ(DiagnosticBundle::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DiagnosticBundle::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class BundleEntries : public ::testing::Test {
protected:
    void SetUp() override {
        input_.appVersion = "1.2";
        input_.appBuild = "7";
        input_.exportedAt = utc(2026, 12, 25, 12, 52, 54, 123);
        input_.timeZone = "Asia/Shanghai";
        input_.logPath = dir_.path() / "log.txt";
        input_.reportLines = {"第一行", "", "第三行"};
    }

    platform::fake::TemporaryDirectory dir_;
    DiagnosticBundleInput input_;
};

TEST_F(BundleEntries, LeavesOutWhatIsNotThere) {
    // No log at all, no rotated logs, no problems, no settings.
    const auto entries = DiagnosticBundle::entries(input_);
    EXPECT_EQ(namesOf(entries),
              (std::vector<std::string>{"诊断报告.txt", "日志尾部-已隐去选中的文字.txt",
                                        "manifest.json"}));
    EXPECT_EQ(entries[0].data, "第一行\n\n第三行\n");
    EXPECT_EQ(entries[1].data, "（读不到日志文件）");
}

TEST_F(BundleEntries, OlderTailsRunFromTheOldestWithHeaders) {
    writeFile(dir_.path() / "log.txt", "current\n");
    writeFile(dir_.path() / "log.2.txt", "oldest, no line feed");
    writeFile(dir_.path() / "log.1.txt", "newer /home/bob/notes\n");
    input_.problemLines = {"2026-12-25 20:00:00.000  W  nv.cap.fail  code=cap_x", "",
                           "second with feed\n"};
    input_.settingsJSON = R"({"a":true})";
    const auto entries = DiagnosticBundle::entries(input_);
    EXPECT_EQ(namesOf(entries),
              (std::vector<std::string>{"诊断报告.txt", "日志尾部-已隐去选中的文字.txt",
                                        "日志尾部-更早.txt", "errors.txt", "settings.diff.json",
                                        "manifest.json"}));
    EXPECT_EQ(entries[1].data, "current\n");
    EXPECT_EQ(entries[2].data, "----- log.2.txt（较早）-----\noldest, no line feed\n"
                               "----- log.1.txt（较早）-----\nnewer /home/<home>/notes\n");
    EXPECT_EQ(entries[3].data,
              "2026-12-25 20:00:00.000  W  nv.cap.fail  code=cap_x\nsecond with feed\n");

    // Only the one rotated file that is there.
    fs::remove(dir_.path() / "log.2.txt");
    EXPECT_EQ(entryNamed(DiagnosticBundle::entries(input_), "日志尾部-更早.txt")->data,
              "----- log.1.txt（较早）-----\nnewer /home/<home>/notes\n");
}

TEST_F(BundleEntries, EveryTextFileHidesTheTerms) {
    input_.redactionTerms = {"com.example.secret", "秘密软件"};
    input_.reportLines = {"例外程序 秘密软件 在此", "id com.example.secret"};
    writeFile(dir_.path() / "log.txt", "[自动静音] com.example.secret：连续失败\n");
    writeFile(dir_.path() / "log.1.txt", "秘密软件 又出现\n");
    input_.problemLines = {"E 秘密软件 com.example.secret"};
    for (const auto& entry : DiagnosticBundle::entries(input_)) {
        EXPECT_EQ(entry.data.find("secret"), std::string::npos) << entry.name << entry.data;
        EXPECT_EQ(entry.data.find("秘密"), std::string::npos) << entry.name << entry.data;
    }
}

TEST_F(BundleEntries, ManifestListsEveryFileWithItsDigest) {
    input_.channel = "beta";
    input_.os = "Debian \"x\"";
    input_.arch = "aarch64";
    input_.dpiPercent = 125;
    const std::vector<ZipEntry> files = {{"诊断报告.txt", "abc"}, {"a\"b\x01.txt", ""}};
    EXPECT_EQ(DiagnosticBundle::manifest(input_, files),
              "{\n"
              "  \"format\": \"nerevo-diagnostics/2\",\n"
              "  \"exported_at\": \"2026-12-25T20:52:54.123+08:00\",\n"
              "  \"app\": {\n"
              "    \"version\": \"1.2\",\n"
              "    \"build\": \"7\",\n"
              "    \"channel\": \"beta\"\n"
              "  },\n"
              "  \"system\": {\n"
              "    \"os\": \"Debian \\\"x\\\"\",\n"
              "    \"arch\": \"aarch64\",\n"
              "    \"dpi_awareness\": \"n/a\",\n"
              "    \"dpi_percent\": 125\n"
              "  },\n"
              "  \"files\": [\n"
              "    {\"name\": \"诊断报告.txt\", \"bytes\": 3, \"sha256\": "
              "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"},\n"
              "    {\"name\": \"a\\\"b\\u0001.txt\", \"bytes\": 0, \"sha256\": "
              "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}\n"
              "  ]\n"
              "}\n");

    // The manifest of a bundle describes the files before it.
    const auto entries = DiagnosticBundle::entries(input_);
    const auto manifest = nlohmann::json::parse(entries.back().data);
    ASSERT_EQ(manifest["files"].size(), entries.size() - 1);
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        EXPECT_EQ(manifest["files"][i]["name"], entries[i].name);
        EXPECT_EQ(manifest["files"][i]["bytes"], entries[i].data.size());
        EXPECT_EQ(manifest["files"][i]["sha256"], DiagnosticBundle::sha256Hex(entries[i].data));
    }
}

TEST_F(BundleEntries, WriteReplacesTheTargetWhole) {
    const fs::path target = dir_.path() / "nerevo-diagnostics.zip";
    writeFile(target, "an older export");
    ASSERT_EQ(DiagnosticBundle::write(input_, target), std::nullopt);
    auto archive =
        ZipWriter::archive(DiagnosticBundle::entries(input_), input_.exportedAt, input_.timeZone);
    EXPECT_EQ(readFile(target), std::get<std::string>(archive));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BundleEntries, AFailedWriteLeavesNothingBehind) {
    // A folder in the target's place: the zip is written beside it and cannot replace it.
    const fs::path folder = dir_.path() / "taken.zip";
    fs::create_directory(folder);
    const auto error = DiagnosticBundle::write(input_, folder);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(describe(*error), "所选的位置是一个文件夹。");
    std::vector<fs::path> left;
    for (const auto& item : fs::directory_iterator(dir_.path())) {
        left.push_back(item.path());
    }
    EXPECT_EQ(left, std::vector<fs::path>{folder});
    EXPECT_TRUE(fs::is_empty(folder));

    const auto missing = DiagnosticBundle::write(input_, dir_.path() / "no-such" / "x.zip");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(describe(*missing), "所选的文件夹不存在。");
    EXPECT_FALSE(fs::exists(dir_.path() / "no-such"));
}

TEST(DiagnosticBundle, DescribesFailures) {
    const std::pair<DiagnosticExportError, std::string> cases[] = {
        {{ZipWriterError{ZipWriterError::Kind::archiveTooLarge, ""}},
         "诊断包太大，超出了 zip 格式的上限。"},
        {{std::make_error_code(std::errc::permission_denied)}, "没有权限写入所选的位置。"},
        {{std::make_error_code(std::errc::read_only_file_system)}, "所选的位置是只读的。"},
        {{std::make_error_code(std::errc::no_space_on_device)}, "磁盘空间不足。"},
        // Any other error in the user's words too, never the system's English.
        {{std::make_error_code(std::errc::io_error)}, "写入文件失败：磁盘读写出错。"},
        {{std::make_error_code(std::errc::connection_aborted)},
         "写入文件失败：系统错误（" + std::to_string(ECONNABORTED) + "）。"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(describe(error), text);
    }
}

TEST(DiagnosticBundle, SummariesOfTheHiddenLists) {
    EXPECT_EQ(DiagnosticBundle::excludedAppsSummary(0), "例外程序：无");
    EXPECT_EQ(DiagnosticBundle::excludedAppsSummary(3), "例外程序：3 个（名称与 bundleID 不导出）");
    EXPECT_EQ(DiagnosticBundle::silencedAppsSummary(0), "自动静音（7 天）：无");
    EXPECT_EQ(DiagnosticBundle::silencedAppsSummary(12),
              "自动静音（7 天）：12 个（bundleID 不导出）");
}

} // namespace
