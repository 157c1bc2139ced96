/*
 * Serves static files over HTTP or HTTPS, one request for each connection, and provides the
 * listening socket that the VNC server uses too. Start loads the certificate, binds and starts the
 * accept thread; acceptLoop gives each connection a detached thread running serve, which reads the
 * request head, finds the file and sends it. A Conn hides whether the bytes go through TLS and
 * closes the socket when serve returns. The threads share stop_, which ends the accept loop, and
 * active_, which limits the connections and lets Stop wait for them.
 */
#include "bridge/WebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge/HttpRequest.h"

namespace bridge {

namespace {

constexpr int kMaxConnections = 64;
constexpr int kReadTimeoutMs = 10000;

}  // namespace

// The caller owns the descriptor returned. The host must be a numeric address, since inet_pton
// looks up no names: "localhost" is refused.
int BindListener(const Endpoint& e, int& port, std::string& error) {
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (e.ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(e.port));
        if (inet_pton(AF_INET6, e.host.c_str(), &a->sin6_addr) != 1) {
            error = "\"" + e.host + "\" is not an IPv6 address";
            return -1;
        }
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(e.port));
        if (inet_pton(AF_INET, e.host.c_str(), &a->sin_addr) != 1) {
            error = "\"" + e.host + "\" is not an IPv4 address";
            return -1;
        }
        len = sizeof *a;
    }
    const int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    // Lets a restarted bridge bind its port while connections of the last run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // An IPv6 listener takes IPv6 only: "::" must not also open every IPv4 address.
    if (e.ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 32) != 0) {
        // The text is made before close, which may change errno.
        error = "cannot listen on " + e.text() + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t boundLen = sizeof bound;
    // Asks the kernel for the port it really gave: for a requested port 0 this is the free one it
    // chose, otherwise the same number again.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

struct WebServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        // Drops one reference; a connection still running holds its own from SSL_new.
        if (ctx != nullptr) SSL_CTX_free(ctx);
    }
};

namespace {

// One connection, plain or TLS.
class Conn {
public:
    // Takes over the descriptor. SSL_set_fd does not, so the destructor closes it in both cases,
    // after SSL_shutdown has used it for the closing message.
    Conn(int fd, SSL_CTX* ctx) : fd_(fd) {
        if (ctx != nullptr) {
            ssl_ = SSL_new(ctx);
            SSL_set_fd(ssl_, fd);
        }
    }
    ~Conn() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        close(fd_);
    }
    bool handshake() { return ssl_ == nullptr || SSL_accept(ssl_) == 1; }
    // Bytes read, 0 at the end or on a time-out.
    int read(char* buf, int n) {
        // Bytes that OpenSSL has already decrypted no longer show on the socket, so poll could
        // wait out its whole time-out with data at hand.
        if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return std::max(0, SSL_read(ssl_, buf, n));
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kReadTimeoutMs) <= 0) return 0;
        const int got = ssl_ != nullptr ? SSL_read(ssl_, buf, n) : static_cast<int>(::recv(fd_, buf, static_cast<size_t>(n), 0));
        return std::max(0, got);
    }
    bool write(const char* buf, size_t n) {
        // One call may take just a part, so it goes on with the rest. SSL_write counts in int,
        // hence pieces of at most 1 MiB.
        while (n > 0) {
            const int put = ssl_ != nullptr ? SSL_write(ssl_, buf, static_cast<int>(std::min<size_t>(n, 1 << 20)))
                                            : static_cast<int>(::send(fd_, buf, n, MSG_NOSIGNAL));
            if (put <= 0) return false;
            buf += put;
            n -= static_cast<size_t>(put);
        }
        return true;
    }
    bool write(const std::string& s) { return write(s.data(), s.size()); }

private:
    int fd_;
    SSL* ssl_ = nullptr;
};

