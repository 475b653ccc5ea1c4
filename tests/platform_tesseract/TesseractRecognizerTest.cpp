#include "platform/linux/tesseract/TesseractRecognizer.h"

#include "RenderedText.h"
#include "capture/TextOCR.h"
#include "platform/fake/FakePlatform.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

using namespace nerevo;
namespace tess = platform::tesseract;

namespace {

const QString kChinese = QStringLiteral("今天买了贵州茅台 600519");
const QString kEnglish = QStringLiteral("Kweichow Moutai closed higher");

class TesseractRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (tess::installedDataFolder().empty()) {
            GTEST_SKIP() << "no tessdata folder (packages tesseract-ocr-chi-sim, -eng)";
        }
    }
    std::unique_ptr<platform::TextRecognizer> recognizer = tess::createTextRecognizer();
    const QImage fixture = test::renderLines({kChinese, kEnglish}, 760, 170);
};

} // namespace

TEST(TesseractLanguages, CodesToDataNames) {
    EXPECT_EQ(tess::dataNameOf("zh-Hans"), "chi_sim");
    EXPECT_EQ(tess::dataNameOf("zh-Hant"), "chi_tra");
    EXPECT_EQ(tess::dataNameOf("en-US"), "eng");
    EXPECT_EQ(tess::dataNameOf("fr-FR"), std::nullopt);
}

TEST_F(TesseractRecognizerTest, ReadsRenderedLinesInReadingOrder) {
    const auto output =
        TextOCR::recognizeImage(*recognizer, test::toImage(fixture), TextOCR::defaultLanguages());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->lineCount, 2) << output->text;
    EXPECT_EQ(output->text, (kChinese + "\n" + kEnglish).toStdString());
    EXPECT_GT(output->confidence, 0.5);
    EXPECT_LE(output->confidence, 1.0);

    // The boxes: normalised, y up, the first line above the second.
    const auto lines =
        recognizer->perform(test::toImage(fixture), *TextOCR::makeRequest({"zh-Hans", "en-US"}));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    const platform::Rect first = (*lines)[0].boundingBox, second = (*lines)[1].boundingBox;
    EXPECT_GT(first.minY(), second.maxY());
    EXPECT_GT(first.minX(), 0.0);
    EXPECT_LT(first.maxX(), 1.0);
    EXPECT_LT(first.maxY(), 1.0);
}

TEST_F(TesseractRecognizerTest, EncodedFilesAndWhatCannotBeRead) {
    platform::fake::TemporaryDirectory folder;
    const auto file = folder.path() / "fixture.png";
    ASSERT_TRUE(fixture.save(QString::fromStdString(file.string()), "PNG"));
    const auto output = TextOCR::recognizeFile(*recognizer, file, {"zh-Hans", "en-US"});
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text, (kChinese + "\n" + kEnglish).toStdString());

    const auto request = TextOCR::makeRequest(TextOCR::defaultLanguages());
    EXPECT_EQ(recognizer->performOnEncoded("not an image at all", *request), std::nullopt);
    EXPECT_EQ(recognizer->performOnEncoded(test::encodePng(fixture).substr(0, 64), *request),
              std::nullopt);
}

TEST_F(TesseractRecognizerTest, NothingFromBlankImagesCancelledRequestsOrMissingData) {
    QImage blank(600, 200, QImage::Format_RGBA8888);
    blank.fill(Qt::white);
    EXPECT_EQ(
        TextOCR::recognizeImage(*recognizer, test::toImage(blank), TextOCR::defaultLanguages()),
        std::nullopt);

    const auto cancelled = TextOCR::makeRequest(TextOCR::defaultLanguages());
    cancelled->cancel();
    EXPECT_EQ(TextOCR::recognize(*recognizer, test::toImage(fixture), *cancelled), std::nullopt);

    // Cancelled by its owner while it runs.
    const auto running = TextOCR::makeRequest(TextOCR::defaultLanguages());
    const QImage big = test::renderLines(
        {kChinese, kEnglish, kChinese, kEnglish, kChinese, kEnglish, kChinese, kEnglish}, 1400,
        900);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        running->cancel();
    });
    const auto result = TextOCR::recognize(*recognizer, test::toImage(big), *running);
    canceller.join();
    EXPECT_EQ(result, std::nullopt);

    platform::fake::TemporaryDirectory empty;
    const auto noData = tess::createTextRecognizer(empty.path());
    EXPECT_EQ(noData->perform(test::toImage(fixture), *TextOCR::makeRequest({"zh-Hans"})),
              std::nullopt);
    EXPECT_EQ(recognizer->perform(test::toImage(fixture), *TextOCR::makeRequest({"fr-FR"})),
              std::nullopt);
}
