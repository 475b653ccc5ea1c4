#include "capture/ClipboardImageReader.h"

#include "core/SHA256Digest.h"
#include "core/Utf8Text.h"
#include "platform/Base64.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>

namespace nerevo {

namespace {

namespace fs = std::filesystem;
using platform::ImageDecoder;
using platform::Pasteboard;

// Where a path can arrive as text: copied text, a copied link, a browser's source address.
constexpr std::array<std::string_view, 3> kPathTextTypes = {
    platform::pasteboard_type::utf8PlainText, platform::pasteboard_type::url,
    "org.chromium.source-url"};

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalIgnoringCase(char a, char b) {
    return lower(a) == lower(b);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), equalIgnoringCase);
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size()) {
        return std::string_view::npos;
    }
    const auto it = std::search(text.begin() + std::ptrdiff_t(from), text.end(), needle.begin(),
                                needle.end(), equalIgnoringCase);
    return it == text.end() ? std::string_view::npos : std::size_t(it - text.begin());
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isBase64Character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
}

bool isSubtypeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
}

std::optional<std::vector<std::string>> offeredTypes(Pasteboard& pasteboard) {
    return pasteboard.types();
}

bool lists(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string fingerprint(std::string_view header, std::string_view bytes) {
    SHA256Digest digest;
    digest.update(header).update(bytes.substr(0, ClipboardImageReader::hashedBytes));
    return SHA256Digest::hexString(digest.finish());
}

// The payload's bytes, when they fit the limit; the size is known before anything is decoded.
std::optional<std::string> decodeInlinePayload(std::string_view payload, std::size_t limit) {
    std::string cleaned;
    for (const char c : payload) {
        if (c == '=') {
            break; // padding ends the data
        }
        if (!isAsciiSpace(c)) {
            cleaned += c;
        }
    }
    if (cleaned.empty() || cleaned.size() % 4 == 1 || cleaned.size() / 4 * 3 > limit) {
        return std::nullopt;
    }
    cleaned.append((4 - cleaned.size() % 4) % 4, '=');
    return platform::decodeBase64(cleaned);
}

// A file named by a copied text: a file: URL or an absolute path.
std::optional<fs::path> pathOfText(std::string_view text) {
    if (startsWithIgnoringCase(text, "file://")) {
        return Pasteboard::localPathOfURL(text);
    }
    if (text.starts_with('/')) {
        return fs::path(text);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ClipboardImageReader::readText(Pasteboard& pasteboard) {
    for (const std::string_view type : textTypes) {
        auto text = pasteboard.string(type, maxTextBytes);
        if (text && !Utf8Text::trimWhiteSpace(*text).empty()) {
            return text;
        }
    }
    return std::nullopt;
}

bool ClipboardImageReader::hasTextType(Pasteboard& pasteboard) {
    const auto types = offeredTypes(pasteboard);
    return types && std::any_of(textTypes.begin(), textTypes.end(),
                                [&](std::string_view type) { return lists(*types, type); });
}

bool ClipboardImageReader::hasImageType(Pasteboard& pasteboard) {
    const auto types = offeredTypes(pasteboard);
    return types && std::any_of(imageTypes.begin(), imageTypes.end(),
                                [&](std::string_view type) { return lists(*types, type); });
}

ClipboardImage ClipboardImageReader::readImage(Pasteboard& pasteboard,
                                               const ImageDecoder& decoder) {
    const auto types = offeredTypes(pasteboard);
    if (!types) {
        return nullptr; // the owner does not answer
    }
    // Image data, in the table's order.
    for (const std::string_view type : imageTypes) {
        if (!lists(*types, type)) {
            continue;
        }
        const platform::PasteboardData data = pasteboard.data(type, maxDataBytes);
        if (!data.ok() || data.bytes.empty()) {
            continue;
        }
        if (auto image = thumbnail(decoder, data.bytes, maxPixelSize, maxPixels)) {
            return image;
        }
    }
    // Copied files.
    const std::vector<fs::path> files = pasteboard.fileURLs();
    for (const fs::path& file : files) {
        if (hasImageExtension(file)) {
            if (auto image = imageFromFile(decoder, file)) {
                return image;
            }
        }
    }
    // A path copied as text: the first image file named is the answer, readable or not.
    for (const std::string_view type : kPathTextTypes) {
        const auto text = pasteboard.string(type, maxTextBytes);
        if (!text || text->empty()) {
            continue;
        }
        const auto path = pathOfText(Utf8Text::trimWhiteSpace(*text));
        std::error_code error;
        if (path && hasImageExtension(*path) && fs::exists(fs::symlink_status(*path, error))) {
            return imageFromFile(decoder, *path);
        }
    }
    // HTML: an inline image, else an image tag naming a local file.
    const auto html = pasteboard.string(platform::pasteboard_type::html, maxHtmlBytes);
    if (!html) {
        return nullptr;
    }
    if (const auto payload = inlineImagePayload(*html)) {
        if (const auto data = decodeInlinePayload(*payload, maxDataBytes)) {
            if (auto image = imageFromData(decoder, *data, maxPixelSize, maxDataBytes, maxPixels)) {
                return image;
            }
        }
    }
    const auto source = imageTagSource(*html);
    if (!source || !startsWithIgnoringCase(*source, "file://")) {
        return nullptr; // nothing is downloaded
    }
    // A web page can name any local file; only one the user copied counts.
    const auto path = Pasteboard::localPathOfURL(*source);
    if (!path || !hasImageExtension(*path) ||
        std::find(files.begin(), files.end(), *path) == files.end()) {
        return nullptr;
    }
    return imageFromFile(decoder, *path);
}

std::optional<std::string> ClipboardImageReader::pasteboardImageHash(Pasteboard& pasteboard) {
    const auto types = offeredTypes(pasteboard);
    if (!types) {
        return std::nullopt;
    }
    for (const std::string_view type : imageTypes) {
        if (!lists(*types, type)) {
            continue;
        }
        const platform::PasteboardData data = pasteboard.data(type, maxDataBytes);
        if (data.ok() && !data.bytes.empty()) {
            return fingerprint(std::to_string(data.bytes.size()) + "|", data.bytes);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ClipboardImageReader::imageHash(const platform::Image& image) {
    if (image.rgba.empty()) {
        return std::nullopt;
    }
    const std::string header = std::to_string(image.width) + "x" + std::to_string(image.height) +
                               "x" + std::to_string(platform::Image::bitsPerPixel) + "|" +
                               std::to_string(image.rgba.size()) + "|";
    const std::string_view pixels(reinterpret_cast<const char*>(image.rgba.data()),
                                  image.rgba.size());
    return fingerprint(header, pixels);
}

ClipboardImage ClipboardImageReader::imageFromData(const ImageDecoder& decoder,
                                                   std::string_view data, int longestSide,
                                                   std::size_t byteLimit,
                                                   std::uint64_t pixelLimit) {
    if (data.empty() || data.size() > byteLimit) {
        return nullptr;
    }
    return thumbnail(decoder, data, longestSide, pixelLimit);
}

ClipboardImage ClipboardImageReader::thumbnail(const ImageDecoder& decoder, std::string_view data,
                                               int longestSide, std::uint64_t pixelLimit) {
    const auto size = decoder.pixelSize(data);
    if (!size || size->width <= 0 || size->height <= 0) {
        return nullptr;
    }
    const auto width = std::uint64_t(size->width);
    const auto height = std::uint64_t(size->height);
    if (width > pixelLimit / height) {
        return nullptr; // more pixels than the limit (or a product that would overflow)
    }
    auto image = decoder.decode(data, longestSide, pixelLimit);
    if (!image) {
        return nullptr;
    }
    return std::make_shared<const platform::Image>(std::move(*image));
}

ClipboardImage ClipboardImageReader::imageFromFile(const ImageDecoder& decoder,
                                                   const fs::path& path) {
    std::error_code error;
    auto file = platform::ReadOnlyFile::open(path, error, platform::ReadOnlyFile::Links::refuse);
    if (!file || file->size() > maxDataBytes) {
        return nullptr;
    }
    const auto bytes = file->read(maxDataBytes, error);
    if (!bytes) {
        return nullptr;
    }
    return imageFromData(decoder, *bytes, maxPixelSize, maxDataBytes, maxPixels);
}

bool ClipboardImageReader::hasImageExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2) {
        return false;
    }
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), lower);
    return std::find(imageExtensions.begin(), imageExtensions.end(), extension) !=
           imageExtensions.end();
}

// <img[^>]+src=["']([^"']+)["'], case-insensitive: the run before src= holds no ">", and of
// the src= inside one tag the last that completes the pattern is taken, as a greedy match
// would.
std::optional<std::string> ClipboardImageReader::imageTagSource(std::string_view html) {
    constexpr std::string_view kTag = "<img";
    constexpr std::string_view kAttribute = "src=";
    for (std::size_t tag = findIgnoringCase(html, kTag, 0); tag != std::string_view::npos;
         tag = findIgnoringCase(html, kTag, tag + 1)) {
        const std::size_t first = tag + kTag.size();
        const std::size_t close = std::min(html.find('>', first), html.size());
        for (std::size_t at = close; at > first; --at) {
            if (!startsWithIgnoringCase(html.substr(at), kAttribute)) {
                continue;
            }
            const std::size_t open = at + kAttribute.size();
            if (open >= html.size() || (html[open] != '"' && html[open] != '\'')) {
                continue;
            }
            const std::size_t end = html.find_first_of("\"'", open + 1);
            if (end != std::string_view::npos && end > open + 1) {
                return std::string(html.substr(open + 1, end - open - 1));
            }
        }
    }
    return std::nullopt;
}

// data:image/[a-zA-Z0-9.+-]+;base64,([A-Za-z0-9+/=\s]+), case-insensitive.
std::optional<std::string_view> ClipboardImageReader::inlineImagePayload(std::string_view html) {
    constexpr std::string_view kScheme = "data:image/";
    constexpr std::string_view kBase64 = ";base64,";
    for (std::size_t at = findIgnoringCase(html, kScheme, 0); at != std::string_view::npos;
         at = findIgnoringCase(html, kScheme, at + 1)) {
        std::size_t i = at + kScheme.size();
        const std::size_t subtype = i;
        while (i < html.size() && isSubtypeCharacter(html[i])) {
            ++i;
        }
        if (i == subtype || !startsWithIgnoringCase(html.substr(i), kBase64)) {
            continue;
        }
        i += kBase64.size();
        const std::size_t payload = i;
        while (i < html.size() && (isBase64Character(html[i]) || isAsciiSpace(html[i]))) {
            ++i;
        }
        if (i > payload) {
            return html.substr(payload, i - payload);
        }
    }
    return std::nullopt;
}

} // namespace nerevo