std::string Status(int code, const char* text) {
    // The body is built first because its length goes in the header: "404 Not Found" with its
    // newline is 14 bytes.
    const std::string body = std::to_string(code) + " " + text + "\n";
    return "HTTP/1.1 " + std::to_string(code) + " " + text +
           "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

WebServer::WebServer() = default;

WebServer::~WebServer() { Stop(); }

bool WebServer::Start(const Endpoint& at, const std::string& root, const std::string& cert, const std::string& key,
                      std::string& error) {
    root_ = root;
    if (!cert.empty()) {
        tls_ = std::make_unique<Tls>();
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        // Tried before the socket is bound, so a bad certificate, or a key that does not belong to
        // it, fails without opening a port.
        if (tls_->ctx == nullptr || SSL_CTX_use_certificate_chain_file(tls_->ctx, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(tls_->ctx) != 1) {
            error = "cannot use the certificate " + cert + " with the key " + key;
            tls_.reset();
            return false;
        }
        SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION);
    }
    listenFd_ = BindListener(at, port_, error);
    if (listenFd_ < 0) return false;
    accept_ = std::thread([this] { acceptLoop(); });
    return true;
}

void WebServer::Stop() {
    if (listenFd_ < 0) return;
    stop_ = true;
    // The loop must have ended before the descriptor is closed, or it could poll a number that has
    // since been given to something else.
    if (accept_.joinable()) accept_.join();
    close(listenFd_);
    listenFd_ = -1;
    // Connections in flight end by their time-out at the latest.
    for (int i = 0; i < 200 && active_.load() > 0; ++i) usleep(50000);
}

void WebServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // Wakes every 100 ms to look at stop_, so Stop waits about that long for this thread.
        if (poll(&p, 1, 100) <= 0) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (active_.load() >= kMaxConnections) {
            close(fd);
            continue;
        }
        // Counted here and not in the new thread, so that the limit and Stop see the connection at
        // once.
        active_.fetch_add(1);
        std::thread([this, fd] {
            serve(fd);
            // By now serve has returned and its Conn has closed the socket, so a count of zero
            // means that no connection is open.
            active_.fetch_sub(1);
        }).detach();
    }
}

void WebServer::serve(int fd) {
    Conn c(fd, tls_ ? tls_->ctx : nullptr);
    if (!c.handshake()) return;
    std::string head;
    HttpRequest req;
    HttpParse result = HttpParse::Incomplete;
    char buf[2048];
    while (result == HttpParse::Incomplete) {
        const int n = c.read(buf, sizeof buf);
        if (n <= 0) return;
        head.append(buf, static_cast<size_t>(n));
        // The whole head is parsed again after each read, since a request may arrive split, as
        // "GET /vn" and then "c.html ...".
        result = ParseHttpRequest(head, req);
    }
    if (result == HttpParse::Bad) {
        c.write(Status(400, "Bad Request"));
        return;
    }
    if (result == HttpParse::NotAllowed) {
        c.write(Status(405, "Method Not Allowed"));
        return;
    }
    const std::string file = FileOfPath(root_, req.path);
    struct stat st{};
    // An empty name from FileOfPath ends as a 404. O_NOFOLLOW refuses a symbolic link as the last
    // part of the path, and fstat looks at the file already open, so the one checked is the one
    // sent.
    const int in = file.empty() ? -1 : open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) close(in);
        c.write(Status(404, "Not Found"));
        return;
    }
    const std::string header = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + ContentTypeOf(file) +
                               "\r\nContent-Length: " + std::to_string(st.st_size) +
                               "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    // A method other than GET that got past the parser receives the header alone, with the length
    // the file would have.
    if (c.write(header) && req.method == "GET") {
        char chunk[65536];
        ssize_t n;
        while ((n = ::read(in, chunk, sizeof chunk)) > 0) {
            if (!c.write(chunk, static_cast<size_t>(n))) break;
        }
    }
    close(in);
}

}  // namespace bridge
