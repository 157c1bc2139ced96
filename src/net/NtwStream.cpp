/*
 * Turns a byte pipe into whole fields in both directions. Every read funnels through readSome,
 * which takes bytes from the replay file or the socket and copies only the socket's to the
 * recording; StreamRead repeats it until a field is complete. Writes gather in one buffer shared
 * by the senders, so a message runs from StreamWriteStart through the writes to StreamWriteFlush
 * or StreamWriteCancel under one lock. Reads do not take that lock.
 */
#include "net/NtwStream.h"

#include <cstring>

#include "common/ErrMsg.h"
#include "common/SecureZero.h"

NtwStream::NtwStream(const char* host, int port, int timeoutSeconds)
    : buffer{}, writePos(buffer), socket(std::make_unique<TcpSocket>(host, port, timeoutSeconds)) {}

NtwStream::NtwStream(std::unique_ptr<StreamSocket> s) : buffer{}, writePos(buffer), socket(std::move(s)) {}

// Wipes bytes that were written but never flushed; the socket member is destroyed after this body
// has run.
NtwStream::~NtwStream() { clearBuffer(); }

bool NtwStream::Connect() { return socket->Connect(); }

void NtwStream::StreamShutdown() { socket->Shutdown(); }

void NtwStream::StreamSetSource(FILE* replay) {
    replayFile = replay;
    replayOn = replay != nullptr ? 1 : 0;
}

void NtwStream::StreamRecordStart(FILE* file) {
    recordFile = file;
    recordOn = 1;
}

void NtwStream::StreamRecordStop() {
    recordOn = 0;
    recordFile = nullptr;
}

int NtwStream::readFile(unsigned char* buf, int len) {
    // The end-of-file flag is set only once a read has run into the end. A file used up exactly
    // therefore fails first at the zero count below, while one that ended in a short read fails
    // here on the next call.
    if (std::feof(replayFile)) throw ErrMsg(errmsg::kFileCorrupt, errmsg::kReadFileCorrupt);
    size_t n = std::fread(buf, 1, static_cast<size_t>(len), replayFile);
    if (n == 0) throw ErrMsg(errmsg::kFileClosed, errmsg::kReadFileClosed);
    return static_cast<int>(n);
}

int NtwStream::readSome(unsigned char* buf, int len) {
    // A count below 1 would become a huge size for fread and recv.
    if (len <= 0) return 0;
    if (StreamFromFile()) return readFile(buf, len);
    int n = socket->read(buf, len);
    if (recordOn == 1 && recordFile != nullptr && n > 0) {
        // A failed copy is only reported: the bytes still reach the caller and recording stays on.
        if (std::fwrite(buf, 1, static_cast<size_t>(n), recordFile) < static_cast<size_t>(n)) {
            std::puts("fwrite Error");
            std::fflush(stdout);
        }
    }
    return n;
}

unsigned int NtwStream::StreamRead(unsigned char* buf, unsigned int n) {
    // Each socket read asks for no more than what is still missing of this
    // field, so the stream never consumes a byte of the next one: the
    // recording tap and the language reply rely on it.
    unsigned int got = 0;
    while (got < n) got += static_cast<unsigned int>(readSome(buf + got, static_cast<int>(n - got)));
    return n;
}

uint8_t NtwStream::StreamRead8() {
    unsigned char b[1];
    StreamRead(b, 1);
    return b[0];
}

uint16_t NtwStream::StreamRead16() {
    unsigned char b[2];
    StreamRead(b, 2);
    // Big-endian: the bytes 0x12, 0x34 give 0x1234.
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t NtwStream::StreamRead32() {
    unsigned char b[4];
    StreamRead(b, 4);
    // Each byte is widened before its shift, since a first byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

unsigned int NtwStream::StreamReadSkip(unsigned int n) {
    // Skipped in pieces: the count may come from the wire.
    unsigned char scratch[4096];
    unsigned int left = n;
    while (left > 0) {
        unsigned int part = left < sizeof scratch ? left : static_cast<unsigned int>(sizeof scratch);
        StreamRead(scratch, part);
        left -= part;
    }
    return n;
}

// Returns after a single read with whatever has arrived, between 1 and n bytes, unlike StreamRead,
// which waits for all n.
unsigned int NtwStream::StreamRecv(unsigned char* buf, unsigned int n) {
    if (n == 0) return 0;
    return static_cast<unsigned int>(readSome(buf, static_cast<int>(n)));
}

// Returns with the lock held. The same thread must flush or cancel before starting another
// message, because the lock is not recursive on Linux.
void NtwStream::StreamWriteStart() { lock.lock(); }

void NtwStream::sendAll(const unsigned char* src, unsigned int n) {
    unsigned int sent = 0;
    // One write may take only part: of 1000 bytes, a first write of 600 leaves 400 for the next
    // round.
    while (sent < n) {
        sent += static_cast<unsigned int>(
            socket->write(const_cast<unsigned char*>(src + sent), static_cast<int>(n - sent)));
    }
}

unsigned int NtwStream::StreamWrite(const unsigned char* src, unsigned int n) {
    // fill() never exceeds kBufferFill, so the unsigned subtraction cannot wrap. With 1500 bytes
    // held, 18 more still fit; 19 go the other way.
    if (n <= kBufferFill - fill()) {
        std::memcpy(writePos, src, n);
        writePos += n;
        return n;
    }
    try {
        // The buffered bytes came first in the message, so they must leave before src, which is
        // then sent without being copied.
        sendAll(buffer, fill());
        clearBuffer();
        sendAll(src, n);
    } catch (const ErrMsg&) {
        // The lock stays with the writer, which lets it go as it unwinds.
        clearBuffer();
        throw;
    }
    return n;
}

unsigned int NtwStream::StreamWrite8(unsigned char v) { return StreamWrite(&v, 1); }

unsigned int NtwStream::StreamWrite16(unsigned short v) {
    unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return StreamWrite(b, 2);
}

unsigned int NtwStream::StreamWrite32(unsigned int v) {
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return StreamWrite(b, 4);
}

unsigned int NtwStream::StreamWriteSkip(unsigned int n) {
    static const unsigned char zeros[64] = {};
    unsigned int left = n;
    while (left > 0) {
        unsigned int part = left < sizeof zeros ? left : static_cast<unsigned int>(sizeof zeros);
        StreamWrite(zeros, part);
        left -= part;
    }
    return n;
}

unsigned int NtwStream::StreamWriteFlush() {
    // Taken before the buffer is cleared. It counts only what was still buffered, not the parts
    // StreamWrite has already sent.
    unsigned int n = fill();
    try {
        if (n > 0) sendAll(buffer, n);
    } catch (const ErrMsg&) {
        // Other senders must not stay blocked behind a dead connection.
        clearBuffer();
        lock.unlock();
        throw;
    }
    clearBuffer();
    lock.unlock();
    return n;
}

void NtwStream::StreamWriteCancel() {
    clearBuffer();
    lock.unlock();
}

void NtwStream::clearBuffer() {
    // The wipe has to come before the reset: fill() is computed from writePos and would be 0
    // afterwards.
    SecureZero(buffer, fill());
    writePos = buffer;
}

unsigned short NtwStream::PsudoStreamSwap16(unsigned short v) {
    // 0x1234 becomes 0x3412; the cast drops the bits that the left shift pushed above 16.
    return static_cast<unsigned short>((v >> 8) | (v << 8));
}

unsigned int NtwStream::PsudoStreamSwap32(unsigned int v) {
    // 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
