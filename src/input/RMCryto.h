/*
 * Cipher interface whose default methods report success without touching any buffer.
 */
#pragma once

class RMCryto {
public:
    virtual ~RMCryto() = default;
    virtual int SetCipherKey(char*, int) { return 1; }
    virtual int EnCryto(char*, char*, int) { return 1; }
    virtual int DeCryto(char*, char*, int) { return 1; }
};
