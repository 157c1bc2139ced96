// The pieces of an end-to-end test of the bridge: the simulated controller
// on a thread of this process (restartable on its port), movani-bridge as
// the program a person runs, and the pictures compared the way each video
// format reduces them.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/FrameSource.h"
#include "sim/Picture.h"
#include "sim/SimConfig.h"
#include "sim/SimLog.h"
#include "sim/SimServer.h"

class SimThread {
public:
    // Serves `source` in `encoding`/`form` on `port` (0: a free one).
    SimThread(sim::FrameSource& source, const std::string& encoding, const std::string& form, int port = 0,
              sim::SimConfig config = {});
    ~SimThread();
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int port() const { return server_ ? server_->port() : 0; }
    sim::SimServer& server() { return *server_; }

private:
    sim::SimLog log_;
    std::unique_ptr<sim::SimServer> server_;
    std::thread thread_;
    bool ok_ = false;
    std::string error_;
};

class BridgeProcess {
public:
    BridgeProcess() = default;
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    // Starts the bridge with `args` and the settings in `env` ("NAME=value")
    // added; standard error goes to a file.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env);
    // The next line of standard output, within `seconds`.
    bool readLine(std::string& line, double seconds = 20);
    // Reads PORT (and WEB) lines.
    bool readPorts(int& port, int* web = nullptr);
    // SIGTERM, then the exit status (-1 when it did not exit normally).
    int stop();
    // Waits for the exit by itself, within `seconds`; -2 when it did not.
    int wait(double seconds);
    pid_t pid() const { return pid_; }
    std::string errors() const;
    std::string output() const { return out_; }

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string pending_;
    std::string out_;
    std::string errPath_;
};

// The bridge's path in the build.
std::string BridgeBinary();

// 640 x 480: a gradient that uses every level of each colour, flat areas and
// sharp edges (the viewer's end-to-end test picture).
sim::Picture TestPicture();

struct Difference {
    int worst = 0;
    double mean = 0;
    // Pixels whose masked value differs (lossless forms).
    long maskedMismatches = 0;
};

// `got(x, y)` (0xRRGGBB) against `want`: per-colour differences, and with
// `mask` non-zero the pixels where `want & mask` differs from `got`.
template <typename Got>
Difference Compare(const sim::Picture& want, Got got, uint32_t mask) {
    Difference d;
    long sum = 0;
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            const uint32_t a = got(x, y) & 0xFFFFFF;
            const uint32_t b = want.at(x, y);
            if (mask != 0 && (b & mask) != a) d.maskedMismatches++;
            for (int s = 0; s <= 16; s += 8) {
                const int e = std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
                d.worst = std::max(d.worst, e);
                sum += e;
            }
        }
    }
    d.mean = static_cast<double>(sum) / (3.0 * want.width * want.height);
    return d;
}
