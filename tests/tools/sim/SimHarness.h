// A simulated controller on its own thread, and a viewer built from the real
// library stack (connection, desktop, screen, decoder) that talks to it.
#pragma once
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ErrMsg.h"
#include "protocol/RMConnection.h"
#include "screen/RMDesktop.h"
#include "sim/SimServer.h"
#include "sim/VideoEncoder.h"

class SimHarness {
public:
    // `before` sets the server up before it serves.
    SimHarness(sim::SimConfig config, sim::FrameSource& source, std::unique_ptr<sim::VideoEncoder> encoder,
               const std::function<void(sim::SimServer&)>& before = {})
        : server(std::move(config), source, std::move(encoder), log) {
        if (before) before(server);
        std::string error;
        listening = server.listen(0, error);
        if (listening) thread_ = std::thread([this] { server.run(); });
    }
    ~SimHarness() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    SimHarness(const SimHarness&) = delete;
    SimHarness& operator=(const SimHarness&) = delete;

    sim::SimLog log;
    sim::SimServer server;
    bool listening = false;

private:
    std::thread thread_;
};

// Waits for `done`, generously: a loaded machine may be slow, a passing test never waits long.
inline bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Viewer {
public:
    static constexpr int kTimeoutSeconds = 5;

    bool login(int port, const std::string& user, const std::string& password) {
        RMConnInfo_t info{};
        std::strcpy(info.ip, "127.0.0.1");
        info.port = port;
        if (!connection.ConnKeepActive(info)) return false;
        Userinfo_t u{};
        std::memcpy(u.userName, user.data(), std::min<size_t>(user.size(), sizeof u.userName));
        std::memcpy(u.passwd, password.data(), std::min<size_t>(password.size(), sizeof u.passwd));
        return connection.CheckVaildUser(u);
    }

    // The desktop over the logged-in connection, with host buffers of the given sizes.
    void makeDesktop(size_t frameBytes) {
        frame.assign(frameBytes, 0);
        cursor.assign(20 + 64 * 64 * 4, 0);
        desktop = std::make_unique<RMDesktop>(connection.ConnGetProctocl());
        desktop->screen->ScreenSetFrameBuff(frame.data(), frame.size(), cursor.data(), cursor.size());
    }

    void request(bool incremental, int width, int height) {
        ScreenReqInfo_t r;
        r.width = width;
        r.height = height;
        r.incremental = incremental ? 1 : 0;
        desktop->screen->ScreenUpdate(r);
    }

    // Dispatches server messages until one of type `type` (0: a decoded
    // update); -2 when the stream failed first, else the type.
    int until(int type, int maxMessages = 64) {
        try {
            for (int i = 0; i < maxMessages; ++i) {
                const int t = connection.ConnGetProctocl()->ProtocolHandler();
                seen.push_back(t);
                if (t == type) return t;
            }
        } catch (const ErrMsg&) {
            return -2;
        }
        return -3;
    }

    RMConnection connection{kTimeoutSeconds};
    std::unique_ptr<RMDesktop> desktop;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> cursor;
    std::vector<int> seen;
};

// The picture in the viewer's frame buffer, read back in the format's layout.
inline sim::Picture ReadBack(const std::vector<uint8_t>& frame, const sim::FrameLayout& layout, int width, int height) {
    sim::Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(layout.stride) + static_cast<size_t>(x)) * 4 +
                              static_cast<size_t>(layout.blueOffset);
            if (at + 3 > frame.size()) continue;
            p.set(x, y, sim::Rgb(frame[at + 2], frame[at + 1], frame[at]));
        }
    return p;
}
