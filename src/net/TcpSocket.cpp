/*
 * A TCP socket that waits for readiness before each transfer. read and write both go through wait,
 * then make one platform call and turn failures into ErrMsg exceptions. Shutdown may come from
 * another thread; it shares only the atomic descriptor and flag with them. Connect has to succeed
 * before any transfer.
 */
#include "net/TcpSocket.h"

#include <cstring>

#include "common/ErrMsg.h"
#include "platform/Socket.h"

TcpSocket::TcpSocket(const char* host, int portNumber, int timeoutSeconds)
    : hostName{}, port(portNumber), timeoutSeconds_(timeoutSeconds) {
    // Copies at most 51 characters; the zeroed array supplies the terminator.
    if (host != nullptr) std::strncpy(hostName, host, sizeof hostName - 1);
    platform::SocketStartup();
}

TcpSocket::~TcpSocket() { platform::CloseSocket(sock); }

bool TcpSocket::Connect() {
    sock = platform::TcpConnect(hostName, port);
    return sock >= 0;
}

void TcpSocket::Shutdown() {
    // The flag goes first, so that a wait woken by the shutdown already sees it and reports
    // Failed.
    shutDown_ = true;
    platform::ShutdownSocket(sock);
}

// A 1-second limit is spent as five slices of 200 ms, with the flag checked before each one. A
// limit of zero or less gives Timeout without polling.
platform::Ready TcpSocket::wait(bool forWrite) {
    constexpr int kSliceMs = 200;
    for (long waited = 0;; waited += kSliceMs) {
        if (shutDown_) return platform::Ready::Failed;
        const long left = static_cast<long>(timeoutSeconds_) * 1000 - waited;
        if (left <= 0) return platform::Ready::Timeout;
        const int slice = static_cast<int>(left < kSliceMs ? left : kSliceMs);
        platform::Ready r = forWrite ? platform::WaitWritableMs(sock, slice) : platform::WaitReadableMs(sock, slice);
        // A shut-down socket can look readable, so the flag is checked again before the result is
        // believed.
        if (r != platform::Ready::Timeout) return shutDown_ ? platform::Ready::Failed : r;
    }
}

int TcpSocket::read(unsigned char* buf, int len) {
    // A count below 1 would become a huge size for fread and recv.
    if (len <= 0) return 0;
    switch (wait(false)) {
        case platform::Ready::Failed:
            throw ErrMsg(errmsg::kNetwork, errmsg::kSocketReadFailed);
        case platform::Ready::Timeout:
            throw ErrMsg(errmsg::kTimeout, errmsg::kSocketReadTimeout);
        case platform::Ready::Yes:
            break;
    }
    long n = platform::RecvSome(sock, buf, static_cast<size_t>(len));
    // Zero means the peer closed the connection. Throwing here keeps loops such as StreamRead from
    // spinning on empty reads.
    if (n <= 0) throw ErrMsg(errmsg::kNetwork, errmsg::kReadSocketClosed);
    return static_cast<int>(n);
}

int TcpSocket::write(unsigned char* buf, int len) {
    switch (wait(true)) {
        case platform::Ready::Failed:
            throw ErrMsg(errmsg::kNetwork, errmsg::kSocketWriteFailed);
        case platform::Ready::Timeout:
            throw ErrMsg(errmsg::kTimeout, errmsg::kSocketWriteTimeout);
        case platform::Ready::Yes:
            break;
    }
    // May send fewer than len bytes; the caller continues from the returned count.
    long n = platform::SendSome(sock, buf, static_cast<size_t>(len));
    if (n < 0) throw ErrMsg(errmsg::kNetwork, errmsg::kWriteSocketClosed);
    return static_cast<int>(n);
}
