#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// What a pasteboard change counts as: text (trimmed), an image for text recognition, or
// nothing.
struct ClipboardContentPolicy {
    struct Decision {
        enum class Kind { text, image, ignore };
        Kind kind = Kind::ignore;
        std::string text; // the trimmed text, for Kind::text only

        static Decision makeText(std::string text) { return {Kind::text, std::move(text)}; }
        static Decision image() { return {Kind::image, {}}; }
        static Decision ignore() { return {Kind::ignore, {}}; }
        bool operator==(const Decision& other) const {
            return kind == other.kind && (kind != Kind::text || text == other.text);
        }
    };

    // Text that is not blank once trimmed of Unicode white space wins; else an image when the
    // pasteboard lists one and images are wanted.
    static Decision decide(const std::optional<std::string_view>& text, bool hasImage,
                           bool imagesWanted);
    // Whether the image that came with a copy goes to text recognition.
    static bool shouldRecognizeImage(bool textFound, bool imageAtHand, bool imagesWanted) {
        return !textFound && imageAtHand && imagesWanted;
    }
};

} // namespace nerevo
