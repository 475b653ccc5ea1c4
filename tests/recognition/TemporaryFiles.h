#pragma once

// A fixture with a private folder in which a test writes the files it reads back.

#include "platform/Files.h"
#include "platform/fake/FakePlatform.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace nerevo::testing {

class TemporaryFilesTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder.path() / name;
        std::error_code ec;
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes, ec)) << ec.message();
        return path;
    }

    platform::fake::TemporaryDirectory folder;
};

} // namespace nerevo::testing
