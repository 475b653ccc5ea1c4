#pragma once

// Keys, archives, feeds and installation folders for the updater's tests.

#include "platform/Base64.h"
#include "platform/Hex.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/updater/UpdateFeed.h"
#include "platform/linux/updater/UpdateSigning.h"
#include "support/Files.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nerevo::test {

namespace fs = std::filesystem;
using platform::updater::FeedItem;

struct UpdateKey {
    std::string privatePem;
    std::string publicKey; // raw 32 bytes

    static UpdateKey make() {
        std::string error;
        const auto pair = platform::updater::generateEd25519KeyPair(error);
        EXPECT_TRUE(pair) << error;
        return pair ? UpdateKey{pair->privateKeyPem, pair->publicKey} : UpdateKey{};
    }
    std::string publicBase64() const { return platform::encodeBase64(publicKey); }
    std::string sign(std::string_view prefix, std::string_view bytes) const {
        std::string error;
        std::string message(prefix);
        message += bytes;
        const auto signature = platform::updater::signEd25519(privatePem, message, error);
        EXPECT_TRUE(signature) << error;
        return signature.value_or(std::string(64, '\0'));
    }
};

inline std::string hexOf(std::string_view bytes) {
    return platform::encodeHex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// A gzip tar of one installation tree: bin/nerevo (a copy of the test helper, which records how
// it was started), share/nerevo/build (the build) and `fillerFiles` files of random bytes.
inline std::string makeArchive(const fs::path& workDir, const std::string& build,
                               int fillerFiles = 0, std::size_t fillerBytes = 0) {
    const fs::path tree = workDir / ("tree-" + build);
    fs::remove_all(tree);
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share/nerevo");
    fs::copy_file(NEREVO_UPDATE_TEST_HELPER, tree / "bin/nerevo");
    fs::permissions(tree / "bin/nerevo", fs::perms(0755));
    std::ofstream(tree / "share/nerevo/build") << build;
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string filler(fillerBytes, '\0');
    for (int i = 0; i < fillerFiles; ++i) {
        random.read(filler.data(), static_cast<std::streamsize>(filler.size()));
        std::ofstream(tree / "share/nerevo" / ("part" + std::to_string(i)), std::ios::binary)
            << filler;
    }
    const fs::path archive = workDir / ("nerevo-" + build + ".tar.gz");
    const ToolRun tar = runTool({"tar", "-czf", archive.string(), "-C", tree.string(), "."});
    EXPECT_EQ(tar.status, 0) << tar.output;
    return readAll(archive);
}

inline FeedItem itemFor(const UpdateKey& key, const std::string& version, const std::string& build,
                        const std::string& url, const std::string& archive) {
    FeedItem item;
    item.version = version;
    item.build = build;
    item.arch = std::string(platform::updater::hostArchitecture());
    item.url = url;
    item.length = archive.size();
    item.signature = key.sign(platform::updater::archiveSigningPrefix, archive);
    return item;
}

inline std::string documentOf(const std::vector<FeedItem>& items) {
    std::string document = "{\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        document += (i ? "," : "") + platform::updater::itemJson(items[i]);
    }
    return document + "]}";
}

inline std::string signedFeed(const UpdateKey& key, const std::vector<FeedItem>& items) {
    const std::string document = documentOf(items);
    return platform::updater::feedEnvelope(
        document, key.sign(platform::updater::feedSigningPrefix, document));
}

// A per-user installation of build 10 under the root: versions/10 with its program, and
// current -> versions/10.
inline fs::path makeInstallation(const fs::path& root) {
    fs::create_directories(root / "versions/10/bin");
    std::ofstream(root / "versions/10/bin/nerevo") << "#!/bin/false\n";
    fs::permissions(root / "versions/10/bin/nerevo", fs::perms(0755));
    fs::create_directory_symlink("versions/10", root / "current");
    return root / "versions/10/bin/nerevo";
}

inline std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace nerevo::test
