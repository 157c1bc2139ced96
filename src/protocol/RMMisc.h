/*
 * Power action interface whose default ignores the request and returns 1.
 */
#pragma once
#include <cstdint>

struct PowerInfo_t {
    int32_t action = 0;
};

class RMMisc {
public:
    virtual ~RMMisc() = default;
    virtual int MisePowerAction(PowerInfo_t) { return 1; }
};
