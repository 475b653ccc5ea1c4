// A lexicon file: its version as the candidate list sniffs it, the strict decoding, the index
// built from what decodes, and recognition over that index.

#include "FuzzCheck.h"
#include "recognition/LexiconDocument.h"
#include "recognition/LexiconVersion.h"
#include "recognition/StockLexicon.h"
#include "recognition/StockRecognizer.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::textOf(data, size);
    const auto sniffed = LexiconVersion::find(text.substr(0, LexiconVersion::headLength),
                                              size > LexiconVersion::headLength);
    auto decoded = decodeLexiconDocument(text);
    auto* document = std::get_if<LexiconDocument>(&decoded);
    if (document == nullptr) {
        return 0;
    }
    if (sniffed) {
        const int forward = LexiconVersion::compare(*sniffed, document->version);
        const int backward = LexiconVersion::compare(document->version, *sniffed);
        fuzz::check((forward > 0) == (backward < 0) && (forward == 0) == (backward == 0),
                    "version order is antisymmetric");
    }
    // A text naming the first items by name and by code.
    std::string mentions;
    for (std::size_t i = 0; i < document->items.size() && i < 4; ++i) {
        mentions += document->items[i].name + "和" + document->items[i].code + "，";
    }
    auto built = StockLexicon::build(std::move(*document));
    if (const auto* lexicon = std::get_if<std::shared_ptr<const StockLexicon>>(&built)) {
        const StockRecognizer recognizer(*lexicon);
        (void)recognizer.recognize(mentions);
    }
    return 0;
}
