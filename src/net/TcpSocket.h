// A blocking TCP client with a readiness time-out on every read and write.
#pragma once
#include <atomic>

#include "net/StreamSocket.h"
#include "platform/Socket.h"

inline constexpr int kSocketTimeoutSeconds = 30;

class TcpSocket : public StreamSocket {
public:
    TcpSocket(const char* host, int port, int timeoutSeconds = kSocketTimeoutSeconds);
    ~TcpSocket() override;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool Connect() override;
    int read(unsigned char* buf, int len) override;
    int write(unsigned char* buf, int len) override;
    void Shutdown() override;

    char hostName[52];
    int port;
    // Read by Shutdown on another thread.
    std::atomic<int> sock{-1};

private:
    // Waits in short slices, so that a Shutdown wakes a wait even where the
    // system's shutdown does not wake a select.
    platform::Ready wait(bool forWrite);

    int timeoutSeconds_;
    std::atomic<bool> shutDown_{false};
};
