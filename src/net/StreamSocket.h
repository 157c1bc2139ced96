#pragma once

class StreamSocket {
public:
    virtual ~StreamSocket() = default;
    virtual bool Connect() = 0;
    virtual int read(unsigned char* buf, int len) = 0;
    virtual int write(unsigned char* buf, int len) = 0;
};
