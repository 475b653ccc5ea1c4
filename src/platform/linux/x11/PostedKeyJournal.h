#pragma once

#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace nerevo::platform::x11 {

// X key events carry no field for their poster's own use. The key poster therefore notes
// every event before it posts it, and a received event counts as one of them when it matches
// a note not yet claimed: same key code, same direction, within a short window, and (where
// the display says which device sent it) from the XTEST device that posted events come from.
class PostedKeyJournal {
public:
    static constexpr std::chrono::milliseconds kMatchWindow{1000};
    static constexpr std::size_t kCapacity = 256;

    explicit PostedKeyJournal(const Clock& clock = systemClock())
        : clock_(clock) {}

    // The journal of this process, shared by its posters and monitors.
    static std::shared_ptr<PostedKeyJournal> shared();

    void record(std::uint8_t keycode, bool keyDown, std::uint64_t sourceUserData);
    // The user data of the oldest matching note, which this claims; none when no note
    // matches or the event came from another device than XTEST.
    std::optional<std::uint64_t> claim(std::uint8_t keycode, bool keyDown,
                                       std::optional<bool> fromXTestDevice);
    // Whether such an event was noted within the window: how a window of this program, which
    // sees the key apart from the raw monitors, tells its own posted keys. Each note answers for
    // one key that reached a window (the oldest first), claimed by a monitor or not, so that the
    // user pressing the same key a moment later is the user.
    bool wasPosted(std::uint8_t keycode, bool keyDown);
    // How many events were ever noted, claimed and expired ones included.
    std::size_t recorded() const;

private:
    struct Note {
        std::uint8_t keycode;
        bool keyDown;
        std::uint64_t sourceUserData;
        std::chrono::steady_clock::time_point at;
        bool claimed;
        bool reachedWindow = false;
    };
    void dropExpired(std::chrono::steady_clock::time_point now);

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::deque<Note> notes_;
    std::size_t recorded_ = 0;
};

} // namespace nerevo::platform::x11
