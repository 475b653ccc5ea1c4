#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace nerevo::platform {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxFileBytes = 64u << 20;
std::optional<Preferences::Value> fromJson(const json& j) {
    if (j.is_boolean()) {
        return Preferences::Value{j.get<bool>()};
    }
    if (j.is_number_integer()) {
        if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        return Preferences::Value{j.get<std::int64_t>()};
    }
    if (j.is_number_float()) {
        return Preferences::Value{j.get<double>()};
    }
    if (j.is_string()) {
        return Preferences::Value{j.get<std::string>()};
    }
    if (j.is_array()) {
        std::vector<std::string> list;
        for (const auto& element : j) {
            if (!element.is_string()) {
                return std::nullopt;
            }
            list.push_back(element.get<std::string>());
        }
        return Preferences::Value{std::move(list)};
    }
    if (j.is_object() && j.size() == 1 && j.contains("base64") && j["base64"].is_string()) {
        if (auto bytes = decodeBase64(j["base64"].get_ref<const std::string&>())) {
            return Preferences::Value{Preferences::Data{std::move(*bytes)}};
        }
    }
    return std::nullopt;
}

json toJson(const Preferences::Value& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Preferences::Data>) {
                return json{{"base64", encodeBase64(v.bytes)}};
            } else {
                return json(v);
            }
        },
        value);
}

class JsonFilePreferences final : public Preferences {
public:
    JsonFilePreferences(fs::path file, Map initial, std::string problem, bool keepFile)
        : Preferences(std::move(initial), std::move(problem))
        , file_(std::move(file))
        , keepFile_(keepFile) {}

protected:
    bool persist(const Map& values) override {
        if (keepFile_) {
            return false;
        }
        json document = json::object();
        for (const auto& [key, value] : values) {
            document[key] = toJson(value);
        }
        std::string text;
        try {
            // Text values come from outside (clipboard, network); replace what is not UTF-8
            // rather than lose the whole save.
            text = document.dump(1, '\t', false, json::error_handler_t::replace);
        } catch (const json::exception&) {
            return false;
        }
        std::error_code ec;
        if (!ensurePrivateDirectory(file_.parent_path(), ec)) {
            return false;
        }
        return writeFileAtomically(file_, text + "\n", ec);
    }

private:
    fs::path file_;
    // The file is there but could not be read: saving would replace what it holds.
    const bool keepFile_;
};

} // namespace

std::unique_ptr<Preferences> Preferences::openFile(const fs::path& file) {
    Map values;
    std::string problem;
    bool keepFile = false;
    removeLeftoverTemporaries(file);
    std::error_code ec;
    const auto text = readFileLimited(file, kMaxFileBytes, ec);
    json document = text ? json::parse(*text, nullptr, false) : json();
    if (document.is_object()) {
        for (const auto& [key, value] : document.items()) {
            if (auto v = fromJson(value)) {
                values.emplace(key, std::move(*v));
            }
        }
    } else if (text || ec == std::errc::file_too_large) {
        // Keep the unreadable file for support instead of overwriting it at the next save.
        const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        fs::path aside = file;
        aside += ".corrupt-" + std::to_string(stamp);
        std::rename(file.c_str(), aside.c_str());
        problem = "preferences file was not readable; set aside as " + aside.string();
    } else if (ec != std::errc::no_such_file_or_directory) {
        // Perhaps only for now (too many open files, an I/O error): this run keeps its changes
        // in memory and leaves the file alone.
        problem = "cannot read " + file.string() + ": " + ec.message() +
                  "; changes are not saved in this run";
        keepFile = true;
    }
    return std::make_unique<JsonFilePreferences>(file, std::move(values), std::move(problem),
                                                 keepFile);
}

} // namespace nerevo::platform
