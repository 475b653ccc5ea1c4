/*
 * Checks the two things the coordinator arbitrates: which jump is the current one, and which run
 * may type. beginJump hands out rising numbers, and a run must hold the latest one to be granted
 * the typing claim, which a single run owns at a time. A claim can wait for the owner to release
 * it, so the last two tests use a second thread and real time, with bounds wide enough for a slow
 * machine.
 */
#include "jump/JumpCoordinator.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(JumpCoordinator, EachJumpSupersedesTheOlderOnes) {
    JumpCoordinator coordinator;
    const auto first = coordinator.beginJump();
    EXPECT_EQ(first, 1u);
    EXPECT_TRUE(coordinator.isCurrent(first));
    const auto second = coordinator.beginJump();
    EXPECT_FALSE(coordinator.isCurrent(first));
    EXPECT_TRUE(coordinator.isCurrent(second));
    coordinator.supersede();
    EXPECT_FALSE(coordinator.isCurrent(second));
    // supersede uses up a number as well: the jumps had 1 and 2, supersede took 3, so the next
    // jump is 4.
    EXPECT_EQ(coordinator.beginJump(), 4u);
    coordinator.reset();
    EXPECT_EQ(coordinator.beginJump(), 1u);
}

TEST(JumpCoordinator, OnlyTheCurrentRunClaimsAndOnlyItsOwnerReleases) {
    JumpCoordinator coordinator;
    const auto stale = coordinator.beginJump();
    const auto current = coordinator.beginJump();
    EXPECT_FALSE(coordinator.claimTyping(stale, 0)) << "a superseded run never types";
    ASSERT_TRUE(coordinator.claimTyping(current, 0));

    coordinator.releaseTyping(stale); // not the claimant's: nothing changes
    // A newer jump makes current stale but does not take its claim away. Typing stays refused to
    // the new run until the owner releases, which it can still do after being superseded.
    const auto next = coordinator.beginJump();
    EXPECT_FALSE(coordinator.claimTyping(next, 0));
    coordinator.releaseTyping(current);
    EXPECT_TRUE(coordinator.claimTyping(next, 0));
}

TEST(JumpCoordinator, TheGuardReleasesItsClaim) {
    JumpCoordinator coordinator;
    const auto first = coordinator.beginJump();
    {
        JumpCoordinator::TypingClaim claim(coordinator, first, 0);
        EXPECT_TRUE(claim.held());
        JumpCoordinator::TypingClaim again(coordinator, first, 0);
        EXPECT_FALSE(again.held()) << "one claim at a time";
    }
    // With no wait this succeeds only because leaving the scope gave the first claim back.
    JumpCoordinator::TypingClaim claim(coordinator, first, 0);
    EXPECT_TRUE(claim.held());
    claim.release();
    EXPECT_FALSE(claim.held());
    EXPECT_TRUE(coordinator.claimTyping(first, 0));
}

TEST(JumpCoordinator, AClaimWaitsForTheTypingRunUpToItsWait) {
    JumpCoordinator coordinator;
    const auto older = coordinator.beginJump();
    ASSERT_TRUE(coordinator.claimTyping(older));
    const auto newer = coordinator.beginJump();

    // Released within the wait: the newer run gets the keyboard once it is free.
    const auto started = Clock::now();
    auto release = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(300ms);
        coordinator.releaseTyping(older);
    });
    EXPECT_TRUE(coordinator.claimTyping(newer, 1.0));
    const auto waited = Clock::now() - started;
    // The release comes after a 300 ms sleep, so the lower bound leaves 20 ms of slack. The upper
    // one is below the 1.0 s wait, which shows that the release ended it and not the timeout.
    EXPECT_GE(waited, 280ms);
    EXPECT_LT(waited, 800ms);
    release.get();

    // Never released: refused after about the wait.
    const auto third = coordinator.beginJump();
    const auto refusedAt = Clock::now();
    // newer owns the claim from above and keeps it, so this wait runs its full second.
    EXPECT_FALSE(coordinator.claimTyping(third, 1.0));
    EXPECT_GE(Clock::now() - refusedAt, 990ms);
    EXPECT_LT(Clock::now() - refusedAt, 1500ms);
}

TEST(JumpCoordinator, ASupersedeEndsAWaitingClaimAtItsNextLook) {
    JumpCoordinator coordinator;
    const auto typing = coordinator.beginJump();
    ASSERT_TRUE(coordinator.claimTyping(typing));
    const auto waiting = coordinator.beginJump();
    auto supersede = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(100ms);
        coordinator.supersede(); // from another thread, while the lock is let go
    });
    const auto started = Clock::now();
    // The typing run keeps its claim throughout, so only the supersede at 100 ms can end a 5 s
    // wait this early.
    EXPECT_FALSE(coordinator.claimTyping(waiting, 5.0));
    EXPECT_LT(Clock::now() - started, 500ms);
    supersede.get();
}
