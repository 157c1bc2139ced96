// AES written from FIPS-197: the key expansion of section 5.2, the cipher of
// section 5.1 and the straightforward inverse cipher of section 5.3, over a
// byte-oriented state (no T-tables: one block per pointer event needs no
// speed, and the code stays checkable against the standard line by line).
// ECB and CBC follow NIST SP 800-38A.
#include "input/RFBKMCryto.h"

#include <cstring>

#include "input/PointerCipherSettings.h"

namespace {

constexpr int kBlockSize = 16;
constexpr int kEncrypt = 0;
constexpr int kDecrypt = 1;
constexpr int kMaxKeySizeIndex = 2;

// Writes through a volatile pointer, because a plain memset on a buffer about to go out of scope
// may be optimised away and leave key material on the stack.
void wipe(void* p, size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n-- > 0) *b++ = 0;
}

// Doubles a byte in GF(2^8): when the top bit is shifted out, the result is reduced by XOR with
// 0x1B. So 0x57 gives 0xAE, and 0xAE gives 0x5C ^ 0x1B = 0x47.
uint8_t xtime(uint8_t a) { return static_cast<uint8_t>(a << 1 ^ ((a & 0x80) != 0 ? 0x1B : 0x00)); }

// Multiplies in GF(2^8) by XORing together the doublings of a that the set bits of b select. For b
// = 14 (binary 1110) these are 2a, 4a and 8a.
uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b != 0) {
        if ((b & 1) != 0) r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

uint32_t subWord(uint32_t w) {
    return static_cast<uint32_t>(RFBKMCryto::FSb[w >> 24]) << 24 |
           static_cast<uint32_t>(RFBKMCryto::FSb[w >> 16 & 0xFF]) << 16 |
           static_cast<uint32_t>(RFBKMCryto::FSb[w >> 8 & 0xFF]) << 8 | RFBKMCryto::FSb[w & 0xFF];
}

// The state is kept in input order: byte r + 4c is row r of column c.
void addRoundKey(uint8_t s[16], const uint32_t* w) {
    for (int c = 0; c < 4; ++c) {
        // Round-key words are big-endian: the top byte belongs to row 0, matching how aes_set_key
        // packs the key. XOR undoes itself, so both directions use this function.
        s[4 * c] ^= static_cast<uint8_t>(w[c] >> 24);
        s[4 * c + 1] ^= static_cast<uint8_t>(w[c] >> 16);
        s[4 * c + 2] ^= static_cast<uint8_t>(w[c] >> 8);
        s[4 * c + 3] ^= static_cast<uint8_t>(w[c]);
    }
}

void subBytes(uint8_t s[16], const uint8_t box[256]) {
    for (int i = 0; i < 16; ++i) s[i] = box[s[i]];
}

// Row r moves r columns to the left (right when inverting).
void shiftRows(uint8_t s[16], bool inverse) {
    // A second buffer is needed because shifting in place would overwrite bytes that are still to
    // be read.
    uint8_t t[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Adding 4 keeps the left operand of % from going negative: for c = 0 and r = 3 the
            // inverse reads column (0 - 3 + 4) % 4 = 1.
            int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
            t[r + 4 * c] = s[r + 4 * from];
        }
    }
    std::memcpy(s, t, 16);
}

void mixColumns(uint8_t s[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        // Equals 2*a0 ^ 3*a1 ^ a2 ^ a3: a0 ^ all leaves a1 ^ a2 ^ a3, and the xtime term adds 2*a0
        // ^ 2*a1. The other rows are the same formula rotated, and all of them need the old column
        // values saved above.
        col[0] = a0 ^ all ^ xtime(a0 ^ a1);
        col[1] = a1 ^ all ^ xtime(a1 ^ a2);
        col[2] = a2 ^ all ^ xtime(a2 ^ a3);
        col[3] = a3 ^ all ^ xtime(a3 ^ a0);
    }
}

