#include "platform/linux/x11/PostedKeyJournal.h"

#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo::platform;
using x11::PostedKeyJournal;

TEST(PostedKeyJournal, ClaimsTheOldestMatchingNoteOnce) {
    fake::ManualClock clock;
    PostedKeyJournal journal(clock);
    journal.record(38, true, 1);
    journal.record(38, false, 2);
    journal.record(38, true, 3);

    EXPECT_EQ(journal.claim(39, true, true), std::nullopt) << "another key";
    EXPECT_EQ(journal.claim(38, true, true), 1u);
    EXPECT_EQ(journal.claim(38, true, std::nullopt), 3u) << "device unknown";
    EXPECT_EQ(journal.claim(38, true, true), std::nullopt) << "each note is claimed once";
    EXPECT_EQ(journal.claim(38, false, false), std::nullopt) << "a real keyboard's key";
    EXPECT_EQ(journal.claim(38, false, true), 2u) << "the real key left the note alone";
}

TEST(PostedKeyJournal, NotesExpireAfterTheWindow) {
    fake::ManualClock clock;
    PostedKeyJournal journal(clock);
    journal.record(10, true, 7);
    journal.record(11, true, 8);
    clock.advance(PostedKeyJournal::kMatchWindow);
    EXPECT_EQ(journal.claim(10, true, true), 7u) << "the window's end still counts";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(journal.claim(11, true, true), std::nullopt);
}

TEST(PostedKeyJournal, KeepsOnlyTheNewestNotes) {
    fake::ManualClock clock;
    PostedKeyJournal journal(clock);
    journal.record(20, true, 1);
    for (std::size_t i = 0; i < PostedKeyJournal::kCapacity; ++i) {
        journal.record(21, true, 2);
    }
    EXPECT_EQ(journal.claim(20, true, true), std::nullopt);
    EXPECT_EQ(journal.claim(21, true, true), 2u);
}

// A window tells one key per note, apart from the raw monitor's claims: the posted key is the
// program's, the same key pressed by the user right after it is the user's.
TEST(PostedKeyJournal, TellsAWindowEachPostedKeyOnce) {
    fake::ManualClock clock;
    PostedKeyJournal journal(clock);
    journal.record(30, true, 5);
    journal.record(30, true, 5);
    EXPECT_FALSE(journal.wasPosted(30, false));
    EXPECT_FALSE(journal.wasPosted(31, true));
    // The raw monitor still gets its note, and a claimed note is still known as posted.
    EXPECT_EQ(journal.claim(30, true, true), 5u);
    EXPECT_TRUE(journal.wasPosted(30, true));
    EXPECT_TRUE(journal.wasPosted(30, true));
    EXPECT_FALSE(journal.wasPosted(30, true)) << "a third press is the user's";
    EXPECT_EQ(journal.claim(30, true, true), 5u) << "the monitor's claims are its own";

    journal.record(32, true, 5);
    clock.advance(PostedKeyJournal::kMatchWindow + std::chrono::milliseconds(1));
    EXPECT_FALSE(journal.wasPosted(32, true)) << "too late to be the posted one";
}
