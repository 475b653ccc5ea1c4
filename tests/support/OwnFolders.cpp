// Linked into every test program that ctest runs case by case: the process (and what it starts)
// gets a home and XDG folders of its own, made before the first case and removed after the last,
// so that no case reads or writes the user's files (the shared log among them) or another case's.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kOwned = "NEREVO_TEST_OWN_HOME";

class OwnFolders {
public:
    OwnFolders() {
        // A test program run again by its own case (a death test) keeps its parent's folders.
        if (std::getenv(kOwned) != nullptr) {
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "nerevo-test-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("nerevo tests: no home folder of their own");
            return;
        }
        root_ = pattern;
        owner_ = ::getpid();
        ::setenv(kOwned, root_.c_str(), 1);
        ::setenv("HOME", root_.c_str(), 1);
        const struct {
            const char* variable;
            const char* folder;
        } folders[] = {{"XDG_CONFIG_HOME", "config"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_STATE_HOME", "state"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_RUNTIME_DIR", "run"}};
        for (const auto& [variable, folder] : folders) {
            const fs::path path = root_ / folder;
            ::mkdir(path.c_str(), 0700);
            ::setenv(variable, path.c_str(), 1);
        }
    }
    // A child forked by a case that ends with exit() runs this too: the folders are the parent's.
    ~OwnFolders() {
        if (!root_.empty() && ::getpid() == owner_) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

private:
    fs::path root_;
    pid_t owner_ = 0;
};

const OwnFolders folders;

} // namespace
