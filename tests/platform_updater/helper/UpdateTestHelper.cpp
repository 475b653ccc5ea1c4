// Two roles in the updater's tests:
//   with NEREVO_TEST_ARGV_FILE set: the program inside an update archive, which writes the
//     arguments it was started with to that file (NUL after each) and ends;
//   install ROOT RUNNING ARCHIVE BUILD LENGTH SIGNATURE_HEX KEY_HEX: installs the archive into
//     the versions layout at ROOT, as the updater does; a test kills it on the way.

#include "platform/Files.h"
#include "platform/Hex.h"
#include "platform/linux/updater/UpdateInstall.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

std::string bytesOf(const char* hex) {
    const auto bytes = nerevo::platform::decodeHex(hex);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    using namespace nerevo::platform;
    if (const char* record = std::getenv("NEREVO_TEST_ARGV_FILE")) {
        std::string text;
        for (int i = 0; i < argc; ++i) {
            text += argv[i];
            text += '\0';
        }
        std::error_code ec;
        return writeFileAtomically(record, text, ec) ? 0 : 1;
    }
    if (argc == 9 && std::string(argv[1]) == "install") {
        const updater::InstallLayout layout{argv[2], argv[3]};
        updater::ArchiveToInstall archive;
        archive.file = argv[4];
        archive.build = argv[5];
        archive.length = std::stoull(argv[6]);
        archive.signature = bytesOf(argv[7]);
        archive.publicKey = bytesOf(argv[8]);
        if (const auto error = updater::installArchive(layout, archive, std::chrono::minutes(5))) {
            std::cerr << error->text << (error->detail.empty() ? "" : " (" + error->detail + ")")
                      << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr
        << "usage: nerevo_update_test_helper install ROOT RUNNING ARCHIVE BUILD LENGTH SIG KEY\n";
    return 2;
}
