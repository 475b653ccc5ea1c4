#pragma once

// Which jump is current, and who types. Every new run takes a new generation and so supersedes
// the older ones, which see it at their next check and stop; only typing is serialised: a run
// waits a short time for another run's typing to end before it types itself.

#include <cstdint>
#include <mutex>
#include <optional>

namespace nerevo {

class JumpCoordinator {
public:
    using Generation = std::uint64_t;

    // The one coordinator of this process, made on first use.
    static JumpCoordinator& shared();

    // The generation of a new run, which supersedes every older one.
    Generation beginJump();
    bool isCurrent(Generation generation) const;
    // Supersedes the running jump without starting one (the user pressed a key on a card).
    void supersede();
    // Takes the keyboard for the run when it is current and nobody else types, waiting up to
    // the given seconds (in 20 ms steps, the lock let go between them) for a typing run to end.
    bool claimTyping(Generation generation, double waitSeconds = 1.0);
    // Gives the keyboard back; a claim of another generation is left alone.
    void releaseTyping(Generation generation);
    void reset();

    // The keyboard held by one run for as long as this lives.
    class TypingClaim {
    public:
        TypingClaim(JumpCoordinator& coordinator, Generation generation, double waitSeconds = 1.0);
        ~TypingClaim();
        TypingClaim(const TypingClaim&) = delete;
        TypingClaim& operator=(const TypingClaim&) = delete;

        bool held() const { return held_; }
        void release();

    private:
        JumpCoordinator& coordinator_;
        Generation generation_;
        bool held_;
    };

private:
    mutable std::mutex mutex_;
    Generation generation_ = 0;
    std::optional<Generation> injectingGeneration_;
};

} // namespace nerevo
