#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo::platform {

// The per-user preferences ("user defaults"): typed values by key. A value read with the
// wrong type reads as absent; a whole number also reads as a number. Every change is saved at once
// on the caller's thread, while other threads go on reading; the setters return false when the
// save failed (the value is still held in memory for this run).
class Preferences {
public:
    struct Data {
        std::string bytes;
        bool operator==(const Data&) const = default;
    };
    using Value =
        std::variant<Data, std::string, std::vector<std::string>, std::int64_t, bool, double>;
    using Map = std::map<std::string, Value, std::less<>>;

    virtual ~Preferences() = default;

    std::optional<std::string> data(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    bool contains(std::string_view key) const;

    bool setData(std::string_view key, std::string bytes);
    bool setString(std::string_view key, std::string text);
    bool setStringList(std::string_view key, std::vector<std::string> list);
    bool setInteger(std::string_view key, std::int64_t value);
    bool setFlag(std::string_view key, bool value);
    // A number that is not finite is refused (false) and nothing changes.
    bool setNumber(std::string_view key, double value);
    bool remove(std::string_view key);

    // What went wrong when the stored values were read, for the caller to log; empty when
    // they read cleanly (or nothing was stored yet).
    const std::string& loadProblem() const { return loadProblem_; }

    // Opens the store kept in one JSON file, first removing the temporary files that saves of
    // ended processes left beside it. A file that does not read as a preferences file is
    // set aside beside it (".corrupt-<time>") and the store starts empty. A file that cannot be
    // read at all is left alone: the store starts empty and saves nothing in this run.
    static std::unique_ptr<Preferences> openFile(const std::filesystem::path& file);

protected:
    explicit Preferences(Map initial = {}, std::string loadProblem = {})
        : loadProblem_(std::move(loadProblem))
        , values_(std::move(initial)) {}
    // Saves the whole map; called one at a time, never with the values' lock held.
    virtual bool persist(const Map& values) = 0;

private:
    template <typename T>
    std::optional<T> get(std::string_view key) const;
    bool set(std::string_view key, std::optional<Value> value);

    std::string loadProblem_;
    mutable std::mutex mutex_;
    Map values_;
    std::uint64_t changes_ = 0;
    std::mutex saveMutex_;
    std::uint64_t savedChange_ = 0;
    bool lastSaveOk_ = true;
};

} // namespace nerevo::platform
