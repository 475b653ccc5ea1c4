// nerevo-update: the publisher's side of the program's updates.
//
//   nerevo-update keygen PRIVATE_KEY.pem
//       makes an Ed25519 key pair; writes the private key (mode 0600, never over a file) and
//       prints the public key in base64, the value of NEREVO_UPDATE_PUBLIC_KEY.
//   nerevo-update sign-archive --key PRIVATE_KEY.pem --version V --build B --url URL
//                              [--arch ARCH] ARCHIVE.tar.gz
//       prints the feed item of the archive (a gzip tar of one installation tree).
//   nerevo-update sign-feed --key PRIVATE_KEY.pem DOCUMENT.json
//       DOCUMENT.json is {"items": [item, ...]}; prints the signed feed to publish.

#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/linux/updater/UpdateFeed.h"
#include "platform/linux/updater/UpdateSigning.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace nerevo::platform;
using namespace nerevo::platform::updater;

namespace {

int usage() {
    std::cerr << "usage: nerevo-update keygen PRIVATE_KEY.pem\n"
                 "       nerevo-update sign-archive --key PRIVATE_KEY.pem --version V --build B "
                 "--url URL [--arch ARCH] ARCHIVE.tar.gz\n"
                 "       nerevo-update sign-feed --key PRIVATE_KEY.pem DOCUMENT.json\n";
    return 2;
}

int fail(const std::string& text) {
    std::cerr << "nerevo-update: " << text << "\n";
    return 1;
}

// Options given as "--name value", and the rest in order.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> rest;

    static std::optional<Arguments> parse(const std::vector<std::string>& args) {
        Arguments parsed;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].starts_with("--")) {
                if (i + 1 == args.size()) {
                    return std::nullopt;
                }
                parsed.options[args[i].substr(2)] = args[i + 1];
                ++i;
            } else {
                parsed.rest.push_back(args[i]);
            }
        }
        return parsed;
    }
    const std::string* option(const std::string& name) const {
        const auto found = options.find(name);
        return found == options.end() ? nullptr : &found->second;
    }
};

std::optional<std::string> readKey(const std::string& path, std::string& error) {
    std::error_code ec;
    auto pem = readFileLimited(path, 64 * 1024, ec);
    if (!pem) {
        error = "cannot read " + path + ": " + ec.message();
    }
    return pem;
}

int keygen(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usage();
    }
    std::string error;
    const auto pair = generateEd25519KeyPair(error);
    if (!pair) {
        return fail(error);
    }
    const int fd =
        ::open(args[0].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail("cannot create " + args[0] + ": " + std::strerror(errno));
    }
    const bool written = writeAll(fd, pair->privateKeyPem) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        std::filesystem::remove(args[0]);
        return fail("cannot write " + args[0]);
    }
    std::cout << encodeBase64(pair->publicKey) << "\n";
    std::cerr << "nerevo-update: private key in " << args[0]
              << "; configure the build with -DNEREVO_UPDATE_PUBLIC_KEY=<the line above>\n";
    return 0;
}

int signArchive(const std::vector<std::string>& args) {
    const auto parsed = Arguments::parse(args);
    if (!parsed || parsed->rest.size() != 1 || !parsed->option("key") ||
        !parsed->option("version") || !parsed->option("build") || !parsed->option("url")) {
        return usage();
    }
    std::string error;
    const auto pem = readKey(*parsed->option("key"), error);
    if (!pem) {
        return fail(error);
    }
    std::error_code ec;
    const auto archive =
        PrefixedFile::open(parsed->rest[0], archiveSigningPrefix, maxArchiveBytes, ec);
    if (!archive) {
        return fail("cannot read " + parsed->rest[0] + ": " + ec.message());
    }
    const auto signature = signEd25519(*pem, archive->message(), error);
    if (!signature) {
        return fail(error);
    }
    FeedItem item;
    item.version = *parsed->option("version");
    item.build = *parsed->option("build");
    item.arch = parsed->option("arch") ? *parsed->option("arch") : std::string(hostArchitecture());
    item.url = *parsed->option("url");
    item.length = archive->fileSize();
    item.signature = *signature;
    const std::string json = itemJson(item);
    // What the program would refuse is not written out.
    if (!parseFeedDocument("{\"items\":[" + json + "]}")) {
        return fail("the item is not one the program accepts (version: 1-32 of [0-9A-Za-z._+~-]; "
                    "build: a decimal number without leading zeros; url: https; archive: 1 byte "
                    "to 512 MiB)");
    }
    std::cout << json << "\n";
    return 0;
}

int signFeed(const std::vector<std::string>& args) {
    const auto parsed = Arguments::parse(args);
    if (!parsed || parsed->rest.size() != 1 || !parsed->option("key")) {
        return usage();
    }
    std::string error;
    const auto pem = readKey(*parsed->option("key"), error);
    if (!pem) {
        return fail(error);
    }
    std::error_code ec;
    const auto document = readFileLimited(parsed->rest[0], maxFeedBytes / 2, ec);
    if (!document) {
        return fail("cannot read " + parsed->rest[0] + ": " + ec.message());
    }
    if (!parseFeedDocument(*document)) {
        return fail(parsed->rest[0] + " is not a document of items the program accepts");
    }
    const auto signature = signEd25519(*pem, std::string(feedSigningPrefix) + *document, error);
    const auto publicKey = ed25519PublicKeyOf(*pem, error);
    if (!signature || !publicKey) {
        return fail(error);
    }
    const std::string feed = feedEnvelope(*document, *signature);
    if (!std::holds_alternative<std::vector<FeedItem>>(readFeed(feed, *publicKey))) {
        return fail("the signed feed does not verify");
    }
    std::cout << feed << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "keygen") {
        return keygen(args);
    }
    if (command == "sign-archive") {
        return signArchive(args);
    }
    if (command == "sign-feed") {
        return signFeed(args);
    }
    return usage();
}