void invMixColumns(uint8_t s[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        // The factors 14, 11, 13 and 9 form the inverse of the mixColumns matrix, rotated one
        // place for each row.
        col[0] = gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9);
        col[1] = gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13);
        col[2] = gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11);
        col[3] = gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14);
    }
}

// 128, 192 or 256 for key-size index 0, 1, 2; 0 for anything else.
int keyBits(int keySize) { return keySize >= 0 && keySize <= kMaxKeySizeIndex ? 128 + 64 * keySize : 0; }

}  // namespace

// Expands the key into both schedules and returns 0, or returns 1 with ctx untouched for an
// unsupported length. 128 bits give nk = 4, nr = 10 and 44 words; 256 bits give 8, 14 and 60,
// which still fit the 64-word arrays. It must succeed before aes_encrypt or aes_decrypt uses the
// context.
int RFBKMCryto::aes_set_key(aes_context* ctx, unsigned char* key, int bits) {
    if (bits != 128 && bits != 192 && bits != 256) return 1;
    const int nk = bits / 32;
    const int nr = nk + 6;
    const int words = 4 * (nr + 1);
    uint32_t* w = ctx->erk;
    for (int i = 0; i < nk; ++i) {
        w[i] = static_cast<uint32_t>(key[4 * i]) << 24 | static_cast<uint32_t>(key[4 * i + 1]) << 16 |
               static_cast<uint32_t>(key[4 * i + 2]) << 8 | key[4 * i + 3];
    }
    for (int i = nk; i < words; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            // The first word of each key-length group is rotated left by one byte, substituted and
            // mixed with a round constant. A 128-bit key reaches i = 40, hence index 9, the last
            // entry of RCON.
            t = subWord(t << 8 | t >> 24) ^ RCON[i / nk - 1];
        } else if (nk > 6 && i % nk == 4) {
            // Only 256-bit keys (nk = 8) get this extra substitution, halfway through each group.
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    // The inverse cipher walks the same round keys from the last round back.
    for (int r = 0; r <= nr; ++r) {
        // Only the order of the rounds is reversed, not the words within one: with nr = 10,
        // drk[0..3] is erk[40..43].
        for (int c = 0; c < 4; ++c) ctx->drk[4 * r + c] = w[4 * (nr - r) + c];
    }
    ctx->nr = nr;
    return 0;
}

// Encrypts one 16-byte block. The work is done in a local state and copied out at the end, so in
// and out may be the same buffer.
void RFBKMCryto::aes_encrypt(aes_context* ctx, unsigned char* in, unsigned char* out) {
    uint8_t s[16];
    std::memcpy(s, in, 16);
    addRoundKey(s, ctx->erk);
    for (int r = 1; r < ctx->nr; ++r) {
        subBytes(s, FSb);
        shiftRows(s, false);
        mixColumns(s);
        addRoundKey(s, ctx->erk + 4 * r);
    }
    // The last round has no mixColumns, so it stands outside the loop.
    subBytes(s, FSb);
    shiftRows(s, false);
    addRoundKey(s, ctx->erk + 4 * ctx->nr);
    std::memcpy(out, s, 16);
    wipe(s, sizeof s);
}

void RFBKMCryto::aes_decrypt(aes_context* ctx, unsigned char* in, unsigned char* out) {
    uint8_t s[16];
    std::memcpy(s, in, 16);
    addRoundKey(s, ctx->drk);
    for (int r = 1; r < ctx->nr; ++r) {
        shiftRows(s, true);
        subBytes(s, RSb);
        // The round key goes in before invMixColumns, exactly undoing the encryption order.
        // Swapping the two would require round keys that had themselves been passed through
        // invMixColumns.
        addRoundKey(s, ctx->drk + 4 * r);
        invMixColumns(s);
    }
    shiftRows(s, true);
    subBytes(s, RSb);
    addRoundKey(s, ctx->drk + 4 * ctx->nr);
    std::memcpy(out, s, 16);
    wipe(s, sizeof s);
}

// Processes each 16-byte block independently, without padding. A bad mode or key-size index
// returns silently with out unwritten, because keyBits yields 0 and aes_set_key rejects it.
void RFBKMCryto::SW_AES_ECB(int mode, int keySize, unsigned char* in, int blocks, unsigned char* key,
                            unsigned char* out) {
    aes_context ctx;
    if ((mode != kEncrypt && mode != kDecrypt) || aes_set_key(&ctx, key, keyBits(keySize)) != 0) return;
    for (int b = 0; b < blocks; ++b) {
        if (mode == kEncrypt) {
            aes_encrypt(&ctx, in + kBlockSize * b, out + kBlockSize * b);
        } else {
            aes_decrypt(&ctx, in + kBlockSize * b, out + kBlockSize * b);
        }
    }
    wipe(&ctx, sizeof ctx);
}

void RFBKMCryto::SW_AES_CBC(int mode, int keySize, unsigned char* in, int blocks, unsigned char* key,
                            unsigned char* out, unsigned char* iv) {
    aes_context ctx;
    if ((mode != kEncrypt && mode != kDecrypt) || aes_set_key(&ctx, key, keyBits(keySize)) != 0) return;
    uint8_t chain[kBlockSize];
    uint8_t block[kBlockSize];
    // Chaining works on a copy, so the caller's iv is not advanced. To continue a message in
    // another call, pass the last ciphertext block as the new iv.
    std::memcpy(chain, iv, kBlockSize);
    for (int b = 0; b < blocks; ++b) {
        unsigned char* src = in + kBlockSize * b;
        unsigned char* dst = out + kBlockSize * b;
        if (mode == kEncrypt) {
            // Each plaintext block is masked with the previous ciphertext block, or with the iv
            // for the first one.
            for (int i = 0; i < kBlockSize; ++i) block[i] = src[i] ^ chain[i];
            aes_encrypt(&ctx, block, dst);
            std::memcpy(chain, dst, kBlockSize);
        } else {
            // Kept before `dst` is written: `in` and `out` may be the same buffer.
            uint8_t cipherText[kBlockSize];
            std::memcpy(cipherText, src, kBlockSize);
            aes_decrypt(&ctx, cipherText, block);
            // Decrypting gives the plaintext still masked with the previous ciphertext block; this
            // XOR removes the mask.
            for (int i = 0; i < kBlockSize; ++i) dst[i] = block[i] ^ chain[i];
            std::memcpy(chain, cipherText, kBlockSize);
        }
    }
    wipe(&ctx, sizeof ctx);
    wipe(block, sizeof block);
    wipe(chain, sizeof chain);
}

// The argument is ignored: RFB_AES128_EventCryto takes its key from PointerCipherSettings.
int RFBKMCryto::SetCipherKey(char*, int) { return 1; }

// Both buffers must hold 16 bytes. SendMouse relies on a result of 0 to suppress the event.
int RFBKMCryto::EnCryto(char* src, char* dst, int) {
    // One pointer block, whatever the length says.
    return RFB_AES128_EventCryto(reinterpret_cast<unsigned char*>(src), reinterpret_cast<unsigned char*>(dst))
               ? 1
               : 0;
}

int RFBKMCryto::DeCryto(char*, char*, int) { return 1; }

bool RFBKMCryto::RFB_AES128_EventCryto(unsigned char* in, unsigned char* out) {
    uint8_t key[PointerCipherSettings::kKeySize];
    uint8_t iv[PointerCipherSettings::kIvSize];
    if (!PointerCipherSettings::Copy(key, iv)) return false;
    // Key-size index 0 means 128 bits, matching the 16-byte kKeySize. Each event is a single block
    // starting from the same configured vector, so equal input blocks give equal output; SendMouse
    // adds random filler for that reason.
    SW_AES_CBC(kEncrypt, 0, in, 1, key, out, iv);
    wipe(key, sizeof key);
    wipe(iv, sizeof iv);
    return true;
}
