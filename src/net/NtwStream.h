// Exact-length big-endian reads and a locked outgoing buffer over one socket,
// with the recording tap and the playback source on the read side.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "net/TcpSocket.h"
#include "platform/Mutex.h"

class NtwStream {
public:
    static constexpr unsigned int kBufferSize = 1520;
    // A write that would fill the buffer beyond this goes out past it.
    static constexpr unsigned int kBufferFill = 1518;

    NtwStream(const char* host, int port, int timeoutSeconds = kSocketTimeoutSeconds);
    // A stream over a socket made elsewhere (tests, fuzzers, playback tools).
    explicit NtwStream(std::unique_ptr<StreamSocket> socket);
    ~NtwStream();
    NtwStream(const NtwStream&) = delete;
    NtwStream& operator=(const NtwStream&) = delete;

    bool Connect();
    // Wakes a read or write blocked on another thread; later ones fail.
    void StreamShutdown();

    unsigned int StreamRead(unsigned char* buf, unsigned int n);
    uint8_t StreamRead8();
    uint16_t StreamRead16();
    uint32_t StreamRead32();
    unsigned int StreamReadSkip(unsigned int n);
    unsigned int StreamRecv(unsigned char* buf, unsigned int n);

    // A message is written whole between these two (StreamWriter does both);
    // the lock is held in between. Flush releases it however the send ends;
    // Cancel drops what was written and releases it.
    void StreamWriteStart();
    unsigned int StreamWrite(const unsigned char* src, unsigned int n);
    unsigned int StreamWrite8(unsigned char v);
    unsigned int StreamWrite16(unsigned short v);
    unsigned int StreamWrite32(unsigned int v);
    unsigned int StreamWriteSkip(unsigned int n);
    unsigned int StreamWriteFlush();
    void StreamWriteCancel();

    // The source of every read: the network, or an open playback file
    // (null: the network again). The file is not owned.
    void StreamSetSource(FILE* replay);
    bool StreamFromFile() const { return replayOn != 0 && replayFile != nullptr; }
    // While on, every byte read from the network is copied to `file` as it
    // arrives; bytes played from a file are never copied.
    void StreamRecordStart(FILE* file);
    void StreamRecordStop();
    bool StreamRecording() const { return recordOn != 0; }

    static unsigned short PsudoStreamSwap16(unsigned short v);
    static unsigned int PsudoStreamSwap32(unsigned int v);

    StreamSocket* Socket() const { return socket.get(); }

    platform::Mutex lock;
    unsigned char buffer[kBufferSize];
    unsigned char* writePos;
    std::unique_ptr<StreamSocket> socket;

private:
    int readSome(unsigned char* buf, int len);
    int readFile(unsigned char* buf, int len);
    void sendAll(const unsigned char* src, unsigned int n);
    // Nothing written stays in the buffer once sent: the login's password
    // went through it.
    void clearBuffer();
    unsigned int fill() const { return static_cast<unsigned int>(writePos - buffer); }

    int recordOn = 0;
    FILE* recordFile = nullptr;
    int replayOn = 0;
    FILE* replayFile = nullptr;
};

// One client message: takes the stream's lock and always releases it, sent
// by Flush or dropped when the writer goes out of scope unsent.
class StreamWriter {
public:
    explicit StreamWriter(NtwStream& s) : s_(s) { s_.StreamWriteStart(); }
    ~StreamWriter() {
        if (!done_) s_.StreamWriteCancel();
    }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    StreamWriter& Put8(uint8_t v) {
        s_.StreamWrite8(v);
        return *this;
    }
    StreamWriter& Put16(uint16_t v) {
        s_.StreamWrite16(v);
        return *this;
    }
    StreamWriter& Put32(uint32_t v) {
        s_.StreamWrite32(v);
        return *this;
    }
    StreamWriter& Put(const unsigned char* src, unsigned int n) {
        s_.StreamWrite(src, n);
        return *this;
    }
    StreamWriter& Zeros(unsigned int n) {
        s_.StreamWriteSkip(n);
        return *this;
    }
    unsigned int Flush() {
        done_ = true;
        return s_.StreamWriteFlush();
    }

private:
    NtwStream& s_;
    bool done_ = false;
};
