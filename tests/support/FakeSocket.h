// A socket whose peer is a byte string: reads hand out its bytes, never more
// than what is left of the current chunk (so fields also arrive split), and
// remember what they were asked for; writes are taken whole and kept when
// asked to. The end of the bytes is a closed connection. Tests and fuzzers
// share it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ErrMsg.h"
#include "net/StreamSocket.h"

class FakeSocket : public StreamSocket {
public:
    using Bytes = std::vector<uint8_t>;

    // `chunk` bounds every read (0: no bound).
    FakeSocket(const uint8_t* data, size_t size, size_t chunk = 0) : bytes_(data, data + size), chunk_(chunk) {
        if (size > 0) ends_.push_back(size);
    }
    // Each chunk ends a read: a read never spans two of them.
    explicit FakeSocket(const std::vector<Bytes>& chunks) {
        for (const Bytes& c : chunks) {
            bytes_.insert(bytes_.end(), c.begin(), c.end());
            ends_.push_back(bytes_.size());
        }
    }

    bool Connect() override { return true; }
    int read(unsigned char* buf, int len) override {
        if (len <= 0) return 0;
        asked.push_back(len);
        while (next_ < ends_.size() && ends_[next_] <= pos_) ++next_;
        if (next_ >= ends_.size()) throw ErrMsg(errmsg::kNetwork, errmsg::kReadSocketClosed);
        size_t n = std::min(static_cast<size_t>(len), ends_[next_] - pos_);
        if (chunk_ != 0) n = std::min(n, chunk_);
        std::memcpy(buf, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }
    int write(unsigned char* buf, int len) override {
        if (keepWrites) written.insert(written.end(), buf, buf + len);
        return len;
    }
    void Shutdown() override { shutdowns++; }

    std::vector<int> asked;
    bool keepWrites = false;
    Bytes written;
    int shutdowns = 0;

private:
    Bytes bytes_;
    std::vector<size_t> ends_;
    size_t chunk_ = 0;
    size_t pos_ = 0;
    size_t next_ = 0;
};
