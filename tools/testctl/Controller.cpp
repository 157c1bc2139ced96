/*
 * Plays a script against one client on a loopback socket and records what the client sends. The
 * constructor already listens, so the port is known before start; run then accepts a single
 * connection and walks through the steps while a second thread appends incoming bytes to received_
 * and wakes the waiters. Expect steps only note offsets into that one byte stream, and messages
 * cuts it up afterwards. mu_ guards the recorded data, while sendMu_ keeps sends and the closing
 * of the connection apart.
 */
#include "testctl/Controller.h"

#include <algorithm>

#include "testctl/SocketCompat.h"

namespace testctl {

// Sizes include the type byte, so a size of 1 means a message without a body. 0 tells
// ParseClientMessages to stop, as it could not advance past such a byte.
size_t ClientMessageSize(uint8_t type, bool longLanguage) {
    switch (type) {
        case 3: return 10;   // update request
        case 4: return 18;   // key event
        case 5: return 18;   // pointer event
        case 7: return 3;    // pointer synchronisation
        case 8: return 2;    // pointer reset
        case 21: return 9;   // set position
        case 22: return 2;   // keep-alive answer
        case 23: return 2;   // calibration
        case 25: return 1;   // cursor-position request
        case 50: return 5;   // quality level and mode
        case 53: return 1;   // keyboard-information request
        case 54: return 3;   // pointer mode
        case 55: return 1;   // pointer-information request
        case 56: return 73;  // kick request
        case 58: return 1;   // hot plug
        case 59: return 13;  // quality of service
        case 60: return 1;   // language query
        // The type byte and one or two values of 4 bytes: 1 + 4 or 1 + 8.
        case 61: return longLanguage ? 9 : 5;
        default: return 0;
    }
}

std::vector<Message> ParseClientMessages(const Bytes& bytes, bool longLanguage, Bytes* rest) {
    std::vector<Message> out;
    size_t p = 0;
    while (p < bytes.size()) {
        size_t n = ClientMessageSize(bytes[p], longLanguage);
        // An unknown type or a message cut short ends the parsing, since the start of the next one
        // cannot be found. With the bytes 8, 0, 4, 0, type 8 takes two; type 4 needs 18 but two
        // are left, so p stays at 2 and rest receives 4, 0.
        if (n == 0 || p + n > bytes.size()) break;
        out.push_back({"msg", bytes[p], Bytes(bytes.begin() + static_cast<long>(p),
                                              bytes.begin() + static_cast<long>(p + n))});
        p += n;
    }
    if (rest != nullptr) rest->assign(bytes.begin() + static_cast<long>(p), bytes.end());
    return out;
}

Controller::Controller(Script script) : script_(std::move(script)) {
    // Winsock must be started before the first socket call; on other systems this does nothing.
    net::Startup();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 4);
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

Controller::~Controller() {
    stop();
    if (listenFd_ != net::kInvalid) net::Close(listenFd_);
}

void Controller::start() { thread_ = std::thread([this] { run(); }); }

// The connection is shut down at once but closed only after both joins, so the reader does not
// poll a descriptor number that the system may have given away again. thread_ is joined before
// reader_, because run starts reader_ and may join it itself at a Close step. A second call, such
// as the destructor's, finds nothing left to join or close.
void Controller::stop() {
    stopping_ = true;
    {
        std::lock_guard<std::mutex> g(sendMu_);
        if (conn_ != net::kInvalid) ::shutdown(conn_, net::kShutBoth);
    }
    if (listenFd_ != net::kInvalid) ::shutdown(listenFd_, net::kShutBoth);
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (reader_.joinable()) reader_.join();
    std::lock_guard<std::mutex> g(sendMu_);
    if (conn_ != net::kInvalid) {
        net::Close(conn_);
        conn_ = net::kInvalid;
    }
}

bool Controller::sendNow(const Bytes& bytes) {
    // Held over the whole loop, so a script step and a caller on another thread cannot mix their
    // bytes, and the socket is not closed halfway through a message.
    std::lock_guard<std::mutex> g(sendMu_);
    if (conn_ == net::kInvalid) return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the data: if 4 of 10 bytes went out, the next round sends
        // the other 6 from offset 4. After a false return some bytes may already have been sent.
        long n = net::Send(conn_, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && net::Interrupted()) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Controller::readerLoop() {
    uint8_t buf[65536];
    while (!stopping_) {
        pollfd pfd{conn_, POLLIN, 0};
        // The short timeout lets the loop notice stopping_ even when the client is silent.
        int rc = net::Poll(&pfd, 1, 100);
        if (rc <= 0) continue;
        long n = net::Recv(conn_, buf, sizeof buf);
        if (n < 0 && net::Interrupted()) continue;
        // 0 is an orderly end and a negative result an error such as a reset; both end the
        // recording.
        if (n <= 0) {
            std::lock_guard<std::mutex> g(mu_);
            clientClosed_ = true;
            cv_.notify_all();
            return;
        }
        std::lock_guard<std::mutex> g(mu_);
        received_.insert(received_.end(), buf, buf + n);
        cv_.notify_all();
    }
}

bool Controller::readInto(size_t total, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> g(mu_);
    // total counts from the start of the connection, not from this call. A client that closes
    // after sending enough still gives true; one that closes earlier ends the wait at once with
    // false.
    return cv_.wait_until(g, deadline, [&] { return received_.size() >= total || clientClosed_ || stopping_; }) &&
           received_.size() >= total;
}

void Controller::run() {
    net::Socket fd = net::kInvalid;
    while (!stopping_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        int rc = net::Poll(&pfd, 1, 100);
        if (rc > 0) {
            fd = ::accept(listenFd_, nullptr, nullptr);
            break;
        }
    }
    // Stopped before a client came, or accept failed. The script still counts as ended, so
    // waitForScript does not sit out its timeout.
    if (fd == net::kInvalid) {
        finish();
        return;
    }
    {
        std::lock_guard<std::mutex> g(sendMu_);
        conn_ = fd;
    }
    accepted_ = true;
    // Must come after conn_ is set, because readerLoop reads it without taking sendMu_.
    reader_ = std::thread([this] { readerLoop(); });
    size_t expected = 0;
    for (const Step& step : script_.steps()) {
        if (stopping_) break;
        switch (step.kind) {
            case Step::Kind::Send:
                sendNow(step.bytes);
                break;
            // Ranges follow each other without gaps: expecting 12 bytes and then 1 records {0, 12}
            // and {12, 1} and leaves afterLabels_ at 13. When the 60 seconds run out or the client
            // leaves, the range is recorded all the same and the script goes on.
            case Step::Kind::Expect: {
                size_t from = expected;
                expected += step.count;
                readInto(expected, std::chrono::steady_clock::now() + std::chrono::seconds(60));
                std::lock_guard<std::mutex> g(mu_);
                labelled_.push_back({step.label, {from, step.count}});
                afterLabels_ = expected;
                break;
            }
            case Step::Kind::Sleep:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case Step::Kind::Close: {
                // Closed for real, not only shut down: later sends by the
                // client must meet a reset, as with a controller that went away.
                {
                    std::lock_guard<std::mutex> g(sendMu_);
                    ::shutdown(conn_, net::kShutBoth);
                }
                // The shutdown above makes the reader's Recv return, so this join ends; the
                // descriptor is closed only once nobody reads from it.
                if (reader_.joinable()) reader_.join();
                {
                    std::lock_guard<std::mutex> g(sendMu_);
                    net::Close(conn_);
                    conn_ = net::kInvalid;
                }
                finish();
                return;
            }
            // Reports the script as done before waiting, so waitForScript returns while the
            // connection is still open. The flag is set here rather than through finish, which
            // would lock mu_ a second time.
            case Step::Kind::Hold: {
                std::unique_lock<std::mutex> g(mu_);
                scriptDone_ = true;
                cv_.notify_all();
                cv_.wait(g, [&] { return clientClosed_ || stopping_; });
                return;
            }
            case Step::Kind::Mark:
                break;
        }
    }
    // Without a Close or Hold step the connection stays open, and the reader goes on recording
    // until stop.
    finish();
}

void Controller::finish() {
    // Changing the flag under mu_ keeps a waiter that has just tested it from missing the
    // notification.
    std::lock_guard<std::mutex> g(mu_);
    scriptDone_ = true;
    cv_.notify_all();
}

bool Controller::waitForBytes(size_t total, std::chrono::milliseconds timeout) {
    return readInto(total, std::chrono::steady_clock::now() + timeout);
}

bool Controller::waitForScript(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, timeout, [&] { return scriptDone_.load(); });
}

bool Controller::waitForClientClose(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, timeout, [&] { return clientClosed_.load(); });
}

Bytes Controller::received() const {
    std::lock_guard<std::mutex> g(mu_);
    return received_;
}

std::vector<Message> Controller::messages(bool longLanguage) const {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Message> out;
    for (const auto& [label, range] : labelled_) {
        // Both ends are cut to what has arrived. For the range {12, 1} with 5 bytes received,
        // start and end are both 5, and the label gets an empty message.
        size_t end = std::min(received_.size(), range.first + range.second);
        Bytes b(received_.begin() + static_cast<long>(std::min(range.first, received_.size())),
                received_.begin() + static_cast<long>(end));
        out.push_back({label, -1, b});
    }
    // Without an Expect step afterLabels_ is 0 and the whole stream is parsed as typed messages.
    // Trailing bytes that fit no message are left out of the result.
    Bytes tail(received_.begin() + static_cast<long>(std::min(afterLabels_, received_.size())), received_.end());
    for (Message& m : ParseClientMessages(tail, longLanguage)) out.push_back(std::move(m));
    return out;
}

}  // namespace testctl
