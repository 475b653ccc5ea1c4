#include "platform/linux/DesktopEntries.h"

#include "platform/ApplicationEntries.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/KeyFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace nerevo::platform {

namespace fs = std::filesystem;

namespace {

// An entry file is a few kilobytes; anything much larger is not one.
constexpr std::size_t kEntryLimit = 256 * 1024;

// The escapes of the desktop entry format: \s \n \t \r \\. Any other backslash stays for the
// rules of the key itself (the quoting of Exec).
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += value[i];
            break;
        }
    }
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The Name keys that match the locale, best first: lang_COUNTRY@MODIFIER, lang_COUNTRY,
// lang@MODIFIER, lang (the encoding never takes part).
std::vector<std::string> localizedNameKeys(std::string_view locale) {
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    std::string_view country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        country = locale.substr(underscore + 1);
        locale = locale.substr(0, underscore);
    }
    std::vector<std::string> keys;
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return keys;
    }
    const std::string lang(locale);
    auto add = [&](bool needed, const std::string& name) {
        if (needed) {
            keys.push_back("Name[" + name + "]");
        }
    };
    add(!country.empty() && !modifier.empty(),
        lang + "_" + std::string(country) + "@" + std::string(modifier));
    add(!country.empty(), lang + "_" + std::string(country));
    add(!modifier.empty(), lang + "@" + std::string(modifier));
    add(true, lang);
    return keys;
}

} // namespace

std::vector<fs::path> applicationEntryFolders() {
    return DesktopEntries::standardFolders();
}

std::optional<ApplicationEntryInfo> readApplicationEntry(const fs::path& file,
                                                         std::string_view locale) {
    std::error_code error;
    const auto content = readFileLimited(file, kEntryLimit, error);
    if (!content) {
        return std::nullopt;
    }
    const std::vector<std::string> nameKeys = localizedNameKeys(locale);
    std::vector<std::optional<std::string>> localized(nameKeys.size());
    ApplicationEntryInfo info;
    bool found = false;
    forEachKeyInGroup(*content, "Desktop Entry", [&](std::string_view key, std::string_view raw) {
        found = true;
        if (key == "Type") {
            info.isApplication = unescape(raw) == "Application";
        } else if (key == "Hidden") {
            info.hidden = unescape(raw) == "true";
        } else if (key == "Name") {
            info.name = unescape(raw);
        } else if (key == "Categories") {
            info.categories.clear();
            const std::string value = unescape(raw);
            std::string_view rest = value;
            while (!rest.empty()) {
                const auto semicolon = rest.find(';');
                if (const std::string_view category = rest.substr(0, semicolon);
                    !category.empty()) {
                    info.categories.emplace_back(category);
                }
                rest = semicolon == std::string_view::npos ? std::string_view()
                                                           : rest.substr(semicolon + 1);
            }
        } else if (const auto it = std::find(nameKeys.begin(), nameKeys.end(), key);
                   it != nameKeys.end()) {
            localized[std::size_t(it - nameKeys.begin())] = unescape(raw);
        }
    });
    if (!found) {
        return std::nullopt;
    }
    for (auto& name : localized) {
        if (name) {
            info.name = std::move(name);
            break;
        }
    }
    return info;
}

std::string userMessageLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            return value;
        }
    }
    return "C";
}

std::vector<fs::path> DesktopEntries::standardFolders() {
    std::vector<fs::path> folders;
    for (const fs::path& data : xdgDataFolders()) {
        folders.push_back(data / "applications");
    }
    return folders;
}

DesktopEntries::DesktopEntries(std::vector<fs::path> folders)
    : folders_(std::move(folders)) {}

std::optional<DesktopEntry> DesktopEntries::parse(std::string_view content, std::string id) {
    DesktopEntry entry;
    entry.id = std::move(id);
    bool application = false;
    bool hidden = false;
    forEachKeyInGroup(content, "Desktop Entry", [&](std::string_view key, std::string_view raw) {
        const std::string value = unescape(raw);
        if (key == "Type") {
            application = value == "Application";
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "Name") {
            entry.name = value;
        } else if (key == "Name[zh_CN]") {
            entry.chineseName = value;
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "Categories") {
            entry.terminalEmulator =
                (";" + value + ";").find(";TerminalEmulator;") != std::string::npos;
        } else if (key == "Exec") {
            entry.exec = value;
        } else if (key == "TryExec") {
            entry.tryExec = value;
        } else if (key == "Path") {
            entry.workingDirectory = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Terminal") {
            entry.terminal = value == "true";
        }
    });
    if (!application || hidden) {
        return std::nullopt;
    }
    return entry;
}

