// Recognising a framed screen region: a 600 × 200 rendering of a Chinese and an English line
// through the Tesseract backend, with the default languages and with Simplified Chinese and
// English only. The engine is loaded before the timing starts, as it stays loaded per thread.

#include "capture/TextOCR.h"
#include "platform/linux/tesseract/TesseractRecognizer.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

platform::Image renderedRegion() {
    static int argc = 1;
    static char name[] = "capture_ocr_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    QImage image(600, 200, QImage::Format_RGBA8888);
    image.fill(QColor(0xFA, 0xF7, 0xF0));
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(24);
    painter.setFont(font);
    painter.setPen(QColor(0x21, 0x1E, 0x18));
    painter.drawText(QRect(20, 20, 560, 70), Qt::AlignVCenter,
                     QStringLiteral("今天买了贵州茅台 600519"));
    painter.drawText(QRect(20, 100, 560, 70), Qt::AlignVCenter,
                     QStringLiteral("Kweichow Moutai closed higher"));
    painter.end();
    platform::Image out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        std::copy_n(image.constScanLine(y), std::size_t(image.width()) * 4, out.pixel(0, y));
    }
    return out;
}

void recognize(benchmark::State& state, const std::vector<std::string>& languages) {
    const auto recognizer = platform::tesseract::createTextRecognizer();
    const platform::Image region = renderedRegion();
    if (!TextOCR::recognizeImage(*recognizer, region, languages)) {
        state.SkipWithError("nothing recognised (is the language data installed?)");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextOCR::recognizeImage(*recognizer, region, languages));
    }
}

} // namespace

static void BM_RecognizeRegionDefaultLanguages(benchmark::State& state) {
    recognize(state, TextOCR::defaultLanguages());
}
BENCHMARK(BM_RecognizeRegionDefaultLanguages)->Unit(benchmark::kMillisecond);

static void BM_RecognizeRegionSimplifiedChineseAndEnglish(benchmark::State& state) {
    recognize(state, {"zh-Hans", "en-US"});
}
BENCHMARK(BM_RecognizeRegionSimplifiedChineseAndEnglish)->Unit(benchmark::kMillisecond);
