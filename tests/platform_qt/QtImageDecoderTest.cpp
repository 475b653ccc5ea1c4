#include "platform/qt/QtImageDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace nerevo::platform;

namespace {

std::string
encoded(const QImage& image, const char* format,
        QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return buffer.data().toStdString();
}

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void put32(std::string& out, std::uint32_t value) {
    const std::uint32_t big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

void putChunk(std::string& png, const std::string& type, const std::string& body) {
    put32(png, std::uint32_t(body.size()));
    const std::string chunk = type + body;
    png += chunk;
    put32(png, std::uint32_t(
                   crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()))));
}

// A PNG that announces its size and ends after its first few pixels.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string header;
    put32(header, width);
    put32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    const std::string zeros(64, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    std::string pixels(size, '\0');
    compress(reinterpret_cast<Bytef*>(pixels.data()), &size,
             reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size()));
    pixels.resize(size);
    putChunk(png, "IDAT", pixels);
    return png;
}

constexpr std::uint64_t kMaxPixels = 67108864;

} // namespace

TEST(QtImageDecoder, DecodesTheFormatsItReadsAsRgba) {
    const auto decoder = qt::createImageDecoder();
    const QImage red = filled(30, 20, QColor(255, 0, 0));
    for (const char* format : {"png", "jpeg", "bmp", "tiff", "webp", "ppm"}) {
        SCOPED_TRACE(format);
        const std::string data = encoded(red, format);
        EXPECT_EQ(decoder->pixelSize(data), (PixelSize{30, 20}));
        const auto image = decoder->decode(data, 4096, kMaxPixels);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 30);
        EXPECT_EQ(image->height, 20);
        EXPECT_EQ(image->bytesPerRow(), 120u);
        ASSERT_EQ(image->rgba.size(), 120u * 20);
        EXPECT_GT(image->rgba[0], 240);
        EXPECT_LT(image->rgba[1], 16);
        EXPECT_LT(image->rgba[2], 16);
        EXPECT_EQ(image->rgba[3], 255);
    }
}

TEST(QtImageDecoder, ScalesToTheLongestSideAndTurnsImagesUpright) {
    const auto decoder = qt::createImageDecoder();
    const auto large =
        decoder->decode(encoded(filled(5000, 3000, Qt::blue), "png"), 4096, kMaxPixels);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 4096);
    EXPECT_EQ(large->height, 2458);
    EXPECT_GT(large->rgba[2], 240);

    const auto thin = decoder->decode(encoded(filled(9000, 1, Qt::white), "png"), 4096, kMaxPixels);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->width, 4096);
    EXPECT_EQ(thin->height, 1);

    // A photo stored on its side, with the orientation to turn it.
    QImage photo = filled(40, 20, Qt::white);
    photo.setPixelColor(0, 0, Qt::black);
    const auto turned = decoder->decode(
        encoded(photo, "jpeg", QImageIOHandler::TransformationRotate90), 4096, kMaxPixels);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 20);
    EXPECT_EQ(turned->height, 40);
}

TEST(QtImageDecoder, RefusesBeforeDecodingAndCountsOtherFormatsUnreadable) {
    const auto decoder = qt::createImageDecoder();
    // 72 Mi pixels: the header is read, nothing more.
    const std::string huge = pngHeaderOnly(9000, 8000);
    EXPECT_EQ(decoder->pixelSize(huge), (PixelSize{9000, 8000}));
    EXPECT_FALSE(decoder->decode(huge, 4096, kMaxPixels));
    EXPECT_FALSE(decoder->decode(encoded(filled(30, 20, Qt::red), "png"), 4096, 599));

    for (const std::string& unreadable :
         {encoded(filled(32, 32, Qt::red), "icns"), std::string("\0\0\0\x0cjP  \r\n\x87\n", 12),
          std::string("not an image"), std::string()}) {
        EXPECT_FALSE(decoder->pixelSize(unreadable));
        EXPECT_FALSE(decoder->decode(unreadable, 4096, kMaxPixels));
    }

    // From other threads, as the clipboard scan does.
    const std::string png = encoded(filled(64, 64, Qt::green), "png");
    std::thread worker([&] { EXPECT_TRUE(decoder->decode(png, 16, kMaxPixels)); });
    worker.join();
}
