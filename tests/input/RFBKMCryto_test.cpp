// AES against the published examples and against OpenSSL, the pointer
// cipher's settings, and the constant tables against their generating rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "OpenSslOracle.h"
#include "input/PointerCipherSettings.h"
#include "input/RFBKMCryto.h"
#include "testctl/Script.h"

namespace {

using oracle::Bytes;

// A bad literal is reported but does not stop the test; whatever was decoded is still returned.
Bytes hex(const std::string& s) {
    bool ok = false;
    Bytes b = testctl::FromHex(s, &ok);
    EXPECT_TRUE(ok) << s;
    return b;
}

// Maps 16, 24 and 32 key bytes to the indexes 0, 1 and 2 that the SW_AES functions take.
int keySizeIndex(size_t keyBytes) { return static_cast<int>((keyBytes - 16) / 8); }

// Mode 0 encrypts and 1 decrypts, and the length goes in as a count of 16-byte blocks. The
// arguments are taken by value so that the cipher works on writable copies and the caller's
// vectors stay as they were.
Bytes ecb(int mode, Bytes key, Bytes in) {
    Bytes out(in.size());
    RFBKMCryto::SW_AES_ECB(mode, keySizeIndex(key.size()), in.data(), static_cast<int>(in.size() / 16), key.data(),
                           out.data());
    return out;
}

Bytes cbc(int mode, Bytes key, Bytes iv, Bytes in) {
    Bytes out(in.size());
    RFBKMCryto::SW_AES_CBC(mode, keySizeIndex(key.size()), in.data(), static_cast<int>(in.size() / 16), key.data(),
                           out.data(), iv.data());
    return out;
}

// Multiplies in the AES field GF(2^8) by shift and add: a is doubled each round and added by xor
// wherever b has a bit. When doubling pushes a bit out of the byte, 0x1B folds it back. For 0x80
// times 2, a becomes 0x1B after the first round and is added in the second, giving 0x1B.
uint8_t gfMul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if ((b >> i & 1) != 0) r ^= a;
        a = static_cast<uint8_t>(a << 1 ^ ((a & 0x80) != 0 ? 0x1B : 0));
    }
    return r;
}

TEST(AesTables, MatchTheirGeneratingRule) {
    for (int a = 0; a < 256; ++a) {
        uint8_t inv = 0;
        // Finds the multiplicative inverse by trying every nonzero b. Zero has none and keeps inv
        // at 0, as the S-box rule requires.
        for (int b = 1; b < 256 && a != 0; ++b) {
            if (gfMul(static_cast<uint8_t>(a), static_cast<uint8_t>(b)) == 1) inv = static_cast<uint8_t>(b);
        }
        uint8_t s = 0x63;
        // Xors 0x63 with inv rotated left by 0 to 4 bits; the cast drops what the shift moves
        // above bit 7. For a = 1, inv is 1 and the rotations combine to 0x1F, so s is 0x63 ^ 0x1F
        // = 0x7C.
        for (int r = 0; r < 5; ++r) s ^= static_cast<uint8_t>(inv << r | inv >> (8 - r));
        EXPECT_EQ(RFBKMCryto::FSb[a], s) << a;
        // The decryption table has to undo the encryption table, so it is looked up at s and must
        // give a back.
        EXPECT_EQ(RFBKMCryto::RSb[s], a) << a;
    }
    uint8_t x = 1;
    for (int i = 0; i < 10; ++i) {
        // Round constants are successive powers of 2 in that field, held in the top byte. After
        // 0x80 the doubling wraps, so the last two are 0x1B and 0x36.
        EXPECT_EQ(RFBKMCryto::RCON[i], static_cast<uint32_t>(x) << 24) << i;
        x = gfMul(x, 2);
    }
}

// FIPS-197 appendix C: one plaintext under the 128-, 192- and 256-bit keys.
struct FipsExample {
    const char* key;
    const char* cipherText;
    int rounds;
};

