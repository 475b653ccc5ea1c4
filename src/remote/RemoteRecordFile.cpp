#include "remote/RemoteRecordFile.h"

#include "core/NerevoLog.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <chrono>
#include <cstdlib>

namespace nerevo {
namespace fs = std::filesystem;

namespace {

// A handful of records; anything much larger is not a record file.
constexpr std::size_t kMaxFileBytes = 4u << 20;

} // namespace

RemoteStoreLog sharedRemoteStoreLog() {
    return [](const LogRecord& record) { NerevoLog::write(record); };
}

namespace RemoteRecordDirectory {

fs::path url(const char* overrideDirectory, const fs::path& dataDir) {
    if (overrideDirectory != nullptr && *overrideDirectory != '\0') {
        return overrideDirectory;
    }
    return dataDir / "remote";
}

fs::path url() {
    return url(std::getenv("NEREVO_REMOTE_DIR"), platform::processPaths().dataDir);
}

} // namespace RemoteRecordDirectory

namespace RemoteRecordFileDetail {

void setAside(const fs::path& file, const RemoteStoreLog& log) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    fs::path aside = file;
    aside += ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    for (int n = 1; fs::exists(aside, ec) && n < 100; ++n) {
        aside = file;
        aside += ".corrupt-" + std::to_string(stamp) + "-" + std::to_string(n);
    }
    fs::rename(file, aside, ec);
    if (!log) {
        return;
    }
    LogRecord record;
    record.event = "nv.remote.store.corrupt";
    if (ec) {
        record.fields = {{"code", "store_unreadable"},
                         {"file", file.filename().string()},
                         {"error", ec.message()}};
        record.message = "记录文件无法读取，也无法另存";
    } else {
        record.fields = {{"code", "store_unreadable"},
                         {"file", file.filename().string()},
                         {"aside", aside.filename().string()}};
        record.message = "记录文件无法读取，已另存为 " + aside.filename().string();
    }
    log(record);
}

std::optional<std::vector<RemoteJson::Value>> readRecords(const fs::path& file,
                                                          const RemoteStoreLog& log) {
    platform::removeLeftoverTemporaries(file);
    std::error_code ec;
    const auto text = platform::readFileLimited(file, kMaxFileBytes, ec);
    if (!text) {
        if (ec != std::errc::no_such_file_or_directory) {
            setAside(file, log);
        }
        return std::nullopt;
    }
    const auto document = RemoteJson::parseObject(*text);
    if (!document) {
        setAside(file, log);
        return std::nullopt;
    }
    RemoteJson::Reader reader(*document);
    reader.integer<std::int64_t>("version");
    const auto& records = reader.raw("records");
    if (!reader.ok() || !records.is_array()) {
        setAside(file, log);
        return std::nullopt;
    }
    return std::vector<RemoteJson::Value>(records.begin(), records.end());
}

bool writeRecords(const fs::path& file, const std::vector<RemoteJson::Object>& records) {
    RemoteJson::Object envelope;
    envelope["version"] = 1;
    envelope["records"] = RemoteJson::Object::array();
    for (const auto& record : records) {
        envelope["records"].push_back(record);
    }
    const auto text = RemoteJson::serialize(envelope);
    if (!text) {
        return false;
    }
    std::error_code ec;
    if (!platform::ensurePrivateDirectory(file.parent_path(), ec)) {
        return false;
    }
    return platform::writeFileAtomically(file, *text, ec, 0600);
}

void logKeyFailure(const RemoteStoreLog& log, std::string_view code, std::string_view peerId,
                   platform::CredentialError error) {
    if (!log) {
        return;
    }
    LogRecord record;
    record.event = "nv.remote.key.fail";
    record.fields = {
        {"code", std::string(code)},
        {"peer", std::string(peerId.substr(0, 8))},
        {"error", error == platform::CredentialError::unavailable ? "unavailable" : "refused"}};
    record.message = std::string(platform::describe(error));
    log(record);
}

} // namespace RemoteRecordFileDetail

} // namespace nerevo
