// A scripted controller on loopback: accepts one client, plays a Script,
// and records every byte the client sends, parsed into messages.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testctl/Script.h"
#include "testctl/SocketCompat.h"

namespace testctl {

struct Message {
    std::string label;  // an Expect step's label, or "msg" for a typed client message
    int type = -1;      // client message type for "msg"
    Bytes bytes;        // the whole message, type byte included
};

// Splits client bytes after login into typed messages by their known sizes.
// `longLanguage`: message 61 carries two values (the controller answered the
// language query with 8 bytes). Returns the bytes it could not place.
std::vector<Message> ParseClientMessages(const Bytes& bytes, bool longLanguage, Bytes* rest = nullptr);
// The size of a client message of `type`, or 0 when the type is unknown.
size_t ClientMessageSize(uint8_t type, bool longLanguage);

class Controller {
public:
    explicit Controller(Script script);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    int port() const { return port_; }
    // Accepts one connection and plays the script on a thread of its own.
    void start();
    // Closes the connection and waits for the thread.
    void stop();

    // Sends bytes now, from any thread, on the accepted connection.
    bool sendNow(const Bytes& bytes);
    // Waits until the client has sent at least `total` bytes in all.
    bool waitForBytes(size_t total, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the script ran to its end (or the connection ended).
    bool waitForScript(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the client closed its side.
    bool waitForClientClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    Bytes received() const;
    // Labelled Expect steps, then the typed messages sent after the last one.
    std::vector<Message> messages(bool longLanguage = false) const;
    bool clientClosed() const { return clientClosed_; }
    bool accepted() const { return accepted_; }

private:
    void run();
    bool readInto(size_t total, std::chrono::steady_clock::time_point deadline);
    void readerLoop();
    void finish();

    Script script_;
    net::Socket listenFd_ = net::kInvalid;
    net::Socket conn_ = net::kInvalid;
    int port_ = 0;
    std::thread thread_;
    std::thread reader_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    Bytes received_;
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> labelled_;
    size_t afterLabels_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> clientClosed_{false};
    std::atomic<bool> scriptDone_{false};
    std::mutex sendMu_;
};

}  // namespace testctl
