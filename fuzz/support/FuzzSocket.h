// A socket whose peer is the fuzzer's input: reads hand out its bytes in
// pieces of at most `chunk` (so fields also arrive split), writes are taken
// whole and dropped. The end of the input is a closed connection.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ErrMsg.h"
#include "net/TcpSocket.h"

namespace fuzz {

class FuzzSocket : public TcpSocket {
public:
    FuzzSocket(const uint8_t* data, size_t size, size_t chunk = 0)
        : TcpSocket("", 0), data_(data), size_(size), chunk_(chunk) {}
    bool Connect() override { return true; }
    int read(unsigned char* buf, int len) override {
        // Playback reads come from the file, as in the real socket.
        if (replayOn && replayFile != nullptr) return TcpSocket::read(buf, len);
        if (pos_ >= size_ || len <= 0) throw ErrMsg(errmsg::kNetwork, errmsg::kReadSocketClosed);
        size_t n = std::min(static_cast<size_t>(len), size_ - pos_);
        if (chunk_ != 0) n = std::min(n, chunk_);
        std::memcpy(buf, data_ + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }
    int write(unsigned char*, int len) override { return len; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t chunk_;
    size_t pos_ = 0;
};

}  // namespace fuzz
