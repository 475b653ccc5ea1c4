#include "recognition/LexiconVersion.h"

#include "recognition/TemporaryFiles.h"

#include <gtest/gtest.h>

using namespace nerevo;
namespace fs = std::filesystem;

using LexiconVersionTest = nerevo::testing::TemporaryFilesTest;

TEST_F(LexiconVersionTest, OrdersNewestFirstAndKeepsTiesInInputOrder) {
    const fs::path march = write("a.json", R"({"version":"2025.3.1","count":0,"items":[]})");
    const fs::path none = write("b.json", R"({"count":0,"items":[]})");
    const fs::path december = write("c.json", R"({"version" : "2025.12.1"})");
    EXPECT_EQ(LexiconVersion::orderNewestFirst({march, none, december}),
              (std::vector<fs::path>{december, march, none}));

    const fs::path sameA = write("d.json", R"({"version":"7"})");
    const fs::path sameB = write("e.json", R"({"version":"007"})");
    const fs::path missing = folder.path() / "missing.json";
    const fs::path binary = write("f.json", "{\"version\":\"9\xFF\"}");
    EXPECT_EQ(LexiconVersion::orderNewestFirst({missing, sameB, binary, sameA}),
              (std::vector<fs::path>{sameB, sameA, missing, binary}));
}

TEST_F(LexiconVersionTest, ReadsOnlyTheHead) {
    const std::string padding(LexiconVersion::headLength, ' ');
    EXPECT_EQ(LexiconVersion::read(write("late.json", "{" + padding + R"("version":"1"})")),
              std::nullopt);

    // A three-byte character cut by the end of the head is dropped, not fatal.
    std::string head = R"({"version":"2025.1.1","name":")";
    head += std::string(LexiconVersion::headLength - head.size() - 1, 'x');
    EXPECT_EQ(LexiconVersion::read(write("cut.json", head + "茅台\"}")), "2025.1.1");
    // The same incomplete character at the real end of a file is ill-formed.
    EXPECT_EQ(LexiconVersion::find(head + "\xE8", false), std::nullopt);
    EXPECT_EQ(LexiconVersion::find(head + "\xE8", true), "2025.1.1");

    EXPECT_EQ(LexiconVersion::find(R"({"version":""})", false), std::nullopt);
    EXPECT_EQ(LexiconVersion::find("{\"version\"\n:\t\"v 2\"}", false), "v 2");
    EXPECT_EQ(LexiconVersion::find(R"({"count":1,"version":"2","version":"3"})", false), "2");
}

TEST(LexiconVersionCompare, ComparesDigitRunsByValue) {
    const std::tuple<std::string, std::string, int> cases[] = {
        {"2025.10.2", "2025.9.30", 1},
        {"2025.9.30", "2025.10.2", -1},
        {"2025.1.1", "2025.1.1", 0},
        {"v10", "v9", 1},
        {"2025.01", "2025.1", 0},
        {"2025.1", "2025.1.1", -1},
        {"a", "b", -1},
        {"1a", "1b", -1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto& [a, b, order] : cases) {
        const int actual = LexiconVersion::compare(a, b);
        EXPECT_EQ((actual > 0) - (actual < 0), order) << a << " vs " << b;
    }
}
