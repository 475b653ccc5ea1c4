#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace nerevo::test {

// The whole file as bytes; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace nerevo::test
