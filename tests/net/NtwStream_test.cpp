/*
 * Exercises buffered stream reading and writing, over a scripted in-memory socket and over a
 * loopback connection to a test controller. FakeSocket tests script the chunks to read or inspect
 * what the peer received; most others build a Connected, which starts the controller, points the
 * stream at its port and connects. Raw writes go through StreamWriteStart, the fields, then
 * StreamWriteFlush; StreamWriter wraps the same work and holds a lock while it lives. Failures
 * arrive as ErrMsg, caught through Thrown so that code and reason can be compared.
 */
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ErrMsg.h"
#include "net/NtwStream.h"
#include "FakeSocket.h"
#include "TempDir.h"
#include "Thrown.h"
#include "testctl/Controller.h"

using testctl::Bytes;
using testctl::Controller;
using testctl::Script;
using namespace std::chrono_literals;

namespace {

struct Connected {
    explicit Connected(Script script, int timeout = 5) : ctl(std::move(script)), stream("127.0.0.1", 0, timeout) {
        ctl.start();
        // The port can be asked for only after start(), so the stream is built with port 0 and
        // gets the real one here, before Connect() uses it.
        static_cast<TcpSocket*>(stream.Socket())->port = ctl.port();
        EXPECT_TRUE(stream.Connect());
    }
    // Declared before stream, so the stream is destroyed first, while the controller still exists.
    Controller ctl;
    NtwStream stream;
};


}  // namespace

TEST(StreamRead, AsksTheSocketOnlyForWhatIsMissingOfTheField) {
    // Each inner vector is one chunk from the peer. For the 6-byte field the requests shrink: 6
    // asked and 3 given, 3 asked and 2 given, 1 asked and 1 given. The 7, 8 and 9 of the last
    // chunk stay for later reads.
    auto owned = std::make_unique<FakeSocket>(std::vector<Bytes>{{1, 2, 3}, {4, 5}, {6, 7, 8, 9}});
    FakeSocket* sock = owned.get();
    NtwStream stream(std::move(owned));
    unsigned char buf[6];
    EXPECT_EQ(stream.StreamRead(buf, 6), 6u);
    EXPECT_EQ(sock->peer().asked, (std::vector<int>{6, 3, 1}));
    EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stream.StreamRead16(), 7 * 256 + 8);
    EXPECT_EQ(stream.StreamRead(buf, 0), 0u);
    EXPECT_EQ(stream.StreamRead8(), 9);
}

TEST(StreamRead, BigEndianFields) {
    NtwStream stream(std::make_unique<FakeSocket>(std::vector<Bytes>{{0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE}}));
    EXPECT_EQ(stream.StreamRead32(), 0x12345678u);
    // FF FE must come back as 65534; a sign-extended -2 would not compare equal.
    EXPECT_EQ(stream.StreamRead16(), 0xFFFEu);
}

TEST(StreamRecv, ReturnsWhatOneReadGave) {
    NtwStream stream(std::make_unique<FakeSocket>(std::vector<Bytes>{{0, 0, 0, 3}, {9}}));
    unsigned char buf[8];
    // StreamRecv does not loop to fill the 8 bytes asked for: it returns the first chunk of 4, and
    // the 9 is left for the next read.
    EXPECT_EQ(stream.StreamRecv(buf, 8), 4u);
    EXPECT_EQ(stream.StreamRead8(), 9);
}

TEST(StreamWrite, FillOfExactly1518StaysBufferedUntilTheFlush) {
    Connected c(Script().hold());
    Bytes msg(1518, 0xAB);
    c.stream.StreamWriteStart();
    c.stream.StreamWrite(msg.data(), 1518);
    // 1518 bytes still fit the buffer, so not even one byte may arrive before the flush.
    EXPECT_FALSE(c.ctl.waitForBytes(1, 200ms));
    EXPECT_EQ(c.stream.StreamWriteFlush(), 1518u);
    EXPECT_TRUE(c.ctl.waitForBytes(1518));
}

TEST(StreamWrite, MessageOf1519GoesOutDirectly) {
    Connected c(Script().hold());
    Bytes msg(1519, 0xCD);
    c.stream.StreamWriteStart();
    c.stream.StreamWrite(msg.data(), 1519);
    // One byte more than the buffer takes: the bytes arrive without a flush, which then has
    // nothing left to send.
    EXPECT_TRUE(c.ctl.waitForBytes(1519));
    EXPECT_EQ(c.stream.StreamWriteFlush(), 0u);
    EXPECT_EQ(c.ctl.received(), msg);
}

TEST(StreamWrite, BufferedBytesGoFirstWhenTheNextWriteDoesNotFit) {
    Connected c(Script().hold());
    Bytes first(1516, 1);
    c.stream.StreamWriteStart();
    c.stream.StreamWrite(first.data(), 1516);
    // 1516 + 4 = 1520 exceeds 1518, so the buffered bytes must leave before these four, or the
    // order on the wire would change.
    c.stream.StreamWrite32(0x01020304);
    EXPECT_TRUE(c.ctl.waitForBytes(1520));
    EXPECT_EQ(c.stream.StreamWriteFlush(), 0u);
    Bytes expected = first;
    expected.insert(expected.end(), {1, 2, 3, 4});
    EXPECT_EQ(c.ctl.received(), expected);
}

