#include "capture/ClipboardContentPolicy.h"

#include "core/Utf8Text.h"

namespace nerevo {

ClipboardContentPolicy::Decision
ClipboardContentPolicy::decide(const std::optional<std::string_view>& text, bool hasImage,
                               bool imagesWanted) {
    if (text) {
        std::string trimmed = Utf8Text::trimWhiteSpace(*text);
        if (!trimmed.empty()) {
            return Decision::makeText(std::move(trimmed));
        }
    }
    return hasImage && imagesWanted ? Decision::image() : Decision::ignore();
}

} // namespace nerevo