TEST(Aes, FipsAppendixCExamplesBothDirections) {
    const Bytes plain = hex("00112233445566778899aabbccddeeff");
    const FipsExample examples[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089",
         14},
    };
    for (const FipsExample& ex : examples) {
        SCOPED_TRACE(ex.key);
        Bytes key = hex(ex.key);
        aes_context ctx;
        // This function takes the key length in bits, unlike the SW_AES functions with their
        // index. One context serves both directions below.
        ASSERT_EQ(RFBKMCryto::aes_set_key(&ctx, key.data(), static_cast<int>(key.size() * 8)), 0);
        // The round count is the number of 32-bit key words plus 6: 4, 6 and 8 words give 10, 12
        // and 14.
        EXPECT_EQ(ctx.nr, ex.rounds);
        Bytes in = plain, out(16), back(16);
        RFBKMCryto::aes_encrypt(&ctx, in.data(), out.data());
        EXPECT_EQ(out, hex(ex.cipherText));
        RFBKMCryto::aes_decrypt(&ctx, out.data(), back.data());
        EXPECT_EQ(back, plain);
        EXPECT_EQ(ecb(0, key, plain), hex(ex.cipherText));
        EXPECT_EQ(ecb(1, key, hex(ex.cipherText)), plain);
        // CBC with an all-zero vector is ECB for one block.
        EXPECT_EQ(cbc(0, key, Bytes(16, 0), plain), hex(ex.cipherText));
    }
}

