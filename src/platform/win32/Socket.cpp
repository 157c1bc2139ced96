/*
 * Wraps Winsock TCP sockets as int descriptors, with a negative value meaning no socket.
 * SocketStartup has to run first, because Winsock refuses the other calls until then. The four
 * public wait functions share one select call that differs only in direction and time unit.
 * ShutdownSocket ends traffic but keeps the descriptor, which CloseSocket still has to release.
 */
#include "platform/Socket.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

namespace platform {

void SocketStartup() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
}

int TcpConnect(const char* host, int port) {
    char portText[16];
    std::snprintf(portText, sizeof portText, "%d", port);
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    // Lets the resolver return both IPv4 and IPv6 addresses; each socket then takes its family
    // from the entry being tried.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = 0;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host, portText, &hints, &list);
    if (rc != 0) {
        std::fprintf(stderr, "getaddrinfo: %s\n", gai_strerrorA(rc));
        return -1;
    }
    int sock = -1;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        SOCKET sd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (sd == INVALID_SOCKET) {
            std::fprintf(stderr, "socket() failed: %d\n", -1);
            continue;
        }
        if (::connect(sd, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
            std::printf("connect failed sd:%d\n", static_cast<int>(sd));
            std::fflush(stdout);
            ::closesocket(sd);
            sock = -1;
        } else {
            sock = static_cast<int>(sd);
        }
        break;
    }
    // Reached after success and failure alike, so the resolver's list is released once on either
    // path.
    freeaddrinfo(list);
    if (sock >= 0) {
        // Turns off Nagle's algorithm, so small messages are sent without waiting for earlier data
        // to be acknowledged.
        BOOL on = TRUE;
        setsockopt(static_cast<SOCKET>(sock), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof on);
    }
    return sock;
}

// Waits for one direction only; Yes means select reported the socket ready, and zero milliseconds
// polls without blocking.
static Ready Wait(int sock, long milliseconds, bool forWrite) {
    if (sock < 0) return Ready::Failed;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<SOCKET>(sock), &set);
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(milliseconds / 1000);
    // The remainder becomes microseconds: 1500 ms gives 1 second here plus 500 * 1000 = 500000
    // microseconds.
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(milliseconds % 1000 * 1000);
    // Winsock ignores the first argument, so 0 serves where other systems need the highest
    // descriptor plus one.
    int rc = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
    if (rc == SOCKET_ERROR) return Ready::Failed;
    if (rc == 0) return Ready::Timeout;
    return Ready::Yes;
}

Ready WaitReadable(int sock, int timeoutSeconds) { return Wait(sock, timeoutSeconds * 1000L, false); }
Ready WaitWritable(int sock, int timeoutSeconds) { return Wait(sock, timeoutSeconds * 1000L, true); }
Ready WaitReadableMs(int sock, int milliseconds) { return Wait(sock, milliseconds, false); }
Ready WaitWritableMs(int sock, int milliseconds) { return Wait(sock, milliseconds, true); }

// Returns the bytes received, possibly fewer than len, 0 once the peer has closed its side, or a
// negative value on error. len must fit in an int.
long RecvSome(int sock, unsigned char* buf, size_t len) {
    return ::recv(static_cast<SOCKET>(sock), reinterpret_cast<char*>(buf), static_cast<int>(len), 0);
}

// May accept fewer bytes than len, so the caller has to check the count.
long SendSome(int sock, const unsigned char* buf, size_t len) {
    return ::send(static_cast<SOCKET>(sock), reinterpret_cast<const char*>(buf), static_cast<int>(len), 0);
}

void CloseSocket(int sock) {
    if (sock < 0) return;
    ::shutdown(static_cast<SOCKET>(sock), SD_BOTH);
    ::closesocket(static_cast<SOCKET>(sock));
}

void ShutdownSocket(int sock) {
    if (sock >= 0) ::shutdown(static_cast<SOCKET>(sock), SD_BOTH);
}

}  // namespace platform
