// The byte pipe under a stream: a TCP connection, or a test's or fuzzer's fake.
#pragma once
#include <functional>
#include <memory>

class StreamSocket {
public:
    virtual ~StreamSocket() = default;
    virtual bool Connect() = 0;
    // At least one byte (len > 0) or an ErrMsg; a count below 1 reads nothing.
    virtual int read(unsigned char* buf, int len) = 0;
    virtual int write(unsigned char* buf, int len) = 0;
    // Wakes a read or write blocked on another thread, which then fails; safe
    // from any thread while the socket lives.
    virtual void Shutdown() {}
};

// Makes the socket of a new connection (tests and fuzzers give their own).
using SocketFactory = std::function<std::unique_ptr<StreamSocket>(const char* host, int port, int timeoutSeconds)>;
