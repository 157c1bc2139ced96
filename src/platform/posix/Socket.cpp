/*
 * Connects, waits on and transfers over BSD sockets. TcpConnect resolves the name, lets
 * ConnectFirst pick an address and then enlarges the buffers. The four wait functions share one
 * select-based helper, and calls interrupted by a signal are repeated rather than reported.
 * Functions here return codes and print diagnostics; they keep no state between calls.
 */
#include "platform/Socket.h"
#include "platform/posix/SocketPosix.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

void SocketStartup() {}

int ConnectFirst(const addrinfo* list) {
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        int sd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (sd < 0) {
            std::fprintf(stderr, "socket() failed: %d\n", sd);
            // An address family the machine cannot create a socket for is passed over; only this
            // failure moves on to the next entry.
            continue;
        }
        // Whatever connect gives, no other address is tried.
        if (::connect(sd, ai->ai_addr, ai->ai_addrlen) != 0) {
            std::printf("connect failed sd:%d\n", sd);
            std::fflush(stdout);
            ::close(sd);
            return -1;
        }
        return sd;
    }
    return -1;
}

int TcpConnect(const char* host, int port) {
    char portText[16];
    std::snprintf(portText, sizeof portText, "%d", port);
    addrinfo hints{};
    // Has no effect when a host name is given, as getaddrinfo then ignores it.
    hints.ai_flags = AI_PASSIVE;
    // Accepts both IPv4 and IPv6 addresses, in the order the resolver lists them.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = 0;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host, portText, &hints, &list);
    if (rc != 0) {
        std::fprintf(stderr, "getaddrinfo: %s\n", gai_strerror(rc));
        return -1;
    }
    int sock = ConnectFirst(list);
    // Freed only now, because ConnectFirst reads the addresses from the list.
    freeaddrinfo(list);
    if (sock >= 0) {
        // Requests 262144 bytes each way. This is best effort: the results are ignored, and the
        // size printed is the one the system reports back.
        int size = 0x40000;
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        int got = 0;
        socklen_t len = sizeof got;
        getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &got, &len);
        std::printf("Buf size:%d\n", got);
        std::fflush(stdout);
    }
    return sock;
}

static Ready Wait(int sock, long milliseconds, bool forWrite) {
    // FD_SET on a descriptor at or above FD_SETSIZE would write outside the set.
    if (sock < 0 || sock >= FD_SETSIZE) return Ready::Failed;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock, &set);
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(milliseconds / 1000);
    // The remainder in microseconds: 1500 ms gives 1 s and 500000 us.
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(milliseconds % 1000 * 1000);
    int rc;
    do {
        // Linux leaves the unslept time in tv, so a retry after a signal waits only for the rest.
        rc = ::select(sock + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return Ready::Failed;
    if (rc == 0) return Ready::Timeout;
    return Ready::Yes;
}

Ready WaitReadable(int sock, int timeoutSeconds) { return Wait(sock, timeoutSeconds * 1000L, false); }
Ready WaitWritable(int sock, int timeoutSeconds) { return Wait(sock, timeoutSeconds * 1000L, true); }
Ready WaitReadableMs(int sock, int milliseconds) { return Wait(sock, milliseconds, false); }
Ready WaitWritableMs(int sock, int milliseconds) { return Wait(sock, milliseconds, true); }

long RecvSome(int sock, unsigned char* buf, size_t len) {
    ssize_t n;
    do {
        n = ::recv(sock, buf, len, 0);
    } while (n < 0 && errno == EINTR);
    // Zero, the peer's orderly close, is passed on for the caller to judge.
    return static_cast<long>(n);
}

long SendSome(int sock, const unsigned char* buf, size_t len) {
    ssize_t n;
    do {
        n = ::send(sock, buf, len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE) {
        std::puts("Close Socket Beause Socket Pipe is broken");
        std::fflush(stdout);
    }
    return static_cast<long>(n);
}

void CloseSocket(int sock) {
    // A socket that never connected is still -1 and needs no closing.
    if (sock < 0) return;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

void ShutdownSocket(int sock) {
    if (sock >= 0) ::shutdown(sock, SHUT_RDWR);
}

}  // namespace platform
