/*
 * Storage device interface whose defaults ignore their arguments, do nothing and return 1.
 */
#pragma once
#include <cstdint>

struct StorageInfo_t {
    int32_t device = 0;
};

class RMStorage {
public:
    virtual ~RMStorage() = default;
    virtual int StoragePlugin(StorageInfo_t) { return 1; }
    virtual int StoragePlugout(StorageInfo_t) { return 1; }
    virtual int StorageReset() { return 1; }
};
