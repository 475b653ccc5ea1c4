#pragma once

// Signed lexicon pairs for the download tests, each holding one security so that which pair
// loaded shows in what the loader finds.

#include "lexicon/LexiconSigner.h"
#include "maintenance/LexiconUpdater.h"
#include "recognition/RecognitionService.h"
#include "recognition/TestKeys.h"
#include "support/Files.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace nerevo::test {

struct LexiconPair {
    std::string lexicon;
    std::string signature;

    bool operator==(const LexiconPair&) const = default;
};

inline std::string lexiconJson(const std::string& version, const std::string& code,
                               const std::string& name) {
    return "{\"version\":\"" + version + "\",\"count\":1,\"items\":[{\"code\":\"" + code +
           "\",\"name\":\"" + name + "\",\"market\":\"SH\"}]}";
}

inline LexiconPair signedPair(const nerevo::testing::TestKeyPair& key, const std::string& version,
                              const std::string& code = "600519",
                              const std::string& name = "贵州茅台") {
    LexiconPair pair{lexiconJson(version, code, name), {}};
    const lexicontool::SignOutcome signature =
        lexicontool::signatureFile(pair.lexicon, key.privatePem);
    EXPECT_TRUE(signature.value) << signature.error;
    pair.signature = signature.value.value_or("");
    return pair;
}

inline LexiconSignature::PublicKeys keysOf(const nerevo::testing::TestKeyPair& key) {
    return {key.publicKey, key.publicKey};
}

// What the installed candidate of the data folder holds, both files read through its link.
inline LexiconPair installedPair(const std::filesystem::path& dataDir) {
    const std::filesystem::path lexicon = RecognitionService::installedLexiconIn(dataDir);
    return {readAll(lexicon), readAll(lexicon.string() + ".sig")};
}

// A loader that looks at the installed candidate alone.
inline RecognitionService::Environment installedOnly(const std::filesystem::path& dataDir,
                                                     const nerevo::testing::TestKeyPair& key,
                                                     LogFile& log) {
    RecognitionService::Environment environment;
    environment.installedLexicon = RecognitionService::installedLexiconIn(dataDir);
    environment.keys = keysOf(key);
    environment.log = &log;
    return environment;
}

} // namespace nerevo::test
