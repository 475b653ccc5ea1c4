#pragma once

// The recognition service as the measuring programs use it: over the lexicon this build ships,
// or over the lexicon.json named by NEREVO_BENCH_LEXICON (for example one built from a fuller
// list with nerevo-lexicon build and sign). No other candidate file is consulted.

#include "recognition/BundledLexicon.h"
#include "recognition/RecognitionService.h"

#include <cstdlib>
#include <filesystem>

namespace nerevo::bench {

inline std::filesystem::path benchLexiconPath() {
    const char* path = std::getenv("NEREVO_BENCH_LEXICON");
    return path && *path ? std::filesystem::path(path) : BundledLexicon::path();
}

// The file's folder plays the program's resource folder, so the file must be named lexicon.json.
inline RecognitionService::Environment benchEnvironment() {
    RecognitionService::Environment environment;
    environment.resourceDirectory = benchLexiconPath().parent_path();
    environment.keys = LexiconSignature::builtInKeys();
    return environment;
}

} // namespace nerevo::bench
