// The few server-side socket calls of the test controller, on BSD sockets and
// on Winsock, so that the controller also serves the Windows test builds.
#pragma once
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
namespace testctl::net {
using Socket = SOCKET;
inline constexpr Socket kInvalid = INVALID_SOCKET;
inline constexpr int kShutBoth = SD_BOTH;
inline constexpr int kShutSend = SD_SEND;
inline constexpr int kNoSignal = 0;
inline void Startup() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
}
inline int Close(Socket s) { return closesocket(s); }
// The system's reason for the last failed socket call.
inline std::string LastError() { return "Winsock error " + std::to_string(WSAGetLastError()); }
inline int Poll(pollfd* p, unsigned long n, int ms) { return WSAPoll(p, n, ms); }
inline bool Interrupted() { return false; }
inline long Recv(Socket s, void* b, size_t n) { return ::recv(s, static_cast<char*>(b), static_cast<int>(n), 0); }
inline long Send(Socket s, const void* b, size_t n) {
    return ::send(s, static_cast<const char*>(b), static_cast<int>(n), 0);
}
// A send that cannot go on for this long fails instead of blocking for ever.
inline void SetSendTimeout(Socket s, int seconds) {
    DWORD ms = static_cast<DWORD>(seconds) * 1000;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
}  // namespace testctl::net
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
namespace testctl::net {
using Socket = int;
inline constexpr Socket kInvalid = -1;
inline constexpr int kShutBoth = SHUT_RDWR;
inline constexpr int kShutSend = SHUT_WR;
inline constexpr int kNoSignal = MSG_NOSIGNAL;
inline void Startup() {}
inline int Close(Socket s) { return ::close(s); }
// The system's reason for the last failed socket call.
inline std::string LastError() { return std::strerror(errno); }
inline int Poll(pollfd* p, unsigned long n, int ms) { return ::poll(p, n, ms); }
inline bool Interrupted() { return errno == EINTR; }
inline long Recv(Socket s, void* b, size_t n) { return ::recv(s, b, n, 0); }
inline long Send(Socket s, const void* b, size_t n) { return ::send(s, b, n, kNoSignal); }
// A send that cannot go on for this long fails instead of blocking for ever.
inline void SetSendTimeout(Socket s, int seconds) {
    timeval tv{seconds, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
}  // namespace testctl::net
#endif
