// AES through OpenSSL's libcrypto, the reference the tests compare with.
#pragma once
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace oracle {

using Bytes = std::vector<uint8_t>;

inline const EVP_CIPHER* aesCipher(size_t keyBytes, bool cbc) {
    switch (keyBytes) {
        case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        // Other key lengths have no AES variant, so callers must pass 16, 24 or 32 bytes.
        default: return nullptr;
    }
}

// Whole blocks, no padding; an empty iv selects ECB.
inline Bytes Aes(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    // One spare block, because EVP_CipherUpdate may in general write up to a block more than it
    // was given; the resize below cuts it back.
    Bytes out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_CipherInit_ex(ctx, aesCipher(key.size(), !iv.empty()), nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                      encrypt ? 1 : 0);
    // With padding left on, encryption would append a whole extra block and decryption would
    // reject data lacking valid padding.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

}  // namespace oracle
