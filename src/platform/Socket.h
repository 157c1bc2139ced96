// The socket calls that differ between Linux (BSD sockets) and Windows (Winsock 2).
#pragma once
#include <cstddef>

namespace platform {

// Result of waiting for a socket.
enum class Ready { Yes, Timeout, Failed };

// Once per socket object: WSAStartup on Windows. Installs no signal handlers
// anywhere: the host's virtual machine owns the process's signals.
void SocketStartup();

// Connects as the transport prescribes: the first address whose socket can be
// made is the only one tried. Returns a descriptor or -1, printing the
// diagnostics of each failure.
int TcpConnect(const char* host, int port);

Ready WaitReadable(int sock, int timeoutSeconds);
Ready WaitWritable(int sock, int timeoutSeconds);
Ready WaitReadableMs(int sock, int milliseconds);
Ready WaitWritableMs(int sock, int milliseconds);
// One recv / send; below 0 on failure. A send to a closed peer never raises
// SIGPIPE; it fails and prints the broken-pipe line.
long RecvSome(int sock, unsigned char* buf, size_t len);
long SendSome(int sock, const unsigned char* buf, size_t len);
// Shuts down both directions and closes.
void CloseSocket(int sock);
// Shuts down both directions without closing: a read or write blocked on
// another thread returns, and the descriptor cannot be reused under it.
void ShutdownSocket(int sock);

}  // namespace platform
