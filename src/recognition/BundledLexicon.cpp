/*
 * Both paths come from one build-time constant naming the lexicon file; neither function checks
 * that the file or folder exists.
 */
#include "recognition/BundledLexicon.h"

#include "recognition/LexiconBuildSettings.h"

namespace nerevo::BundledLexicon {

std::filesystem::path resourceDirectory() {
    return std::filesystem::path(std::string(LexiconBuildSettings::bundledLexicon)).parent_path();
}

std::filesystem::path path() {
    return std::filesystem::path(std::string(LexiconBuildSettings::bundledLexicon));
}

} // namespace nerevo::BundledLexicon
