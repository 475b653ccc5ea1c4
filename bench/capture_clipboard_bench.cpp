#include "capture/ClipboardImageReader.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/qt/QtImageDecoder.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// A screenshot-like 5000 × 3000 picture: bands and text-like stripes, not one flat colour.
std::string largePng() {
    QImage image(5000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = (y / 12) % 3 == 0 && (x * 7 + y) % 11 < 4;
            row[x] = ink ? qRgb(20, 20, 20) : qRgb(240 - y % 40, 236, 228 + x % 20);
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data().toStdString();
}

} // namespace

// A copied 5000 × 3000 PNG, down to the 4096 thumbnail that text recognition gets.
static void BM_ThumbnailOfA5000x3000Png(benchmark::State& state) {
    const auto decoder = platform::qt::createImageDecoder();
    const std::string png = largePng();
    state.counters["png_bytes"] = double(png.size());
    for (auto _ : state) {
        auto image = ClipboardImageReader::thumbnail(
            *decoder, png, ClipboardImageReader::maxPixelSize, ClipboardImageReader::maxPixels);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ThumbnailOfA5000x3000Png)->Unit(benchmark::kMillisecond);

// The fingerprint of 32 MiB of copied image data, with the read from the clipboard (here the
// fake's copy of the bytes).
static void BM_FingerprintOf32MiBImageData(benchmark::State& state) {
    platform::fake::FakePasteboard pasteboard;
    pasteboard.copy({platform::fake::FakePasteboard::item(
        {{"public.png", std::string(ClipboardImageReader::maxDataBytes, 'p')}})});
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClipboardImageReader::pasteboardImageHash(pasteboard));
    }
}
BENCHMARK(BM_FingerprintOf32MiBImageData)->Unit(benchmark::kMillisecond);

// The fingerprint of a decoded 4096 × 2048 image (32 MiB of pixels), without any read.
static void BM_FingerprintOf32MiBOfPixels(benchmark::State& state) {
    platform::Image image(4096, 2048);
    image.rgba.assign(image.rgba.size(), 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClipboardImageReader::imageHash(image));
    }
}
BENCHMARK(BM_FingerprintOf32MiBOfPixels)->Unit(benchmark::kMillisecond);
