#include "capture/TextOCR.h"

#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

using namespace nerevo;
using platform::TextCandidate;
using platform::TextObservation;

namespace {

// A line whose box has its vertical centre at midY and starts at x.
TextObservation line(std::string text, double x, double midY, double confidence = 1) {
    return {{x, midY - 0.01, 0.2, 0.02}, TextCandidate{std::move(text), confidence}};
}

std::vector<std::string> textsOf(const std::vector<TextObservation>& observations) {
    std::vector<std::string> texts;
    for (const auto& o : observations) {
        texts.push_back(o.topCandidate ? o.topCandidate->text : "-");
    }
    return texts;
}

} // namespace

TEST(TextOCRReadingOrder, RowsTopToBottomAndLeftToRightWithinARow) {
    struct Case {
        const char* name;
        std::vector<TextObservation> input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"0.01 apart is one row: left first, whatever the height",
         {line("right", 0.6, 0.51), line("left", 0.1, 0.50)},
         {"left", "right"}},
        {"0.02 apart are two rows: higher first, whatever x",
         {line("low-left", 0.1, 0.50), line("high-right", 0.6, 0.52)},
         {"high-right", "low-left"}},
        {"exactly 0.015 still one row", {line("b", 0.5, 0.500), line("a", 0.1, 0.515)}, {"a", "b"}},
        {"three rows of two",
         {line("3b", 0.5, 0.2), line("1b", 0.5, 0.8), line("2a", 0.1, 0.5), line("3a", 0.1, 0.2),
          line("1a", 0.1, 0.805), line("2b", 0.5, 0.5)},
         {"1a", "1b", "2a", "2b", "3a", "3b"}},
        {"equal boxes keep their order", {line("x", 0.1, 0.5), line("y", 0.1, 0.5)}, {"x", "y"}},
    };
    for (const Case& c : cases) {
        auto observations = c.input;
        TextOCR::sortIntoReadingOrder(observations);
        EXPECT_EQ(textsOf(observations), c.expected) << c.name;
    }
}

// a < b and b < c within one row, but c is more than 0.015 above a: no order is consistent,
// and the sort must still finish with every item once (a comparison sort from the standard
// library would be undefined here).
TEST(TextOCRReadingOrder, NonTransitiveInputsSortWithoutFault) {
    std::vector<TextObservation> triple{line("c", 0.3, 0.52), line("b", 0.2, 0.51),
                                        line("a", 0.1, 0.50)};
    TextOCR::sortIntoReadingOrder(triple);
    auto texts = textsOf(triple);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));

    // Long enough for the merge sort: staircases of such triples, in random order.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<TextObservation> many;
    for (int i = 0; i < 500; ++i) {
        many.push_back(line(std::to_string(i), unit(random), 0.3 + 0.004 * (i % 100)));
    }
    auto sorted = many;
    TextOCR::sortIntoReadingOrder(sorted);
    ASSERT_EQ(sorted.size(), many.size());
    auto before = textsOf(many), after = textsOf(sorted);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
    // Rows far apart still come top to bottom.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_LE(sorted[i].boundingBox.midY(), sorted[i - 1].boundingBox.midY() + 0.2);
    }
}

TEST(TextOCROutput, LinesConfidencesAndWhatIsDropped) {
    struct Case {
        const char* name;
        std::optional<std::vector<TextObservation>> observations;
        std::optional<TextOCR::Output> expected;
    };
    const Case cases[] = {
        {"three lines: mean confidence",
         std::vector{line("一", 0.1, 0.9, 1.0), line("二", 0.1, 0.5, 0.5), line("三", 0.1, 0.1, 0)},
         TextOCR::Output{"一\n二\n三", 3, 0.5}},
        {"a blank candidate counts nowhere",
         std::vector{line("  \n ", 0.1, 0.9, 0.1), line(" 600519 \n", 0.1, 0.5, 0.8)},
         TextOCR::Output{"600519", 1, 0.8}},
        {"an observation without a candidate is skipped",
         std::vector{TextObservation{{0.1, 0.8, 0.2, 0.02}, std::nullopt}, line("茅台", 0.1, 0.5)},
         TextOCR::Output{"茅台", 1, 1.0}},
        {"no observations", std::vector<TextObservation>{}, std::nullopt},
        {"only blanks", std::vector{line("\u3000", 0.1, 0.5)}, std::nullopt},
        {"the run failed", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOCR::outputOf(c.observations), c.expected) << c.name;
    }
}

TEST(TextOCR, RequestsAndTheirLanguages) {
    const auto request = TextOCR::makeRequest({"en-US", "zh-Hans"});
    EXPECT_EQ(request->recognitionLevel, platform::TextRecognitionRequest::Level::accurate);
    EXPECT_TRUE(request->usesLanguageCorrection);
    EXPECT_FALSE(request->automaticallyDetectsLanguage);
    EXPECT_EQ(request->recognitionLanguages, (std::vector<std::string>{"en-US", "zh-Hans"}));
    EXPECT_EQ(TextOCR::defaultLanguages(),
              (std::vector<std::string>{"zh-Hans", "zh-Hant", "en-US"}));

    platform::fake::FakeTextRecognizer recognizer;
    recognizer.setResult(std::vector{line("贵州茅台", 0.1, 0.5)});
    const platform::Image image(4, 3);
    EXPECT_EQ(TextOCR::recognizeImage(recognizer, image, TextOCR::defaultLanguages()),
              (TextOCR::Output{"贵州茅台", 1, 1.0}));
    ASSERT_EQ(recognizer.runs().size(), 1u);
    EXPECT_EQ(recognizer.runs()[0].languages, TextOCR::defaultLanguages());
    EXPECT_EQ(recognizer.runs()[0].width, 4);

    // Cancelled before the run, and by its owner while it runs.
    request->cancel();
    EXPECT_EQ(TextOCR::recognize(recognizer, image, *request), std::nullopt);
    const auto running = TextOCR::makeRequest(TextOCR::defaultLanguages());
    recognizer.setWhileRunning([](const platform::TextRecognitionRequest& r) {
        const_cast<platform::TextRecognitionRequest&>(r).cancel();
    });
    EXPECT_EQ(TextOCR::recognize(recognizer, image, *running), std::nullopt);
}

TEST(TextOCR, FilesAreReadWholeOrNotAtAll) {
    platform::fake::TemporaryDirectory folder;
    platform::fake::FakeTextRecognizer recognizer;
    recognizer.setResult(std::vector{line("600519", 0.1, 0.5)});
    EXPECT_EQ(TextOCR::recognizeFile(recognizer, folder.path() / "missing.png",
                                     TextOCR::defaultLanguages()),
              std::nullopt);
    EXPECT_EQ(TextOCR::recognizeFile(recognizer, folder.path(), TextOCR::defaultLanguages()),
              std::nullopt);
    EXPECT_TRUE(recognizer.runs().empty());

    const auto file = folder.path() / "shot.png";
    std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
    EXPECT_EQ(TextOCR::recognizeFile(recognizer, file, TextOCR::defaultLanguages()),
              (TextOCR::Output{"600519", 1, 1.0}));
    ASSERT_EQ(recognizer.runs().size(), 1u);
    EXPECT_EQ(recognizer.runs()[0].encodedBytes, 1000u);
}
