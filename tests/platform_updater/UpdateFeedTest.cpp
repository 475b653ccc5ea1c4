#include "UpdaterFixtures.h"
#include "platform/linux/updater/UpdateInstall.h"

using namespace nerevo;
using namespace nerevo::test;
using namespace nerevo::platform;
using namespace nerevo::platform::updater;

namespace {

bool newerBuild(std::string_view candidate, std::string_view current) {
    return std::stoll(std::string(candidate)) > std::stoll(std::string(current));
}

FeedItem item(const std::string& build, const std::string& arch = std::string(hostArchitecture())) {
    return {"1." + build, build,
            arch,         "https://downloads.nerevo.test/" + build + ".tar.gz",
            1000,         std::string(64, 's')};
}

} // namespace

TEST(UpdateFeed, OnlyASignedFeedOfWellFormedItemsIsRead) {
    const UpdateKey key = UpdateKey::make();
    const UpdateKey stranger = UpdateKey::make();
    const std::vector<FeedItem> items = {item("11"), item("12", "aarch64_be")};
    const std::string document = documentOf(items);
    const std::string signature = key.sign(feedSigningPrefix, document);
    const std::string noItems = R"({"version": 1})";

    EXPECT_EQ(readFeed(feedEnvelope(document, signature), key.publicKey), FeedResult(items));
    const struct {
        const char* name;
        std::string body;
        FeedProblem problem;
    } refused[] = {
        {"another key", signedFeed(stranger, items), FeedProblem::badSignature},
        {"a changed document", feedEnvelope(documentOf({item("13"), items[1]}), signature),
         FeedProblem::badSignature},
        {"the archive prefix", feedEnvelope(document, key.sign(archiveSigningPrefix, document)),
         FeedProblem::badSignature},
        {"no signature", R"({"feed": ")" + encodeBase64(document) + R"("})", FeedProblem::notAFeed},
        {"not base64", R"({"feed": "not base64!", "sig": "AAAA"})", FeedProblem::notAFeed},
        {"not JSON", "<html>", FeedProblem::notAFeed},
        {"a number past a double", R"({"feed": 1e999})", FeedProblem::notAFeed},
        {"a signed document without items",
         feedEnvelope(noItems, key.sign(feedSigningPrefix, noItems)), FeedProblem::badDocument},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(readFeed(c.body, key.publicKey), FeedResult(c.problem)) << c.name;
    }
    // A key that does not decode verifies nothing.
    EXPECT_EQ(readFeed(feedEnvelope(document, signature), ""),
              FeedResult(FeedProblem::badSignature));
}

