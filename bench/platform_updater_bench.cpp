// The updater's own work on a download: verifying a signed feed, verifying an archive (mapped,
// never copied into the heap) and installing it into the versions layout with tar.

#include "platform/Process.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/updater/UpdateFeed.h"
#include "platform/linux/updater/UpdateInstall.h"
#include "platform/linux/updater/UpdateSigning.h"

#include <cstring>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>

using namespace nerevo::platform;
using namespace nerevo::platform::updater;
namespace fs = std::filesystem;

namespace {

const Ed25519KeyPair& key() {
    static const Ed25519KeyPair pair = [] {
        std::string error;
        return generateEd25519KeyPair(error).value();
    }();
    return pair;
}

std::string sign(std::string_view message) {
    std::string error;
    return signEd25519(key().privateKeyPem, message, error).value();
}

// A file of random bytes, as incompressible as a real archive.
void writeRandom(const fs::path& path, std::size_t bytes) {
    std::mt19937_64 engine(42);
    std::string chunk(1 << 20, '\0');
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < bytes; written += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); i += 8) {
            const std::uint64_t value = engine();
            std::memcpy(chunk.data() + i, &value, 8);
        }
        out.write(chunk.data(),
                  static_cast<std::streamsize>(std::min(chunk.size(), bytes - written)));
    }
}

} // namespace

static void BM_ReadSignedFeed(benchmark::State& state) {
    std::vector<FeedItem> items;
    for (int build = 1; build <= state.range(0); ++build) {
        items.push_back({"1." + std::to_string(build), std::to_string(build), "x86_64",
                         "https://downloads.nerevo.test/" + std::to_string(build) + ".tar.gz",
                         100000000, std::string(64, 's')});
    }
    std::string document = "{\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        document += (i ? "," : "") + itemJson(items[i]);
    }
    document += "]}";
    const std::string feed =
        feedEnvelope(document, sign(std::string(feedSigningPrefix) + document));
    for (auto _ : state) {
        benchmark::DoNotOptimize(readFeed(feed, key().publicKey));
    }
}
BENCHMARK(BM_ReadSignedFeed)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

static void BM_VerifyArchive(benchmark::State& state) {
    fake::TemporaryDirectory dir;
    const fs::path archive = dir.path() / "a.tar.gz";
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
    writeRandom(archive, bytes);
    std::error_code ec;
    const std::string signature =
        sign(PrefixedFile::open(archive, archiveSigningPrefix, bytes, ec)->message());
    for (auto _ : state) {
        if (!verifyArchiveFile(archive, bytes, key().publicKey, signature, ec)) {
            state.SkipWithError("does not verify");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_VerifyArchive)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

// A tree of 200 files of 128 KiB (25 MiB), installed over and over, by turns as build 11 and 12.
static void BM_InstallArchive(benchmark::State& state) {
    fake::TemporaryDirectory dir;
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share");
    {
        std::ofstream(tree / "bin/nerevo") << "#!/bin/true\n";
        fs::permissions(tree / "bin/nerevo", fs::perms(0755));
    }
    for (int i = 0; i < 200; ++i) {
        writeRandom(tree / "share" / std::to_string(i), 128 * 1024);
    }
    const fs::path archive = dir.path() / "a.tar.gz";
    if (!runProcess({"tar", "-czf", archive.string(), "-C", tree.string(), "."}).succeeded()) {
        state.SkipWithError("tar failed");
        return;
    }
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "versions/10/bin");
    fs::create_directory_symlink("versions/10", root / "current");
    const InstallLayout layout{root, "10"};
    std::error_code ec;
    const auto mapped = PrefixedFile::open(archive, archiveSigningPrefix, maxArchiveBytes, ec);
    ArchiveToInstall install{archive, "11", mapped->fileSize(), sign(mapped->message()),
                             key().publicKey};
    for (auto _ : state) {
        install.build = install.build == "11" ? "12" : "11";
        if (const auto error = installArchive(layout, install, std::chrono::minutes(5))) {
            state.SkipWithError(error->text.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 200 * 128 * 1024);
}
BENCHMARK(BM_InstallArchive)->Unit(benchmark::kMillisecond)->Iterations(9);
