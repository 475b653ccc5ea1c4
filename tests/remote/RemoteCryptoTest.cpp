/*
 * Checks the RemoteCrypto functions from the bottom up: first the primitives against published
 * vectors, then the encodings, identifiers and byte layouts, and last seal and open with the pair
 * key, sender role, epoch, sequence number, kid and type they are given. The tests share no state;
 * each builds its own keys and bodies, so they can run in any order. Where a call can fail, the
 * tests look at the error as well as at the failure, because callers have to tell an unusable key
 * from a malformed ciphertext and from a failed tag check.
 */
#include "remote/RemoteCrypto.h"

#include "remote/RemoteEnvelope.h"
#include "remote/RemoteTestSupport.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::testing;
namespace rc = nerevo::RemoteCrypto;

namespace {

// Counts up from first, one byte at a time. range(0xb0, 80) runs from b0 to ff exactly; a longer
// run would go on at 00 because of the cast. A count of 0 gives no bytes.
Bytes range(std::uint8_t first, std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(first + i);
    }
    return out;
}

} // namespace

// RFC 4231, the HMAC-SHA256 cases (case 5 is compared on its 128-bit truncation).
TEST(RemoteCryptoVectors, HmacSha256Rfc4231) {
    // Both texts go with a key of 131 bytes. That is longer than SHA-256's 64-byte block, so HMAC
    // has to hash the key before padding it. The second text is longer than a block as well.
    const std::string largeKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
    const std::string largeDataText =
        "This is a test using a larger than block-size key and a larger than block-size data. "
        "The key needs to be hashed before being used by the HMAC algorithm.";
    struct Case {
        Bytes key;
        Bytes data;
        // Hex digits, possibly fewer than the 64 of a whole MAC; only as many as are given here
        // get compared.
        std::string mac;
    } cases[] = {
        {repeated(0x0b, 20), ascii("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {ascii("Jefe"), ascii("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {repeated(0xaa, 20), repeated(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {range(0x01, 25), repeated(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {repeated(0x0c, 20), ascii("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {repeated(0xaa, 131), ascii(largeKeyText),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {repeated(0xaa, 131), ascii(largeDataText),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    int number = 1;
    for (const auto& c : cases) {
        const std::string mac = hexOf(rc::hmacSHA256(c.key, c.data));
        // The truncated case lists 32 digits, so its first 16 bytes are compared. For the other
        // cases the cut changes nothing.
        EXPECT_EQ(mac.substr(0, c.mac.size()), c.mac) << "case " << number;
        ++number;
    }
}

// RFC 5869 cases 1 to 3: extract and expand, and the expand step on its own.
TEST(RemoteCryptoVectors, HkdfRfc5869) {
    struct Case {
        Bytes ikm;
        Bytes salt;
        Bytes info;
        // Counted in bytes, not hex digits. 42 needs two 32-byte HMAC blocks with the second cut
        // to 10 bytes, and 82 needs three with the last cut to 18, so the chaining from block to
        // block is covered.
        int length;
        std::string prk;
        std::string okm;
    } cases[] = {
        {repeated(0x0b, 22), range(0x00, 13), range(0xf0, 10), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {range(0x00, 80), range(0x60, 80), range(0xb0, 80), 82,
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c6"
         "5e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {repeated(0x0b, 22),
         {},
         {},
         42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    int number = 1;
    for (const auto& c : cases) {
        // The extract step is one HMAC with the salt as its key and the input key material as its
        // data. Swapping the two would give another value.
        EXPECT_EQ(hexOf(rc::hmacSHA256(c.salt, c.ikm)), c.prk) << "case " << number;
        // Expand starts from the published prk, not from a computed one, so a fault in extract
        // cannot show up here as well.
        EXPECT_EQ(hexOf(rc::hkdfExpand(hex(c.prk), c.info, c.length)), c.okm) << "case " << number;
        EXPECT_EQ(hexOf(rc::hkdfSHA256(c.ikm, c.salt, c.info, c.length)), c.okm)
            << "case " << number;
        ++number;
    }
    const Bytes prk = hex(cases[0].prk);
    // With no info, the first block is the HMAC of the counter byte 0x01 alone.
    EXPECT_EQ(rc::hkdfExpand(prk, {}, 32), rc::hmacSHA256(prk, Bytes{0x01}));
    // 40 bytes are one whole block and 8 bytes of the next. Asking for more must not change the
    // bytes that come first.
    const Bytes forty = rc::hkdfExpand(prk, {}, 40);
    EXPECT_EQ(Bytes(forty.begin(), forty.begin() + 32), rc::hkdfExpand(prk, {}, 32));
    // The length is signed, so a caller can pass a negative one. Zero and below both give an empty
    // result.
    EXPECT_TRUE(rc::hkdfExpand(prk, {}, 0).empty());
    EXPECT_TRUE(rc::hkdfExpand(prk, {}, -1).empty());
}

// The AES-256 cases (13 to 16) of McGrew and Viega's GCM paper, all with 96-bit nonces.
TEST(RemoteCryptoVectors, Aes256GcmMcGrewViegaCases) {
    const std::string key = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    const std::string iv = "cafebabefacedbaddecaf888";
    // 64 bytes, which is four whole AES blocks. Case 16 takes the first 120 digits, 60 bytes, so
    // that its last block holds only 12.
    const std::string plaintext =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
        "49a6b525b16aedf5aa0de657ba637b391aafd255";
    const std::string ciphertext =
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
        "56828838c5f61e6393ba7a0abcc9f662898015ad";
    struct Case {
        // The number in the paper, not the position in this table.
        int number;
        std::string key, iv, aad, plaintext, ciphertext, tag;
    } cases[] = {
        {13, std::string(64, '0'), std::string(24, '0'), "", "", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {14, std::string(64, '0'), std::string(24, '0'), "", std::string(32, '0'),
         "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {15, key, iv, "", plaintext, ciphertext, "b094dac5d93471bdec1a502270e3cc6c"},
        {16, key, iv, "feedfacedeadbeeffeedfacedeadbeefabaddad2", plaintext.substr(0, 120),
         ciphertext.substr(0, 120), "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    for (const auto& c : cases) {
        const auto sealed = rc::aes256GcmSeal(hex(c.key), hex(c.iv), hex(c.aad), hex(c.plaintext));
        ASSERT_TRUE(sealed) << "case " << c.number;
        // The sealed form is the ciphertext with the 16-byte tag right behind it. In case 13 there
        // is no plaintext, so the tag is all there is.
        EXPECT_EQ(hexOf(*sealed), c.ciphertext + c.tag) << "case " << c.number;
        const auto opened = rc::aes256GcmOpen(hex(c.key), hex(c.iv), hex(c.aad), *sealed);
        ASSERT_TRUE(opened) << "case " << c.number;
        EXPECT_EQ(hexOf(*opened), c.plaintext);

        Bytes tampered = *sealed;
        // The last byte belongs to the tag in every case, even in case 13, so one bit of the tag
        // is flipped and the ciphertext stays as it was.
        tampered.back() ^= 0x01;
        const auto refused = rc::aes256GcmOpen(hex(c.key), hex(c.iv), hex(c.aad), tampered);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), RemoteCryptoError::authenticationFailed);
    }
}

// RFC 5903 section 8.1: both sides of the 256-bit random ECP group agree on the published value.
TEST(RemoteCryptoVectors, P256EcdhRfc5903) {
    const Bytes i = hex("c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433");
    // X9.63 uncompressed form: the marker 04, then 32 bytes of X and 32 bytes of Y, 65 in all.
    const Bytes gi = hex("04dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c3772581180"
                         "5271a0461cdb8252d61f1c456fa3e59ab1f45b33accf5f58389e0577b8990bb3");
    const Bytes r = hex("c6ef9c5d78ae012a011164acb397ce2088685d8f06bf9be0b283ab46476bee53");
    const Bytes gr = hex("04d12dfb5289c8d4f81208b70270398c342296970a0bccb74c736fc7554494bf63"
                         "56fbf3ca366cc23e8157854c13c58d6aac23f046ada30f8353e74f33039872ab");
    // The shared secret is the X coordinate of the common point alone, 32 bytes without marker or
    // Y.
    const std::string girx = "d6840f6b42f6edafd13116e0e12565202fef8e9ece7dce03812464d04b9442de";

    const auto initiator = rc::EphemeralKey::fromKeyPair(i, gi);
    const auto responder = rc::EphemeralKey::fromKeyPair(r, gr);
    ASSERT_TRUE(initiator && responder);
    EXPECT_EQ(initiator->publicKeyX963(), gi);
    EXPECT_EQ(hexOf(*initiator->sharedSecret(gr)), girx);
    EXPECT_EQ(hexOf(*responder->sharedSecret(gi)), girx);
    // Both halves are valid by themselves. The pair is refused because gr does not belong to the
    // scalar i.
    EXPECT_FALSE(rc::EphemeralKey::fromKeyPair(i, gr)) << "a public key of another scalar";
}

TEST(RemoteCrypto, EphemeralKeysAgreeAndRefuseUnusablePoints) {
    const auto a = rc::EphemeralKey::generate();
    const auto b = rc::EphemeralKey::generate();
    ASSERT_TRUE(a && b);
    const Bytes pa = a->publicKeyX963();
    ASSERT_EQ(pa.size(), 65u);
    EXPECT_EQ(pa[0], 0x04);
    // 63 of the 65 bytes give 84 characters and the other two give 3, with no padding: 87.
    EXPECT_EQ(rc::base64URLEncode(pa).size(), 87u);
    EXPECT_EQ(*a->sharedSecret(b->publicKeyX963()), *b->sharedSecret(pa));

    // For a given X only Y and its negative lie on the curve, so a Y that is off by one does not,
    // but for a vanishing chance.
    Bytes offCurve = pa;
    offCurve[64] ^= 0x01;
    // The compressed form of the same point: 02 for an even Y, 03 for an odd one, then X. It names
    // a valid point and is still refused, as only the 65-byte form is taken.
    Bytes compressed(pa.begin(), pa.begin() + 33);
    compressed[0] = static_cast<std::uint8_t>(0x02 | (pa[64] & 1));
    // Right length and right marker, but X and Y are both zero, which does not satisfy the curve
    // equation. Checking length and marker alone would let it through.
    Bytes infinity(65, 0);
    infinity[0] = 0x04;
    for (const Bytes& bad : {Bytes{}, offCurve, compressed, infinity}) {
        const auto secret = a->sharedSecret(bad);
        ASSERT_FALSE(secret) << hexOf(bad);
        EXPECT_EQ(secret.error(), RemoteCryptoError::badPublicKey);
    }
}

TEST(RemoteCrypto, Base64UrlAndHex) {
    // These bits split into the values 62, 63, 63, 62, the two digits in which the URL alphabet
    // differs from the standard one.
    EXPECT_EQ(rc::base64URLEncode(Bytes{0xfb, 0xff, 0xfe}), "-__-");
    EXPECT_EQ(rc::base64URLDecode("-__-"), (Bytes{0xfb, 0xff, 0xfe}));
    // Decoding takes the standard alphabet too, and below it takes padding that is present or left
    // out. Encoding has one form only.
    EXPECT_EQ(rc::base64URLDecode("+//+"), (Bytes{0xfb, 0xff, 0xfe}));
    EXPECT_EQ(rc::base64URLEncode(ascii("ab")), "YWI");
    EXPECT_EQ(rc::base64URLDecode("YWI"), ascii("ab"));
    EXPECT_EQ(rc::base64URLDecode("YWI="), ascii("ab"));
    EXPECT_EQ(rc::base64URLDecode("YQ=="), ascii("a"));
    // Empty text is a success with no bytes, unlike the failures that follow.
    EXPECT_EQ(rc::base64URLDecode(""), Bytes{});
    // In order: one character left over after a group of four (twice), padding in the middle, too
    // much padding, a character of neither alphabet, two padded texts joined, and a space.
    for (const char* bad : {"abcde", "a", "YW=I", "Y===", "YWI*", "YQ==YQ==", "YQ = "}) {
        EXPECT_FALSE(rc::base64URLDecode(bad)) << bad;
    }
    for (std::size_t n = 0; n < 40; ++n) {
        // The start is chosen so that the last byte is 249 whatever the length: n = 3 gives 247,
        // 248, 249. The 40 lengths cover each remainder of a division by three.
        const Bytes bytes = range(static_cast<std::uint8_t>(250 - n), n);
        const std::string text = rc::base64URLEncode(bytes);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(rc::base64URLDecode(text), bytes) << n;
    }
}

TEST(RemoteCrypto, ConstantTimeEqual) {
    EXPECT_TRUE(rc::constantTimeEqual(Bytes{}, Bytes{}));
    EXPECT_TRUE(rc::constantTimeEqual(Bytes{1, 2, 3}, Bytes{1, 2, 3}));
    EXPECT_FALSE(rc::constantTimeEqual(Bytes{1, 2, 3}, Bytes{1, 2, 4}));
    // A different length is enough to be unequal, even when one input is the beginning of the
    // other.
    EXPECT_FALSE(rc::constantTimeEqual(Bytes{1, 2}, Bytes{1, 2, 3}));
    EXPECT_FALSE(rc::constantTimeEqual(Bytes{}, Bytes{0}));
}

TEST(RemoteCrypto, DeviceIdAndDisplayName) {
    const std::string id = rc::deviceId("0F1E2D3C-AAAA-BBBB-CCCC-1234567890AB");
    // The same identifier in upper or lower case has to give the same device id, while an added
    // suffix gives another.
    EXPECT_EQ(id, rc::deviceId("0f1e2d3c-aaaa-bbbb-cccc-1234567890ab"));
    EXPECT_NE(id, rc::deviceId("0f1e2d3c-aaaa-bbbb-cccc-1234567890ab:b"));
    // Empty and non-ASCII sources get an id of the same shape, 32 lower-case hex digits.
    for (const std::string& source : {std::string(), std::string("x"), std::string("安的电脑")}) {
        const std::string value = rc::deviceId(source);
        EXPECT_EQ(value.size(), 32u);
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos);
    }

    // Control characters are dropped, not turned into spaces, so a tab joins its neighbours. Runs
    // of spaces shrink to one, wide and no-break spaces become plain ones, and the ends are
    // trimmed. A name with nothing left becomes "Mac", and a long one is cut at 64 characters.
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {"  Ann  Mac\a Pro ", "Ann Mac Pro"},
        {"Ann\tMac", "AnnMac"},
        {"Ann\nMac\x7f", "AnnMac"},
        {"  \t\r\n\x01 ", "Mac"},
        {"", "Mac"},
        {"安\u3000的\u00a0电脑", "安 的 电脑"},
        {std::string(100, 'x'), std::string(64, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rc::deviceDisplayName(c.name), c.shown) << c.name;
    }
    // Characters are user-perceived ones: a letter with a combining mark counts once.
    std::string accented;
    for (int n = 0; n < 70; ++n) {
        accented += "e\u0301";
    }
    // Each letter with its mark takes 3 bytes, so 64 characters are 192 of the 210 bytes.
    EXPECT_EQ(rc::deviceDisplayName(accented), accented.substr(0, 64 * 3));
}

TEST(RemoteCrypto, NonceAssociatedDataAndKeyId) {
    // Twelve bytes, the size GCM takes here: the first argument shows in byte 0, three zero bytes
    // follow, and the second argument fills the last eight, highest byte first.
    EXPECT_EQ(hexOf(rc::nonce(1, 1)), "010000000000000000000001");
    EXPECT_EQ(hexOf(rc::nonce(0, 0x0102030405060708ULL)), "000000000102030405060708");

    const std::string kid = "0011223344556677";
    // The layout is 9 bytes of label, 1 of type, 2 of version, 4 of epoch, 8 of sequence and the
    // decoded kid, here 8, which makes 32. Numbers are big-endian.
    const Bytes req = rc::associatedData("req", 1, 3, 9, kid);
    ASSERT_EQ(req.size(), 32u);
    EXPECT_EQ(hexOf(req),
              hexOf(bytesOf("nerevo-ad")) + "01" + "0001" + "00000003" + "0000000000000009" + kid);
    Bytes resp = rc::associatedData("resp", 1, 3, 9, kid);
    // Byte 9, right behind the label, is the type: 1 for "req" exactly, 2 for "resp" and even for
    // "REQ".
    EXPECT_EQ(resp[9], 0x02);
    resp[9] = 0x01;
    EXPECT_EQ(resp, req) << "only the type byte differs";
    EXPECT_EQ(rc::associatedData("REQ", 1, 3, 9, kid)[9], 0x02);
    // Digit 48 is where byte 24, the kid, begins. A kid that is not hex becomes eight zero bytes.
    EXPECT_EQ(hexOf(rc::associatedData("req", 1, 3, 9, "not hex")).substr(48), "0000000000000000");
    // A short kid that is valid hex is not filled up: 24 bytes and 2 more.
    EXPECT_EQ(rc::associatedData("req", 1, 3, 9, "abcd").size(), 26u);

    const std::string keyIdText = rc::keyId(repeated(7, 32));
    EXPECT_EQ(keyIdText.size(), 16u);
    EXPECT_EQ(keyIdText.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(keyIdText, rc::keyId(repeated(8, 32)));
    EXPECT_EQ(rc::keyId({}).size(), 16u) << "a key that does not decode is still named";
}

TEST(RemoteCrypto, EpochKeysDependOnDirectionAndEpoch) {
    const Bytes key = range(0, 32);
    const auto base = rc::epochKey(key, RemoteRole::initiator, 0);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->size(), 32u);
    // Role and epoch each change the derived key, so messages alike in all else are still sealed
    // under different keys.
    EXPECT_NE(*base, *rc::epochKey(key, RemoteRole::responder, 0));
    EXPECT_NE(*base, *rc::epochKey(key, RemoteRole::initiator, 1));

    EXPECT_FALSE(rc::epochKey(Bytes{}, RemoteRole::initiator, 0));
    EXPECT_FALSE(rc::epochKey(range(0, 31), RemoteRole::initiator, 0));
    EXPECT_FALSE(rc::epochKey(range(0, 33), RemoteRole::initiator, 0));
}

// What a receiver changes when opening must make the tag check fail, and only the matching
// header opens.
TEST(RemoteCrypto, SealedBodyOpensOnlyWithTheSameHeader) {
    const Bytes key = range(0x40, 32);
    const std::string kid = rc::keyId(key);
    const Bytes body = ascii(R"({"v":1,"id":"x"})");
    const auto ct = rc::seal(body, key, RemoteRole::initiator, 3, 41, kid, "req");
    ASSERT_TRUE(ct);
    // The result is base64url text. Decoded, the 16-byte body has become 32 bytes: as much
    // ciphertext, then the tag.
    EXPECT_EQ(rc::base64URLDecode(*ct)->size(), body.size() + 16);
    // The role is the sender's in both calls, so a receiver passes the other side's role, not its
    // own.
    const auto opened = rc::open(*ct, key, RemoteRole::initiator, 3, 41, kid, "req");
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, body);

    // Each row differs in one field from the header that was sealed: initiator, 3, 41, kid, "req".
    struct Tamper {
        const char* what;
        RemoteRole role;
        std::uint32_t epoch;
        std::uint64_t seq;
        std::string kid;
        std::string type;
    } tampers[] = {
        {"sender role", RemoteRole::responder, 3, 41, kid, "req"},
        {"type", RemoteRole::initiator, 3, 41, kid, "resp"},
        {"epoch", RemoteRole::initiator, 4, 41, kid, "req"},
        {"sequence", RemoteRole::initiator, 3, 42, kid, "req"},
        {"kid", RemoteRole::initiator, 3, 41, rc::keyId(range(0, 32)), "req"},
    };
    for (const auto& t : tampers) {
        const auto refused = rc::open(*ct, key, t.role, t.epoch, t.seq, t.kid, t.type);
        ASSERT_FALSE(refused) << t.what;
        EXPECT_EQ(refused.error(), RemoteCryptoError::authenticationFailed) << t.what;
    }
    // This key has the right length too, so it gets as far as the tag check and fails there.
    EXPECT_FALSE(rc::open(*ct, range(0x41, 32), RemoteRole::initiator, 3, 41, kid, "req"));

    // The default type is "req".
    EXPECT_TRUE(rc::open(*rc::seal(body, key, RemoteRole::responder, 0, 0, kid), key,
                         RemoteRole::responder, 0, 0, kid, "req"));
}

TEST(RemoteCrypto, EmptyBodiesAndShortCiphertexts) {
    const Bytes key = range(0x10, 32);
    // A kid that is not hex does not stop a body from being sealed or opened.
    const auto ct = rc::seal({}, key, RemoteRole::responder, 0, 0, "kid", "resp");
    ASSERT_TRUE(ct);
    EXPECT_EQ(ct->size(), 22u) << "the tag alone";
    const auto opened = rc::open(*ct, key, RemoteRole::responder, 0, 0, "kid", "resp");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->empty());

    // One byte less than a tag. Text too short to hold a tag and text that does not decode both
    // count as a bad ciphertext, not as a failed authentication.
    const std::string fifteen = rc::base64URLEncode(repeated(0x55, 15));
    for (const std::string& bad : {fifteen, std::string("abcde"), std::string("a*bc")}) {
        const auto refused = rc::open(bad, key, RemoteRole::responder, 0, 0, "kid", "resp");
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error(), RemoteCryptoError::badCiphertext) << bad;
    }
    // Standard base64 of a sealed body opens as well.
    std::string standard = *rc::seal(ascii("hello"), key, RemoteRole::responder, 0, 0, "k", "req");
    for (char& c : standard) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    EXPECT_TRUE(rc::open(standard, key, RemoteRole::responder, 0, 0, "k", "req"));
}

// A pair key that is not exactly 32 bytes never seals or opens: keys derived from an empty
// input would be known to everyone on the network.
TEST(RemoteCrypto, OnlyThirtyTwoBytePairKeysSealAndOpen) {
    const Bytes good = range(0, 32);
    const auto ct = rc::seal(ascii("{}"), good, RemoteRole::initiator, 0, 0, "k", "req");
    ASSERT_TRUE(ct);
    for (const Bytes& key : {Bytes{}, range(0, 16), range(0, 31), range(0, 33)}) {
        EXPECT_FALSE(rc::isUsablePairKey(key));
        const auto sealed = rc::seal(ascii("{}"), key, RemoteRole::initiator, 0, 0, "k", "req");
        ASSERT_FALSE(sealed) << key.size();
        EXPECT_EQ(sealed.error(), RemoteCryptoError::unusableKey);
        // The ciphertext is good, so the error has to name the key and not the tag.
        const auto opened = rc::open(*ct, key, RemoteRole::initiator, 0, 0, "k", "req");
        ASSERT_FALSE(opened) << key.size();
        EXPECT_EQ(opened.error(), RemoteCryptoError::unusableKey);
        EXPECT_FALSE(RemoteEnvelope::seal(ascii("{}"), key, RemoteRole::initiator, 0, 0, "req"));
    }
    EXPECT_TRUE(rc::isUsablePairKey(good));
}
