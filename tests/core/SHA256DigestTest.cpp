#include "core/SHA256Digest.h"

#include <string>

#include <gtest/gtest.h>

using nerevo::SHA256Digest;

TEST(SHA256Digest, KnownDigestsWhetherFedWholeOrInPieces) {
    EXPECT_EQ(SHA256Digest::hexOf(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SHA256Digest::hexOf("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // A million "a" fed in uneven pieces; the object is ready again after finish().
    const std::string million(1000000, 'a');
    SHA256Digest digest;
    for (std::size_t at = 0, step = 1; at < million.size(); at += step, step = step * 3 + 1) {
        digest.update(std::string_view(million).substr(at, step));
    }
    EXPECT_EQ(SHA256Digest::hexString(digest.finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(SHA256Digest::hexString(digest.update("abc").finish()), SHA256Digest::hexOf("abc"));
}
