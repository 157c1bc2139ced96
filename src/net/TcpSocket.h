// A blocking TCP client with a readiness time-out on every read and write,
// and the recording / playback tap on its read side.
#pragma once
#include <cstdio>

#include "net/StreamSocket.h"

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

    char hostName[52];
    int port;
    int recordOn = 0;
    int replayOn = 0;
    FILE* recordFile = nullptr;
    FILE* replayFile = nullptr;
    int sock = -1;

private:
    int readFile(unsigned char* buf, int len);
    int timeoutSeconds_;
};