TEST(UpdateFeed, ItemsAreParsedStrictly) {
    const auto parses = [](const std::string& itemText) {
        return parseFeedDocument("{\"items\":[" + itemText + "]}").has_value();
    };
    const std::string sig = "\"sig\":\"" + encodeBase64(std::string(64, 's')) + "\"";
    const auto with = [&](const std::string& version, const std::string& build,
                          const std::string& url, const std::string& length) {
        return "{\"version\":" + version + ",\"build\":" + build +
               ",\"arch\":\"x86_64\",\"url\":" + url + ",\"length\":" + length + "," + sig + "}";
    };
    const std::string url = "\"https://d.nerevo.test/a.tar.gz\"";
    EXPECT_TRUE(parses(with("\"1.2.0\"", "\"120\"", url, "1")));
    EXPECT_TRUE(parses(with("\"1.2.0-rc.1+x~y\"", "\"0\"", url, "536870912")));
    EXPECT_TRUE(parseFeedDocument(R"({"items":[], "note": "unknown keys are skipped"})"));
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"build with a leading zero", with("\"1.2\"", "\"012\"", url, "1")},
        {"dotted build", with("\"1.2\"", "\"1.2\"", url, "1")},
        {"signed build", with("\"1.2\"", "\"+12\"", url, "1")},
        {"build as a number", with("\"1.2\"", "12", url, "1")},
        {"19-digit build", with("\"1.2\"", "\"1234567890123456789\"", url, "1")},
        {"build naming a path", with("\"1.2\"", "\"../12\"", url, "1")},
        {"version with a space", with("\"1 2\"", "\"12\"", url, "1")},
        {"empty version", with("\"\"", "\"12\"", url, "1")},
        {"plain http", with("\"1.2\"", "\"12\"", "\"http://d.nerevo.test/a\"", "1")},
        {"empty archive", with("\"1.2\"", "\"12\"", url, "0")},
        {"archive over 512 MiB", with("\"1.2\"", "\"12\"", url, "536870913")},
        {"negative length", with("\"1.2\"", "\"12\"", url, "-1")},
        {"fractional length", with("\"1.2\"", "\"12\"", url, "1.5")},
        {"short signature",
         R"({"version":"1","build":"1","arch":"x86_64","url":"https://a/b","length":1,"sig":"AAAA"})"},
        {"no signature",
         R"({"version":"1","build":"1","arch":"x86_64","url":"https://a/b","length":1})"},
        {"not an object", "\"item\""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(parses(c.text)) << c.name;
    }
}

TEST(UpdateFeed, TheNewestNewerBuildOfThisArchitectureIsChosen) {
    const std::vector<FeedItem> items = {item("9"), item("11"), item("13", "other"), item("12"),
                                         item("10")};
    EXPECT_EQ(newestItem(items, hostArchitecture(), "10", newerBuild), item("12"));
    EXPECT_EQ(newestItem(items, hostArchitecture(), "12", newerBuild), std::nullopt);
    EXPECT_EQ(newestItem(items, hostArchitecture(), "99", newerBuild), std::nullopt);
    EXPECT_EQ(newestItem(items, "other", "10", newerBuild), item("13", "other"));
}

TEST(UpdateSigning, AnArchiveVerifiesWholeAndUnderItsKeyOnly) {
    fake::TemporaryDirectory dir;
    const UpdateKey key = UpdateKey::make();
    const std::string bytes = "archive bytes \x00\x01 and more" + std::string(10000, 'z');
    const fs::path file = dir.path() / "a.tar.gz";
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string signature = key.sign(archiveSigningPrefix, bytes);
    std::error_code ec;
    EXPECT_TRUE(verifyArchiveFile(file, bytes.size(), key.publicKey, signature, ec));

    auto prefixed = PrefixedFile::open(file, archiveSigningPrefix, bytes.size(), ec);
    ASSERT_TRUE(prefixed) << ec.message();
    EXPECT_EQ(prefixed->message(), std::string(archiveSigningPrefix) + bytes);

    EXPECT_FALSE(verifyArchiveFile(file, bytes.size() - 1, key.publicKey, signature, ec));
    EXPECT_FALSE(verifyArchiveFile(file, bytes.size() + 1, key.publicKey, signature, ec));
    EXPECT_FALSE(verifyArchiveFile(file, bytes.size(), UpdateKey::make().publicKey, signature, ec));
    EXPECT_FALSE(verifyArchiveFile(file, bytes.size(), key.publicKey,
                                   key.sign(feedSigningPrefix, bytes), ec));
    std::string flipped = bytes;
    flipped[5000] ^= 1;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << flipped;
    EXPECT_FALSE(verifyArchiveFile(file, bytes.size(), key.publicKey, signature, ec));
    EXPECT_FALSE(verifyArchiveFile(dir.path(), 1, key.publicKey, signature, ec));

    std::ofstream(dir.path() / "empty");
    EXPECT_TRUE(PrefixedFile::open(dir.path() / "empty", "P\n", 0, ec));
}

TEST(UpdateInstallLayout, OnlyThePerUserVersionsLayoutUpdatesItself) {
    fake::TemporaryDirectory dir;
    const fs::path root = dir.path() / "home app";
    const fs::path program = makeInstallation(root);
    const auto layout = InstallLayout::of(program);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->root, root);
    EXPECT_EQ(layout->running, "10");
    EXPECT_EQ(layout->currentProgram(), root / "current/bin/nerevo");

    EXPECT_FALSE(InstallLayout::of("relative/versions/10/bin/nerevo"));
    EXPECT_FALSE(InstallLayout::of(dir.path() / "build/src/app/nerevo"));
    EXPECT_FALSE(InstallLayout::of("/usr/bin/nerevo"));
    EXPECT_FALSE(InstallLayout::of(root / "versions/10/libexec/nerevo"));
    // "current" must be a link: a folder there is a tree someone made by hand.
    const fs::path other = dir.path() / "other";
    fs::create_directories(other / "versions/10/bin");
    fs::create_directories(other / "current");
    EXPECT_FALSE(InstallLayout::of(other / "versions/10/bin/nerevo"));
}

TEST(UpdateInstallLayout, TheDesktopStartsTheInstalledCopyThroughCurrentAndNoBuildTree) {
    fake::TemporaryDirectory dir;
    const fs::path installed = makeInstallation(dir.path() / "app");
    const fs::path build = dir.path() / "checkout/build";
    fs::create_directories(build / "src/app");
    std::ofstream(build / "CMakeCache.txt");
    const struct {
        fs::path executable;
        fs::path program;
        bool buildTree;
    } cases[] = {
        {installed, dir.path() / "app/current/bin/nerevo", false},
        {build / "src/app/nerevo", build / "src/app/nerevo", true},
        {dir.path() / "checkout/nerevo", dir.path() / "checkout/nerevo", false},
        {"/usr/bin/nerevo", "/usr/bin/nerevo", false},
    };
    for (const auto& c : cases) {
        const ProgramPlace place = ProgramPlace::of(c.executable);
        EXPECT_EQ(place.program, c.program) << c.executable;
        EXPECT_EQ(place.buildTree, c.buildTree) << c.executable;
    }
}
