#pragma once

// The fingerprints of the last copied images that were recognised, so that the same image is
// not recognised twice. First in, first out. Safe on any thread.

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace nerevo {

class ClipboardImageDeduplicator {
public:
    // At least one fingerprint is kept.
    explicit ClipboardImageDeduplicator(int limit);
    // Eight fingerprints, for the whole process.
    static ClipboardImageDeduplicator& shared();

    bool contains(std::string_view fingerprint) const;
    // A fingerprint already known keeps its place.
    void remember(std::string_view fingerprint);

private:
    const std::size_t limit_;
    mutable std::mutex lock_;
    std::deque<std::string> order_;
    std::set<std::string, std::less<>> seen_;
};

} // namespace nerevo
