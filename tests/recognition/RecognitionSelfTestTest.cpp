#include "recognition/RecognitionSelfTest.h"

#include "recognition/StockRecognizer.h"

#include <gtest/gtest.h>

using namespace nerevo;

TEST(RecognitionSelfTest, EveryCasePasses) {
    const RecognitionSelfTest::Outcome outcome = RecognitionSelfTest::run();
    EXPECT_EQ(outcome.total, 51);
    EXPECT_EQ(outcome.passed, 51);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.front();
    EXPECT_EQ(RecognitionSelfTest::run(), outcome) << "runs are independent";
}

TEST(RecognitionSelfTest, FixtureLexiconAndHitDescriptions) {
    const auto lexicon = RecognitionSelfTest::makeFixtureLexicon();
    EXPECT_EQ(lexicon->version(), "test-fixture");
    EXPECT_EQ(lexicon->totalEntryCount(), 9u);
    ASSERT_NE(lexicon->entry("999999"), nullptr);
    EXPECT_EQ(lexicon->entry("999999")->market, QuoteMarket::unknown);

    const StockRecognizer recognizer(lexicon);
    const auto hits = recognizer.recognize(std::string_view("中国建筑国际和中国建筑 GZMT"));
    EXPECT_EQ(RecognitionSelfTest::describeHits(hits),
              (std::vector<std::string>{"999999/中国建筑国际/name", "601668/中国建筑/name",
                                        "600519/贵州茅台/pinyin"}));
    EXPECT_EQ(RecognitionSelfTest::describeHitsJoined(hits),
              "999999/中国建筑国际/name, 601668/中国建筑/name, 600519/贵州茅台/pinyin");
    EXPECT_EQ(RecognitionSelfTest::describeHitsJoined({}), "");
}
