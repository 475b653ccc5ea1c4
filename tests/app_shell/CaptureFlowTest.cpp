// Captured text to the card or a direct jump, over the real recogniser and the bundled lexicon,
// with a recording card and a manual clock.

#include "ShellFixture.h"
#include "capture/ClipboardImageDeduplicator.h"
#include "recognition/FalsePositiveBlocklist.h"

namespace nerevo::test {
namespace {

using namespace std::chrono_literals;

// Feeds selections, copied content and framed regions into the delegate's CaptureFlow and checks
// what reaches the recording card, the journal, the summary and the usage counts. Nothing moves by
// itself: the clock advances only when told to, image recognition runs when its queue is run, and
// its result arrives at the next runMain. A test that sends the same text again to have it handled
// must first advance the clock past the repeat window, or the text is dropped as a repeat.
constexpr const char* kMoutai = "今天买了贵州茅台 600519";

class CaptureFlowTest : public ::testing::Test {
protected:
    // make() comes last, so that trust and the front application are in place when the delegate is
    // made.
    CaptureFlowTest() {
        f.accessibility.setTrusted(true);
        f.workspace.bringToFront({77, "org.example.Editor", "编辑器", false});
        f.make();
    }
    CaptureFlow& capture() { return f.delegate->capture(); }
    void captured(const std::string& text, const std::string& source = "AX 通知",
                  bool fromImage = false) {
        capture().handleCapturedText(text, "编辑器", source, platform::Point{10, 20}, std::nullopt,
                                     fromImage, true);
    }
    SelectionObserver::Event event(const std::string& text) {
        SelectionObserver::Event e;
        e.appName = "编辑器";
        e.bundleIdentifier = "org.example.Editor";
        e.text = text;
        e.source = "AX 通知";
        e.selectionRect = platform::Rect{100, 200, 80, 20};
        return e;
    }
    void change(const AppSettingsStore::Change& edit) { f.delegate->settingsStore().update(edit); }
    std::size_t shown() const { return f.card->shown.size(); }
    std::string summary() const { return f.delegate->lastSelectionSummary(); }
    // 4 by 4 pixels of four bytes make the 64 bytes, and the shade fills the alpha byte too.
    static std::shared_ptr<platform::Image> image(std::uint8_t shade) {
        auto made = std::make_shared<platform::Image>(4, 4);
        made->rgba.assign(64, shade);
        return made;
    }
    // Sets what the recogniser will answer, so it has to be called before the recognition queue is
    // run; queuing the image earlier does no harm.
    void recognisedLines(const std::string& text) {
        f.textRecognizer.setResult(
            std::vector<platform::TextObservation>{{{0.1, 0.5, 0.8, 0.1}, {{text, 0.9}}}});
    }
    platform::fake::ManualSerialQueue& ocrQueue() { return *f.queues["dev.nerevo.clipboard.ocr"]; }

