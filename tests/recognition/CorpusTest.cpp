// The corpus of tests/data/recognition/corpus.tsv read over the starter lexicon, written out,
// decoded and indexed as the program loads a lexicon, compared hit by hit with what it gave when
// tests/data/recognition/corpus-starter-hits.tsv was written. A change to recognition or to the
// load that alters any hit fails here; run with NEREVO_UPDATE_GOLDEN=1 to write the file anew
// (then read the difference before committing it).

#include "core/WideVectors.h"
#include "lexicon/SecurityLists.h"
#include "recognition/StockRecognizer.h"
#include "support/Files.h"
#include "support/RecognitionCorpus.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;
namespace fs = std::filesystem;

namespace {

fs::path dataDir() {
    const char* data = std::getenv("NEREVO_TEST_DATA");
    return data ? fs::path(data) : fs::path("tests/data");
}

std::shared_ptr<const StockLexicon> starterLexicon() {
    const lexicontool::ListsOutcome lists =
        lexicontool::readSecurityLists(dataDir() / "lexicon-starter", "corpus");
    if (!lists.document) {
        ADD_FAILURE() << (lists.problems.empty() ? "no lists" : lists.problems[0].text());
        return nullptr;
    }
    LexiconDecodeResult decoded =
        decodeLexiconDocument(lexicontool::encodeDocument(*lists.document));
    if (const auto* error = std::get_if<LexiconDecodeError>(&decoded)) {
        ADD_FAILURE() << error->message;
        return nullptr;
    }
    StockLexiconResult built = StockLexicon::build(std::get<LexiconDocument>(std::move(decoded)));
    if (const auto* error = std::get_if<LexiconError>(&built)) {
        ADD_FAILURE() << error->description();
        return nullptr;
    }
    return std::get<std::shared_ptr<const StockLexicon>>(std::move(built));
}

// One line per text: the text, a tab, then "SH:600519/name@4" per hit in ranked order.
std::string describe(const std::vector<test::CorpusText>& corpus,
                     const StockRecognizer& recognizer) {
    std::string out;
    for (const test::CorpusText& text : corpus) {
        out += text.text + "\t";
        bool first = true;
        for (const StockHit& hit : recognizer.recognize(std::string_view(text.text))) {
            out += (first ? "" : " ") + test::listingOf(hit) + "/" +
                   std::string(toRaw(hit.matchKind)) + "@" + std::to_string(hit.position);
            first = false;
        }
        out += "\n";
    }
    return out;
}

} // namespace

TEST(Corpus, HitsOverTheStarterLexiconAreUnchanged) {
    const std::vector<test::CorpusText> corpus =
        test::readCorpus(dataDir() / "recognition" / "corpus.tsv");
    ASSERT_GE(corpus.size(), 150u);
    const auto lexicon = starterLexicon();
    ASSERT_NE(lexicon, nullptr);
    const std::string hits = describe(corpus, StockRecognizer(lexicon));

    const fs::path golden = dataDir() / "recognition" / "corpus-starter-hits.tsv";
    if (std::getenv("NEREVO_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << hits;
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::string expected = test::readAll(golden);
    ASSERT_FALSE(expected.empty()) << golden;
    // Line by line, so that a failure names the text.
    std::istringstream got(hits);
    std::istringstream want(expected);
    std::string gotLine;
    std::string wantLine;
    while (std::getline(want, wantLine)) {
        ASSERT_TRUE(std::getline(got, gotLine)) << "missing: " << wantLine;
        EXPECT_EQ(gotLine, wantLine);
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "more texts than the stored hits: " << gotLine;

    // The text loops' SSE2 forms find what their widest forms found.
    const bool wide = WideVectors::enabled();
    WideVectors::setEnabled(false);
    const std::string baseline = describe(corpus, StockRecognizer(lexicon));
    WideVectors::setEnabled(wide);
    EXPECT_TRUE(baseline == hits);
}