TEST(StreamWrite, FieldsAreBigEndianAndEmptyFlushSendsNothing) {
    Connected c(Script().hold());
    c.stream.StreamWriteStart();
    EXPECT_EQ(c.stream.StreamWriteFlush(), 0u);
    c.stream.StreamWriteStart();
    c.stream.StreamWrite8(7);
    c.stream.StreamWrite16(0x0102);
    c.stream.StreamWrite32(0xA0B0C0D0);
    // Skipped bytes go out as zeros and count in the flush: 1 + 2 + 4 + 2 = 9.
    c.stream.StreamWriteSkip(2);
    EXPECT_EQ(c.stream.StreamWriteFlush(), 9u);
    EXPECT_TRUE(c.ctl.waitForBytes(9));
    EXPECT_EQ(c.ctl.received(), (Bytes{7, 1, 2, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0}));
}

TEST(Socket, SilentControllerTimesOut) {
    // The controller keeps the connection open but sends nothing, so the read can end only by its
    // timeout, which has its own code, -2, apart from the -1 of a closed socket.
    Connected c(Script().hold(), 1);
    ErrMsg e = Thrown([&] { c.stream.StreamRead8(); });
    EXPECT_EQ(e.code, -2);
    EXPECT_STREQ(e.reason, "Socket Read Timeout\n");
}

TEST(Socket, PeerCloseFailsReadAndWrite) {
    Connected c(Script().close());
    ErrMsg r = Thrown([&] { c.stream.StreamRead8(); });
    EXPECT_EQ(r.code, -1);
    EXPECT_STREQ(r.reason, "Read: Socket closed\n");
    // The first sends after a close may still be accepted by the system.
    ErrMsg w(0, "");
    // A code of 0 means that nothing was thrown; the bounded retries give the close time to reach
    // the sending side.
    for (int i = 0; i < 100 && w.code == 0; ++i) {
        w = Thrown([&] {
            Bytes big(4000, 1);
            StreamWriter(c.stream).Put(big.data(), static_cast<unsigned int>(big.size())).Flush();
        });
        if (w.code == 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(w.code, -1);
    EXPECT_STREQ(w.reason, "Write: Socket closed\n");

    // The lock was released on the way out: another thread can still send
    // (and fails the same way instead of blocking).
    auto other = std::async(std::launch::async, [&] {
        ErrMsg e(0, "");
        for (int i = 0; i < 100 && e.code == 0; ++i) {
            e = Thrown([&] { StreamWriter(c.stream).Put8(1).Flush(); });
        }
        return e;
    });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(other.get().code, -1);
}

TEST(Socket, RefusedConnectionFails) {
    NtwStream stream("127.0.0.1", 1, 1);
    EXPECT_FALSE(stream.Connect());
    EXPECT_LT(static_cast<TcpSocket*>(stream.Socket())->sock, 0);
}


TEST(Socket, CountOfZeroReadsNothingFromFileOrNetwork) {
    TempDir dir;
    std::string path = dir.file("replay.rec");
    if (FILE* w = std::fopen(path.c_str(), "wb")) {
        std::fputs("ab", w);
        std::fclose(w);
    }
    NtwStream stream(std::make_unique<TcpSocket>("", 0));
    FILE* f = std::fopen(path.c_str(), "rb");
    // While a file is set, StreamRecv reads it instead of the socket. Had the call for 0 bytes
    // moved the file, the next one could not return both letters.
    stream.StreamSetSource(f);
    unsigned char buf[4] = {};
    EXPECT_EQ(stream.StreamRecv(buf, 0), 0u);
    EXPECT_EQ(stream.StreamRecv(buf, 4), 2u) << "the file is still at its start";
    stream.StreamSetSource(nullptr);
    EXPECT_EQ(stream.StreamRecv(buf, 0), 0u) << "no network read on an unconnected socket";
    std::fclose(f);
}

TEST(StreamWriter, ReleasesTheLockUnsentAndLeavesNoMessageInTheBuffer) {
    auto owned = std::make_unique<FakeSocket>(nullptr, 0);
    FakeSocket* sock = owned.get();
    sock->peer().keepWrites = true;
    NtwStream stream(std::move(owned));
    const unsigned char secret[4] = {'p', 'a', 's', 's'};
    {
        StreamWriter w(stream);
        w.Put(secret, sizeof secret);
        // Dropped unsent, as when a later field fails.
    }
    EXPECT_TRUE(sock->peer().written.empty());
    // A writer takes the lock, so this thread would block if the dropped one still held it. The
    // count of 5 shows that the four unsent bytes were discarded; kept, they would make it 9.
    auto other = std::async(std::launch::async, [&] { return StreamWriter(stream).Put(secret, 4).Put8(9).Flush(); });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready) << "the lock was released";
    EXPECT_EQ(other.get(), 5u);
    EXPECT_EQ(sock->peer().written, (Bytes{'p', 'a', 's', 's', 9}));
    EXPECT_EQ(std::memchr(stream.buffer, 'p', sizeof stream.buffer), nullptr) << "sent bytes are wiped";
}

TEST(Socket, ShutdownWakesABlockedRead) {
    // The longer timeout keeps the read from giving up by itself, and the final code -1 instead of
    // -2 shows that the shutdown ended it.
    Connected c(Script().hold(), 20);
    auto reader = std::async(std::launch::async, [&] { return Thrown([&] { c.stream.StreamRead8(); }); });
    EXPECT_EQ(reader.wait_for(200ms), std::future_status::timeout) << "the read waits for the controller";
    c.stream.StreamShutdown();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.get().code, -1);
}
