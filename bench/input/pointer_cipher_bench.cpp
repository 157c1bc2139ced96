// The cost of encrypting one pointer event (key expansion and one CBC block,
// done under the stream lock), with OpenSSL doing the same work as baseline.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "input/PointerCipherSettings.h"
#include "input/RFBKMCryto.h"

namespace {

// 32 hex digits, which ParseHex turns into the 16 bytes of an AES-128 key.
constexpr const char* kKey = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kIv = "000102030405060708090a0b0c0d0e0f";

void BM_PointerEventCryto(benchmark::State& state) {
    // The lookup answers kKey for the key's name and kIv for every other name, so a further
    // setting would be given the IV text.
    PointerCipherSettings::Reset([](const char* name) -> std::optional<std::string> {
        return std::string(name) == PointerCipherSettings::kKeyName ? kKey : kIv;
    });
    RFBKMCryto cipher;
    unsigned char in[16] = {1, 2, 3, 4, 5}, out[16];
    for (auto _ : state) {
        cipher.RFB_AES128_EventCryto(in, out);
        // Feeding a ciphertext byte back makes each pass depend on the one before, so the work
        // can't be hoisted out of the loop or overlapped.
        in[5] = out[0];
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PointerEventCryto);

void BM_OpenSslKeySetupAndOneCbcBlock(benchmark::State& state) {
    uint8_t key[16], iv[16];
    PointerCipherSettings::ParseHex(kKey, key, 16);
    PointerCipherSettings::ParseHex(kIv, iv, 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char in[16] = {1, 2, 3, 4, 5}, out[32];
    int n = 0;
    for (auto _ : state) {
        // Passing key and IV on every pass repeats the key expansion and restarts the CBC chain;
        // doing this once before the loop would time the block alone.
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        // 16 bytes are one whole block, so this call yields all the ciphertext and no final call
        // is needed.
        EVP_EncryptUpdate(ctx, out, &n, in, 16);
        in[5] = out[0];
        benchmark::DoNotOptimize(out);
    }
    EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_OpenSslKeySetupAndOneCbcBlock);

void BM_AesEncryptBlock(benchmark::State& state) {
    uint8_t key[16];
    PointerCipherSettings::ParseHex(kKey, key, 16);
    aes_context ctx;
    // The length here is in bits, while ParseHex counts bytes. Expansion stays outside the loop,
    // so only the block is timed.
    RFBKMCryto::aes_set_key(&ctx, key, 128);
    unsigned char block[16] = {};
    for (auto _ : state) {
        RFBKMCryto::aes_encrypt(&ctx, block, block);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_AesEncryptBlock);

}  // namespace

BENCHMARK_MAIN();
