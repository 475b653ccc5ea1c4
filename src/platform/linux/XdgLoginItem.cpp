#include "platform/Files.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/SystemErrorText.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/KeyFile.h"

#include <string>
#include <system_error>

namespace nerevo::platform {

namespace {

constexpr std::size_t kEntryLimit = 64 * 1024;

bool isPlainId(std::string_view id) {
    return !id.empty() && id.find('/') == std::string_view::npos && id != "." && id != "..";
}

struct AutostartEntry {
    bool enabled = true;
    std::optional<std::string> program;
};

std::optional<AutostartEntry> readEntry(const std::filesystem::path& file) {
    std::error_code ec;
    const auto text = readFileLimited(file, kEntryLimit, ec);
    if (!text) {
        return std::nullopt;
    }
    AutostartEntry entry;
    forEachKeyInGroup(*text, "Desktop Entry", [&](std::string_view key, std::string_view value) {
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            entry.enabled = false;
        }
    });
    if (const auto parsed = DesktopEntries::parse(*text, std::string())) {
        if (const auto arguments = execArguments(*parsed); arguments && !arguments->empty()) {
            entry.program = arguments->front();
        }
    }
    return entry;
}

std::string reason(const std::error_code& ec) {
    return "无法写入自动启动项：" + systemErrorPhrase(ec);
}

class XdgLoginItem final : public LoginItem {
public:
    XdgLoginItem(std::string id, std::filesystem::path executable, bool fromBuildTree)
        : id_(std::move(id))
        , executable_(std::move(executable))
        , fromBuildTree_(fromBuildTree) {}

    std::optional<std::string> registerItem() override {
        if (!isPlainId(id_)) {
            return "程序标识无效";
        }
        if (fromBuildTree_) {
            return std::string(buildTreeText);
        }
        const auto file = userFile();
        if (!file) {
            return "找不到用户的配置文件夹";
        }
        std::error_code ec;
        std::filesystem::create_directories(file->parent_path(), ec);
        if (ec) {
            return reason(ec);
        }
        const std::string text =
            "[Desktop Entry]\nType=Application\nName=禾鸢\nExec=" + desktopExecValue(executable_) +
            "\nX-GNOME-Autostart-enabled=true\n";
        if (!writeFileAtomically(*file, text, ec, 0600)) {
            return reason(ec);
        }
        return std::nullopt;
    }

    std::optional<std::string> unregisterItem() override {
        const auto file = userFile();
        if (!file || !isPlainId(id_)) {
            return std::nullopt;
        }
        std::error_code ec;
        if (systemEntryExists()) {
            // The user's entry overrides the system's one of the same id.
            std::filesystem::create_directories(file->parent_path(), ec);
            if (ec) {
                return reason(ec);
            }
            if (!writeFileAtomically(*file, "[Desktop Entry]\nType=Application\nHidden=true\n", ec,
                                     0600)) {
                return reason(ec);
            }
            return std::nullopt;
        }
        if (!std::filesystem::remove(*file, ec) && ec) {
            return "无法删除自动启动项：" + systemErrorPhrase(ec);
        }
        return std::nullopt;
    }

    Status status() const override {
        const Status otherwise = fromBuildTree_ ? Status::requiresInstall : Status::notRegistered;
        if (!isPlainId(id_)) {
            return otherwise;
        }
        for (const auto& folder : xdgConfigFolders()) {
            const auto entry = readEntry(folder / "autostart" / (id_ + ".desktop"));
            if (!entry) {
                continue;
            }
            // The first entry found decides, as the desktop reads them.
            const bool ours =
                entry->program && std::filesystem::path(*entry->program) == executable_;
            return entry->enabled && ours ? Status::enabled : otherwise;
        }
        return otherwise;
    }

private:
    std::optional<std::filesystem::path> userFile() const {
        const auto folders = xdgConfigFolders();
        if (folders.empty()) {
            return std::nullopt;
        }
        return folders.front() / "autostart" / (id_ + ".desktop");
    }

    bool systemEntryExists() const {
        const auto folders = xdgConfigFolders();
        for (std::size_t i = 1; i < folders.size(); ++i) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(folders[i] / "autostart" / (id_ + ".desktop"),
                                                 ec)) {
                return true;
            }
        }
        return false;
    }

    static constexpr std::string_view buildTreeText =
        "从构建目录运行的禾鸢不能开机启动，请先执行 make install";

    std::string id_;
    std::filesystem::path executable_;
    bool fromBuildTree_;
};

} // namespace

std::string desktopExecValue(const std::filesystem::path& program) {
    std::string quoted = "\"";
    for (const char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    // In the key file a backslash is itself escaped.
    std::string value;
    for (const char c : quoted + "\"") {
        if (c == '\\') {
            value += '\\';
        }
        value += c;
    }
    return value;
}

std::unique_ptr<LoginItem> LoginItem::createXdg(std::string applicationId,
                                                std::filesystem::path executable,
                                                bool fromBuildTree) {
    return std::make_unique<XdgLoginItem>(std::move(applicationId), std::move(executable),
                                          fromBuildTree);
}

bool isLoginItemEnabled(std::string_view applicationId) {
    if (!isPlainId(applicationId)) {
        return false;
    }
    for (const auto& folder : xdgConfigFolders()) {
        if (const auto entry =
                readEntry(folder / "autostart" / (std::string(applicationId) + ".desktop"))) {
            return entry->enabled;
        }
    }
    return false;
}

} // namespace nerevo::platform
