// A socket whose peer is a byte string: reads hand out its bytes, never more
// than what is left of the current chunk (so fields also arrive split), and
// remember what they were asked for; writes are taken whole and kept when
// asked to. With no bytes left the peer has closed the connection, or, while
// it is kept open, is silent (a read times out). Tests and fuzzers share it;
// the peer may outlive the socket, so that a test can go on feeding it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ErrMsg.h"
#include "net/StreamSocket.h"

struct FakePeer {
    using Bytes = std::vector<uint8_t>;

    // Appends one chunk of the controller's bytes.
    void Feed(const uint8_t* data, size_t size) {
        if (size == 0) return;
        bytes.insert(bytes.end(), data, data + size);
        ends.push_back(bytes.size());
    }
    size_t Left() const { return bytes.size() - pos; }

    Bytes bytes;
    std::vector<size_t> ends;
    size_t pos = 0;
    size_t next = 0;
    size_t chunk = 0;  // bounds every read (0: no bound)
    bool open = false;
    std::vector<int> asked;
    bool keepWrites = false;
    Bytes written;
    int shutdowns = 0;
};

class FakeSocket : public StreamSocket {
public:
    using Bytes = FakePeer::Bytes;

    FakeSocket(const uint8_t* data, size_t size, size_t chunk = 0) : peer_(std::make_shared<FakePeer>()) {
        peer_->Feed(data, size);
        peer_->chunk = chunk;
    }
    // Each chunk ends a read: a read never spans two of them.
    explicit FakeSocket(const std::vector<Bytes>& chunks) : peer_(std::make_shared<FakePeer>()) {
        for (const Bytes& c : chunks) peer_->Feed(c.data(), c.size());
    }
    explicit FakeSocket(std::shared_ptr<FakePeer> peer) : peer_(std::move(peer)) {}

    FakePeer& peer() { return *peer_; }

    bool Connect() override { return true; }
    int read(unsigned char* buf, int len) override {
        FakePeer& p = *peer_;
        if (len <= 0) return 0;
        p.asked.push_back(len);
        while (p.next < p.ends.size() && p.ends[p.next] <= p.pos) ++p.next;
        if (p.next >= p.ends.size()) {
            if (p.open && p.shutdowns == 0) throw ErrMsg(errmsg::kTimeout, errmsg::kSocketReadTimeout);
            throw ErrMsg(errmsg::kNetwork, errmsg::kReadSocketClosed);
        }
        size_t n = std::min(static_cast<size_t>(len), p.ends[p.next] - p.pos);
        if (p.chunk != 0) n = std::min(n, p.chunk);
        std::memcpy(buf, p.bytes.data() + p.pos, n);
        p.pos += n;
        return static_cast<int>(n);
    }
    int write(unsigned char* buf, int len) override {
        if (peer_->shutdowns != 0) throw ErrMsg(errmsg::kNetwork, errmsg::kWriteSocketClosed);
        if (peer_->keepWrites) peer_->written.insert(peer_->written.end(), buf, buf + len);
        return len;
    }
    void Shutdown() override { ++peer_->shutdowns; }

private:
    std::shared_ptr<FakePeer> peer_;
};