// Four blocks, so each block after the first also checks that the preceding ciphertext block is
// chained in.
TEST(Aes, Sp80038aCbcAes128) {
    const Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes cipherText = hex(
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    EXPECT_EQ(cbc(0, key, iv, plain), cipherText);
    EXPECT_EQ(cbc(1, key, iv, cipherText), plain);
}

TEST(Aes, CbcDecryptsInPlaceAndLeavesTheVectorAlone) {
    const Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes ivBefore = iv;
    Bytes buf = hex(
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    Bytes k = key;
    // Input and output are the same buffer. Decryption needs each ciphertext block again for the
    // next one, so it has to keep a copy before overwriting it.
    RFBKMCryto::SW_AES_CBC(1, 0, buf.data(), 2, k.data(), buf.data(), iv.data());
    EXPECT_EQ(buf, hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"));
    // The vector is not advanced to the last block, so a second call with the same iv starts
    // afresh instead of continuing the chain.
    EXPECT_EQ(iv, ivBefore);
}

TEST(Aes, RejectsOtherKeySizes) {
    Bytes key(32, 0x11);
    for (int bits : {0, 64, 127, 129, 160, 512, -128}) {
        aes_context ctx;
        EXPECT_NE(RFBKMCryto::aes_set_key(&ctx, key.data(), bits), 0) << bits;
        // The context starts out uninitialised, so a zero round count here shows that a refused
        // key size still sets nr.
        EXPECT_EQ(ctx.nr, 0) << bits;
    }
    // An unknown key-size index or mode writes nothing.
    Bytes in(16, 0x22), out(16, 0xEE);
    // Valid indexes are 0 to 2 and valid modes 0 and 1; each call breaks just one of these rules,
    // and the 0xEE fill would reveal any write.
    RFBKMCryto::SW_AES_ECB(0, 3, in.data(), 1, key.data(), out.data());
    RFBKMCryto::SW_AES_CBC(2, 0, in.data(), 1, key.data(), out.data(), in.data());
    EXPECT_EQ(out, Bytes(16, 0xEE));
}

TEST(Aes, AgreesWithOpenSslOnRandomKeysVectorsAndBlocks) {
    // A fixed seed repeats the same cases on every run. Values are taken with % rather than a
    // standard distribution, whose results may differ between libraries.
    std::mt19937 rng(20261222);
    auto randomBytes = [&](size_t n) {
        Bytes b(n);
        for (auto& v : b) v = static_cast<uint8_t>(rng());
        return b;
    };
    constexpr int kCases = 3000;
    for (int i = 0; i < kCases; ++i) {
        const size_t keyBytes = 16 + 8 * (rng() % 3);
        const Bytes key = randomBytes(keyBytes);
        const Bytes iv = randomBytes(16);
        // One to four whole blocks, since neither side pads.
        const Bytes data = randomBytes(16 * (1 + rng() % 4));
        SCOPED_TRACE("case " + std::to_string(i) + " key " + testctl::ToHex(key));
        ASSERT_EQ(ecb(0, key, data), oracle::Aes(true, key, {}, data));
        // Decryption runs on the random data itself, not on the ciphertext from the line above, so
        // an error made in both directions cannot cancel out.
        ASSERT_EQ(ecb(1, key, data), oracle::Aes(false, key, {}, data));
        ASSERT_EQ(cbc(0, key, iv, data), oracle::Aes(true, key, iv, data));
        ASSERT_EQ(cbc(1, key, iv, data), oracle::Aes(false, key, iv, data));
    }
}

// The pointer cipher, with its settings supplied by the test.
class PointerCipher : public ::testing::Test {
protected:
    static constexpr const char* kKey = "2b7e151628aed2a6abf7158809cf4f3c";
    static constexpr const char* kIv = "000102030405060708090a0b0c0d0e0f";

    // The settings are shared by all cipher objects, so they are reset after each test; otherwise
    // one test's key would reach the next.
    void TearDown() override { PointerCipherSettings::Reset(); }

    static void use(std::optional<std::string> key, std::optional<std::string> iv) {
        // Captures copies, because the source is called later, when use() has already returned.
        // Any name other than the key's is answered with the iv.
        PointerCipherSettings::Reset([key, iv](const char* name) {
            return std::string(name) == PointerCipherSettings::kKeyName ? key : iv;
        });
    }
};

TEST_F(PointerCipher, EnCrytoIsOneCbcBlockUnderTheSettings) {
    use(kKey, kIv);
    Bytes in = hex("6bc1bee22e409f96e93d7e117393172a");
    // Two separate objects must give the same block: the result depends on the shared settings and
    // the input, with nothing kept per object.
    RFBKMCryto a, b;
    char out1[16], out2[16];
    EXPECT_EQ(a.EnCryto(reinterpret_cast<char*>(in.data()), out1, 16), 1);
    EXPECT_EQ(b.EnCryto(reinterpret_cast<char*>(in.data()), out2, 16), 1);
    EXPECT_EQ(Bytes(out1, out1 + 16), hex("7649abac8119b246cee98e9b12e9197d"));
    EXPECT_EQ(std::memcmp(out1, out2, 16), 0);
}

TEST_F(PointerCipher, LengthArgumentDoesNotChangeTheBlockSize) {
    use(kKey, kIv);
    Bytes in = hex("6bc1bee22e409f96e93d7e117393172a");
    // One length below and one above the block size. Both must write exactly 16 bytes, which the
    // 0x5A fill in the second half of the buffer proves.
    for (int len : {5, 32}) {
        char out[32];
        std::memset(out, 0x5A, sizeof out);
        RFBKMCryto c;
        EXPECT_EQ(c.EnCryto(reinterpret_cast<char*>(in.data()), out, len), 1);
        EXPECT_EQ(Bytes(out, out + 16), hex("7649abac8119b246cee98e9b12e9197d")) << len;
        EXPECT_EQ(Bytes(out + 16, out + 32), Bytes(16, 0x5A)) << len;
    }
}

TEST_F(PointerCipher, DeCrytoAndSetCipherKeyChangeNothing) {
    use(kKey, kIv);
    RFBKMCryto c;
    char src[16] = {1, 2, 3};
    char dst[16];
    std::memset(dst, 0x77, sizeof dst);
    EXPECT_EQ(c.DeCryto(src, dst, 16), 1);
    EXPECT_EQ(Bytes(dst, dst + 16), Bytes(16, 0x77));
    char before[16], after[16];
    c.EnCryto(src, before, 16);
    // Differs from the configured key, so equal output before and after shows that encryption
    // still takes its key from the settings.
    char otherKey[16] = {9, 9, 9};
    EXPECT_EQ(c.SetCipherKey(otherKey, 16), 1);
    c.EnCryto(src, after, 16);
    EXPECT_EQ(std::memcmp(before, after, 16), 0);
}

struct SettingsCase {
    const char* name;
    std::optional<std::string> key;
    std::optional<std::string> iv;
    bool ok;
    const char* reported;  // expected in the line, or null when none is printed
};

TEST_F(PointerCipher, SettingsAreCheckedAndOnlyTheirNamesReported) {
    const std::string good = kKey;
    // A value must be exactly 32 hex digits in either case. The prefixed key and the non-hex iv
    // are still 32 characters long, so they fail on their characters and not on their length. An
    // empty string counts as malformed, while only an absent value counts as missing.
    const SettingsCase cases[] = {
        {"both good", good, kIv, true, nullptr},
        {"upper case digits", "2B7E151628AED2A6ABF7158809CF4F3C", kIv, true, nullptr},
        {"key missing", std::nullopt, kIv, false, "MOVANI_POINTER_KEY is missing"},
        {"iv missing", good, std::nullopt, false, "MOVANI_POINTER_IV is missing"},
        {"both missing", std::nullopt, std::nullopt, false,
         "MOVANI_POINTER_KEY is missing, MOVANI_POINTER_IV is missing"},
        {"key too short", good.substr(0, 31), kIv, false, "MOVANI_POINTER_KEY is malformed"},
        {"key too long", good + "0", kIv, false, "MOVANI_POINTER_KEY is malformed"},
        {"key with prefix", "0x" + good.substr(2), kIv, false, "MOVANI_POINTER_KEY is malformed"},
        {"iv not hex", good, "00010203040506070809 a0b0c0d0e0g", false, "MOVANI_POINTER_IV is malformed"},
        {"iv empty", good, "", false, "MOVANI_POINTER_IV is malformed"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.key, c.iv);
        Bytes in(16, 0x42);
        Bytes out(16, 0xEE);
        RFBKMCryto cipher;
        ::testing::internal::CaptureStdout();
        const bool first = cipher.RFB_AES128_EventCryto(in.data(), out.data());
        // The second call must repeat the first result without printing again, so one newline is
        // expected for two failed calls, even when both settings are at fault.
        const bool second = cipher.RFB_AES128_EventCryto(in.data(), out.data());
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(first, c.ok);
        EXPECT_EQ(second, c.ok);
        if (c.ok) {
            EXPECT_EQ(printed, "");
            // The upper case row is compared with the lower case key as well, so both spellings
            // have to decode to the same bytes.
            EXPECT_EQ(out, oracle::Aes(true, hex(good), hex(kIv), in));
        } else {
            EXPECT_EQ(out, Bytes(16, 0xEE));  // nothing written
            EXPECT_NE(printed.find(c.reported), std::string::npos) << printed;
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
            // A good value next to a bad one is not leaked.
            EXPECT_EQ(printed.find(good), std::string::npos) << printed;
            EXPECT_EQ(printed.find(kIv), std::string::npos) << printed;
        }
    }
}

TEST_F(PointerCipher, SettingsAreReadOnce) {
    int reads = 0;
    PointerCipherSettings::Reset([&reads](const char* name) -> std::optional<std::string> {
        ++reads;
        return std::string(name) == PointerCipherSettings::kKeyName ? kKey : kIv;
    });
    RFBKMCryto c;
    Bytes in(16, 1), out(16);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(c.RFB_AES128_EventCryto(in.data(), out.data()));
    // One read for the key and one for the iv, however many blocks follow.
    EXPECT_EQ(reads, 2);
}

TEST_F(PointerCipher, EnvironmentIsTheDefaultSource) {
    setenv(PointerCipherSettings::kKeyName, kKey, 1);
    setenv(PointerCipherSettings::kIvName, kIv, 1);
    // Without an argument, Reset drops the source and values of earlier tests and goes back to the
    // environment.
    PointerCipherSettings::Reset();
    RFBKMCryto c;
    Bytes in = hex("6bc1bee22e409f96e93d7e117393172a"), out(16);
    // A non-fatal check, so the variables are still unset below if it fails; left set, they would
    // be visible to later tests in this process.
    EXPECT_TRUE(c.RFB_AES128_EventCryto(in.data(), out.data()));
    EXPECT_EQ(out, hex("7649abac8119b246cee98e9b12e9197d"));
    unsetenv(PointerCipherSettings::kKeyName);
    unsetenv(PointerCipherSettings::kIvName);
}

}  // namespace
