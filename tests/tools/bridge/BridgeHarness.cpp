/*
 * Runs the two ends of a bridge test: a simulated controller on a thread of the test process, and
 * the bridge as a child process watched through a pipe and a file. The child's standard output
 * comes back line by line with a time limit, starting with the ports it chose, while its standard
 * error is read from the file on request. The controller has to be listening before the bridge is
 * given its port. Destructors end both, so a failed assertion leaves neither running.
 */
#include "BridgeHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/VideoEncoder.h"

SimThread::SimThread(sim::FrameSource& source, const std::string& encoding, const std::string& form, int port,
                     sim::SimConfig config) {
    std::string& error = error_;
    auto encoder = sim::MakeEncoder(encoding, form, error);
    if (!encoder) return;
    server_ = std::make_unique<sim::SimServer>(std::move(config), source, std::move(encoder), log_);
    if (!server_->listen(port, error)) {
        error += std::string(": ") + std::strerror(errno);
        return;
    }
    // Set after the listen succeeded; until then error() holds the reason and no thread exists.
    ok_ = true;
    thread_ = std::thread([this] { server_->run(); });
}

SimThread::~SimThread() {
    // run() has to be told to return first, or the join below would wait for it without end.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string BridgeBinary() { return MOVANI_BRIDGE_BINARY; }

BridgeProcess::~BridgeProcess() {
    if (pid_ > 0) stop();
    if (outFd_ >= 0) ::close(outFd_);
    if (!errPath_.empty()) ::unlink(errPath_.c_str());
}

bool BridgeProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    char path[] = "/tmp/movani-bridge-test-XXXXXX";
    const int errFd = mkstemp(path);
    if (errFd < 0) return false;
    errPath_ = path;
    int pipeFds[2];
    // Close-on-exec applies to these two descriptors; the copy dup2 makes for standard output does
    // not inherit it and survives execv.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> argv{BridgeBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // Nothing of the test's (the simulator's listening socket) goes with it.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> cargv;
        for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        // Reached when execv failed. _exit skips the exit handlers and stdio buffers copied from
        // the test process; 127 is the shell's status for a command that could not be run.
        _exit(127);
    }
    ::close(pipeFds[1]);
    ::close(errFd);
    // With the parent's write end closed, a read here reports end of file once the child is gone.
    outFd_ = pipeFds[0];
    return pid_ > 0;
}

bool BridgeProcess::readLine(std::string& line, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // One read may bring several lines or part of one, so the rest stays in pending_ for the
        // next call, while out_ keeps the whole output.
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{outFd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(outFd_, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
        out_.append(buf, static_cast<size_t>(n));
    }
}

bool BridgeProcess::readPorts(int& port, int* web) {
    std::string line;
    if (!readLine(line) || std::sscanf(line.c_str(), "PORT %d", &port) != 1) return false;
    if (web != nullptr && (!readLine(line) || std::sscanf(line.c_str(), "WEB %d", web) != 1)) return false;
    return true;
}

int BridgeProcess::wait(double seconds) {
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // The process is reaped and its number may be reused, so a later stop() must not
            // signal it. After a timeout (-2) pid_ stays, and stop() can still end the child.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > until) return -2;
        usleep(10000);
    }
}

int BridgeProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int rc = wait(20);
    if (rc == -2) {
        kill(pid_, SIGKILL);
        rc = wait(5);
        return -1;
    }
    return rc;
}

std::string BridgeProcess::errors() const {
    std::ifstream f(errPath_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

sim::Picture TestPicture() {
    constexpr int kW = 640, kH = 480;
    sim::Picture p(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Red grows with x, green with y, blue along the diagonal, repeating after 256: (320,
            // 240) gives 127, 127 and 560 & 0xFF = 48.
            uint32_t rgb = static_cast<uint32_t>((x * 255 / kW) << 16 | (y * 255 / kH) << 8 | ((x + y) & 0xFF));
            if (x >= 40 && x < 240 && y >= 40 && y < 160) rgb = 0xC0C0C0;
            // Comes after the grey panel because it repaints that panel's top 16 rows.
            if (x >= 40 && x < 240 && y >= 40 && y < 56) rgb = 0x2050C0;
            if (x >= 300 && x < 500 && y >= 200 && y < 320) rgb = ((x / 4 + y / 4) & 1) == 0 ? 0xFFFFFF : 0;
            p.set(x, y, rgb);
        }
    }
    return p;
}
