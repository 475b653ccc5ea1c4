#pragma once

// Where the build put the lexicon that ships with the program, and its signature file beside
// it ("lexicon.json" and "lexicon.json.sig" in the resource folder of the build tree).

#include <filesystem>

namespace nerevo::BundledLexicon {

// The resource folder of the build tree.
std::filesystem::path resourceDirectory();
// resourceDirectory() / "lexicon.json".
std::filesystem::path path();

} // namespace nerevo::BundledLexicon