    ShellFixture f;
};

TEST_F(CaptureFlowTest, RepeatsWithinOneAndAHalfSecondsAreHandledOnce) {
    struct Step {
        const char* text;
        const char* source;
        platform::Duration after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::size_t cards;
    };
    // Each delay counts from the step before. 1400 ms is still a repeat and exactly 1500 ms no
    // longer is. Text and source must both match, and only the latest capture is remembered: in
    // the last case the first text returns after 200 ms in all and is still handled, because
    // another came between.
    const std::vector<Case> cases = {
        {"same text and source at once", {{kMoutai, "轮询", 0s}, {kMoutai, "轮询", 1400ms}}, 1},
        {"again after 1.5 s", {{kMoutai, "轮询", 0s}, {kMoutai, "轮询", 1500ms}}, 2},
        {"another source", {{kMoutai, "轮询", 0s}, {kMoutai, "Ctrl+C", 100ms}}, 2},
        {"another text between",
         {{kMoutai, "轮询", 0s}, {"平安银行", "轮询", 100ms}, {kMoutai, "轮询", 100ms}},
         3},
    };
    for (const Case& c : cases) {
        ShellFixture g;
        g.make();
        for (const Step& step : c.steps) {
            g.clock.advance(step.after);
            g.delegate->capture().handleCapturedText(step.text, "编辑器", step.source, {},
                                                     std::nullopt, false, true);
        }
        EXPECT_EQ(g.card->shown.size(), c.cards) << c.name;
    }
}

TEST_F(CaptureFlowTest, TheCountIsSavedByTheUsageWriterAfterTheCardAndAFailingDiskStopsNoCard) {
    platform::fake::ManualSerialQueue& usageWriter = *f.queues["dev.nerevo.usage.save"];
    f.defaults.setFailSaves(true);
    const int saves = f.defaults.saves();
    capture().handleSelectionEvent(event(kMoutai));
    ASSERT_EQ(shown(), 1u);
    EXPECT_EQ(f.defaults.saves(), saves) << "no save on the road to the card";
    // The detection is counted in memory at once and only its save waits on the writer's queue.
    // The saves counter goes up for a failed attempt too, hence one more after the queue has run.
    EXPECT_EQ(usageWriter.pending(), 1u);
    EXPECT_EQ(f.delegate->usage().today().detections, 1);
    usageWriter.runAll(); // the writer's save fails
    EXPECT_EQ(f.defaults.saves(), saves + 1);

    f.clock.advance(2s);
    capture().handleSelectionEvent(event("平安银行"));
    EXPECT_EQ(shown(), 2u);
    EXPECT_EQ(f.delegate->usage().today().detections, 2) << "the count is kept for this run";
}

TEST_F(CaptureFlowTest, SelectionsAreTrimmedCutAndSkippedBeforeRecognition) {
    // Blank text ends without a skip line, so the single line found below belongs to the excluded
    // application.
    capture().handleSelectionEvent(event(" \n\t "));
    change([](AppSettings& s) { s.excludedApps = {{"org.example.Editor", "编辑器"}}; });
    capture().handleSelectionEvent(event(kMoutai));
    EXPECT_EQ(f.journal.logLines("nv.cap.skip").size(), 1u);
    EXPECT_NE(f.journal.logLines("nv.cap.skip")[0].find("cap_excluded_app"), std::string::npos);
    EXPECT_TRUE(f.journal.logLines("nv.recog.hit").empty());
    EXPECT_TRUE(f.journal.logLines("nv.recog.miss").empty());
    change([](AppSettings& s) { s.excludedApps.clear(); });

    // The 201st character is cut before recognition and before the repeat test.
    std::string filler;
    for (int i = 0; i < 200; ++i) {
        filler += "é"; // e and a combining accent: one character of three bytes
    }
    // Both texts have 206 characters and differ only in the last six. Cut to 200 they are equal,
    // and as the clock stands still the second is a repeat: one miss, not two. The cut counts
    // characters, as 200 bytes would end inside the 67th.
    capture().handleSelectionEvent(event(filler + "600519"));
    capture().handleSelectionEvent(event(filler + "000001"));
    EXPECT_EQ(shown(), 0u);
    EXPECT_EQ(f.journal.logLines("nv.recog.miss").size(), 1u);
    EXPECT_NE(f.journal.logLines("nv.recog.miss")[0].find("chars=200"), std::string::npos);

    f.clock.advance(2s);
    capture().handleSelectionEvent(event(kMoutai));
    ASSERT_EQ(shown(), 1u);
    EXPECT_EQ(f.card->shown[0].selection, (platform::Rect{100, 200, 80, 20}));
    // The summary quotes the first 12 characters, which ends the code at 600. The name and the
    // code mean the same stock, so they make one hit.
    EXPECT_EQ(summary(), "上次选区：今天买了贵州茅台 600…（1 条命中，0 条被跳过）");
}

TEST_F(CaptureFlowTest, WithoutAccessibilityOrWhilePausedNothingIsRead) {
    f.accessibility.setTrusted(false);
    capture().handleSelectionEvent(event(kMoutai));
    EXPECT_EQ(summary(), "辅助功能未开启，暂不取词");
    EXPECT_NE(f.journal.logLines("nv.cap.skip").at(0).find("cap_no_accessibility"),
              std::string::npos);
    // Trust is given back first, so that the next event meets the pause and not the missing trust.
    f.accessibility.setTrusted(true);
    f.delegate->togglePause();
    capture().handleSelectionEvent(event(kMoutai));
    EXPECT_EQ(shown(), 0u);
}

TEST_F(CaptureFlowTest, MarksCountOnlyWhileTheOptionIsOn) {
    captured("平安银行");
    ASSERT_EQ(shown(), 1u);
    // A copy, as the next card shown may move the elements of the list it comes from.
    const StockHit hit = f.card->shown[0].hits.at(0);
    change([&hit](AppSettings& s) {
        s.falsePositiveMarks = FalsePositiveBlocklist::addMark({}, hit);
        s.showNotThis = false;
    });
    f.clock.advance(2s);
    captured("平安银行");
    EXPECT_EQ(shown(), 2u) << "marks are off with the option";

    change([](AppSettings& s) { s.showNotThis = true; });
    f.clock.advance(2s);
    captured("平安银行");
    EXPECT_EQ(shown(), 2u);
    EXPECT_EQ(f.card->dismissalsAfterUse, 1);
    EXPECT_EQ(summary(), "上次选区：平安银行…（1 条命中，1 条被跳过）");
    // A hit held back by a mark is still a hit, so it does not count as a miss.
    EXPECT_EQ(f.delegate->usage().today().misses, 0);
    EXPECT_NE(f.journal.logLines("nv.recog.hit").back().find("blocked=，1 只被跳过"),
              std::string::npos);
}

TEST_F(CaptureFlowTest, DirectJumpsOnlyForOneMatchedText) {
    change([](AppSettings& s) { s.hitAction = HitAction::jumpDirectly; });
    f.runningTargets = {"ths"};

    captured("贵州茅台和 000001");
    EXPECT_EQ(shown(), 1u) << "two matches of different kinds show the card";

    // One matched text with two listings: the journal says hits=2 and the jump still happens. What
    // decides is the number of matched texts, not of hits. The jump itself waits for the workers
    // to run.
    captured("中信证券");
    EXPECT_EQ(shown(), 1u);
    f.workers.runAll();
    EXPECT_EQ(f.jumpedCodes, std::vector<std::string>{"600030"}) << "the first listing";
    const auto hits = f.journal.logLines("nv.recog.hit");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NE(hits[2].find("hits=2"), std::string::npos);
    EXPECT_NE(hits[2].find("stock=600030"), std::string::npos);
    EXPECT_NE(hits[2].find("直接跳转，触发文本内容不记入日志"), std::string::npos);
}

TEST_F(CaptureFlowTest, CopiedTextThatFindsNothingFallsBackToItsImage) {
    change([](AppSettings& s) {
        s.enableCommandCTrigger = true;
        s.ocrClipboardImageEnabled = true;
    });
    const auto picture = image(0x40);
    // With text beside it the image is only held back. It goes to recognition once the text has
    // come through and found nothing, so the order of these two calls matters.
    capture().handleCopiedContent({"没有股票的一句话", picture, std::string("hash-1")});
    EXPECT_TRUE(capture().hasPendingFallbackImage());
    // The observer's copy trigger delivers the text back with the source "Ctrl+C".
    captured("没有股票的一句话", "Ctrl+C");
    EXPECT_FALSE(capture().hasPendingFallbackImage());
    EXPECT_EQ(f.journal.logLines("nv.cap.fallback.ok").size(), 1u);
    recognisedLines("贵州茅台");
    ASSERT_EQ(ocrQueue().runAll(), 1);
    f.runMain();
    ASSERT_EQ(shown(), 1u);
    // The hash outlives the capture in a shared object, so the tests here use different hashes and
    // do not meet each other's images as seen.
    EXPECT_TRUE(ClipboardImageDeduplicator::shared().contains("hash-1"));

    // The same image again: seen.
    f.clock.advance(2s);
    capture().handleCopiedContent({"没有股票的一句话", picture, std::string("hash-1")});
    captured("没有股票的一句话", "Ctrl+C");
    EXPECT_EQ(ocrQueue().runAll(), 0);
    EXPECT_NE(f.journal.logLines("nv.cap.skip").back().find("cap_image_seen"), std::string::npos);
}

TEST_F(CaptureFlowTest, ARegionFramedDuringImageRecognitionMakesItStale) {
    change([](AppSettings& s) { s.ocrClipboardImageEnabled = true; });
    capture().handleCopiedContent({std::nullopt, image(0x41), std::string("hash-2")});
    recognisedLines("平安银行");
    ASSERT_EQ(ocrQueue().runAll(), 1); // its result waits for the main queue
    // The region overtakes a recognition that is finished but not yet delivered. When runMain
    // delivers it, the result is dropped as stale, so the only card is for the region's 600519 and
    // none comes for the image's text.
    capture().handleRegionText("  贵州茅台  ", platform::Rect{0, 0, 50, 50});
    f.runMain();
    EXPECT_EQ(f.journal.logLines("nv.ocr.result.stale").size(), 1u);
    ASSERT_EQ(shown(), 1u);
    EXPECT_EQ(f.card->shown[0].hits.at(0).entry->code, "600519");
    EXPECT_NE(f.journal.logLines("nv.recog.hit")[0].find("source=框选识别"), std::string::npos);
    // Four characters are left of eight once the spaces around the text are trimmed.
    EXPECT_NE(f.journal.logLines("nv.ocr.ok")[0].find("chars=4"), std::string::npos);
}

TEST_F(CaptureFlowTest, ImageTextWithoutAStockLeavesTheSummaryAndCountsNoMiss) {
    change([](AppSettings& s) { s.ocrClipboardImageEnabled = true; });
    capture().handleCopiedContent({std::nullopt, image(0x42), std::string("hash-3")});
    recognisedLines("股票代码查询");
    ocrQueue().runAll();
    f.runMain();
    // Unlike a selection that finds nothing, an image without a stock writes no miss line and
    // leaves the summary at its starting text. It still dismisses the card.
    EXPECT_EQ(summary(), "还没有读取过选区");
    EXPECT_EQ(f.delegate->usage().today().misses, 0);
    EXPECT_TRUE(f.journal.logLines("nv.recog.miss").empty());
    EXPECT_EQ(f.card->dismissalsAfterUse, 1);
}

TEST_F(CaptureFlowTest, ARegionFramedWhilePausedOnlyShowsTheNotice) {
    f.delegate->togglePause();
    capture().handleRegionText("贵州茅台", platform::Rect{0, 0, 50, 50});
    EXPECT_EQ(shown(), 0u);
    ASSERT_EQ(f.card->notices.size(), 1u);
    EXPECT_EQ(f.card->notices[0].title, "取词已暂停");
    EXPECT_EQ(f.card->notices[0].message, "先把控制台的「接着盯」打开，再框选。");
    EXPECT_EQ(f.card->notices[0].buttonTitle, "知道了");
    // The serial does not move, as the region is turned away before it counts as a recognition of
    // its own.
    EXPECT_EQ(capture().ocrSerial(), 0);
}

} // namespace
} // namespace nerevo::test
