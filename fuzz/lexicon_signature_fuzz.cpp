// The signature check of a lexicon file. The input is the lexicon's bytes, a NUL byte and the
// signature file's text (no NUL byte: all of it is the signature of an empty lexicon).

#include "FuzzCheck.h"
#include "recognition/LexiconSignature.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::textOf(data, size);
    const auto split = input.find('\0');
    const auto lexicon =
        split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    const auto signature = split == std::string_view::npos ? input : input.substr(split + 1);
    if (const auto error = LexiconSignature::verify(lexicon, signature)) {
        fuzz::check(!error->message.empty(), "a refusal says why");
    }
    return 0;
}
