// Recognition over the bundled lexicon of text from any application. The first byte picks the
// options (pinyin, the name pass, unknown codes), the rest is the text.

#include "FuzzCheck.h"
#include "recognition/BundledLexicon.h"
#include "recognition/RecognitionService.h"
#include "recognition/StockRecognizer.h"
#include "recognition/TextNormalizer.h"
#include "recognition/Utf16.h"

#include <array>
#include <memory>

using namespace nerevo;

namespace {

std::array<std::unique_ptr<StockRecognizer>, 8> recognizers;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RecognitionService::Environment environment;
    environment.resourceDirectory = BundledLexicon::resourceDirectory();
    environment.keys = LexiconSignature::builtInKeys();
    RecognitionService service(std::move(environment));
    service.ensureLoaded();
    fuzz::check(service.lexicon() != nullptr, "the bundled lexicon loads");
    for (std::size_t i = 0; i < recognizers.size(); ++i) {
        RecognizerOptions options = RecognizerOptions::defaultOptions();
        options.enablePinyin = (i & 1) == 0;
        options.enableNameMatch = (i & 2) == 0;
        options.allowUnknownCodes = (i & 4) != 0;
        recognizers[i] = std::make_unique<StockRecognizer>(service.lexicon(), options);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto units = utf16::fromUtf8(fuzz::textOf(data + 1, size - 1));
    // Positions count in the normalised text, those of name hits in its compacted form.
    const auto normalized = TextNormalizer::normalize(units);
    const auto compacted = StockRecognizer::compactCJKSpaces(normalized);
    for (const auto& hit : recognizers[data[0] % recognizers.size()]->recognize(units)) {
        // Each hit quotes its span of the text it was found in, exactly as written there.
        const bool byName = hit.matchKind == MatchKind::name || hit.matchKind == MatchKind::alias;
        const std::u16string_view searched = byName ? compacted : normalized;
        const auto matched = utf16::fromUtf8(hit.matchedText);
        fuzz::check(
            !matched.empty() && hit.position >= 0 &&
                static_cast<std::size_t>(hit.position) + matched.size() <= searched.size() &&
                searched.substr(static_cast<std::size_t>(hit.position), matched.size()) == matched,
            "a hit quotes its span of the text");
    }
    return 0;
}
