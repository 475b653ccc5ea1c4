#pragma once

// What the copy monitor reads from the clipboard: the copied text, whether an image is there,
// the image itself (from image data, a file, a path copied as text, or HTML), decoded within
// fixed bounds, and fingerprints that tell images apart without decoding them.

#include "platform/ImageDecoder.h"
#include "platform/Pasteboard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

using ClipboardImage = std::shared_ptr<const platform::Image>;

// Stateless; safe on any thread.
struct ClipboardImageReader {
    static constexpr std::array<std::string_view, 2> textTypes = {
        platform::pasteboard_type::utf8PlainText, platform::pasteboard_type::plainText};
    static constexpr std::array<std::string_view, 15> imageTypes = {
        "public.png",           "public.tiff", "public.jpeg",       "public.jpeg-2000",
        "public.heic",          "public.heif", "public.avif",       "com.compuserve.gif",
        "org.webmproject.webp", "public.bmp",  "com.microsoft.bmp", "com.apple.icns",
        "com.apple.pict",       "public.pict", "public.image"};
    static constexpr std::array<std::string_view, 11> imageExtensions = {
        "png", "tif", "tiff", "jpg", "jpeg", "gif", "heic", "heif", "webp", "bmp", "jp2"};

    static constexpr int maxPixelSize = 4096;
    static constexpr std::size_t maxDataBytes = 33554432;
    static constexpr std::uint64_t maxPixels = 67108864;
    // Copied text is read up to this much (cut at a character).
    static constexpr std::size_t maxTextBytes = 1024 * 1024;
    // An HTML fragment can carry an image of maxDataBytes as base64, with its markup.
    static constexpr std::size_t maxHtmlBytes = 48 * 1024 * 1024;
    // Fingerprints cover this much of the bytes.
    static constexpr std::size_t hashedBytes = 1048576;

    // The first text type's string that is not blank, as read (untrimmed).
    static std::optional<std::string> readText(platform::Pasteboard& pasteboard);
    static bool hasTextType(platform::Pasteboard& pasteboard);
    static bool hasImageType(platform::Pasteboard& pasteboard);
    // Image data, then file URLs, then a path copied as text, then HTML (an inline image, or
    // an image tag naming a local file that is also among the file URLs).
    static ClipboardImage readImage(platform::Pasteboard& pasteboard,
                                    const platform::ImageDecoder& decoder);
    static bool hasReadableImage(platform::Pasteboard& pasteboard,
                                 const platform::ImageDecoder& decoder) {
        return readImage(pasteboard, decoder) != nullptr;
    }

    // SHA-256 of "<byte count>|" and the first MiB of the first image type's data.
    static std::optional<std::string> pasteboardImageHash(platform::Pasteboard& pasteboard);
    // SHA-256 of "<w>x<h>x<bits per pixel>|<byte count>|" and the first MiB of the pixels.
    static std::optional<std::string> imageHash(const platform::Image& image);

    // None for empty data or data over the byte limit; else the bounded decode.
    static ClipboardImage imageFromData(const platform::ImageDecoder& decoder,
                                        std::string_view data, int longestSide,
                                        std::size_t byteLimit, std::uint64_t pixelLimit);
    // The size from the header first: nothing with more pixels than the limit is decoded.
    static ClipboardImage thumbnail(const platform::ImageDecoder& decoder, std::string_view data,
                                    int longestSide, std::uint64_t pixelLimit);
    // A regular file of at most maxDataBytes, opened once without following a link and
    // without waiting on a pipe; anything else is refused at once.
    static ClipboardImage imageFromFile(const platform::ImageDecoder& decoder,
                                        const std::filesystem::path& path);
    static bool hasImageExtension(const std::filesystem::path& path);
    // The src attribute of the first image tag, whatever its scheme.
    static std::optional<std::string> imageTagSource(std::string_view html);
    // The payload of the first inline image ("data:image/…;base64,…"), white space included.
    static std::optional<std::string_view> inlineImagePayload(std::string_view html);
};

} // namespace nerevo
