// Exact-length big-endian reads and a locked outgoing buffer over one socket.
#pragma once
#include <cstdint>

#include "net/TcpSocket.h"
#include "platform/Mutex.h"

class NtwStream {
public:
    static constexpr unsigned int kBufferSize = 1520;
    // A write that would fill the buffer beyond this goes out past it.
    static constexpr unsigned int kBufferFill = 1518;

    NtwStream(const char* host, int port, int timeoutSeconds = kSocketTimeoutSeconds);
    // For tests and playback tools: a stream over a socket made elsewhere.
    explicit NtwStream(TcpSocket* ownedSocket);
    ~NtwStream();
    NtwStream(const NtwStream&) = delete;
    NtwStream& operator=(const NtwStream&) = delete;

    bool Connect();

    unsigned int StreamRead(unsigned char* buf, unsigned int n);
    uint8_t StreamRead8();
    uint16_t StreamRead16();
    uint32_t StreamRead32();
    unsigned int StreamReadSkip(unsigned int n);
    unsigned int StreamRecv(unsigned char* buf, unsigned int n);

    void StreamWriteStart();
    unsigned int StreamWrite(const unsigned char* src, unsigned int n);
    unsigned int StreamWrite8(unsigned char v);
    unsigned int StreamWrite16(unsigned short v);
    unsigned int StreamWrite32(unsigned int v);
    unsigned int StreamWriteSkip(unsigned int n);
    unsigned int StreamWriteFlush();

    static unsigned short PsudoStreamSwap16(unsigned short v);
    static unsigned int PsudoStreamSwap32(unsigned int v);

    TcpSocket* Socket() const { return socket; }

    platform::Mutex lock;
    unsigned char buffer[kBufferSize];
    unsigned char* writePos;
    TcpSocket* socket;

private:
    void sendAll(const unsigned char* src, unsigned int n);
    unsigned int fill() const { return static_cast<unsigned int>(writePos - buffer); }
};
