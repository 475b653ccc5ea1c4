// The preferences file as the store opens it. Whatever a file holds, every value the store
// reads from it is saved again by the next change and reads back unchanged, and what the
// store writes always reads cleanly.

#include "FuzzCheck.h"
#include "platform/Preferences.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

// A private folder for the file, in memory where the system has a RAM file system.
class Folder {
public:
    Folder() {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "nerevo-fuzz-XXXXXX").string();
        fuzz::check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Removes what a run left (set-aside copies, the file).
    void empty() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(path_, ec)) {
            fs::remove_all(entry.path(), ec);
        }
    }

private:
    fs::path path_;
};

const Folder& folder() {
    static const Folder folder;
    return folder;
}

bool sameValue(const platform::Preferences& a, const platform::Preferences& b,
               const std::string& key) {
    return a.data(key) == b.data(key) && a.string(key) == b.string(key) &&
           a.stringList(key) == b.stringList(key) && a.integer(key) == b.integer(key) &&
           a.flag(key) == b.flag(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::textOf(data, size);
    const fs::path file = folder().path() / "defaults.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
    const auto opened = platform::Preferences::openFile(file);
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_object()) {
        constexpr std::string_view changed = "fuzz.changed";
        fuzz::check(opened->setFlag(changed, true), "the store saves");
        const auto reopened = platform::Preferences::openFile(file);
        fuzz::check(reopened->loadProblem().empty(), "what the store wrote reads cleanly");
        fuzz::check(reopened->flag(changed) == true, "the change was saved");
        for (const auto& [key, value] : document.items()) {
            fuzz::check(key == changed || sameValue(*opened, *reopened, key),
                        "every value read is saved unchanged");
        }
    }
    folder().empty();
    return 0;
}
