#pragma once

// The JSON file behind each cross-device store: {"version": 1, "records": [...]}, decoded as a
// whole or not at all, written by replacing the whole file.

#include "core/LogLevel.h"
#include "platform/CredentialStore.h"
#include "remote/RemoteJson.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerevo {

// Where the stores hand their log events; the shared log unless a test says otherwise.
using RemoteStoreLog = std::function<void(const LogRecord&)>;
RemoteStoreLog sharedRemoteStoreLog();

namespace RemoteRecordDirectory {
// "NEREVO_REMOTE_DIR" when it is set and not empty, else "remote" in the application support
// folder. Read anew on every call.
std::filesystem::path url();
std::filesystem::path url(const char* overrideDirectory, const std::filesystem::path& dataDir);
} // namespace RemoteRecordDirectory

namespace RemoteRecordFileDetail {
// The record objects of the file in file order; none when the file is missing, unreadable or
// not a record file. Temporary files that saves of ended processes left are removed first. A file
// that exists but does not read is set aside (renamed to
// "<name>.corrupt-<time>" and logged) so that the next save cannot destroy it.
std::optional<std::vector<RemoteJson::Value>> readRecords(const std::filesystem::path& file,
                                                          const RemoteStoreLog& log);
// Sets aside a file whose records did not decode.
void setAside(const std::filesystem::path& file, const RemoteStoreLog& log);
// Writes the envelope of the records, owner-only, replacing the file in one step.
bool writeRecords(const std::filesystem::path& file,
                  const std::vector<RemoteJson::Object>& records);
// "nv.remote.key.fail": a key entry of the credential store could not be read, stored or deleted.
void logKeyFailure(const RemoteStoreLog& log, std::string_view code, std::string_view peerId,
                   platform::CredentialError error);
} // namespace RemoteRecordFileDetail

template <class Record>
class RemoteRecordFile {
public:
    using Map = std::map<std::string, Record>;
    using PeerIdOf = std::function<std::string(const Record&)>;

    // "<stem>.json", or "<stem>-<instance>.json" with an instance name, in the directory.
    RemoteRecordFile(std::string_view stem, std::string_view instance, PeerIdOf peerId,
                     std::filesystem::path directory, RemoteStoreLog log)
        : url_(std::move(directory) / (fileStem(stem, instance) + ".json"))
        , peerId_(std::move(peerId))
        , log_(std::move(log)) {}

    static std::string fileStem(std::string_view stem, std::string_view instance) {
        std::string name(stem);
        if (!instance.empty()) {
            name.append("-").append(instance);
        }
        return name;
    }

    const std::filesystem::path& url() const { return url_; }

    // Every record by peer id (a later record of the same peer wins); empty on any failure.
    Map load() const {
        Map map;
        const auto values = RemoteRecordFileDetail::readRecords(url_, log_);
        if (!values) {
            return map;
        }
        for (const auto& value : *values) {
            auto record = Record::fromJson(value);
            if (!record) {
                RemoteRecordFileDetail::setAside(url_, log_);
                return {};
            }
            map.insert_or_assign(peerId_(*record), std::move(*record));
        }
        return map;
    }

    bool save(const Map& map) const {
        std::vector<RemoteJson::Object> records;
        records.reserve(map.size());
        for (const auto& [peerId, record] : map) {
            records.push_back(record.toJson());
        }
        return RemoteRecordFileDetail::writeRecords(url_, records);
    }

private:
    std::filesystem::path url_;
    PeerIdOf peerId_;
    RemoteStoreLog log_;
};

} // namespace nerevo
