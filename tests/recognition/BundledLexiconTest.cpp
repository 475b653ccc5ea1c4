/*
 * Reads the lexicon file and its separate signature from disk, then takes the same bytes through
 * verification, decoding, index building and lookups. Each stage after the read works on the
 * result of an earlier one, so ASSERT ends the test where the next step would use a missing value.
 * A failed signature check is only an EXPECT, so decoding and the lookups still run and report
 * their own failures.
 */
#include "recognition/BundledLexicon.h"

#include "platform/Files.h"
#include "recognition/LexiconSignature.h"
#include "recognition/LexiconVersion.h"
#include "recognition/StockLexicon.h"

#include <gtest/gtest.h>

using namespace nerevo;

// The lexicon the build generated: verified with the key built into the program, decoded and
// indexed, it knows the best-known securities under their names, codes and nicknames.
TEST(BundledLexicon, VerifiesDecodesAndFindsWellKnownSecurities) {
    std::error_code ec;
    const std::optional<std::string> bytes =
        platform::readFileLimited(BundledLexicon::path(), 32u * 1024 * 1024, ec);
    ASSERT_TRUE(bytes) << BundledLexicon::path() << ": " << ec.message();

    std::filesystem::path sigPath = BundledLexicon::path();
    // += extends the file name itself, so "a.bin" becomes "a.bin.sig"; /= would look for ".sig"
    // inside a directory.
    sigPath += ".sig";
    const std::optional<std::string> signature = platform::readFileLimited(sigPath, 64 * 1024, ec);
    if (signature) {
        const auto problem = LexiconSignature::verify(*bytes, *signature);
        // The streamed message is evaluated only when the comparison fails, which is when problem
        // holds a value.
        EXPECT_EQ(problem, std::nullopt) << problem->message;
    } else {
        // A build with a configured publisher key leaves signing to the publisher.
        std::cout << "bundled lexicon unsigned: " << sigPath << "\n";
    }

    LexiconDecodeResult decoded = decodeLexiconDocument(*bytes);
    ASSERT_TRUE(std::holds_alternative<LexiconDocument>(decoded))
        << std::get<LexiconDecodeError>(decoded).message;
    // Copied out here because the document is moved into build() below.
    const std::string version = std::get<LexiconDocument>(decoded).version;
    EXPECT_EQ(LexiconVersion::read(BundledLexicon::path()), version);

    StockLexiconResult built = StockLexicon::build(std::move(std::get<LexiconDocument>(decoded)));
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const StockLexicon>>(built))
        << std::get<LexiconError>(built).description();
    const auto& lexicon = std::get<std::shared_ptr<const StockLexicon>>(built);
    EXPECT_GT(lexicon->totalEntryCount(), 300u);

    const StockEntry* moutai = lexicon->entry("600519");
    ASSERT_NE(moutai, nullptr);
    EXPECT_EQ(moutai->name, "贵州茅台");
    EXPECT_EQ(moutai->pinyin, "GZMT");
    // The size must be asserted first, since the next line indexes element 0.
    ASSERT_EQ(lexicon->entries(u"贵州茅台").size(), 1u);
    EXPECT_EQ(lexicon->entries(u"贵州茅台")[0]->code, "600519");
    EXPECT_TRUE(lexicon->isStrongNickname(u"茅台", lexicon->nicknameEntries(u"茅台")));
    for (const char* code : {"000001", "300750", "00700", "AAPL", "510300"}) {
        EXPECT_NE(lexicon->entry(code), nullptr) << code;
    }
    EXPECT_EQ(lexicon->nicknameEntries(u"腾讯").size(), 1u);
    EXPECT_EQ(lexicon->nicknameEntries(u"英伟达").size(), 1u);
}
