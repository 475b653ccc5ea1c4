#pragma once

#include "platform/TextRecognizer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform::tesseract {

// The tessdata folder of the installed language packages; empty when there is none.
std::filesystem::path installedDataFolder();

// The engine's data name of a language code ("zh-Hans" → "chi_sim", "zh-Hant" → "chi_tra",
// "en-US" → "eng"); none for a code it does not serve.
std::optional<std::string> dataNameOf(std::string_view languageCode);

// Recognises with the LSTM engine and the languages of each request, in its order; a
// language whose data is missing is left out, and a request with none left performs nothing.
// Each thread keeps one engine of its own, loaded again only when the languages change.
std::unique_ptr<TextRecognizer>
createTextRecognizer(std::filesystem::path dataFolder = installedDataFolder());

} // namespace nerevo::platform::tesseract
