#include "jump/JumpCoordinator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

namespace nerevo {

namespace {

using namespace std::chrono_literals;

constexpr auto kClaimPoll = 20ms;

void advance(JumpCoordinator::Generation& generation) {
    // Unreachable in practice; a generation that wrapped around would make an old run current.
    if (generation == std::numeric_limits<JumpCoordinator::Generation>::max()) {
        std::abort();
    }
    ++generation;
}

} // namespace

JumpCoordinator& JumpCoordinator::shared() {
    static auto* coordinator = new JumpCoordinator(); // lives until the process ends
    return *coordinator;
}

JumpCoordinator::Generation JumpCoordinator::beginJump() {
    std::lock_guard lock(mutex_);
    advance(generation_);
    return generation_;
}

bool JumpCoordinator::isCurrent(Generation generation) const {
    std::lock_guard lock(mutex_);
    return generation == generation_;
}

void JumpCoordinator::supersede() {
    std::lock_guard lock(mutex_);
    advance(generation_);
}

bool JumpCoordinator::claimTyping(Generation generation, double waitSeconds) {
    const double wait = std::isfinite(waitSeconds) ? std::clamp(waitSeconds, 0.0, 3600.0) : 0.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(wait));
    std::unique_lock lock(mutex_);
    while (injectingGeneration_ && generation == generation_ &&
           std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        std::this_thread::sleep_for(kClaimPoll);
        lock.lock();
    }
    if (generation == generation_ && !injectingGeneration_) {
        injectingGeneration_ = generation;
        return true;
    }
    return false;
}

void JumpCoordinator::releaseTyping(Generation generation) {
    std::lock_guard lock(mutex_);
    if (injectingGeneration_ == generation) {
        injectingGeneration_.reset();
    }
}

void JumpCoordinator::reset() {
    std::lock_guard lock(mutex_);
    generation_ = 0;
    injectingGeneration_.reset();
}

JumpCoordinator::TypingClaim::TypingClaim(JumpCoordinator& coordinator, Generation generation,
                                          double waitSeconds)
    : coordinator_(coordinator)
    , generation_(generation)
    , held_(coordinator.claimTyping(generation, waitSeconds)) {}

JumpCoordinator::TypingClaim::~TypingClaim() {
    release();
}

void JumpCoordinator::TypingClaim::release() {
    if (held_) {
        coordinator_.releaseTyping(generation_);
        held_ = false;
    }
}

} // namespace nerevo
