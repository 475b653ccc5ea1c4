#include "capture/ClipboardCopyMonitor.h"

#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInput.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::fake::FakeImageDecoder;
using platform::fake::FakePasteboard;
using Content = ClipboardCopyMonitor::CopiedContent;

namespace {

struct MonitorTest : ::testing::Test {
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log/log.txt"};
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue main{&clock};
    platform::fake::ManualSerialQueue scanQueue;
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeKeyboard keys{main};
    FakePasteboard pasteboard{&clock};
    FakeImageDecoder decoder;
    std::function<void()> duringFallbackSleep;
    ClipboardFallback fallback{pasteboard, keys, workspace, clock, [this](platform::Duration d) {
                                   if (auto hook = std::exchange(duringFallbackSleep, nullptr)) {
                                       hook();
                                   }
                                   clock.advance(d);
                               }};
    std::shared_ptr<ClipboardCopyMonitor> monitor =
        ClipboardCopyMonitor::create({pasteboard, decoder, fallback, main, &scanQueue,
                                      [this](platform::Duration d) { clock.advance(d); }, &log});
    std::vector<Content> copies;

    void SetUp() override {
        monitor->setOnCopy([this](const Content& content) { copies.push_back(content); });
    }
    void startWith(bool trigger, bool images) {
        AppSettings settings;
        settings.enableCommandCTrigger = trigger;
        settings.ocrClipboardImageEnabled = images;
        monitor->applySettings(settings);
        monitor->start();
        scanQueue.runAll();
    }
    // One poll: the tick, its scan and the result on the main queue.
    void poll() {
        main.advance(ClipboardCopyMonitor::pollInterval);
        scanQueue.runAll();
        main.runPending();
    }
    void copy(std::vector<std::pair<std::string, std::string>> data) {
        pasteboard.copy({FakePasteboard::item(std::move(data))});
    }
    int misses() {
        std::ifstream in(log.logURL());
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        int count = 0;
        for (std::size_t at = text.find("nv.cap.clipboard.miss"); at != std::string::npos;
             at = text.find("nv.cap.clipboard.miss", at + 1)) {
            ++count;
        }
        return count;
    }
    std::string lastLogLine() {
        std::ifstream in(log.logURL());
        std::string line, last;
        while (std::getline(in, line)) {
            last = line;
        }
        return last;
    }
};

const std::string kPng = FakeImageDecoder::image(40, 30, 0, 'p');

} // namespace

TEST_F(MonitorTest, ReportsEachNewCopyButNotWhatWasThereAtStart) {
    copy({{"public.utf8-plain-text", "already there"}});
    startWith(true, true);
    poll();
    EXPECT_TRUE(copies.empty());

    // The same text twice is two copies; the text comes trimmed.
    copy({{"public.utf8-plain-text", " 贵州茅台\n"}});
    poll();
    copy({{"public.utf8-plain-text", " 贵州茅台\n"}});
    poll();
    poll(); // nothing new
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].text, "贵州茅台");
    EXPECT_FALSE(copies[1].image);

    // Text with an image attaches it, with the data's fingerprint, when both switches are on.
    copy({{"public.utf8-plain-text", "600519"}, {"public.png", kPng}});
    poll();
    ASSERT_EQ(copies.size(), 3u);
    ASSERT_TRUE(copies[2].image);
    EXPECT_EQ(copies[2].image->width, 40);
    EXPECT_EQ(copies[2].imageHash, ClipboardImageReader::pasteboardImageHash(pasteboard));
}

TEST_F(MonitorTest, WhereTheDisplayTellsOfChangesEachIsScannedWithoutATimer) {
    pasteboard.setTellsChanges(true);
    copy({{"public.utf8-plain-text", "already there"}});
    startWith(true, false);
    EXPECT_TRUE(monitor->isListening());
    EXPECT_EQ(main.activeTimers(), 0u);

    // Another copy made while the scan of one runs is scanned after it.
    copy({{"public.utf8-plain-text", "first"}});
    pasteboard.copyAfterNextRead("public.utf8-plain-text", {FakePasteboard::textItem("second")});
    main.runPending(); // the notice's tick
    scanQueue.runAll();
    main.runPending();
    scanQueue.runAll();
    main.runPending();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].text, "first");
    EXPECT_EQ(copies[1].text, "second");

    monitor->stop();
    copy({{"public.utf8-plain-text", "after the stop"}});
    main.runPending();
    scanQueue.runAll();
    main.runPending();
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_FALSE(monitor->isWatching());
}

TEST_F(MonitorTest, OwnCopiesAndTheirGraceArePassedBy) {
    startWith(true, false);
    copy({{"public.utf8-plain-text", "during"}});
    // The scan runs while a fallback of this program is still waiting.
    duringFallbackSleep = [this] { poll(); };
    EXPECT_FALSE(fallback.waitForCopy(pasteboard.changeCount(), 100ms));
    EXPECT_TRUE(copies.empty());

    clock.advance(400ms); // the poll moves 0.3 s more: 0.7 s after the end
    copy({{"public.utf8-plain-text", "within the grace"}});
    poll();
    EXPECT_TRUE(copies.empty());

    clock.advance(200ms);
    copy({{"public.utf8-plain-text", "after"}});
    poll();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].text, "after");
}