void DesktopEntries::reloadIfChanged() {
    std::vector<fs::file_time_type> stamps;
    for (const fs::path& folder : folders_) {
        std::error_code error;
        stamps.push_back(fs::last_write_time(folder, error));
    }
    if (loaded_ && stamps == stamps_) {
        return;
    }
    stamps_ = std::move(stamps);
    loaded_ = true;
    entries_.clear();
    programs_.reset();
    std::set<std::string> seen;
    for (const fs::path& folder : folders_) {
        std::error_code error;
        fs::recursive_directory_iterator it(folder, error), end;
        std::vector<fs::path> files;
        for (; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".desktop" && it->is_regular_file(error)) {
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::string id = fs::relative(file, folder, error).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second) {
                continue; // hidden by the entry of an earlier folder
            }
            std::error_code readError;
            if (const auto content = readFileLimited(file, kEntryLimit, readError)) {
                if (auto entry = parse(*content, id)) {
                    entry->file = file;
                    entries_.push_back(std::move(*entry));
                }
            }
        }
    }
}

const DesktopEntry* DesktopEntries::byMatch(std::string_view instance,
                                            std::string_view windowClass) const {
    const DesktopEntry* found = nullptr;
    auto pick = [&](auto matches) {
        for (const std::string_view name : {windowClass, instance}) {
            if (found || name.empty()) {
                continue;
            }
            for (const DesktopEntry& entry : entries_) {
                if (matches(entry, name)) {
                    found = &entry;
                    break;
                }
            }
        }
    };
    pick([](const DesktopEntry& e, std::string_view name) { return e.startupWMClass == name; });
    pick([](const DesktopEntry& e, std::string_view name) { return e.id == name; });
    pick([](const DesktopEntry& e, std::string_view name) {
        return equalIgnoringCase(e.startupWMClass, name) || equalIgnoringCase(e.id, name);
    });
    return found;
}

const DesktopEntry* DesktopEntries::byProgram(const fs::path& executable) {
    if (executable.empty()) {
        return nullptr;
    }
    if (!programs_) {
        programs_.emplace();
        for (const DesktopEntry& entry : entries_) {
            programs_->push_back(installedProgram(entry).value_or(fs::path()));
        }
    }
    std::error_code error;
    const fs::path wanted = fs::weakly_canonical(executable, error);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!(*programs_)[i].empty() && (*programs_)[i] == wanted) {
            return &entries_[i];
        }
    }
    return nullptr;
}

const DesktopEntry* DesktopEntries::byOwnedWindow(std::string_view instance,
                                                  std::string_view windowClass) const {
    for (const DesktopEntry& entry : entries_) {
        if (ownsWindow(entry, instance, windowClass)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string DesktopEntries::windowClassOf(const DesktopEntry& entry) {
    if (!entry.startupWMClass.empty()) {
        return entry.startupWMClass;
    }
    const auto program = execProgram(entry.exec);
    return program ? fs::path(*program).filename().string() : std::string();
}

bool DesktopEntries::ownsWindow(const DesktopEntry& entry, std::string_view instance,
                                std::string_view windowClass) {
    const std::string wanted = windowClassOf(entry);
    return !wanted.empty() &&
           (equalIgnoringCase(wanted, instance) || equalIgnoringCase(wanted, windowClass));
}

ApplicationName DesktopEntries::identify(const ProcessClues& clues) {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    auto named = [](const DesktopEntry& entry, std::string_view fallback) {
        return ApplicationName{
            entry.id, !entry.shownName().empty() ? entry.shownName() : std::string(fallback),
            entry.terminalEmulator};
    };
    if (!clues.launchedDesktopFile.empty()) {
        for (const DesktopEntry& entry : entries_) {
            if (entry.file == clues.launchedDesktopFile) {
                return named(entry, clues.windowClass);
            }
        }
    }
    if (!clues.gtkApplicationId.empty()) {
        for (const DesktopEntry& entry : entries_) {
            if (entry.id == clues.gtkApplicationId) {
                return named(entry, clues.windowClass);
            }
        }
        return {clues.gtkApplicationId,
                clues.windowClass.empty() ? clues.gtkApplicationId : clues.windowClass};
    }
    if (const DesktopEntry* entry = byMatch(clues.instance, clues.windowClass)) {
        return named(*entry, clues.windowClass);
    }
    if (const DesktopEntry* entry = byProgram(clues.executable)) {
        return named(*entry, clues.windowClass);
    }
    if (const DesktopEntry* entry = byOwnedWindow(clues.instance, clues.windowClass)) {
        return named(*entry, clues.windowClass);
    }
    const std::string fallback(clues.windowClass.empty() ? clues.instance : clues.windowClass);
    return {fallback, fallback};
}

bool DesktopEntries::isAcceptableId(std::string_view id) {
    return !id.empty() && id.front() != '-' && id.find('/') == std::string_view::npos &&
           id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::optional<DesktopEntry> DesktopEntries::find(std::string_view id) {
    if (!isAcceptableId(id)) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    for (const DesktopEntry& entry : entries_) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> DesktopEntries::installedProgram(const DesktopEntry& entry) {
    if (!entry.tryExec.empty() && !findExecutable(entry.tryExec)) {
        return std::nullopt;
    }
    const auto name = execProgram(entry.exec);
    if (!name) {
        return std::nullopt;
    }
    const auto program = findExecutable(*name);
    if (!program) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(*program, error);
    return error ? *program : resolved;
}

} // namespace nerevo::platform
