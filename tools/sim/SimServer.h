// The simulated controller: listens on loopback, logs a viewer in, serves
// the desktop of a FrameSource in one video format, and acts on the viewer's
// messages (update requests, keys, pointer, quality, language, privilege,
// keep-alive answers). One client at a time.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/FrameSource.h"
#include "sim/SimConfig.h"
#include "sim/SimLog.h"
#include "sim/VideoEncoder.h"
#include "testctl/SocketCompat.h"

namespace sim {

// What the server did so far, for tests and the final log line.
struct SimStats {
    int loginsAccepted = 0;
    int loginsRefused = 0;
    int updates = 0;             // framebuffer updates sent
    int fullUpdates = 0;         // of them, answers to full requests
    std::vector<Block> lastBlocks;
    bool lastFull = false;
    int keyEvents = 0;
    int pointerEvents = 0;
    int encryptedPointerEvents = 0;
    int undecryptablePointerEvents = 0;
    int cursorMessages = 0;
    int keepAlivesSent = 0;
    int keepAliveAnswers = 0;
    int languageReplies = 0;
    int privilegeMessages = 0;
    int qualityChanges = 0;
    int lastLevel = -1;
    int lastMode = -1;
    int clientsServed = 0;
};

class SimServer {
public:
    SimServer(SimConfig config, FrameSource& source, std::unique_ptr<VideoEncoder> encoder, SimLog& log);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds 127.0.0.1:`port` (0: any free port).
    bool listen(int port, std::string& error);
    int port() const { return port_; }
    // Serves clients until a stop condition of the configuration or stop().
    void run();
    // From any thread: run() returns soon after.
    void stop() { stopping_ = true; }
    SimStats stats() const;
    // Calls `mark` with the count after every `every` updates handed to the
    // socket (all clients together), on the serving thread; 0 stops it.
    void setFrameMark(long every, std::function<void(long)> mark);

private:
    class Session;
    bool expired() const;
    bool prepareCycle(std::string& error);
    void sent();

    SimConfig config_;
    FrameSource& source_;
    std::unique_ptr<VideoEncoder> encoder_;
    SimLog& log_;
    testctl::net::Socket listenFd_ = testctl::net::kInvalid;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    long framesTotal_ = 0;
    // --frame-cycle: whole update messages, sent in turn from cycleNext_.
    std::vector<std::vector<uint8_t>> cycle_;
    std::vector<Block> cycleBlocks_;
    size_t cycleNext_ = 0;
    long sentTotal_ = 0;
    long markEvery_ = 0;
    std::function<void(long)> mark_;
    mutable std::mutex statsMu_;
    SimStats stats_;
};

}  // namespace sim
