// noVNC's files over HTTP (HTTPS with a certificate), on exactly the address
// given. LibVNCServer's own HTTP server answers one connection at a time and
// drops a waiting one when the next arrives, which breaks a browser that
// loads the page's forty files side by side: this one answers each
// connection on a thread of its own, a bounded number at once.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/Options.h"

namespace bridge {

class WebServer {
public:
    WebServer();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // `cert` and `key` empty: plain HTTP.
    bool Start(const Endpoint& at, const std::string& root, const std::string& cert, const std::string& key,
               std::string& error);
    void Stop();
    int port() const { return port_; }

    struct Tls;

private:
    void acceptLoop();
    void serve(int fd);

    std::string root_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> active_{0};
    std::thread accept_;
    std::unique_ptr<Tls> tls_;
};

// A listening socket on exactly `e` (IPv6 only for an IPv6 address); the
// port it got in `port`. -1 with `error` when it cannot be bound.
int BindListener(const Endpoint& e, int& port, std::string& error);

}  // namespace bridge