TEST_F(MonitorTest, WhatIsDeliveredFollowsTheSwitches) {
    struct Case {
        const char* name;
        bool trigger, images;
        std::vector<std::pair<std::string, std::string>> data;
        std::optional<std::string> text;
        bool image;
    };
    const Case cases[] = {
        {"text, trigger off, images on",
         false,
         true,
         {{"public.utf8-plain-text", "abc"}},
         "abc",
         false},
        {"text and image, trigger off",
         false,
         true,
         {{"public.utf8-plain-text", "abc"}, {"public.png", kPng}},
         "abc",
         false},
        {"text and image, images off",
         true,
         false,
         {{"public.utf8-plain-text", "abc"}, {"public.png", kPng}},
         "abc",
         false},
        {"image only", false, true, {{"public.png", kPng}}, std::nullopt, true},
        {"image only, images off", true, false, {{"public.png", kPng}}, std::nullopt, false},
        {"a password manager's copy",
         true,
         true,
         {{"public.utf8-plain-text", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copies.clear();
        startWith(c.trigger, c.images);
        copy(c.data);
        poll();
        if (!c.text && !c.image) {
            EXPECT_TRUE(copies.empty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].text, c.text);
        EXPECT_EQ(bool(copies[0].image), c.image);
        EXPECT_EQ(copies[0].imageHash.has_value(), c.image);
    }
}

TEST_F(MonitorTest, TextThatFollowsAnImageWithinTheWaitWins) {
    const struct {
        bool trigger;
        std::string late;
        std::optional<std::string> text;
        bool image;
    } cases[] = {
        {true, "  茅台 ", "茅台", true},
        {false, "茅台\n", "茅台", false},
        {true, " \n ", std::nullopt, false}, // a blank text copy: dropped without a log
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late);
        copies.clear();
        startWith(c.trigger, true);
        copy({{"public.png", kPng}});
        pasteboard.copyAt(clock.monotonicNow() + ClipboardCopyMonitor::pollInterval + 200ms,
                          {FakePasteboard::textItem(c.late)}, false);
        poll();
        EXPECT_EQ(copies.size(), c.text ? 1u : 0u);
        if (!copies.empty()) {
            EXPECT_EQ(copies[0].text, c.text);
            EXPECT_EQ(bool(copies[0].image), c.image);
        }
    }
    EXPECT_EQ(misses(), 0);
}

TEST_F(MonitorTest, UnrecognisedTypesAreLoggedOncePerList) {
    startWith(true, false);
    copy({{"public.png", kPng}, {"image/x-custom", "?"}});
    poll();
    copy({{"image/x-custom", "?"}, {"public.png", "another image"}});
    poll();
    EXPECT_EQ(misses(), 1);
    EXPECT_NE(lastLogLine().find("code=cap_clipboard_unrecognized"), std::string::npos);
    EXPECT_NE(lastLogLine().find("types=image/x-custom,_public.png"), std::string::npos)
        << lastLogLine(); // sorted, joined with ", " (the log writes spaces as "_")

    // Blank text without an image is another list.
    copy({{"public.utf8-plain-text", " \t"}});
    poll();
    EXPECT_EQ(misses(), 2);

    // An image type with data no decoder reads, and no text: nothing, and the list is logged.
    startWith(false, true);
    copy({{"public.tiff", "not an image"}});
    poll();
    EXPECT_EQ(misses(), 3);
    EXPECT_TRUE(copies.empty());
}

TEST_F(MonitorTest, AScanBegunBeforeARestartIsDropped) {
    startWith(true, true);
    copy({{"public.utf8-plain-text", "old scan"}});
    main.advance(ClipboardCopyMonitor::pollInterval); // the scan is queued, not run
    monitor->stop();
    monitor->start();
    scanQueue.runAll();
    main.runPending();
    EXPECT_TRUE(copies.empty());

    // The flag was cleared: the next tick scans again.
    copy({{"public.utf8-plain-text", "new"}});
    poll();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].text, "new");

    // While a scan is in flight further ticks do nothing.
    copy({{"public.utf8-plain-text", "slow"}});
    main.advance(ClipboardCopyMonitor::pollInterval * 3);
    EXPECT_EQ(scanQueue.pending(), 1u);
}

TEST_F(MonitorTest, SettingsStartAndStopOnlyWhenTheirSwitchesChange) {
    AppSettings settings;
    settings.enableCommandCTrigger = false;
    settings.ocrClipboardImageEnabled = false;
    monitor->applySettings(settings); // the default has images on: a change, so it stops
    EXPECT_FALSE(monitor->isWatching());
    monitor->start();
    EXPECT_FALSE(monitor->isWatching()); // neither switch on: stays idle

    settings.enableCommandCTrigger = true;
    monitor->applySettings(settings);
    ASSERT_TRUE(monitor->isWatching());
    scanQueue.runAll();

    // An unrelated field neither restarts (which would take a new baseline) nor stops.
    copy({{"public.utf8-plain-text", "kept"}});
    settings.selectionDelay = 0.5;
    settings.autoDismissSeconds = 9;
    monitor->applySettings(settings);
    EXPECT_EQ(scanQueue.pending(), 0u);
    poll();
    ASSERT_EQ(copies.size(), 1u);

    settings.enableCommandCTrigger = false;
    monitor->applySettings(settings);
    EXPECT_FALSE(monitor->isWatching());
    EXPECT_EQ(main.activeTimers(), 0u);

    // Gone: a queued scan does nothing.
    monitor->applySettings(AppSettings{});
    main.advance(ClipboardCopyMonitor::pollInterval);
    monitor.reset();
    scanQueue.runAll();
    main.runPending();
    EXPECT_EQ(copies.size(), 1u);
}
