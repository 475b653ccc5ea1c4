#include "platform/Base64.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/updater/UpdateFeed.h"
#include "platform/linux/updater/UpdateSigning.h"
#include "support/Files.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
using namespace nerevo::platform;
using namespace nerevo::platform::updater;
using nerevo::test::readAll;
using nerevo::test::runTool;
namespace fs = std::filesystem;

namespace {

test::ToolRun tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NEREVO_UPDATE_TOOL);
    return runTool(arguments);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

TEST(UpdateTool, SignsWhatTheUpdaterThenAccepts) {
    fake::TemporaryDirectory dir;
    const fs::path key = dir.path() / "update-key.pem";
    const auto made = tool({"keygen", key.string()});
    ASSERT_EQ(made.status, 0) << made.output;
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto publicKey = decodeBase64(firstLine(made.output));
    ASSERT_TRUE(publicKey) << made.output;
    EXPECT_EQ(publicKey->size(), 32u);
    std::string error;
    EXPECT_EQ(ed25519PublicKeyOf(readAll(key), error), publicKey);
    // An existing key is never replaced.
    const std::string pem = readAll(key);
    EXPECT_EQ(tool({"keygen", key.string()}).status, 1);
    EXPECT_EQ(readAll(key), pem);

    const fs::path archive = dir.path() / "nerevo-1.2.0.tar.gz";
    std::ofstream(archive, std::ios::binary) << std::string(5000, 'a') << "end";
    const auto signedItem =
        tool({"sign-archive", "--key", key.string(), "--version", "1.2.0", "--build", "120",
              "--url", "https://downloads.nerevo.test/nerevo-1.2.0.tar.gz", archive.string()});
    ASSERT_EQ(signedItem.status, 0) << signedItem.output;
    const std::string document = "{\"items\":[" + firstLine(signedItem.output) + "]}";
    const auto items = parseFeedDocument(document);
    ASSERT_TRUE(items && items->size() == 1) << signedItem.output;
    const FeedItem& item = items->front();
    EXPECT_EQ(item.version, "1.2.0");
    EXPECT_EQ(item.build, "120");
    EXPECT_EQ(item.arch, hostArchitecture());
    EXPECT_EQ(item.length, 5003u);
    std::error_code ec;
    EXPECT_TRUE(verifyArchiveFile(archive, item.length, *publicKey, item.signature, ec));

    const fs::path documentFile = dir.path() / "document.json";
    std::ofstream(documentFile) << document;
    const auto feed = tool({"sign-feed", "--key", key.string(), documentFile.string()});
    ASSERT_EQ(feed.status, 0) << feed.output;
    EXPECT_EQ(readFeed(firstLine(feed.output), *publicKey), FeedResult(*items));
}

TEST(UpdateTool, RefusesWhatTheUpdaterWouldRefuse) {
    fake::TemporaryDirectory dir;
    const fs::path key = dir.path() / "key.pem";
    ASSERT_EQ(tool({"keygen", key.string()}).status, 0);
    const fs::path archive = dir.path() / "a.tar.gz";
    std::ofstream(archive) << "bytes";
    const fs::path empty = dir.path() / "empty.tar.gz";
    std::ofstream{empty};
    const fs::path notItems = dir.path() / "not-items.json";
    std::ofstream(notItems) << R"({"items": [{"version": "1.0"}]})";
    const fs::path p256 = dir.path() / "p256.pem";
    ASSERT_EQ(runTool({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                       "ec_paramgen_curve:P-256", "-out", p256.string()})
                  .status,
              0);
    const auto signArchive = [&](const fs::path& keyFile, const std::string& build,
                                 const std::string& url, const fs::path& file) {
        return tool({"sign-archive", "--key", keyFile.string(), "--version", "1.0", "--build",
                     build, "--url", url, file.string()})
            .status;
    };
    const std::string https = "https://d.nerevo.test/a.tar.gz";
    EXPECT_EQ(signArchive(key, "012", https, archive), 1);
    EXPECT_EQ(signArchive(key, "12", "http://d.nerevo.test/a.tar.gz", archive), 1);
    EXPECT_EQ(signArchive(key, "12", https, empty), 1);
    EXPECT_EQ(signArchive(p256, "12", https, archive), 1);
    EXPECT_EQ(signArchive(dir.path() / "missing.pem", "12", https, archive), 1);
    EXPECT_EQ(signArchive(key, "12", https, archive), 0);
    EXPECT_EQ(tool({"sign-feed", "--key", key.string(), notItems.string()}).status, 1);
    EXPECT_EQ(tool({"sign-archive", "--key"}).status, 2);
    EXPECT_EQ(tool({"publish"}).status, 2);
}
