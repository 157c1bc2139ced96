// AES (FIPS-197) and the CBC encryption of one pointer-event block.
#pragma once
#include <cstdint>

#include "input/RMCryto.h"

struct aes_context {
    int nr = 0;
    uint32_t erk[64] = {};
    uint32_t drk[64] = {};
};

class RFBKMCryto : public RMCryto {
public:
    int SetCipherKey(char* key, int len) override;
    int EnCryto(char* src, char* dst, int len) override;
    int DeCryto(char* src, char* dst, int len) override;

    // False when the key or vector setting is missing or malformed: the block
    // is then not encrypted and must not be sent.
    bool RFB_AES128_EventCryto(unsigned char* in, unsigned char* out);
    static void SW_AES_CBC(int mode, int keySize, unsigned char* in, int blocks, unsigned char* key,
                           unsigned char* out, unsigned char* iv);
    static void SW_AES_ECB(int mode, int keySize, unsigned char* in, int blocks, unsigned char* key,
                           unsigned char* out);
    static int aes_set_key(aes_context* ctx, unsigned char* key, int bits);
    static void aes_encrypt(aes_context* ctx, unsigned char* in, unsigned char* out);
    static void aes_decrypt(aes_context* ctx, unsigned char* in, unsigned char* out);

    static const uint8_t FSb[256];
    static const uint8_t RSb[256];
    static const uint32_t RCON[10];
};
